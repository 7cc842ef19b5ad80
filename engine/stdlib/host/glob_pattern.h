#pragma once
// Glob patterns as regular expressions: `**/` any run of whole folders
// (none included), `**` anything, `*` anything within one element, `?` one
// byte other than '/', everything else literal.

#include <string>
#include <string_view>

namespace ZevoStd {

// Appends c to out, behind a backslash when it is special in a regex.
void glob_regex_escape(std::string& out, char c);

// The whole-text expression ("^...$") for a pattern whose '\' are already
// '/'.
std::string glob_to_regex(std::string_view pattern);

}  // namespace ZevoStd
