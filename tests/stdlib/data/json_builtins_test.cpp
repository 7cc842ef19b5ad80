// The JSON and JSON Lines builtins as scripts call them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/data/json_io.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;

// Calls the JSON and JSON Lines builtins by their script names, alternative names included, and
// checks results, fallbacks and error texts. Values made by json_parse are handed to the writers,
// and parsed results are mostly compared through compact, which writes them on one line. Reader
// errors keep the json_parse() prefix when they come through deserialize or from inside a JSON
// Lines record.
class JsonBuiltins : public builtin_test::HeapTest {};

std::string compact(Value v) { return ZevoStd::json_stringify_value(v); }

TEST_F(JsonBuiltins, ParseReadsWholeDocuments) {
    EXPECT_EQ(call("json_parse", {str("  42  ")}).as_num(), 42);
    EXPECT_EQ(compact(call("deserialize", {str("{\"a\":[1,\"\\u00e9\"]}")})), "{\"a\":[1,\"\xc3\xa9\"]}");
    // Offsets are bytes counted from zero: in "[1 2]" the 2 that stands where a comma was expected
    // is at byte 3.
    struct Case {
        const char* text;
        const char* message;
    } errors[] = {
        {"1 2", "json_parse(): trailing data at byte 2"},
        {"", "json_parse(): unexpected end at byte 0"},
        {"[1 2]", "json_parse(): expected ',' or ']' at byte 3"},
    };
    for (const Case& c : errors) {
        EXPECT_EQ(error_of("json_parse", {str(c.text)}), c.message) << c.text;
        EXPECT_EQ(error_of("deserialize", {str(c.text)}), c.message) << c.text;
    }
    // The first 1000 brackets are accepted at bytes 0 to 999 and the next one is refused at byte
    // 1000, so the reader never recurses through the whole text.
    std::string deep(100000, '[');
    EXPECT_EQ(error_of("json_parse", {Value::string(deep)}), "json_parse(): nesting too deep at byte 1000");
    EXPECT_NE(error_of("json_parse", {num(5)}), "");
    EXPECT_NE(error_of("json_parse", {}), "");
}

TEST_F(JsonBuiltins, TryParseFallsBackOnlyOnContent) {
    EXPECT_EQ(call("json_try_parse", {str("{bad"), num(0)}).as_num(), 0);
    EXPECT_TRUE(call("json_try_parse", {str("{bad")}).is_nil());
    // A valid value followed by more text is still a failure, so "truex" gives the fallback number
    // and not true.
    EXPECT_TRUE(call("json_try_parse", {str("truex"), num(1)}).is_num());
    EXPECT_TRUE(call("json_try_parse", {str("[true]"), num(1)}).is_arr());
    // A non-string text is an argument error, not the fallback.
    EXPECT_NE(error_of("json_try_parse", {num(5), num(0)}), "");
    EXPECT_NE(error_of("json_try_parse", {}), "");
}

TEST_F(JsonBuiltins, StringifyAndPretty) {
    Value v = call("json_parse", {str("{\"b\":1,\"a\":[1,2]}")});
    EXPECT_EQ(call("json_stringify", {num(0.00001)}).as_str(), "1e-05");
    EXPECT_EQ(call("serialize", {num(std::nan(""))}).as_str(), "null");
    EXPECT_EQ(call("json_pretty", {v}).as_str(), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": 1\n}");
    // Indent 0 keeps the line breaks but drops the space after the colon.
    EXPECT_EQ(call("pretty_json", {v, num(0)}).as_str(), "{\n\"a\":[\n1,\n2\n],\n\"b\":1\n}");
    EXPECT_EQ(call("json_pretty", {v, num(-0.0)}).as_str(), "{\n\"a\":[\n1,\n2\n],\n\"b\":1\n}");
    EXPECT_EQ(call("json_pretty", {num(3), num(16)}).as_str(), "3");
    // NaN needs care, because both NaN < 0 and NaN > 16 are false and a plain range test would let
    // it pass.
    for (double bad : {17.0, -1.0, 2.5, std::nan(""), HUGE_VAL}) {
        EXPECT_EQ(error_of("json_pretty", {v, num(bad)}), "json_pretty(): indent must be an integer from 0 to 16")
            << bad;
    }
    EXPECT_NE(error_of("json_pretty", {v, str("2")}), "");
    // The array holds itself, so a writer that did not look for cycles would never finish.
    GCArray* self = GC::allocate<GCArray>();
    self->elements.push_back(Value::object(self));
    EXPECT_EQ(error_of("json_stringify", {Value::object(self)}, 9), "json_stringify(): value contains itself");
}

TEST_F(JsonBuiltins, JsonlParseCountsPhysicalLines) {
    Value v = call("jsonl_parse", {str("1\n\n   \n2\r\n")});
    EXPECT_EQ(compact(v), "[1,2]");
    EXPECT_EQ(compact(call("jsonl_parse", {str("")})), "[]");
    EXPECT_EQ(compact(call("jsonl_parse", {str("{\"a\":1}\r\n[2]")})), "[{\"a\":1},[2]]");
    // Blank lines are skipped but still counted, so the faulty line is record 3. The byte offset
    // starts again at each line.
    EXPECT_EQ(error_of("jsonl_parse", {str("1\n\n[1 2]\n4")}, 5),
              "jsonl_parse(): record 3: json_parse(): expected ',' or ']' at byte 3");
    // Leading spaces count towards the offset: in "  2 3" the stray 3 is at byte 4.
    EXPECT_EQ(error_of("jsonl_parse", {str("1\n  2 3")}), "jsonl_parse(): record 2: json_parse(): trailing data at byte 4");
    EXPECT_NE(error_of("jsonl_parse", {num(1)}), "");
}

TEST_F(JsonBuiltins, JsonlStringifyAndRoundTrip) {
    Value values = call("json_parse", {str("[1,\"a\",null]")});
    EXPECT_EQ(call("jsonl_stringify", {values}).as_str(), "1\n\"a\"\nnull");
    EXPECT_EQ(call("jsonl_stringify", {values, Value::boolean(true)}).as_str(), "1\n\"a\"\nnull\n");
    EXPECT_EQ(call("jsonl_stringify", {values, num(0)}).as_str(), "1\n\"a\"\nnull");
    Value empty = call("json_parse", {str("[]")});
    // With no records there is no last line to end, so the flag adds nothing.
    EXPECT_EQ(call("jsonl_stringify", {empty, Value::boolean(true)}).as_str(), "");
    // The newline inside the string is written as an escape, which keeps the record on one
    // physical line and lets it be read back.
    Value rich = call("json_parse", {str("[{\"k\":\"line\\nbreak\"},[1.5,-2],\"\\u00e9\",true]")});
    Value text = call("jsonl_stringify", {rich, Value::boolean(true)});
    EXPECT_EQ(compact(call("jsonl_parse", {text})), compact(rich));
    EXPECT_NE(error_of("jsonl_stringify", {str("x")}), "");
}

}  // namespace
