/*
 * Tests how messages are encoded, translated between Korean and English, and rendered with the
 * source line and a caret marker. The language is shared state reached through message_language(),
 * so a test that changes it sets it back to "en" before it ends. Rendered errors are read back by
 * redirecting std::cerr.
 */
#include "cli/messages.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using namespace zevo::cli;

namespace {

// Captures what a renderer writes to standard error, in the chosen language.
std::string render(const std::string& lang, const std::string& source, int line, const std::string& msg) {
    message_language() = lang;
    std::ostringstream captured;
    auto* old = std::cerr.rdbuf(captured.rdbuf());
    show_source_error(source, line, msg);
    // The stream must get its own buffer back before captured is destroyed, or later writes to
    // std::cerr would go through a dangling pointer.
    std::cerr.rdbuf(old);
    message_language() = "en";
    return captured.str();
}

}  // namespace

TEST(Messages, Utf8Encoding) {
    // U+AC00 needs three bytes, U+1F600 four and U+00E9 two, so each multi-byte length is covered,
    // the last one next to plain ASCII.
    EXPECT_EQ(zevo_utf8({0xAC00}), "\xEA\xB0\x80");
    EXPECT_EQ(zevo_utf8({0x1F600}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(zevo_utf8({'a', 0xE9}), "a\xC3\xA9");
}

TEST(Messages, ReplaceAllNeverRescansReplacement) {
    std::string s = "aaa";
    // Each of the three letters is doubled once, giving six. Searching inside the inserted text
    // would find a new "a" every time and not end. An empty search string likewise has no sensible
    // end and leaves the text alone.
    replace_all(s, "a", "aa");
    EXPECT_EQ(s, "aaaaaa");
    replace_all(s, "", "x");
    EXPECT_EQ(s, "aaaaaa");
}

TEST(Messages, TranslationBothWays) {
    message_language() = "ko";
    EXPECT_EQ(localize_message("[Runtime Error] [E202] array index out of range"),
              "[런타임 오류] [E202] 배열 범위 초과");
    EXPECT_EQ(localize_message("[Zevo Parse Error] line 3: x"), "[즈보 파서 오류] line 3: x");
    message_language() = "en";
    EXPECT_EQ(localize_message("[E101] 정의되지 않은 함수: 'foo'"), "[E101] undefined function: 'foo'");
    EXPECT_EQ(localize_message("[E100] 정의되지 않은 변수"), "[E100] 정의되지 않은 변수");
}

TEST(Messages, SourceErrorWithQuotedName) {
    std::string src = "a is 1\n  x = foo(1)\n";
    EXPECT_EQ(render("en", src, 2, "[E101] 정의되지 않은 함수: 'foo'"),
              "\n\x1b[1;31m[E101] undefined function: 'foo' (line 2, col 7)\x1b[0m\n"
              "\x1b[1;34m2 |\x1b[0m   x = foo(1)\n"
              "  \x1b[1;34m|\x1b[0m       \x1b[1;33m^^^\x1b[0m\n\n");
    EXPECT_EQ(render("ko", src, 2, "[E101] 정의되지 않은 함수: 'foo'"),
              "\n\x1b[1;31m[E101] 정의되지 않은 함수: 'foo' (2번째 줄, 7번째 칸)\x1b[0m\n"
              "\x1b[1;34m2 |\x1b[0m   x = foo(1)\n"
              "  \x1b[1;34m|\x1b[0m       \x1b[1;33m^^^\x1b[0m\n\n");
}

TEST(Messages, SourceErrorEdgeCases) {
    // None of these messages quotes a name, so where a source line is shown the column falls back
    // to 1 with a single caret.
    std::string src = "one\ntwo\n";
    // Out of range lines print the message alone.
    EXPECT_EQ(render("en", src, 0, "boom"), "\n\x1b[1;31mboom\x1b[0m\n\n");
    EXPECT_EQ(render("en", src, 12, "boom"), "\n\x1b[1;31mboom\x1b[0m\n\n");
    // An existing "(line " suppresses the suffix; a line break takes it before.
    EXPECT_EQ(render("en", src, 1, "x (line 9)"),
              "\n\x1b[1;31mx (line 9)\x1b[0m\n\x1b[1;34m1 |\x1b[0m one\n  \x1b[1;34m|\x1b[0m \x1b[1;33m^\x1b[0m\n\n");
    EXPECT_EQ(render("en", src, 2, "a\nb"),
              "\n\x1b[1;31ma (line 2, col 1)\nb\x1b[0m\n\x1b[1;34m2 |\x1b[0m two\n  \x1b[1;34m|\x1b[0m \x1b[1;33m^\x1b[0m\n\n");
}
