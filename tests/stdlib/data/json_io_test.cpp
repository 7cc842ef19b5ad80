// The JSON reader and writers: accepted grammar, exact error texts and
// offsets, number and escape forms, depth bounds, pretty layouts.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/data/json_io.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace {

using ZevoStd::json_parse_document;
using ZevoStd::json_pretty_value;
using ZevoStd::json_stringify_value;

// Tests the JSON reader and the two writers directly, below the layer of named builtins. Text goes
// through json_parse_document or a JsonParser stepped by hand, values go through
// json_stringify_value and json_pretty_value, and several tests feed the output of one side to the
// other. Failures arrive as JitThrow, whose message and line are compared. The helpers arr and
// dict allocate on the garbage-collected heap, which TearDown shuts down after each test, so a
// Value must not be kept from one test to the next.
class JsonIo : public ::testing::Test {
protected:
    void TearDown() override { GC::shutdown(); }
};

// Returns the message of the error, or an empty string when the text parses, so a case that should
// fail but does not shows up as a mismatch. It also checks that the throw carries the given line,
// a nil value and no frames.
std::string parse_error(const std::string& text, int line = 7) {
    try {
        json_parse_document(text, line);
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.line, line);
        EXPECT_TRUE(e.value.is_nil());
        EXPECT_TRUE(e.frames.empty());
        return e.message;
    }
    return "";
}

// Read then write compactly: shows the value the reader built.
std::string reread(const std::string& text) { return json_stringify_value(json_parse_document(text, 1)); }

Value arr(std::vector<Value> elements) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(elements.begin(), elements.end());
    return Value::object(a);
}

// Entries are stored in order, so a later pair with the same key replaces the earlier one.
Value dict(std::vector<std::pair<std::string, Value>> entries) {
    GCDict* d = GC::allocate<GCDict>();
    for (auto& [k, v] : entries) d->entries.insert_or_assign(k, v);
    return Value::object(d);
}

TEST_F(JsonIo, ReaderAcceptsTheLenientGrammar) {
    // Much of this goes beyond strict JSON: nil, vertical tabs as blanks, leading zeros, a point
    // without digits on one side, and an exponent without digits, which is ignored so that "1e"
    // reads as 1. A duplicate key keeps its last value. The written form may differ from the
    // input: an escaped slash loses its backslash and a raw control byte gains an escape.
    struct Case {
        std::string text;
        std::string written;
    } cases[] = {
        {" nil ", "null"},
        {"null", "null"},
        {"\t\v\f\r\n true \n", "true"},
        {"false", "false"},
        {"  42  ", "42"},
        {"007", "7"},
        {"1.", "1"},
        {"-.5", "-0.5"},
        {"1.e5", "100000"},
        {"1e", "1"},
        {"1e+", "1"},
        {"-0", "0"},
        {"2.5E-3", "0.0025"},
        {"[]", "[]"},
        {"[ 1 , [2,[ ]] ,{}]", "[1,[2,[]],{}]"},
        {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
        {"{\"\":null}", "{\"\":null}"},
        {"\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\""},
        {"\"raw\x01\x7f\xc3\xa9\"", "\"raw\\u0001\x7f\xc3\xa9\""},
    };
    for (const Case& c : cases) EXPECT_EQ(reread(c.text), c.written) << c.text;
}

TEST_F(JsonIo, ReaderErrorsCarryExactMessagesAndOffsets) {
    // Token errors point at the start of the token, so "nul" fails at byte 0. Number errors point
    // past the text taken as a number: "1e400" overflows and is reported at byte 5, its end.
    // "0x10" reads as 0 with trailing data at byte 1. ".5" is refused although "-.5" is accepted,
    // because a value may begin with a minus sign or a digit but not with a point.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "unexpected end at byte 0"},
        {"   ", "unexpected end at byte 3"},
        {"[1 2]", "expected ',' or ']' at byte 3"},
        {"truex", "trailing data at byte 4"},
        {"1 2", "trailing data at byte 2"},
        {"0x10", "trailing data at byte 1"},
        {"nul", "unexpected token at byte 0"},
        {"+1", "unexpected token at byte 0"},
        {".5", "unexpected token at byte 0"},
        {"[1,]", "unexpected token at byte 3"},
        {"1e400", "invalid number at byte 5"},
        {"1e-400", "invalid number at byte 6"},
        {"-", "invalid number at byte 1"},
        {"-e5", "invalid number at byte 3"},
        {"[1", "unterminated array at byte 2"},
        {"{\"a\":1", "unterminated object at byte 6"},
        {"{\"a\":1,}", "expected string at byte 7"},
        {"{", "expected string at byte 1"},
        {"{1:2}", "expected string at byte 1"},
        {"{\"a\" 1}", "expected ':' at byte 5"},
        {"{\"a\"", "expected ':' at byte 4"},
        {"{\"a\":1 \"b\"}", "expected ',' or '}' at byte 7"},
        {"\"abc", "unterminated string at byte 4"},
        {"\"abc\\", "unterminated escape at byte 5"},
        {"\"\\u12\"", "short unicode escape at byte 3"},
        {"\"\\x\"", "bad escape at byte 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), "json_parse(): " + c.message) << c.text;
}

TEST_F(JsonIo, UnicodeEscapesDecodeToUtf8) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"\"\\u0041\"", "A"},
        {"\"\\u00e9\"", "\xc3\xa9"},
        {"\"\\u00E9\"", "\xc3\xa9"},
        {"\"\\u20ac\"", "\xe2\x82\xac"},
        {"\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80"},
        {"\"\\u0000x\"", std::string("\0x", 2)},
        // Nothing to decode: kept readable as '?'.
        {"\"\\uZZZZ\"", "?"},
        {"\"\\ud83d\"", "?"},
        {"\"\\ude00\"", "?"},
        {"\"\\ud83dx\"", "?x"},
        {"\"\\ud83d\\u0041\"", "?A"},
    };
    for (const Case& c : cases) {
        Value v = json_parse_document(c.text, 1);
        // ASSERT ends the test here, so as_string is not applied to a value of another kind.
        ASSERT_TRUE(v.is_str()) << c.text;
        EXPECT_EQ(v.as_string()->str, c.bytes) << c.text;
    }
}

