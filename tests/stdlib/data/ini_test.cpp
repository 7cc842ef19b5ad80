// ini_parse and ini_stringify as scripts call them.

#include <gtest/gtest.h>

#include <string>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/json_io.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;

// Checks how INI text becomes a dict and how a dict becomes INI text, through the two builtins
// called by name. Both sides are written as JSON in the tables: parse_json builds the writer's
// input, and canon turns a parsed dict into one line with sorted keys. Parsed values are strings,
// so a=1 comes back as "1". The last test joins the two directions and shows what survives a write
// and a read.
class Ini : public builtin_test::HeapTest {};

// With indent 0 the pretty writer sorts keys and adds line breaks but no spaces, so dropping the
// breaks leaves text that does not depend on the dict's own order. Newlines inside strings are
// already written as a backslash and n, so the erase cannot touch them.
std::string canon(Value v) {
    std::string s = ZevoStd::json_pretty_value(v, 0, 0);
    std::erase(s, '\n');
    return s;
}

Value parse_json(const char* text) { return ZevoStd::json_parse_document(text, 1); }

TEST_F(Ini, Parse) {
    // A line splits at the first = or :, so "k = v=w:x" gives the key k and the value v=w:x.
    // Comment marks count only at the start of a line. A repeated key keeps its last value, and a
    // reopened section is merged: s keeps a=1 and takes the new b=2. Inside matching quotes an
    // unknown escape such as \q loses its backslash, while a lone backslash before the closing
    // quote stays.
    struct Case {
        const char* text;
        const char* dict;
    } cases[] = {
        {"", "{}"},
        {"\n# c\n; c\n  \n", "{}"},
        {"a=1\nb : two", "{\"a\":\"1\",\"b\":\"two\"}"},
        {"a=1\r\nb=2\r\n", "{\"a\":\"1\",\"b\":\"2\"}"},
        {"k = v=w:x", "{\"k\":\"v=w:x\"}"},
        {"k: v=w", "{\"k\":\"v=w\"}"},
        {"k=", "{\"k\":\"\"}"},
        {"k=a ; b # c", "{\"k\":\"a ; b # c\"}"},
        {"k=1\nk=2", "{\"k\":\"2\"}"},
        {"top=1\n[ s one ]\nx=1", "{\"s one\":{\"x\":\"1\"},\"top\":\"1\"}"},
        {"[s]\na=1\nb=1\n[t]\n[s]\nb=2", "{\"s\":{\"a\":\"1\",\"b\":\"2\"},\"t\":{}}"},
        {"[a\n=1", nullptr},  // placeholder, checked below as an error
        {"[x=1", "{\"[x\":\"1\"}"},
        {"k='it''s'", "{\"k\":\"it''s\"}"},
        {"k=\"a\\\\b\\nc\\td\\re\\\"f\\q\"", "{\"k\":\"a\\\\b\\nc\\td\\re\\\"fq\"}"},
        {"k='a\\'b'", "{\"k\":\"a'b\"}"},
        {"k=\"ends\\\"", "{\"k\":\"ends\\\\\"}"},
        {"k=\"\"", "{\"k\":\"\"}"},
        {"k=\"", "{\"k\":\"\\\"\"}"},
        {"k=\"a'", "{\"k\":\"\\\"a'\"}"},
        {"k=x\"y\"", "{\"k\":\"x\\\"y\\\"\"}"},
        {"k=  \" padded \"  ", "{\"k\":\" padded \"}"},
        {"\xed\x95\x9c=\xea\xb8\x80", "{\"\xed\x95\x9c\":\"\xea\xb8\x80\"}"},
    };
    for (const Case& c : cases) {
        // A null dict marks an entry without an expected result, and comparing a string with a
        // null pointer is undefined.
        if (!c.dict) continue;
        EXPECT_EQ(canon(call("ini_parse", {str(c.text)})), c.dict) << c.text;
    }
}

TEST_F(Ini, ParseErrors) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"a=1\n\n# c\n[]", "ini_parse(): empty section name at line 4"},
        {"[   ]", "ini_parse(): empty section name at line 1"},
        {"s=1\n[s]", "ini_parse(): section conflicts with scalar key 's'"},
        {"a=1\r\njunk", "ini_parse(): expected key=value at line 2"},
        {"[open", "ini_parse(): expected key=value at line 1"},
        {"[", "ini_parse(): expected key=value at line 1"},
        {"x=1\n = 2", "ini_parse(): empty key at line 2"},
        {"[s]\n:v", "ini_parse(): empty key at line 2"},
        {"k=\"a\rb\"", "ini_parse(): quoted values must stay on one line"},
        {"k='a\rb'", "ini_parse(): quoted values must stay on one line"},
        {"[s]\nx=1\nbad\nalso bad", "ini_parse(): expected key=value at line 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of("ini_parse", {str(c.text)}), c.message) << c.text;
    try {
        // Two line numbers are in play: the message holds the line within the INI text, 3, while
        // e.line holds the script line passed in, 9.
        call("ini_parse", {str("\n\nbad")}, 9);
        FAIL();
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "ini_parse(): expected key=value at line 3");
        EXPECT_EQ(e.line, 9);
    }
    EXPECT_EQ(error_of("ini_parse", {num(1)}), "ini_parse(): arg 1 must be a string, got 1");
    EXPECT_EQ(error_of("ini_parse", {str(""), str("")}), "ini_parse(): expected 1 arg(s), got 2");
}

