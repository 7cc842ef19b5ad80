// csv_parse and csv_stringify as scripts call them.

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

// Calls csv_parse and csv_stringify by name, as a script would, and compares results as text.
// Inputs with structure are written as JSON and turned into values by parse_json(), while parsed
// rows come back through canon(), so nested arrays and dicts can be checked against one short
// string. The tables fix the behaviour at the edges: empty text, line ends, quotes, missing cells
// and header choice. The last test joins both directions.
class Csv : public builtin_test::HeapTest {};

// JSON with keys sorted, on one line (the layout's line feeds dropped;
// line feeds inside strings stay escaped).
std::string canon(Value v) {
    std::string s = ZevoStd::json_pretty_value(v, 0, 0);
    std::erase(s, '\n');
    return s;
}

Value parse_json(const char* text) { return ZevoStd::json_parse_document(text, 1); }

TEST_F(Csv, ParseRows) {
    // A line end closes a row and does not open another: "" has no rows, "\n" has one row with one
    // empty cell, and "a\n\n" has two rows. A quote opens a quoted field only at the start of a
    // cell, and text after the closing quote is appended, so "ab"c reads as abc.
    struct Case {
        const char* text;
        const char* rows;
    } cases[] = {
        {"", "[]"},
        {"\n", "[[\"\"]]"},
        {"a,b\nc", "[[\"a\",\"b\"],[\"c\"]]"},
        {"a,b\n", "[[\"a\",\"b\"]]"},
        {"a\r\nb\rc\r", "[[\"a\"],[\"b\"],[\"c\"]]"},
        {"a\n\n", "[[\"a\"],[\"\"]]"},
        {"a\n\nb", "[[\"a\"],[\"\"],[\"b\"]]"},
        {"a,", "[[\"a\",\"\"]]"},
        {",", "[[\"\",\"\"]]"},
        {" a , b ", "[[\" a \",\" b \"]]"},
        {"\"x,y\",\"l1\nl2\",\"q\"\"q\"", "[[\"x,y\",\"l1\\nl2\",\"q\\\"q\"]]"},
        {"\"a\r\nb\"", "[[\"a\\r\\nb\"]]"},
        {"\"ab\"c", "[[\"abc\"]]"},
        {"ab\"c\"", "[[\"ab\\\"c\\\"\"]]"},
        {"\"\"", "[[\"\"]]"},
        {"\"\"\n", "[[\"\"]]"},
        {"x,\"\"", "[[\"x\",\"\"]]"},
        {"caf\xc3\xa9,\xed\x95\x9c", "[[\"caf\xc3\xa9\",\"\xed\x95\x9c\"]]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canon(call("csv_parse", {str(c.text)})), c.rows) << c.text;
        // Passing false must give the same rows as leaving the argument out.
        EXPECT_EQ(canon(call("csv_parse", {str(c.text), Value::boolean(false)})), c.rows) << c.text;
    }
}

TEST_F(Csv, ParseWithHeader) {
    // Short rows are filled with empty strings and extra cells are dropped. With a repeated header
    // name the later column wins, so k,k over 1,2 gives 2. Cells stay strings, which keeps the
    // zeros of 007.
    struct Case {
        const char* text;
        const char* records;
    } cases[] = {
        {"", "[]"},
        {"a,b", "[]"},
        {"a,b\n", "[]"},
        {"a,b\n1,2\n3", "[{\"a\":\"1\",\"b\":\"2\"},{\"a\":\"3\",\"b\":\"\"}]"},
        {"a,b\n1,2,3", "[{\"a\":\"1\",\"b\":\"2\"}]"},
        {"k,k\n1,2", "[{\"k\":\"2\"}]"},
        {"n\n007", "[{\"n\":\"007\"}]"},
        {"a\n\n", "[{\"a\":\"\"}]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canon(call("csv_parse", {str(c.text), Value::boolean(true)})), c.records) << c.text;
    }
    // Truthiness decides: any truthy value asks for the header.
    EXPECT_EQ(canon(call("csv_parse", {str("a\n1"), num(1)})), "[{\"a\":\"1\"}]");
    EXPECT_EQ(canon(call("csv_parse", {str("a\n1"), Value::nil()})), "[[\"a\"],[\"1\"]]");
}

TEST_F(Csv, ParseErrors) {
    // In the third text the doubled quote stands for a literal one, so the field is still open
    // when the text ends.
    for (const char* text : {"\"abc", "a,\"b\nc", "\"a\"\"", "x\n\""}) {
        EXPECT_EQ(error_of("csv_parse", {str(text)}), "csv_parse(): unterminated quoted field") << text;
    }
    try {
        // 42 is an arbitrary line number that has to come back unchanged in the thrown error.
        call("csv_parse", {str("\"")}, 42);
        FAIL();
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.line, 42);
    }
    EXPECT_EQ(error_of("csv_parse", {num(1)}), "csv_parse(): arg 1 must be a string, got 1");
    EXPECT_EQ(error_of("csv_parse", {}), "csv_parse(): expected 1..2 arg(s), got 0");
    EXPECT_EQ(error_of("csv_parse", {str(""), num(1), num(2)}), "csv_parse(): expected 1..2 arg(s), got 3");
}

TEST_F(Csv, Stringify) {
    // Without a header argument, dict rows use the sorted union of their keys, capitals first,
    // hence B,a,b,c; a missing key or null leaves the cell empty. A given header picks and orders
    // the columns of dict rows, while array rows are written by position whatever the header says.
    // An empty header writes no header line.
    struct Case {
        const char* rows;    // JSON
        const char* header;  // JSON, or null for no second argument
        const char* text;
    } cases[] = {
        {"[]", nullptr, ""},
        {"[[1,2],[\"a\",\"b\"]]", nullptr, "1,2\na,b"},
        {"[[1.5,true,null,\"\"]]", nullptr, "1.5,true,,"},
        {"[[\"a,b\",\"say \\\"hi\\\"\",\"l1\\nl2\",\"cr\\r\",\"  \"]]", nullptr,
         "\"a,b\",\"say \"\"hi\"\"\",\"l1\nl2\",\"cr\r\",  "},
        {"[[],[\"x\"]]", nullptr, "\nx"},
        {"[[\"\"],[\"x\"]]", nullptr, "\nx"},
        {"[[\"x\"],[]]", nullptr, "x\n"},
        // A last line of one empty cell is quoted, so that it reads back.
        {"[[\"a\"],[\"\"]]", nullptr, "a\n\"\""},
        {"[[\"\"]]", nullptr, "\"\""},
        {"[[\"a\"],[null]]", nullptr, "a\n\"\""},
        {"[[\"\"],[\"\"]]", nullptr, "\n\"\""},
        {"[{\"k\":\"\"}]", nullptr, "k\n\"\""},
        {"[]", "[\"\"]", "\"\""},
        {"[{\"b\":1,\"a\":2,\"B\":3},{\"c\":null,\"a\":\"z\"}]", nullptr, "B,a,b,c\n3,2,1,\n,z,,"},
        {"[[1],{\"a\":1}]", nullptr, "a\n1\n1"},
        {"[{\"a\":1,\"b\":2}]", "[\"b\",\"zz\"]", "b,zz\n2,"},
        {"[[1,2]]", "[\"x\",\"y\"]", "x,y\n1,2"},
        {"[[1]]", "[]", "1"},
        {"[{\"nil\":5,\"1\":6}]", "[null,1]", "nil,1\n5,6"},
        {"[{\"a,b\":1}]", nullptr, "\"a,b\"\n1"},
        {"[[[1,2]]]", nullptr, "\"[1, 2]\""},
    };
    for (const Case& c : cases) {
        Value rows = parse_json(c.rows);
        // A null pointer means the argument is not passed at all, which differs from the JSON text
        // "null" in StringifyErrors, where nil is passed and rejected.
        Value out = c.header ? call("csv_stringify", {rows, parse_json(c.header)}) : call("csv_stringify", {rows});
        EXPECT_EQ(out.as_str(), c.text) << c.rows;
    }
}

TEST_F(Csv, StringifyErrors) {
    // An empty header and a lone {} end in the same error, since neither leaves a column name for
    // the dict row.
    struct Case {
        const char* rows;
        const char* header;
        const char* message;
    } cases[] = {
        {"[[1],{\"a\":1}]", "[]", "csv_stringify(): dict rows require headers"},
        {"[{}]", nullptr, "csv_stringify(): dict rows require headers"},
        {"[[1],2]", nullptr, "csv_stringify(): rows must contain arrays or dicts"},
        {"[\"a\"]", "[\"a\"]", "csv_stringify(): rows must contain arrays or dicts"},
        {"[]", "null", "csv_stringify(): arg 2 must be an array, got nil"},
        {"{}", nullptr, "csv_stringify(): arg 1 must be an array, got {}"},
    };
    for (const Case& c : cases) {
        Value rows = parse_json(c.rows);
        std::string msg = c.header ? error_of("csv_stringify", {rows, parse_json(c.header)})
                                   : error_of("csv_stringify", {rows});
        EXPECT_EQ(msg, c.message) << c.rows;
    }
}

TEST_F(Csv, StringifiedTextParsesBack) {
    // The cells hold commas, quotes, a CR LF pair, outer blanks and nothing at all. They are
    // strings throughout because csv_parse returns strings, so a number would not come back equal.
    const char* rows = "[[\"a,b\",\"\\\"q\\\"\",\"\"],[\"l1\\r\\nl2\",\" s \",\"x\\\"y\"]]";
    Value text = call("csv_stringify", {parse_json(rows)});
    EXPECT_EQ(canon(call("csv_parse", {text})), canon(parse_json(rows)));
}

}  // namespace
