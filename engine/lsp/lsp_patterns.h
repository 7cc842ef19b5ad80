#pragma once
// Line patterns of the diagnostics and completion scans, through the
// project's regular-expression layer. A match that runs into the matcher's
// limits counts as no match: a scan never fails.

#include <memory>
#include <string_view>

#include "base/regex_wrapper.h"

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

// text without leading and trailing white space (space, \t, \n, \v, \f,
// \r), as trim_lsp_text gives it, without copying.
std::string_view lsp_trim_view(std::string_view text);

// Whether `\bdo\s*$` is found in an already trimmed line: it ends in "do"
// with no identifier byte before it.
bool lsp_ends_with_do(std::string_view trimmed);

// False when an "is" line cannot hold a literal constant: a literal value
// reaches the end of the trimmed line, so that ends in a digit, a quote,
// the "e" of true or false, or the "l" of nil.
bool lsp_may_end_in_literal(std::string_view trimmed);

// True when word occurs in text with no ASCII letter, digit or underscore
// right before or after it.
bool lsp_contains_word(std::string_view text, std::string_view word);

}  // namespace zevo::lsp
