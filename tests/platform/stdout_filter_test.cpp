/*
 * Checks a streaming filter that removes whole anomaly lines from program output and hands
 * everything else to a callback. Input arrives through feed in arbitrary pieces, and finish
 * settles whatever is still held back at the end. The tests compare the joined output for every
 * split, then the moment at which text is released, and last the two predicates for prefixes and
 * lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/stdout_filter.h"

namespace {

const std::string kAnomaly = "[0x1F3A] ANOMALY: use of REX.w is meaningless (default operand size is 64)";

// The filter's output for input cut into pieces at every pair of points.
std::string filtered(const std::string& input, std::size_t a, std::size_t b) {
    std::string out;
    StdoutAnomalyFilter f([&](std::string_view piece) { out.append(piece); });
    f.feed(std::string_view(input).substr(0, a));
    f.feed(std::string_view(input).substr(a, b - a));
    f.feed(std::string_view(input).substr(b));
    f.finish();
    return out;
}

TEST(StdoutAnomalyFilter, DropsOnlyAnomalyLinesHoweverTheInputIsSplit) {
    struct Case {
        const char* name;
        std::string input, expected;
    } cases[] = {
        {"LF", "a\n" + kAnomaly + "\nb\n", "a\nb\n"},
        {"CRLF", kAnomaly + "\r\nb\r\n", "b\r\n"},
        {"after a blank it passes", " " + kAnomaly + "\n", " " + kAnomaly + "\n"},
        {"the prefix without the text passes", "[0x12] other\n", "[0x12] other\n"},
        {"an unfinished anomaly at the end", "x\n" + kAnomaly, "x\n"},
        {"an unfinished prefix at the end passes", "[0x1", "[0x1"},
        {"a prompt", "name? ", "name? "},
    };
    // Both cut points run over the whole input, ends included, so empty pieces are fed too. The
    // four characters of "[0x1" alone give 15 pairs.
    for (const Case& c : cases)
        for (std::size_t a = 0; a <= c.input.size(); ++a)
            for (std::size_t b = a; b <= c.input.size(); ++b)
                ASSERT_EQ(filtered(c.input, a, b), c.expected) << c.name << " split at " << a << ", " << b;
}

TEST(StdoutAnomalyFilter, PromptsPassAtOnceAndPossibleAnomaliesWait) {
    std::string out;
    StdoutAnomalyFilter f([&](std::string_view piece) { out.append(piece); });
    f.feed("Your name: ");
    EXPECT_EQ(out, "Your name: ");
    // The same line goes on: nothing of it can be an anomaly any more.
    f.feed("[0x12");
    EXPECT_EQ(out, "Your name: [0x12");
    // The newline ends the prompt's line and passes at once; the new line could still become an
    // anomaly, so "[0x12" waits until "] done" rules that out.
    f.feed("\n[0x12");
    EXPECT_EQ(out, "Your name: [0x12\n");
    f.feed("] done\n");
    EXPECT_EQ(out, "Your name: [0x12\n[0x12] done\n");
}

TEST(StdoutAnomalyFilter, PrefixAndLineTests) {
    // The empty string counts as possible, since nothing has ruled an anomaly out yet.
    for (const char* yes : {"", "[", "[0", "[0x", "[0x1F"}) EXPECT_TRUE(zevo_stdout_is_possible_rex_anomaly_prefix(yes)) << yes;
    for (const char* no : {"x", "[1", "[0y", " [0x"}) EXPECT_FALSE(zevo_stdout_is_possible_rex_anomaly_prefix(no)) << no;
    // Trailing line ends are ignored, even several of them.
    EXPECT_TRUE(zevo_stdout_is_anomaly_line(kAnomaly + "\r\n\r\n"));
    EXPECT_FALSE(zevo_stdout_is_anomaly_line("x" + kAnomaly));
}

}  // namespace
