#include "registry/scan.h"

#include <algorithm>

#include "core/json_readers.h"
#include "core/text.h"

namespace ZevoPkg {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// \s*:\s*\{([^{}]*)\} from `p` on (just past a key's closing quote). The
// pattern has one way to match, so no backtracking can change the result.
bool object_after_key(std::string_view text, std::size_t p, FlatBody rule, FlatMember& out) {
    while (p < text.size() && is_space_byte(text[p])) ++p;
    if (p >= text.size() || text[p] != ':') return false;
    ++p;
    while (p < text.size() && is_space_byte(text[p])) ++p;
    if (p >= text.size() || text[p] != '{') return false;
    const std::size_t close =
        rule == FlatBody::no_braces ? text.find_first_of("{}", p + 1) : flat_object_end(text, p);
    if (close == npos || text[close] != '}') return false;
    out.body = text.substr(p + 1, close - p - 1);
    out.end = close + 1;
    return true;
}

// The quotes that may close a key opened at `open`. (?:\\.|[^"])* can step
// over a quote only as the second byte of a pair, so the key ends at or
// before `last`, the first quote not right after a backslash (npos: none
// before the end of the text). Earlier quotes follow a run of backslashes:
// an even run leaves the quote unescaped on the greedy path, so the
// backtracking tries it before anything later; an odd run escapes it, so it
// is tried only after everything later. The order of trial is therefore:
// quotes after even runs from left to right, then `last`, then quotes after
// odd runs from right to left. A start at one of the earlier quotes sees the
// same quotes after it with the same runs, so one analysis serves every
// start up to `last`.
class KeyQuotes {
public:
    KeyQuotes(std::string_view text, std::size_t open, FlatBody rule) : text_(text) {
        for (std::size_t q = text.find('"', open + 1); q != npos; q = text.find('"', q + 1)) {
            std::size_t run = 0;
            while (q - run - 1 > open && text[q - run - 1] == '\\') ++run;
            if (run == 0) {
                last_ = q;
                break;
            }
            Quote quote;
            quote.at = q;
            quote.odd = run % 2 == 1;
            quote.matched = object_after_key(text, q + 1, rule, quote.member);
            quotes_.push_back(quote);
        }
        if (last_ != npos) last_matched_ = object_after_key(text, last_ + 1, rule, last_member_);
        // For each index, the first even-run quote at or after it that closes
        // a member; the last odd-run one overall.
        next_even_.assign(quotes_.size() + 1, npos);
        for (std::size_t i = quotes_.size(); i-- > 0;)
            next_even_[i] = !quotes_[i].odd && quotes_[i].matched ? i : next_even_[i + 1];
        for (std::size_t i = quotes_.size(); i-- > 0;)
            if (quotes_[i].odd && quotes_[i].matched) {
                last_odd_ = i;
                break;
            }
    }

    std::size_t count() const { return quotes_.size(); }
    std::size_t quote(std::size_t i) const { return quotes_[i].at; }
    std::size_t last() const { return last_; }

    // The match of a key opened at the quote before index `from` (0: the
    // block's own opening quote, i: quotes_[i - 1]).
    bool match(std::size_t open, std::size_t from, FlatMember& out) const {
        const Quote* chosen = nullptr;
        if (next_even_[from] != npos) {
            chosen = &quotes_[next_even_[from]];
        } else if (last_matched_) {
            out = last_member_;
            out.key = text_.substr(open + 1, last_ - open - 1);
            out.begin = open;
            return true;
        } else if (last_odd_ != npos && last_odd_ >= from) {
            chosen = &quotes_[last_odd_];
        }
        if (!chosen) return false;
        out = chosen->member;
        out.key = text_.substr(open + 1, chosen->at - open - 1);
        out.begin = open;
        return true;
    }

private:
    struct Quote {
        std::size_t at = 0;
        bool odd = false;
        bool matched = false;
        FlatMember member;
    };
    std::string_view text_;
    std::vector<Quote> quotes_;
    std::vector<std::size_t> next_even_;
    std::size_t last_odd_ = npos;
    std::size_t last_ = npos;
    bool last_matched_ = false;
    FlatMember last_member_;
};

// The quotes that may close a JSON string body starting at `p`, in the
// order the backtracking of (?:\\.|[^"])* tries them (see KeyQuotes):
// quotes after even backslash runs left to right, then the first quote
// with no backslash before it, then quotes after odd runs right to left.
// `bounded` says whether the text held that first bare quote: only then is
// the list the same for any text that continues this one.
std::vector<std::size_t> string_closers(std::string_view text, std::size_t p, bool* bounded = nullptr) {
    std::vector<std::size_t> order, odd;
    if (bounded) *bounded = false;
    for (std::size_t q = text.find('"', p); q != npos; q = text.find('"', q + 1)) {
        std::size_t run = 0;
        while (q - run > p && text[q - run - 1] == '\\') ++run;
        if (run == 0) {
            order.push_back(q);
            if (bounded) *bounded = true;
            break;
        }
        (run % 2 == 0 ? order : odd).push_back(q);
    }
    order.insert(order.end(), odd.rbegin(), odd.rend());
    return order;
}

}  // namespace

bool find_flat_member(std::string_view text, std::string_view key, FlatMember& out) {
    const std::size_t span = key.size() + 2;
    for (std::size_t at = text.find('"'); at != npos && at + span <= text.size(); at = text.find('"', at + 1)) {
        if (text[at + span - 1] != '"' || text.substr(at + 1, key.size()) != key) continue;
        if (!object_after_key(text, at + span, FlatBody::no_braces, out)) continue;
        out.key = text.substr(at + 1, key.size());
        out.begin = at;
        return true;
    }
    return false;
}

