// The small text forms the registry commands share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/registry_text.h"

namespace {

TEST(PkgRegistryText, CompactReason) {
    const std::string letters(100, 'r');
    // Runs of spaces, tabs and line ends become one space, and both ends are trimmed. The limit is
    // 96 characters before the dots: 100 letters give 96 plus "...", while exactly 96 stay whole.
    // A vertical tab is trimmed at the ends but kept between letters.
    struct Case {
        std::string in, out;
    } cases[] = {
        {letters, std::string(96, 'r') + "..."},
        {std::string(96, 'r'), std::string(96, 'r')},
        {"  first line\nsecond\tline\r\n  ", "first line second line"},
        {"\v kept \f", "kept"},
        {"a\vb", "a\vb"},
        {" \t\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ZevoPkg::compact_reason(c.in), c.out) << c.in;
}

TEST(PkgRegistryText, SafeReportReason) {
    const std::string long_reason(2500, 'b');
    // Unlike the compact form, this one cuts at 2000 without adding dots and keeps inner line
    // breaks.
    EXPECT_EQ(ZevoPkg::safe_report_reason(long_reason), std::string(2000, 'b'));
    EXPECT_EQ(ZevoPkg::safe_report_reason("  \t\n "), "");
    EXPECT_EQ(ZevoPkg::safe_report_reason(" two\nlines \r\n"), "two\nlines");
    // The cut is by bytes: a two-byte character across it is split.
    const std::string accents = " " + std::string(1999, 'a') + "\xC3\xA9" + "z";
    // The leading space is trimmed before the cut: 1999 letters and the first byte of the accent
    // make 2000. Cutting first would leave the letters alone.
    EXPECT_EQ(ZevoPkg::safe_report_reason(accents), std::string(1999, 'a') + "\xC3");
}

TEST(PkgRegistryText, JoinVectorArgs) {
    const std::vector<std::string> words = {"program", "command", "target", "broken", "build"};
    // A start at or past the end gives an empty text. Empty words are skipped until the first
    // filled one; after that each still gets its separator, hence two spaces in "a  b".
    struct Case {
        std::vector<std::string> words;
        std::size_t first;
        std::string out;
    } cases[] = {
        {words, 3, "broken build"},
        {words, 5, ""},
        {words, 9, ""},
        {{"p", "c", "", "", "a", "", "b"}, 2, "a  b"},
        {{"p", "c"}, 0, "p c"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZevoPkg::join_vector_args(c.words, c.first), c.out) << c.first;
}

TEST(PkgRegistryText, UtcTimestampShape) {
    const std::string now = ZevoPkg::utc_timestamp_now();
    // A wrong length ends the test here, before the positions are checked one by one.
    ASSERT_EQ(now.size(), 20u) << now;
    for (std::size_t i = 0; i < now.size(); ++i) {
        // Builds the shape 0000-00-00T00:00:00Z, where '0' stands for any digit and every other
        // character must match exactly.
        const char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : i == 19 ? 'Z' : '0';
        if (expected == '0') {
            EXPECT_TRUE(now[i] >= '0' && now[i] <= '9') << now;
        } else {
            EXPECT_EQ(now[i], expected) << now;
        }
    }
}

}  // namespace
