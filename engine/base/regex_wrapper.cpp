// PCRE2 behind the Regex / RegexMatches / cached_regex interface.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/regex_wrapper.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace ZevoStd {

namespace {

// Enough for any sane pattern on long subjects, small enough that a
// catastrophic one fails within a fraction of a second.
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 1'000'000;
constexpr std::uint32_t kHeapLimitKiB = 256 * 1024;
// Each thread's JIT stack grows from 32 KiB to this.
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;
// A repeated group on a long subject (`(a|b)*`) keeps one backtracking
// entry per repetition: a match that outgrows the thread's stack retries
// once on a stack sized to the subject, up to the ceiling.
constexpr std::size_t kJitStackPerByte = 64;
constexpr std::size_t kJitStackCeiling = std::size_t{1} << 30;
// The JIT counts a linear match over the whole subject as a handful of
// steps, but a failing search that rescans from every offset as one per
// offset: on a deep stack the lower limit ends such a search at once
// instead of after minutes of quadratic work.
constexpr std::uint32_t kDeepMatchLimit = 1'000'000;
constexpr std::size_t kCacheBound = 256;

std::string error_text(int code) {
    PCRE2_UCHAR buf[256];
    int n = pcre2_get_error_message(code, buf, sizeof buf);
    if (n < 0) return "regular expression error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// Compile settings: any of CR, LF or CRLF is a line break, so `.` skips them.
pcre2_compile_context* compile_context() {
    static pcre2_compile_context* ctx = [] {
        pcre2_compile_context* c = pcre2_compile_context_create(nullptr);
        if (c) pcre2_set_newline(c, PCRE2_NEWLINE_ANYCRLF);
        return c;
    }();
    return ctx;
}

// Match contexts carry the JIT stack, which one thread at a time may use, so
// each thread gets its own.
class ThreadMatchContext {
public:
    ThreadMatchContext() {
        ctx_ = pcre2_match_context_create(nullptr);
        if (!ctx_) return;
        pcre2_set_match_limit(ctx_, kMatchLimit);
        pcre2_set_depth_limit(ctx_, kDepthLimit);
        pcre2_set_heap_limit(ctx_, kHeapLimitKiB);
        stack_ = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
        if (stack_) pcre2_jit_stack_assign(ctx_, nullptr, stack_);
    }
    ~ThreadMatchContext() {
        if (stack_) pcre2_jit_stack_free(stack_);
        if (ctx_) pcre2_match_context_free(ctx_);
    }
    ThreadMatchContext(const ThreadMatchContext&) = delete;
    ThreadMatchContext& operator=(const ThreadMatchContext&) = delete;
    pcre2_match_context* get() const noexcept { return ctx_; }

private:
    pcre2_match_context* ctx_ = nullptr;
    pcre2_jit_stack* stack_ = nullptr;
};

pcre2_match_context* match_context() {
    thread_local ThreadMatchContext ctx;
    return ctx.get();
}

// The thread's limits, a lower match limit and a JIT stack of `size` bytes,
// for one match.
class SizedJitStack {
public:
    explicit SizedJitStack(std::size_t size) {
        pcre2_match_context* base = match_context();
        if (!base) return;
        stack_ = pcre2_jit_stack_create(32 * 1024, size, nullptr);
        if (stack_) ctx_ = pcre2_match_context_copy(base);
        if (!ctx_) return;
        pcre2_set_match_limit(ctx_, kDeepMatchLimit);
        pcre2_jit_stack_assign(ctx_, nullptr, stack_);
    }
    ~SizedJitStack() {
        if (ctx_) pcre2_match_context_free(ctx_);
        if (stack_) pcre2_jit_stack_free(stack_);
    }
    SizedJitStack(const SizedJitStack&) = delete;
    SizedJitStack& operator=(const SizedJitStack&) = delete;
    // Null when the stack could not be reserved.
    pcre2_match_context* get() const noexcept { return ctx_; }

private:
    pcre2_match_context* ctx_ = nullptr;
    pcre2_jit_stack* stack_ = nullptr;
};

// Match buffers kept per thread for reuse: a search is often a short
// subject matched many times (a scan over every line of 300 files), where
// making and freeing a buffer each time costs more than the match. Only
// buffers of JIT-compiled patterns come back: the interpreter keeps its
// backtracking frames in the buffer, which may have grown large.
class MatchDataPool {
public:
    ~MatchDataPool() {
        for (const Slot& s : free_) pcre2_match_data_free(s.data);
    }
    pcre2_match_data* take(std::uint32_t pairs) {
        for (std::size_t i = free_.size(); i-- > 0;) {
            if (free_[i].pairs < pairs) continue;
            pcre2_match_data* d = free_[i].data;
            free_[i] = free_.back();
            free_.pop_back();
            return d;
        }
        return pcre2_match_data_create(pairs < kMinPairs ? kMinPairs : pairs, nullptr);
    }
    void give(pcre2_match_data* d) {
        if (free_.size() >= kKept) {
            pcre2_match_data_free(d);
            return;
        }
        free_.push_back({d, pcre2_get_ovector_count(d)});
    }

private:
    static constexpr std::uint32_t kMinPairs = 16;
    static constexpr std::size_t kKept = 8;
    struct Slot {
        pcre2_match_data* data;
        std::uint32_t pairs;
    };
    std::vector<Slot> free_;
};

MatchDataPool& match_data_pool() {
    thread_local MatchDataPool pool;
    return pool;
}

struct RegexCache {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const Regex>> map;
};

RegexCache& cache() {
    static RegexCache c;
    return c;
}

}  // namespace

std::shared_ptr<const Regex> Regex::compile(std::string_view pattern) {
    // ECMAScript leanings: `$` only at the very end, \u/\x as in scripts,
    // a backreference to an unset group matches the empty text, `[]` and
    // `[^]` are valid classes.
    const std::uint32_t options = PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                                  PCRE2_ALLOW_EMPTY_CLASS;
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &code,
                                   &offset, compile_context());
    if (!re) throw RegexError(error_text(code));
    // The JIT is an optimisation only: without it the interpreter runs.
    (void)pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
    std::uint32_t captures = 0;
    pcre2_pattern_info(re, PCRE2_INFO_CAPTURECOUNT, &captures);
    std::size_t jit_size = 0;
    pcre2_pattern_info(re, PCRE2_INFO_JITSIZE, &jit_size);
    return std::shared_ptr<const Regex>(new Regex(re, captures, jit_size != 0));
}