std::vector<FlatMember> keyed_flat_members(std::string_view text, FlatBody rule) {
    std::vector<FlatMember> members;
    std::size_t open = text.find('"');
    while (open != npos) {
        const KeyQuotes quotes(text, open, rule);
        // Starts at the block's opening quote, then at each later quote of
        // the block in turn; the block's last quote opens the next block.
        std::size_t next_block = quotes.last();
        std::size_t start = open;
        for (std::size_t from = 0;;) {
            FlatMember member;
            if (quotes.match(start, from, member)) {
                members.push_back(member);
                // The search goes on at the first quote past the match.
                std::size_t k = from;
                while (k < quotes.count() && quotes.quote(k) < member.end) ++k;
                if (k < quotes.count()) {
                    start = quotes.quote(k);
                    from = k + 1;
                    continue;
                }
                next_block = quotes.last() != npos && quotes.last() >= member.end ? quotes.last()
                                                                                 : text.find('"', member.end);
                break;
            }
            if (from == quotes.count()) break;
            start = quotes.quote(from++);
        }
        open = next_block;
    }
    return members;
}

std::vector<std::string_view> brace_free_objects(std::string_view text) {
    std::vector<std::string_view> bodies;
    std::size_t open = text.find('{');
    while (open != npos) {
        const std::size_t close = text.find_first_of("{}", open + 1);
        if (close == npos) break;
        if (text[close] == '{') {
            open = close;
            continue;
        }
        bodies.push_back(text.substr(open + 1, close - open - 1));
        open = text.find('{', close + 1);
    }
    return bodies;
}

namespace {

constexpr std::string_view kEntryOpen = "{\"path\":\"", kEntryMiddle = "\",\"content\":\"";

enum class EntryMatch { found, none, more };

// The entry pattern tried at `at`, where kEntryOpen stands. With
// `complete` false the text may continue: `more` then says that its answer
// could depend on what follows, which it never does once found or none.
EntryMatch entry_at(std::string_view text, std::size_t at, bool complete, BundleEntry& out, std::size_t& end) {
    const std::size_t path = at + kEntryOpen.size();
    bool bounded = false;
    const std::vector<std::size_t> path_ends = string_closers(text, path, &bounded);
    if (!bounded && !complete) return EntryMatch::more;
    for (const std::size_t path_end : path_ends) {
        if (path_end + kEntryMiddle.size() > text.size()) {
            if (!complete) return EntryMatch::more;
            continue;
        }
        if (text.compare(path_end, kEntryMiddle.size(), kEntryMiddle) != 0) continue;
        const std::size_t content = path_end + kEntryMiddle.size();
        const std::vector<std::size_t> content_ends = string_closers(text, content, &bounded);
        if (!bounded && !complete) return EntryMatch::more;
        for (const std::size_t content_end : content_ends) {
            if (content_end + 1 >= text.size()) {
                if (!complete) return EntryMatch::more;
                continue;
            }
            if (text[content_end + 1] != '}') continue;
            out = {text.substr(path, path_end - path), text.substr(content, content_end - content)};
            end = content_end + 2;
            return EntryMatch::found;
        }
    }
    return EntryMatch::none;
}

}  // namespace

std::vector<BundleEntry> bundle_entries(std::string_view text) {
    std::vector<BundleEntry> entries;
    for (std::size_t at = text.find(kEntryOpen); at != npos;) {
        BundleEntry entry;
        std::size_t end = 0;
        if (entry_at(text, at, true, entry, end) == EntryMatch::found) {
            entries.push_back(entry);
            at = text.find(kEntryOpen, end);
        } else {
            at = text.find(kEntryOpen, at + 1);
        }
    }
    return entries;
}

BundleEntryStream::BundleEntryStream(Sink sink, std::size_t retry_step)
    : sink_(std::move(sink)), retry_step_(retry_step) {}

bool BundleEntryStream::feed(std::string_view piece) {
    if (stopped_) return false;
    buffer_ += piece;
    if (buffer_.size() >= retry_at_) scan(false);
    return !stopped_;
}

bool BundleEntryStream::finish() {
    if (!stopped_) scan(true);
    return !stopped_;
}

void BundleEntryStream::scan(bool complete) {
    const std::string_view text = buffer_;
    std::size_t at = at_;
    for (;;) {
        if (!positioned_) {
            const std::size_t next = text.find(kEntryOpen, at);
            if (next == npos) {
                // A piece of the opening may stand at the end.
                const std::size_t keep = kEntryOpen.size() - 1;
                at = std::max(at, text.size() > keep ? text.size() - keep : 0);
                break;
            }
            at = next;
            positioned_ = true;
        }
        BundleEntry entry;
        std::size_t end = 0;
        const EntryMatch match = entry_at(text, at, complete, entry, end);
        if (match == EntryMatch::more) break;
        positioned_ = false;
        if (match == EntryMatch::none) {
            ++at;
            continue;
        }
        if (!sink_(entry)) {
            stopped_ = true;
            return;
        }
        at = end;
    }
    // What came before is done with; an entry still open is tried again
    // once the text has grown enough, so a large one costs a few scans,
    // not one per piece.
    buffer_.erase(0, at);
    at_ = 0;
    retry_at_ = buffer_.size() + std::max(retry_step_, buffer_.size() / 4);
}

}  // namespace ZevoPkg
