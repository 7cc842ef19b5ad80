#pragma once
// The one regular-expression layer of the code base, on PCRE2 (8-bit, JIT
// where available). Patterns follow the ECMAScript-like dialect scripts
// expect: case-sensitive, `^`/`$` only at the ends of the whole text, `.`
// excludes line feed and carriage return, classes are ASCII, bytes are
// characters. Matching runs under match, depth and heap limits, so a pattern
// that would backtrack for ever ends with a RegexError instead. A match too
// deep for the thread's JIT stack retries on one sized to the subject, then
// in the interpreter.
//
// Callers turn RegexError into their own script error ("<name>(): " + what()).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace ZevoStd {

// A compile or matching failure; what() is the library's own description.
class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An immutable compiled pattern; share it freely across threads.
class Regex {
public:
    // Throws RegexError when the pattern does not compile.
    static std::shared_ptr<const Regex> compile(std::string_view pattern);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // Capturing groups, not counting group 0.
    std::size_t capture_count() const noexcept { return captures_; }
    pcre2_real_code_8* code() const noexcept { return code_; }
    // Whether matching runs on JIT code rather than the interpreter.
    bool jit() const noexcept { return jit_; }

private:
    Regex(pcre2_real_code_8* code, std::size_t captures, bool jit) : code_(code), captures_(captures), jit_(jit) {}
    pcre2_real_code_8* code_;
    std::size_t captures_;
    bool jit_;
};

// Walks the successive matches of one regex over one subject, the way the
// iterating builtins need them: leftmost match first; each later search
// starts where the previous match ended with the bytes before it as
// context; after an empty match, a non-empty match anchored at the same
// place is tried first, else the search moves on one byte; an empty match
// at the end of the subject is the last. Holds its match buffer, so a loop
// allocates nothing per match; buffers are reused per thread, so a fresh
// iterator usually allocates nothing either. The subject must outlive the
// iterator.
class RegexMatches {
public:
    RegexMatches(const Regex& re, std::string_view subject);
    ~RegexMatches();
    RegexMatches(const RegexMatches&) = delete;
    RegexMatches& operator=(const RegexMatches&) = delete;

    // Advances to the next match; false when there is none. Throws RegexError.
    bool next();

    // Of the current match: groups 0..capture_count().
    std::size_t group_count() const noexcept { return re_.capture_count() + 1; }
    bool matched(std::size_t group) const noexcept;
    std::size_t begin(std::size_t group = 0) const noexcept;
    std::size_t end(std::size_t group = 0) const noexcept;
    std::string_view group(std::size_t group) const noexcept;

private:
    bool run(std::size_t start, std::uint32_t options);

    const Regex& re_;
    std::string_view subject_;
    pcre2_real_match_data_8* data_;
    const std::size_t* ovector_ = nullptr;
    bool started_ = false;
    bool done_ = false;
    // The interpreter ran on data_, whose frame store may have grown large.
    bool interpreted_ = false;
};

// The process-wide cache of compiled patterns keyed by the exact pattern
// bytes. Holds at most 256 entries: an insertion that finds more than 255
// clears it whole. Compile errors are thrown and never cached.
std::shared_ptr<const Regex> cached_regex(const std::string& pattern);
std::mutex& regex_cache_mutex();
// Current number of cached patterns (for tests and diagnostics).
std::size_t regex_cache_size();

}  // namespace ZevoStd