TEST_F(JsonIo, ParserStateIsUsableStepByStep) {
    std::string text = "  {\"k\": [1]} tail";
    // The fields are the text, the start position and the line for errors. The parser holds a
    // pointer, so the string must outlive it.
    ZevoStd::JsonParser p{&text, 0, 3};
    Value v = p.parse_value();
    EXPECT_TRUE(v.is_dict());
    // The closing brace is at byte 11. parse_value stops just behind it, without skipping the
    // blank that follows or objecting to the tail.
    EXPECT_EQ(p.pos, 12u);
    std::string s = "\"x\\ny\" rest";
    ZevoStd::JsonParser q{&s, 0, 3};
    // parse_string starts on the opening quote and ends behind the closing one. The text has six
    // bytes up to there because the escape takes two.
    EXPECT_EQ(q.parse_string(), "x\ny");
    EXPECT_EQ(q.pos, 6u);
    std::string bad = "[1] x";
    ZevoStd::JsonParser r{&bad, 0, 9};
    try {
        // Unlike parse_value, parse_document demands that nothing but blanks follow the value, so
        // the x at byte 4 is an error.
        r.parse_document();
        FAIL();
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "json_parse(): trailing data at byte 4");
        EXPECT_EQ(e.line, 9);
    }
}

TEST_F(JsonIo, DepthIsBoundedInTheReader) {
    // Exactly the permitted number of levels must pass, both in the reader and in the writer.
    std::string ok(ZevoStd::kJsonMaxDepth, '[');
    ok += std::string(ZevoStd::kJsonMaxDepth, ']');
    Value deep = json_parse_document(ok, 1);
    EXPECT_EQ(json_stringify_value(deep), ok);  // what is read can be written
    std::string too_deep(100000, '[');
    EXPECT_EQ(parse_error(too_deep), "json_parse(): nesting too deep at byte 1000");
    std::string objects;
    // The loop runs one time more than the limit. Each opening takes five bytes, so the first one
    // too many starts at byte 1000 * 5 = 5000.
    for (int i = 0; i <= ZevoStd::kJsonMaxDepth; ++i) objects += "{\"a\":";
    EXPECT_EQ(parse_error(objects), "json_parse(): nesting too deep at byte 5000");
}

