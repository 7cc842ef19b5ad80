/*
 * Reads single values out of JSON text by searching for a quoted key, without building a document
 * tree. scan_key finds each key followed by a colon and offers the place of its value to a small
 * callback, which accepts it or lets the search go on. A key therefore matches at any nesting
 * depth, and the first occurrence with a value of the wanted kind wins. The helpers pass around
 * views into the caller's text; readers that return decoded strings unescape only at the end. The
 * brace matcher further down serves whole objects.
 */
#include "core/json_readers.h"

#include <charconv>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "core/json_text.h"
#include "core/text.h"

namespace ZevoPkg {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Folds ASCII letters only, so the result does not depend on the locale.
char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// What '.' does not match.
bool is_line_end(char c) noexcept { return c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view s, std::size_t i) noexcept {
    while (i < s.size() && is_space_byte(s[i])) ++i;
    return i;
}

// Offers every place just past `"key"\s*:\s*`, in text order, to `attempt`
// until it accepts one.
template <class Attempt>
bool scan_key(std::string_view text, std::string_view key, bool any_case, Attempt&& attempt) {
    // The key with its two quotes: for name that is 6 bytes, and the loop condition keeps the
    // closing quote's index inside the text.
    const std::size_t span = key.size() + 2;
    for (std::size_t at = text.find('"'); at != npos && at + span <= text.size(); at = text.find('"', at + 1)) {
        if (text[at + span - 1] != '"') continue;
        bool same = true;
        for (std::size_t k = 0; same && k < key.size(); ++k) {
            const char c = text[at + 1 + k];
            same = any_case ? lower(c) == lower(key[k]) : c == key[k];
        }
        if (!same) continue;
        std::size_t p = skip_space(text, at + span);
        if (p >= text.size() || text[p] != ':') continue;
        // The offered place may equal text.size(), so each callback has to test its bounds. A
        // refusal moves on to the next occurrence: a string reader given "a": 1, "a": "x" finds x.
        if (attempt(skip_space(text, p + 1))) return true;
    }
    return false;
}

// The closing quote of the string body starting at i, as
// (?:\\.|[^"])*" finds it: pairs first, and when the text holds no later
// quote for the greedy path, the backtrack ends the body at an escaped
// quote. `last_quote` is the text's last '"'.
std::size_t string_end(std::string_view s, std::size_t i, std::size_t last_quote) noexcept {
    // From here on i never passes last_quote, which is what lets the loop run without a bounds
    // test.
    if (last_quote == npos || i > last_quote) return npos;
    for (;;) {
        const char c = s[i];
        if (c == '"') return i;
        // A pair is skipped only if that does not jump over the last quote. In a\"b" the escaped
        // quote is passed and the body is a\"b; in a\" with no quote after it, the body ends at
        // that same quote and is a\.
        if (c == '\\' && i + 2 <= last_quote && !is_line_end(s[i + 1])) {
            i += 2;
        } else {
            ++i;  // i < last_quote, so the quote is still ahead
        }
    }
}

// The raw body of the first string value of key.
bool string_value(std::string_view text, std::string_view key, bool any_case, std::string_view& body) {
    const std::size_t last_quote = text.rfind('"');
    return scan_key(text, key, any_case, [&](std::size_t p) {
        if (p >= text.size() || text[p] != '"') return false;
        const std::size_t end = string_end(text, p + 1, last_quote);
        if (end == npos) return false;
        body = text.substr(p + 1, end - p - 1);
        return true;
    });
}

// Only the text is folded under any_case, so word must be given in lower case.
bool starts_with_word(std::string_view s, std::size_t p, std::string_view word, bool any_case) noexcept {
    if (p + word.size() > s.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        const char c = s[p + k];
        if (any_case ? lower(c) != word[k] : c != word[k]) return false;
    }
    return true;
}

// The text after `open` up to the first `close`, as open([^close]*)close.
template <class Use>
bool bracketed(std::string_view text, std::string_view key, char open, char close, Use&& use) {
    // The callback use runs at most once, because accepting ends the scan. An occurrence with no
    // closing character after it is passed over.
    return scan_key(text, key, false, [&](std::size_t p) {
        if (p >= text.size() || text[p] != open) return false;
        const std::size_t end = text.find(close, p + 1);
        if (end == npos) return false;
        use(text.substr(p + 1, end - p - 1));
        return true;
    });
}

}  // namespace

bool find_string_value(std::string_view text, std::string_view key, std::size_t& begin, std::size_t& end) {
    std::string_view body;
    if (!string_value(text, key, false, body)) return false;
    // body is a view into text, so the pointer difference is an offset. For {"v":"1.0"} begin is 6
    // and end is 9, the still escaped value without its quotes. Both are left alone when nothing
    // is found.
    begin = static_cast<std::size_t>(body.data() - text.data());
    end = begin + body.size();
    return true;
}

