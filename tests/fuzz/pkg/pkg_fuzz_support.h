// Shared by the package manager's fuzz targets: a scratch folder made once
// per process, a cheap way to cut one input into several texts, and the
// regular-expression twin of a hand-written scanner.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/regex_wrapper.h"

// The folder lives as long as the process (each input cleans up after
// itself) and goes when the process exits.
inline const std::filesystem::path& fuzz_scratch_root() {
    static const std::filesystem::path root = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zevo_pkgfuzz_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    static const bool removed_at_exit = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        });
        return true;
    }();
    (void)removed_at_exit;
    return root;
}

// The input cut at the first `count - 1` occurrences of `mark`; missing
// pieces are empty.
inline std::vector<std::string_view> fuzz_pieces(std::string_view text, std::size_t count, char mark = '\n') {
    std::vector<std::string_view> out;
    while (out.size() + 1 < count) {
        const std::size_t at = text.find(mark);
        if (at == std::string_view::npos) break;
        out.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    out.push_back(text);
    out.resize(count);
    return out;
}

[[noreturn]] inline void fuzz_fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "invariant broken: %s\n  %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void fuzz_check(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds) fuzz_fail(what, detail);
}

// One match of a regular expression: every group as offsets into the text.
struct FuzzMatch {
    std::vector<std::size_t> begin, end;
};

// The successive matches (at most `limit`), or false when PCRE2 gave up
// under its limits; then there is nothing to compare against.
inline bool fuzz_regex_matches(const std::string& pattern, std::string_view text, std::vector<FuzzMatch>& out,
                               std::size_t limit = static_cast<std::size_t>(-1)) {
    out.clear();
    try {
        const std::shared_ptr<const ZevoStd::Regex> re = ZevoStd::cached_regex(pattern);
        ZevoStd::RegexMatches m(*re, text);
        while (out.size() < limit && m.next()) {
            FuzzMatch match;
            for (std::size_t g = 0; g < m.group_count(); ++g) {
                match.begin.push_back(m.matched(g) ? m.begin(g) : std::string_view::npos);
                match.end.push_back(m.matched(g) ? m.end(g) : std::string_view::npos);
            }
            out.push_back(std::move(match));
        }
    } catch (const ZevoStd::RegexError&) {
        return false;
    }
    return true;
}