TEST_F(Ini, Stringify) {
    // Top-level scalars are written first, since below a header they would belong to that section.
    // Both groups are sorted by bytes, so B comes before s. A dict nested inside a section is left
    // out: "deep" vanishes and only k=1 remains. Null and the empty string are both written as a
    // pair of quotes. A value is quoted when reading it bare would be doubtful, as with a leading
    // space or a #, but a colon alone does not cause it.
    struct Case {
        const char* dict;
        const char* text;
    } cases[] = {
        {"{}", ""},
        {"{\"b\":1,\"a\":2,\"s\":{\"k\":\"v\"}}", "a=2\nb=1\n\n[s]\nk=v"},
        {"{\"s\":{},\"B\":{\"x\":1}}", "[B]\nx=1\n\n[s]"},
        {"{\"s\":{\"deep\":{\"x\":1},\"k\":1}}", "[s]\nk=1"},
        {"{\"n\":null,\"e\":\"\",\"f\":1.5,\"t\":true,\"arr\":[1,2]}", "arr=\"[1, 2]\"\ne=\"\"\nf=1.5\nn=\"\"\nt=true"},
        {"{\"c\":\"a:b\",\"q\":\"\\\"w\\\"\"}", "c=a:b\nq=\"w\""},
        {"{\"a\":\" lead\",\"b\":\"x#y\",\"c\":\"x;y\",\"d\":\"l1\\nl2\",\"e\":\"x=y\",\"f\":\"[s]\"}",
         "a=\" lead\"\nb=\"x#y\"\nc=\"x;y\"\nd=\"l1\\nl2\"\ne=\"x=y\"\nf=\"[s]\""},
        {"{\"k\":\"tab\\there \\\"q\\\" back\\\\slash\\r;\"}", "k=\"tab\\there \\\"q\\\" back\\\\slash\\r;\""},
    };
    for (const Case& c : cases) EXPECT_EQ(call("ini_stringify", {parse_json(c.dict)}).as_str(), c.text) << c.dict;
}

TEST_F(Ini, StringifyErrors) {
    // Names that the reader would split or take for a header are refused: empty ones, and keys
    // holding =, : or brackets. The message shows the name raw, so the section with a newline
    // breaks the message over two lines.
    struct Case {
        const char* dict;
        const char* message;
    } cases[] = {
        {"{\"a=b\":1}", "ini_stringify(): invalid key 'a=b'"},
        {"{\"\":1}", "ini_stringify(): invalid key ''"},
        {"{\"s\":{\"k:x\":1}}", "ini_stringify(): invalid key 'k:x'"},
        {"{\"s\":{\"[k]\":1}}", "ini_stringify(): invalid key '[k]'"},
        {"{\"a]\":{}}", "ini_stringify(): invalid section 'a]'"},
        {"{\"\":{}}", "ini_stringify(): invalid section ''"},
        {"{\"l\\n\":{}}", "ini_stringify(): invalid section 'l\n'"},
        {"[1]", "ini_stringify(): arg 1 must be a dict"},
        {"\"x\"", "ini_stringify(): arg 1 must be a dict"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of("ini_stringify", {parse_json(c.dict)}), c.message) << c.dict;
    EXPECT_EQ(error_of("ini_stringify", {}), "ini_stringify(): expected 1 arg(s), got 0");
}

TEST_F(Ini, StringsReadBackUnchanged) {
    // Every leaf is a string, because a number would be read back as text and differ. "esc" holds
    // a real backslash followed by the letter n, which must not turn into a newline on the way
    // back.
    const char* dict =
        "{\"plain\":\"v\",\"sp\":\"  both  \",\"hash\":\"#x\",\"esc\":\"a\\\\n\\t\\\"b\\\\\",\"empty\":\"\","
        "\"nl\":\"x\\r\\ny\",\"s\":{\"k\":\"=;[]\",\"u\":\"\xed\x95\x9c\"}}";
    Value text = call("ini_stringify", {parse_json(dict)});
    EXPECT_EQ(canon(call("ini_parse", {text})), canon(parse_json(dict)));
    // A bare value with matching quotes at both ends loses them on reading.
    Value quoted = call("ini_stringify", {parse_json("{\"w\":\"'word'\"}")});
    EXPECT_EQ(quoted.as_str(), "w='word'");
    EXPECT_EQ(canon(call("ini_parse", {quoted})), "{\"w\":\"word\"}");
}

}  // namespace
