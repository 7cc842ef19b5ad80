// The local servers' text helpers: the first non-empty line of a command's
// output and the PowerShell single-quoted literal.

#include "stdlib/web/server_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Lines are trimmed before they are tested, so one of spaces and a carriage return counts as
// empty. The NUL row gives its lengths, 4 and 3, because a plain literal would end after the a.
TEST(ServerText, FirstNonEmptyLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"\n\n  \r\n", ""},
        {"1234", "1234"},
        {"1234\n", "1234"},
        {"\r\n \t 4321 \r\nnext\n", "4321"},
        {"\n\v\f\nlast piece", "last piece"},
        {std::string("a\0b\n", 4), std::string("a\0b", 3)},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(ZevoStd::first_nonempty_line(text), line) << text;
}

// A quote inside is doubled: two quotes become four, plus the outer pair makes six.
TEST(ServerText, PowerShellSingleQuote) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"C:\\site", "'C:\\site'"},
        {"it's", "'it''s'"},
        {"''", "''''''"},
        {"a \"b\" $c", "'a \"b\" $c'"},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(ZevoStd::ps_single_quote(text), quoted) << text;
}

}  // namespace
