#pragma once
// Line patterns of the diagnostics and completion scans, through the
// project's regular-expression layer. A match that runs into the matcher's
// limits counts as no match: a scan never fails.

#include <memory>
#include <string_view>

#include "stdlib/core/regex_wrapper.h"

namespace zevo::lsp {

class LinePattern {
public:
    // pattern is compiled once; a pattern that does not compile is a
    // programming error and throws RegexError.
    explicit LinePattern(std::string_view pattern);

    // True when the pattern is found anywhere in subject; on success the
    // callback, when given, sees the match.
    bool found(std::string_view subject) const;
    template <class OnMatch>
    bool found(std::string_view subject, OnMatch&& on_match) const {
        try {
            ZevoStd::RegexMatches m(*search_, subject);
            if (!m.next()) return false;
            on_match(m);
            return true;
        } catch (const ZevoStd::RegexError&) {
            return false;
        }
    }

    // True when the pattern matches the whole subject.
    bool whole(std::string_view subject) const;
    template <class OnMatch>
    bool whole(std::string_view subject, OnMatch&& on_match) const {
        try {
            ZevoStd::RegexMatches m(*whole_, subject);
            if (!m.next()) return false;
            on_match(m);
            return true;
        } catch (const ZevoStd::RegexError&) {
            return false;
        }
    }

private:
    std::shared_ptr<const ZevoStd::Regex> search_;
    std::shared_ptr<const ZevoStd::Regex> whole_;
};

// True when word occurs in text with no ASCII letter, digit or underscore
// right before or after it.
bool lsp_contains_word(std::string_view text, std::string_view word);

}  // namespace zevo::lsp
