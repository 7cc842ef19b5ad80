/*
 * Translates a glob into the text of an anchored regular expression, in which '*' and '?' stop at
 * '/' and '**' crosses it.
 */
#include "stdlib/host/glob_pattern.h"

namespace ZevoStd {

void glob_regex_escape(std::string& out, char c) {
    static constexpr std::string_view special = "\\.^$|()[]{}+";
    if (special.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
}

std::string glob_to_regex(std::string_view pattern) {
    std::string out = "^";
    out.reserve(pattern.size() * 2 + 2);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
            if (i + 2 < pattern.size() && pattern[i + 2] == '/') {
                out += "(?:.*/)?";
                // Skips two characters; the loop's own step takes the third.
                i += 2;
            } else {
                out += ".*";
                i += 1;
            }
        } else if (c == '*') {
            out += "[^/]*";
        } else if (c == '?') {
            out += "[^/]";
        } else {
            glob_regex_escape(out, c);
        }
    }
    out.push_back('$');
    return out;
}

}  // namespace ZevoStd