// The offsets exclude the braces, so an empty object gives begin equal to end.
bool find_object_body(std::string_view text, std::string_view key, std::size_t& begin, std::size_t& end) {
    return bracketed(text, key, '{', '}', [&](std::string_view body) {
        begin = static_cast<std::size_t>(body.data() - text.data());
        end = begin + body.size();
    });
}

// Copies the raw bytes up to the very next quote: escapes are neither decoded nor skipped, unlike
// in manifest_string_field.
std::string manifest_field(std::string_view text, std::string_view key, std::string_view fallback) {
    std::string out(fallback);
    scan_key(text, key, false, [&](std::size_t p) {
        if (p >= text.size() || text[p] != '"') return false;
        const std::size_t end = text.find('"', p + 1);
        if (end == npos) return false;
        out.assign(text.substr(p + 1, end - p - 1));
        return true;
    });
    return out;
}

std::string manifest_string_field(std::string_view text, std::string_view key, std::string_view fallback,
                                  bool* found) {
    std::string_view body;
    const bool hit = string_value(text, key, false, body);
    // Lets the caller tell a missing key from one whose value is empty or equals the fallback.
    if (found) *found = hit;
    return hit ? json_unescape(body) : std::string(fallback);
}

bool manifest_bool_field(std::string_view text, std::string_view key, bool fallback, bool* found) {
    bool value = fallback;
    const bool hit = scan_key(text, key, false, [&](std::size_t p) {
        if (starts_with_word(text, p, "true", false)) {
            value = true;
        } else if (starts_with_word(text, p, "false", false)) {
            value = false;
        } else {
            // A quoted "true" is refused here; manifest_bool_option is the reader that also takes
            // strings.
            return false;
        }
        return true;
    });
    if (found) *found = hit;
    return value;
}

bool json_bool_field_near(std::string_view text, std::string_view key, bool fallback) {
    return manifest_bool_field(text, key, fallback);
}

bool manifest_bool_option(std::string_view text, std::string_view key, bool fallback, bool& found) {
    std::string_view body;
    // Quoted values are looked for first over the whole text, so a quoted one wins even over an
    // earlier bare word. This pass compares the key exactly.
    if (string_value(text, key, false, body)) {
        found = true;
        return truthy_manifest_value(json_unescape(body));
    }
    std::string word;
    // The bare-word pass ignores case in both key and value: looking for strict, "Strict": TRUE is
    // found. word receives the lower-case spelling from the list, not the text's own.
    found = scan_key(text, key, true, [&](std::size_t p) {
        for (std::string_view w : {"true", "false", "1", "0"}) {
            if (starts_with_word(text, p, w, true)) {
                word = w;
                return true;
            }
        }
        return false;
    });
    return found ? truthy_manifest_value(word) : fallback;
}

double manifest_number_field(std::string_view text, std::string_view key, double fallback, bool* found) {
    std::string_view number;
    const bool hit = scan_key(text, key, false, [&](std::size_t p) {
        // Only a minus is stepped over, since from_chars does not accept a leading plus.
        const std::size_t sign = p < text.size() && text[p] == '-' ? 1 : 0;
        const std::size_t len = decimal_length(text, p + sign);
        if (len == 0) return false;
        number = text.substr(p, sign + len);
        return true;
    });
    if (found) *found = hit;
    if (!hit) return fallback;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number too large or too small for a double throws instead of giving the fallback, so
    // callers must be ready for std::out_of_range.
    if (ec == std::errc::result_out_of_range) throw std::out_of_range("stod");
    (void)ptr;
    return value;
}

// Hands back the digits as written, so no precision is lost to a conversion. out is unchanged when
// the result is false.
bool json_number_field_text(std::string_view text, std::string_view key, std::string& out) {
    return scan_key(text, key, false, [&](std::size_t p) {
        const std::size_t len = decimal_length(text, p);
        if (len == 0) return false;
        out.assign(text.substr(p, len));
        return true;
    });
}

bool json_signed_number_text(std::string_view text, std::string_view key, std::string& out) {
    return scan_key(text, key, false, [&](std::size_t p) {
        // Either sign is accepted and stays in the returned text.
        const std::size_t sign = p < text.size() && (text[p] == '-' || text[p] == '+') ? 1 : 0;
        const std::size_t len = decimal_length(text, p + sign);
        if (len == 0) return false;
        out.assign(text.substr(p, sign + len));
        return true;
    });
}

// Collects the strings and passes over other items: ["a", 3, "b"] gives a and b. A missing key and
// an empty array both give an empty list.
std::vector<std::string> manifest_string_array(std::string_view text, std::string_view key) {
    std::vector<std::string> items;
    bracketed(text, key, '[', ']', [&](std::string_view inside) {
        // Taken from the bracketed part alone, so no string can run on past the ']'.
        const std::size_t last_quote = inside.rfind('"');
        for (std::size_t at = inside.find('"'); at != npos;) {
            const std::size_t end = string_end(inside, at + 1, last_quote);
            if (end == npos) break;
            items.push_back(json_unescape(inside.substr(at + 1, end - at - 1)));
            // Resuming after the closing quote keeps it from being taken for the next opening one.
            at = inside.find('"', end + 1);
        }
    });
    return items;
}