TEST_F(JsonIo, WritersRefuseSelfContainingAndTooDeepValues) {
    Value a = arr({Value::number(1)});
    a.as_array()->elements.push_back(a);
    Value d = dict({});
    // This cycle runs through an array in between, so comparing a child with its direct parent
    // would not find it.
    d.as_dict()->entries["self"] = arr({d});
    for (Value v : {a, d}) {
        try {
            json_stringify_value(v, 12);
            FAIL();
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.message, "json_stringify(): value contains itself");
            EXPECT_EQ(e.line, 12);
        }
        try {
            // The arguments after the value are the indent, the starting level and the line for
            // errors.
            json_pretty_value(v, 2, 0, 13);
            FAIL();
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.message, "json_pretty(): value contains itself");
        }
    }
    Value deep = Value::number(0);
    // There is no cycle here, only 5000 nested arrays, and the writer must answer with the depth
    // message instead of the cycle message.
    for (int i = 0; i < 5000; ++i) deep = arr({deep});
    try {
        json_stringify_value(deep);
        FAIL();
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "json_stringify(): value is nested more than 1000 levels deep");
    }
    // A shared (not cyclic) child is written twice.
    Value shared = arr({Value::number(1)});
    EXPECT_EQ(json_stringify_value(arr({shared, shared})), "[[1],[1]]");
}

TEST_F(JsonIo, NumbersAreWrittenInTheirOneForm) {
    // Whole numbers that fit a signed 64-bit integer are written in plain digits, so -2^63 is,
    // while 2^63 is one too large and takes the exponent form. Small fractions change form between
    // 0.0001 and 0.00001. Negative zero loses its sign, and infinities and NaN become null because
    // JSON has no form for them.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1e15, "1000000000000000"},
        {-42, "-42"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {9223372036854775808.0, "9.223372036854776e+18"},
        {1e20, "1e+20"},
        {0.1, "0.1"},
        {0.5, "0.5"},
        {1234.5, "1234.5"},
        {1234567.25, "1234567.25"},
        {-1234567.25, "-1234567.25"},
        {0.0001, "0.0001"},
        {0.000123456, "0.000123456"},
        {0.00001, "1e-05"},
        {1e-7, "1e-07"},
        {1.5e300, "1.5e+300"},
        {4503599627370495.5, "4503599627370495.5"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_stringify_value(Value::number(c.value)), c.text) << c.text;
}

TEST_F(JsonIo, EveryFiniteDoubleClassReadsBack) {
    // Values that are easy to lose when printed with too few digits: thirds, the extremes of the
    // range, subnormals and direct neighbours of round numbers.
    std::vector<double> values = {
        0.0, 1.0, -1.0, 3.0, 1e15, 1e16, 1e17, 123456789012345678.0, 9007199254740993.0,
        0.1, 0.2, 1.0 / 3.0, -2.0 / 3.0, 3.141592653589793, 1e-5, 1e-7, 123.456, 1e22, 1e23,
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
        2.5e-310, -4.9406564584124654e-324, std::nextafter(1.0, 2.0), std::nextafter(0.0001, 0.0),
        9223372036854775807.0, -9223372036854775808.0, 18446744073709551616.0,
    };
    // A spread of bit patterns over the whole finite range.
    for (uint64_t bits = 1; bits < 0x7ff0000000000000ull; bits += 0x0003a5c1f00d4321ull) {
        // The patterns stay below 0x7ff0000000000000, which is infinity, so each one is a positive
        // finite double. Some nine thousand of them are tried with both signs.
        values.push_back(std::bit_cast<double>(bits));
        values.push_back(-std::bit_cast<double>(bits));
    }
    for (double x : values) {
        std::string text = json_stringify_value(Value::number(x));
        Value back = json_parse_document(text, 1);
        ASSERT_TRUE(back.is_num()) << text;
        // Comparing bits demands the very same double and tells the two zeros apart. Zero is
        // expected back as positive, since the writer drops the sign.
        EXPECT_EQ(std::bit_cast<uint64_t>(back.as_num()), std::bit_cast<uint64_t>(x == 0 ? 0.0 : x)) << text;
    }
}

TEST_F(JsonIo, EscapesAreExact) {
    // Only quotes, backslashes and control bytes below 0x20 are escaped. The slash, 0x7f and even
    // 0xff, which is not valid UTF-8, pass through unchanged.
    EXPECT_EQ(ZevoStd::json_escape(std::string("\"\\/\b\t\n\f\r\x01\x1f\x7f\xff", 12)),
              "\\\"\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xff");
    EXPECT_EQ(ZevoStd::json_escape(std::string("a\0b", 3)), "a\\u0000b");
    EXPECT_EQ(ZevoStd::json_escape(""), "");
}

TEST_F(JsonIo, CompactWriterCoversEveryKind) {
    // A function has no JSON form, so it is written as a string that shows its name.
    GCClosure* fn = GC::allocate<GCClosure>("greet");
    Value v = arr({Value::nil(), Value::boolean(true), Value::boolean(false), Value("q\""), Value::object(fn),
                   dict({{"k\n", arr({})}}), dict({})});
    EXPECT_EQ(json_stringify_value(v), "[null,true,false,\"q\\\"\",\"<Func greet>\",{\"k\\n\":[]},{}]");
}

TEST_F(JsonIo, TensorsAreNestedArrays) {
    // Stores the shape and the raw doubles without checking that they agree, which lets a case
    // below build a tensor that does not match its data.
    auto make = [](std::vector<uint64_t> shape, std::vector<double> data) {
        GCTensor* t = GC::allocate<GCTensor>();
        t->shape = std::move(shape);
        t->host.count = data.size();
        t->host.bytes.resize(data.size() * sizeof(double));
        // The copy is skipped for an empty vector, whose data pointer may be null.
        if (!data.empty()) std::memcpy(t->host.bytes.data(), data.data(), t->host.bytes.size());
        return Value::object(t);
    };
    // The last dimension varies fastest, so six numbers in shape {2, 3} become two rows of three.
    EXPECT_EQ(json_stringify_value(make({2, 3}, {1, 2, 3, 4, 5, 6})), "[[1,2,3],[4,5,6]]");
    EXPECT_EQ(json_stringify_value(make({0}, {})), "[]");
    // A zero in the last dimension still leaves the outer one: two rows, each empty.
    EXPECT_EQ(json_stringify_value(make({2, 0}, {})), "[[],[]]");
    // An empty shape means a single number, written without brackets.
    EXPECT_EQ(json_stringify_value(make({}, {2.5})), "2.5");
    EXPECT_EQ(json_stringify_value(make({2}, {std::nan(""), 1})), "[null,1]");
    EXPECT_EQ(json_stringify_value(make({1, 2, 1}, {1, 2})), "[[[1],[2]]]");
    try {
        // Shape {3} needs three numbers but there are two, so the writer must refuse before it
        // reads past the data.
        json_stringify_value(make({3}, {1, 2}), 4);
        FAIL();
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "json_stringify(): tensor shape does not match its data");
    }
    // Inside a pretty layout a tensor stays compact on one line, though a plain array would be
    // spread out.
    EXPECT_EQ(json_pretty_value(arr({make({2}, {1, 2})}), 2, 0), "[\n  [1,2]\n]");
}

