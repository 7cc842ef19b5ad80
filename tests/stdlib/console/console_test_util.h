#pragma once
// Pattern checks for output lines that carry clock readings or local times.

#include <string>

#include "base/regex_wrapper.h"

namespace console_test {

// True when the whole text matches the pattern.
inline bool full_match(const std::string& pattern, const std::string& text) {
    auto re = ZevoStd::Regex::compile("^(?:" + pattern + ")$");
    ZevoStd::RegexMatches m(*re, text);
    return m.next();
}

}  // namespace console_test
