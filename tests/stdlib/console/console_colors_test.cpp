// Colour and style names, the SGR builder and the escape-stripping pattern.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stdlib/console/console_colors.h"
#include "vm/jit_throw.h"

namespace {

using ZevoStd::console_add_style_code;
using ZevoStd::console_ansi_sequence;
using ZevoStd::console_normalize_name;
using ZevoStd::console_strip_ansi_text;
using ZevoStd::console_try_color_code;

TEST(ConsoleColors, NamesNormaliseBySpacingAndCase) {
    struct Case {
        const char* name;
        const char* normal;
    };
    // Spaces, hyphens and underscores are dropped wherever they stand, so a name made only of them
    // becomes empty. Normalising does not check that the name is known: "red1" passes through
    // unchanged.
    const Case cases[] = {
        {"Bright Red", "brightred"}, {"bright-red", "brightred"}, {"BRIGHT_RED", "brightred"},
        {" b r_i-G h t RED ", "brightred"}, {"", ""}, {"-_ ", ""},
        // Only ASCII letters fold; other bytes stay as they are.
        {"Gr\xc3\x84y", "gr\xc3\x84y"}, {"red1", "red1"},
    };
    for (const Case& c : cases) EXPECT_EQ(console_normalize_name(c.name), c.normal) << c.name;
}

TEST(ConsoleColors, ColourCodesForBothPlanes) {
    struct Case {
        const char* name;
        int foreground;  // -1: no colour
        int background;
    };
    // Each background code is the foreground code plus 10, as with 31 and 41. "purple" gives the
    // codes of magenta, and "Grey" those of bright black. Style names such as "bold" and bare
    // numbers such as "31" are no colours here.
    const Case cases[] = {
        {"Red", 31, 41},          {"none", 39, 49},          {"Default", 39, 49},   {"black", 30, 40},
        {"purple", 35, 45},       {"Grey", 90, 100},         {"bright black", 90, 100},
        {"Bright-Purple", 95, 105}, {"BRIGHT_WHITE", 97, 107}, {"white", 37, 47},
        {"light blue", -1, -1},   {"dark red", -1, -1},      {"", -1, -1},          {"bold", -1, -1},
        {"31", -1, -1},
    };
    for (const Case& c : cases) {
        // -7 is neither a colour code nor the table's -1, so a write on a miss would show up.
        int fg = -7;
        int bg = -7;
        EXPECT_EQ(console_try_color_code(c.name, false, fg), c.foreground >= 0) << c.name;
        EXPECT_EQ(console_try_color_code(c.name, true, bg), c.background >= 0) << c.name;
        // A miss leaves the out-parameter alone.
        EXPECT_EQ(fg, c.foreground >= 0 ? c.foreground : -7) << c.name;
        EXPECT_EQ(bg, c.background >= 0 ? c.background : -7) << c.name;
    }
}

TEST(ConsoleColors, StyleCodesFallBackToForegroundColours) {
    std::vector<int> codes;
    for (const char* name : {"reset", "Normal", "BOLD", "faint", "italic", "under_line", "blink", "Invert",
                             "hidden", "Strike Through", "none", "default", "bright-green", "magenta"}) {
        // Codes are appended to one shared list, so the check below covers their order as well as
        // their values.
        console_add_style_code(name, codes, 1);
    }
    // Styles are looked up before colours: "default" gives 0 here, although as a colour it is 39,
    // while "none" is no style and falls through to 39.
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 1, 2, 3, 4, 5, 7, 8, 9, 39, 0, 92, 35}));
}

TEST(ConsoleColors, UnknownStyleQuotesTheNameAsWritten) {
    // The list starts with one code, to show that a failed call neither adds to it nor clears it.
    std::vector<int> codes{1};
    try {
        console_add_style_code("Sparkly_Pink", codes, 12);
        FAIL() << "no error";
    } catch (const JitThrow& e) {
        // The message keeps the capitals and the underscore, although the lookup itself ignores
        // both. The line passed in comes back in the exception.
        EXPECT_EQ(e.message, "console_style(): unknown ANSI style or color 'Sparkly_Pink'");
        EXPECT_EQ(e.line, 12);
    }
    EXPECT_EQ(codes, std::vector<int>{1});
}

TEST(ConsoleColors, SequenceJoinsCodesInDecimal) {
    // No codes give an empty string, not a bare "\x1b[m", which terminals would take as a reset.
    EXPECT_EQ(console_ansi_sequence({}), "");
    EXPECT_EQ(console_ansi_sequence({0}), "\x1b[0m");
    EXPECT_EQ(console_ansi_sequence({1, 4, 92}), "\x1b[1;4;92m");
    EXPECT_EQ(console_ansi_sequence({37, 107}), "\x1b[37;107m");
}

TEST(ConsoleColors, StripRemovesControlSequencesOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Some literals are split after "\x1b" because a hex escape takes in all hex digits that
    // follow, and "b" is one. The case with a NUL passes its length, 12 bytes in and 8 out, so
    // that the string does not end at that byte.
    const Case cases[] = {
        {"\x1b[31mhi\x1b[0m", "hi"},
        {"\x1b[1;4;92mbold\x1b[0m tail", "bold tail"},
        {"\x1b[2J\x1b[H", ""},
        {"\x1b[?25lhidden cursor\x1b[?25h", "hidden cursor"},
        // Intermediate bytes (0x20-0x2f) before the final byte.
        {"a\x1b[1 qb", "ab"},
        // An escape not followed by "[" is no control sequence.
        {"a\x1b" "b\x1b]0;title\x07", "a\x1b" "b\x1b]0;title\x07"},
        // Unfinished sequences stay.
        {"x\x1b[", "x\x1b["},
        {"x\x1b[31", "x\x1b[31"},
        // A byte outside the parameter set ends the match attempt.
        {"\x1b[3\x01m", "\x1b[3\x01m"},
        {"plain text", "plain text"},
        {std::string("nul\0\x1b[0mkept", 12), std::string("nul\0kept", 8)},
        {"\xc3\xa9\x1b[35m\xc3\xa9", "\xc3\xa9\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(console_strip_ansi_text(c.in), c.out) << c.in;
}

TEST(ConsoleColors, StripHandlesLongSubjects) {
    std::string text;
    std::string plain;
    // This makes 20000 sequences in 140000 bytes, with the colour digit running from 0 to 7. Each
    // one must be matched on its own and the text between them kept.
    for (int i = 0; i < 20000; ++i) {
        text += "\x1b[3" + std::to_string(i % 8) + "mab";
        plain += "ab";
    }
    EXPECT_EQ(console_strip_ansi_text(text), plain);
}

}  // namespace
