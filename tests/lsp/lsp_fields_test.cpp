/*
 * Checks how single values are read out of JSON text and how text is escaped for JSON. Two kinds
 * of lookup are kept apart: int and string fields are found inside nested objects too, and the
 * first value of the right type wins, while id and method count only as members of the message's
 * own object. Much of the input is malformed, and the cases state what comes back then, such as 0,
 * an empty string, a saturated number or a repaired id.
 */
#include <gtest/gtest.h>

#include <string>

#include "lsp/lsp_fields.h"

using namespace zevo::lsp;

namespace {

TEST(LspFields, IntFieldTakesTheFirstIntegerValueOfTheKey) {
    struct Case {
        const char* text;
        const char* key;
        int expected;
    } cases[] = {
        {R"({"line": 3, "character":7})", "line", 3},
        {R"({"line" :	-12})", "line", -12},
        {R"({"a":{"line":"x"},"b":{"line":5}})", "line", 5},  // a string value is passed over
        {R"({"lines":4,"line":2})", "line", 2},                // the key is matched whole
        {R"({"line":99999999999})", "line", 2147483647},        // saturates
        {R"({"line":-99999999999})", "line", -2147483647 - 1},
        {R"({"other":1})", "line", 0},
        {R"({"line":})", "line", 0},
    };
    // A missing key and a key without a value both give 0, so the result does not tell them from a
    // field that holds 0. The lowest int is written as -2147483647 - 1 because 2147483648 does not
    // fit in an int literal.
    for (const Case& c : cases) EXPECT_EQ(lsp_int_field(c.text, c.key, 0), c.expected) << c.text;
    // The plural form collects the values in text order, here start's line and then end's.
    EXPECT_EQ(lsp_int_fields(R"({"start":{"line":1,"character":2},"end":{"line":3,"character":4}})", "line"),
              (std::vector<std::int32_t>{1, 3}));
}

TEST(LspFields, StringFieldUnescapes) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"({"uri":"file:///a.zevo"})", "file:///a.zevo"},
        {R"({"text":"x\u00e9y"})", "x\xC3\xA9y"},
        {R"({"text":"a\"b\\c\/d\n\t\r\b\f"})", "a\"b\\c/d\n\t\r\b\f"},
        {R"({"text":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},          // surrogate pair
        {R"({"text":"\ud83d!"})", "\xEF\xBF\xBD!"},                 // lone surrogate
        {R"({"text": 5, "text" : "second"})", "second"},
        {R"({"text":"no end)", ""},
        {R"({"text":"ends in \"})", "ends in \\"},  // the last escaped quote closes it
        {R"({})", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lsp_string_field(c.text, "text") + lsp_string_field(c.text, "uri"), c.expected) << c.text;
}

TEST(LspFields, IdKeepsItsJsonTextAndMethodIsRead) {
    struct Case {
        const char* text;
        const char* id;
        const char* method;
    } cases[] = {
        {R"({"id":"abc","method":"initialize"})", R"("abc")", "initialize"},
        {R"({"id": "a\"b","method":"x"})", R"("a\"b")", "x"},
        {R"({"id":7,"method":"shutdown"})", "7", "shutdown"},
        {R"({"id":null,"method":""})", "null", ""},
        {R"({"method":"exit"})", "null", "exit"},
        // Only the message's own members count: a cancellation names the
        // cancelled request inside its params and has no id itself.
        {R"({"params":{"id":12},"method":"$/cancelRequest"})", "null", "$/cancelRequest"},
        {R"({"params":{"id":12,"method":"inner","s":"{\"id\":1"},"method":"outer","id":5})", "5", "outer"},
        // Escapes spell the same method (an encoder may write / as \/).
        {R"({"id":2,"method":"textDocument\/hover"})", "2", "textDocument/hover"},
        {R"({"id":3,"method":"text\u0044ocument/didOpen"})", "3", "textDocument/didOpen"},
        {R"({"\u0069d":4,"m\u0065thod":"exit"})", "4", "exit"},
        {R"( {"jsonrpc" : "2.0" , "id" : -8 , "method" : "x"} )", "-8", "x"},
        {R"(["not an object","id",1])", "null", ""},
    };
    // A message without an id and one with a null id both read as "null". In the case with an
    // inner string, the brace inside the string must not count as nesting, or the outer method and
    // id behind it would seem to lie deeper.
    for (const Case& c : cases) {
        EXPECT_EQ(lsp_message_id(c.text), c.id) << c.text;
        EXPECT_EQ(lsp_message_method(c.text), c.method) << c.text;
    }
}

// The id goes back to the client inside the answer, so its text must be valid JSON even if it was
// not when it came in. Raw control characters gain an escape, a backslash that starts no valid
// escape is dropped, and numbers lose leading zeros and any fraction: -0012.5 becomes -12.
TEST(LspFields, IdThatIsNoJsonIsMadeJson) {
    struct Case {
        const char* text;
        const char* id;
    } cases[] = {
        // Well-formed ids stay exactly as sent, escapes included.
        {R"({"id":"\u00e9\/\\","method":"x"})", R"("\u00e9\/\\")"},
        {R"({"id":0})", "0"},
        {"{\"id\":\"a\nb\tc\"}", R"("a\nb\tc")"},    // raw line feed and tab
        {"{\"id\":\"\x01\"}", R"("\u0001")"},
        {R"({"id":"bad \x escape"})", R"("bad x escape")"},
        {R"({"id":"short \u12"})", R"("short u12")"},
        {R"({"id":"ends in \"})", R"("ends in \\")"},  // the last escaped quote closed it
        {R"({"id":007})", "7"},
        {R"({"id":-000})", "-0"},
        {R"({"id":-0012.5})", "-12"},
    };
    for (const Case& c : cases) EXPECT_EQ(lsp_message_id(c.text), c.id) << c.text;
}

TEST(LspFields, EscapeCoversQuotesControlsAndKeepsUtf8) {
    EXPECT_EQ(lsp_json_escape("a\"b"), "a\\\"b");
    // Form feed gets the six-character form, while line feed, carriage return and tab get their
    // short escapes.
    EXPECT_EQ(lsp_json_escape("\f\x01\\\n\r\t"), "\\u000c\\u0001\\\\\\n\\r\\t");
    EXPECT_EQ(lsp_json_escape("\xEA\xB0\x80 \xC3\xA9"), "\xEA\xB0\x80 \xC3\xA9");
    EXPECT_EQ(lsp_json_escape(""), "");
}

TEST(LspFields, MultiMegabyteBodiesAreReadInOnePass) {
    std::string text = R"({"textDocument":{"uri":"file:///big.zevo","text":")";
    std::string payload;
    // One round adds 12 raw bytes that unescape to 9: five for "x is ", three for the quoted 1 and
    // one line feed. That makes 6,000,000 bytes to read and 4,500,000 in the value.
    for (int i = 0; i < 500000; ++i) payload += "x is \\\"1\\\"\\n";
    text += payload + R"("},"id":3})";
    std::string value = lsp_string_field(text, "text");
    EXPECT_EQ(value.size(), 500000u * 9);
    // The id stands behind the long string, so the reader has to get past all of it first.
    EXPECT_EQ(lsp_message_id(text), "3");
}

}  // namespace