Regex::~Regex() { pcre2_code_free(code_); }

RegexMatches::RegexMatches(const Regex& re, std::string_view subject)
    : re_(re),
      subject_(subject),
      data_(match_data_pool().take(static_cast<std::uint32_t>(re.capture_count() + 1))) {
    if (!data_) throw RegexError("out of memory for match data");
    ovector_ = pcre2_get_ovector_pointer(data_);
}

RegexMatches::~RegexMatches() {
    if (re_.jit() && !interpreted_) match_data_pool().give(data_);
    else pcre2_match_data_free(data_);
}

bool RegexMatches::run(std::size_t start, std::uint32_t options) {
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(subject_.data());
    int rc = pcre2_match(re_.code(), subject, subject_.size(), start, options, data_, match_context());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        const std::size_t want = subject_.size() < kJitStackCeiling / kJitStackPerByte
                                     ? (subject_.size() + 1) * kJitStackPerByte
                                     : kJitStackCeiling;
        if (want > kJitStackMax) {
            SizedJitStack larger(want);
            if (larger.get()) rc = pcre2_match(re_.code(), subject, subject_.size(), start, options, data_, larger.get());
        }
    }
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // Still too deep for the JIT: the interpreter keeps its frames on the
        // heap, under the same match, depth and heap limits.
        interpreted_ = true;
        rc = pcre2_match(re_.code(), subject, subject_.size(), start, options | PCRE2_NO_JIT, data_, match_context());
    }
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    done_ = true;
    throw RegexError(error_text(rc));
}

bool RegexMatches::next() {
    if (done_) return false;
    bool found;
    if (!started_) {
        started_ = true;
        found = run(0, 0);
    } else {
        const std::size_t b = ovector_[0], e = ovector_[1];
        if (b != e) {
            found = run(e, 0);
        } else {
            found = run(e, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
            if (!found && e < subject_.size()) found = run(e + 1, 0);
        }
    }
    if (!found) done_ = true;
    return found;
}

bool RegexMatches::matched(std::size_t g) const noexcept {
    return g < group_count() && ovector_[2 * g] != PCRE2_UNSET;
}

std::size_t RegexMatches::begin(std::size_t g) const noexcept { return ovector_[2 * g]; }
std::size_t RegexMatches::end(std::size_t g) const noexcept { return ovector_[2 * g + 1]; }

std::string_view RegexMatches::group(std::size_t g) const noexcept {
    if (!matched(g)) return {};
    return subject_.substr(ovector_[2 * g], ovector_[2 * g + 1] - ovector_[2 * g]);
}

std::mutex& regex_cache_mutex() { return cache().mutex; }

std::shared_ptr<const Regex> cached_regex(const std::string& pattern) {
    RegexCache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.map.find(pattern);
        if (it != c.map.end()) return it->second;
    }
    std::shared_ptr<const Regex> fresh = Regex::compile(pattern);
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.map.find(pattern);
    if (it != c.map.end()) return it->second;
    if (c.map.size() >= kCacheBound) c.map.clear();
    c.map.emplace(pattern, fresh);
    return fresh;
}

std::size_t regex_cache_size() {
    std::lock_guard<std::mutex> lock(regex_cache_mutex());
    return cache().map.size();
}

}  // namespace ZevoStd