TEST_F(JsonIo, PrettyLayouts) {
    // The keys are given as b, a and come out sorted.
    Value v = dict({{"b", Value::number(1)}, {"a", arr({Value::number(1), Value::number(2)})}});
    EXPECT_EQ(json_pretty_value(v, 2, 0), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": 1\n}");
    EXPECT_EQ(json_pretty_value(v, 0, 0), "{\n\"a\":[\n1,\n2\n],\n\"b\":1\n}");
    Value empties = dict({{"b", dict({})}, {"a", arr({})}});
    EXPECT_EQ(json_pretty_value(empties, 4, 0), "{\n    \"a\": [],\n    \"b\": {}\n}");
    for (int indent = 0; indent <= 16; ++indent) {
        // The inner array stands one pad in and its number two. At indent 0 the pad is empty and
        // only the line breaks remain.
        std::string pad(static_cast<std::size_t>(indent), ' ');
        EXPECT_EQ(json_pretty_value(arr({arr({Value::number(1)})}), indent, 0),
                  "[\n" + pad + "[\n" + pad + pad + "1\n" + pad + "]\n]")
            << indent;
    }
    // Keys sort by unsigned bytes, a prefix first.
    Value keys = dict({{"\xc3\xa9", Value::number(1)}, {"ab", Value::number(2)}, {"a", Value::number(3)},
                       {"B", Value::number(4)}});
    // The bytes must be compared as unsigned: 0xc3 then sorts last, whereas as a signed char it
    // would be negative and come first.
    EXPECT_EQ(json_pretty_value(keys, 1, 0), "{\n \"B\": 4,\n \"a\": 3,\n \"ab\": 2,\n \"\xc3\xa9\": 1\n}");
    EXPECT_EQ(json_pretty_value(Value("x"), 2, 0), "\"x\"");
    // Starting at level 1 puts the element at 2 * 2 = 4 spaces and the closing bracket at 2. The
    // opening bracket gets no padding, as its place is up to the caller.
    EXPECT_EQ(json_pretty_value(arr({Value::number(1)}), 2, 1), "[\n    1\n  ]");
}

}  // namespace