// Members come back in text order with duplicates kept. found is also true for an empty object,
// which the empty list alone would not show.
std::vector<std::pair<std::string, std::string>> manifest_string_object(std::string_view text,
                                                                        std::string_view key, bool* found) {
    std::vector<std::pair<std::string, std::string>> members;
    const bool hit = bracketed(text, key, '{', '}', [&](std::string_view s) {
        // A member is "key"\s*:\s*"value". The key's body may end at any
        // quote the backtracking of (?:\\.|[^"])* reaches; the first one
        // in that order after which the rest matches wins. best[i] is that
        // quote for a body starting at i (npos: none), built right to left
        // since it depends only on what follows i.
        const std::size_t n = s.size();
        const std::size_t last_quote = s.rfind('"');
        std::vector<std::size_t> value_at(n + 1, npos);  // opening quote of the value after quote e
        auto rest_matches = [&](std::size_t e) {
            std::size_t p = skip_space(s, e + 1);
            if (p >= n || s[p] != ':') return false;
            p = skip_space(s, p + 1);
            if (p >= n || s[p] != '"' || string_end(s, p + 1, last_quote) == npos) return false;
            // Remembered so that the collecting loop need not search for the value again; best
            // holds only quotes that passed this test, so their value_at entry is set.
            value_at[e] = p;
            return true;
        };
        // best[n] stays npos: a body that reaches the end of the text has no closing quote.
        std::vector<std::size_t> best(n + 2, npos);
        // Trace for "a":"1" with n = 7: quotes 6 and 4 fail because no colon follows, quote 2
        // passes with its value opening at 4, and best[1] takes over 2. The loop below then reads
        // the key at 1 and the value at 5.
        for (std::size_t i = n; i-- > 0;) {
            if (s[i] == '"') {
                best[i] = rest_matches(i) ? i : npos;
            } else if (s[i] == '\\' && i + 1 < n && !is_line_end(s[i + 1]) && best[i + 2] != npos) {
                best[i] = best[i + 2];
            } else {
                best[i] = best[i + 1];
            }
        }
        for (std::size_t at = s.find('"'); at != npos;) {
            const std::size_t key_end = best[at + 1];
            if (key_end == npos) {
                // No member starts at this quote, so the next one is tried. In "x": 5, "a": "1"
                // this passes over x and still finds a.
                at = s.find('"', at + 1);
                continue;
            }
            const std::size_t open = value_at[key_end];
            const std::size_t close = string_end(s, open + 1, last_quote);
            members.emplace_back(json_unescape(s.substr(at + 1, key_end - at - 1)),
                                 json_unescape(s.substr(open + 1, close - open - 1)));
            // Continues behind the value, so text inside a value is not read as a key.
            at = s.find('"', close + 1);
        }
    });
    if (found) *found = hit;
    return members;
}

namespace {

// The '}' that closes the '{' at `open`, braces inside strings not
// counted; npos when the text ends first or, with `flat`, when another
// object opens inside.
std::size_t closing_brace(std::string_view text, std::size_t open, bool flat) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped byte, so that \" does not end the string.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            // For {"a":{}} the flat search gives npos at the inner brace, while the other mode
            // returns 7, the outer closing brace.
            if (flat && depth > 0) return npos;
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
    }
    return npos;
}

}  // namespace

std::size_t flat_object_end(std::string_view text, std::size_t open) { return closing_brace(text, open, true); }

// Unlike find_object_body this balances the braces, so nested objects are kept whole. The result
// leaves out the outer braces; a missing key, an unclosed object and an empty one all give an
// empty string.
std::string json_object_field(std::string_view text, std::string_view key) {
    std::size_t open = npos;
    scan_key(text, key, false, [&](std::size_t p) {
        if (p >= text.size() || text[p] != '{') return false;
        open = p;
        return true;
    });
    if (open == npos) return "";
    const std::size_t close = closing_brace(text, open, false);
    return close == npos ? "" : std::string(text.substr(open + 1, close - open - 1));
}

void for_each_flat_object(std::string_view text, const std::function<void(std::string_view)>& visit) {
    for (std::size_t open = text.find('{'); open != npos;) {
        const std::size_t close = flat_object_end(text, open);
        if (close == npos) {
            // An object that holds another is not visited itself; the search steps inside it. For
            // {"list":[{"a":1},{"b":2}]} the visits are {"a":1} and {"b":2}.
            open = text.find('{', open + 1);
            continue;
        }
        // The view includes both braces and points into text, so it is valid only as long as the
        // caller's text.
        visit(text.substr(open, close - open + 1));
        open = text.find('{', close + 1);
    }
}

}  // namespace ZevoPkg
