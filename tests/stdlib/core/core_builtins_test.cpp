/*
 * Checks the basic builtins for printing and input, type names, conversions, error dicts and
 * system queries. Each call looks a builtin up by name and passes it Values, as call in the test
 * helpers does; error_of gives the message when a failure is expected. Output and input tests swap
 * the buffers of std::cout and std::cin for strings, so nothing reaches the real streams. Most
 * conversions are listed in tables that pair an input with its result or message.
 */
#include "stdlib/core/core_builtins.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "builtin_test_util.h"
#include "vm/gc.h"
#include "vm/objects.h"
#include "vm/stdlib_names.h"

namespace {

// These empty classes give each group of tests its own suite name, while all share the heap
// cleanup of HeapTest.
class ConversionBuiltins : public builtin_test::HeapTest {};
class PrintBuiltins : public builtin_test::HeapTest {};
class SystemBuiltins : public builtin_test::HeapTest {};
class TypeBuiltins : public builtin_test::HeapTest {};

using namespace builtin_test;

// Used for inputs and for expected results alike.
constexpr double kInf = std::numeric_limits<double>::infinity();

Value empty_array() { return Value::object(GC::allocate<GCArray>()); }
Value empty_dict() { return Value::object(GC::allocate<GCDict>()); }

TEST_F(PrintBuiltins, JoinsDisplayTextsWithoutSeparators) {
    CaptureOut cap;
    call("print", {num(1), str("a"), Value::boolean(true)});
    call("print", {});
    call("print_n", {str("x="), num(2.5)});
    call("print_n", {});
    call("print", {str("!"), Value::nil()});
    // print ends with a newline and print_n does not: "1atrue\n", then "\n" from the empty print,
    // "x=2.5" and nothing from print_n, and last "!nil\n".
    EXPECT_EQ(cap.text(), "1atrue\n\nx=2.5!nil\n");
}

TEST_F(PrintBuiltins, InputReadsLinesAndStaysEmptyAfterTheEnd) {
    CaptureOut cap;
    // Lines are split at "\n" alone, so the "\r" stays in the first result. The last line has no
    // newline and is still returned in full.
    FeedIn feed("first\r\n\nlast");
    EXPECT_EQ(call("input", {str("? "), str("ignored")}).as_str(), "first\r");
    EXPECT_EQ(call("input", {}).as_str(), "");
    EXPECT_EQ(call("input", {num(3)}).as_str(), "last");
    // At the end of input the result is an empty string, the same as for an empty line, and
    // repeated reads do not fail.
    for (int i = 0; i < 3; ++i) {
        Value v = call("input", {});
        EXPECT_TRUE(v.is_str());
        EXPECT_EQ(v.as_str(), "");
    }
    // The first argument is the prompt, written as display text with no newline after it. The
    // second argument "ignored" does not appear.
    EXPECT_EQ(cap.text(), "? 3");
}

TEST_F(PrintBuiltins, SilentTakesAtMostOneArgument) {
    EXPECT_TRUE(call("silent", {}).is_nil());
    EXPECT_TRUE(call("silent", {num(1)}).is_nil());
    EXPECT_EQ(error_of("silent", {num(1), num(2)}), "silent(): expected 0..1 arg(s), got 2");
}

TEST_F(TypeBuiltins, TypeWords) {
    GCClosure* fn = GC::allocate<GCClosure>("f");
    GCInstance* inst = GC::allocate<GCInstance>("Point");
    // A kind of heap object without a type word of its own, so it gets the fallback "object".
    GCUpvalue* cell = GC::allocate<GCUpvalue>();
    struct Case {
        Value v;
        const char* word;
    } cases[] = {
        {num(1), "number"},
        {num(NAN), "number"},
        {num(-kInf), "number"},
        {str(""), "string"},
        {empty_array(), "array"},
        {empty_dict(), "dict"},
        {zevo_make_stdlib_module("json"), "dict"},
        {Value::object(fn), "function"},
        {Value::object(inst), "instance"},
        {Value::boolean(false), "bool"},
        {Value::nil(), "nil"},
        {Value::object(cell), "object"},
        {Value::from_bits(0x7ffc000000000005ull), "object"},
    };
    for (const Case& c : cases) EXPECT_EQ(call("type", {c.v}).as_str(), c.word) << c.word;
    EXPECT_EQ(error_of("type", {}), "type(): expected 1 arg(s), got 0");
}

TEST_F(ConversionBuiltins, ToIntFloorsNumbersAndReadsDecimalPrefixes) {
    // Numbers are floored, not cut: -2.7 gives -3. Strings are read as a decimal prefix after
    // white space, so "3.9" gives 3 and "0x10" stops after the 0. The explicit length 4 keeps the
    // zero byte inside the string, and reading stops there with 12. "9007199254740993" is 2^53 + 1
    // and rounds to the nearest double, 9007199254740992.
    struct Case {
        Value in;
        double out;
    } cases[] = {
        {num(2.7), 2},       {num(-2.7), -3},         {num(-0.5), -1},   {num(1e300), 1e300},
        {num(kInf), kInf},   {num(4503599627370497.0), 4503599627370497.0},
        {Value::boolean(true), 1}, {Value::boolean(false), 0}, {Value::nil(), 0},
        {str("42abc"), 42},  {str("3.9"), 3},         {str("0x10"), 0},  {str("  -12  "), -12},
        {str("+7"), 7},      {str("\t\n9"), 9},      {Value::string(std::string("12\0" "3", 4)), 12},
        {str("-9223372036854775808"), -9223372036854775808.0},
        {str("9007199254740993"), 9007199254740992.0},
    };
    for (const Case& c : cases) {
        Value r = call("to_int", {c.in});
        ASSERT_TRUE(r.is_num());
        EXPECT_EQ(r.as_num(), c.out) << c.in.to_str();
    }
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign kept by flooring is checked on its own.
    EXPECT_TRUE(std::signbit(call("to_int", {num(-0.0)}).as_num()));
    // NaN is unequal to itself, so the bit pattern is compared.
    EXPECT_EQ(call("to_int", {num(NAN)}).bits, Value::kCanonicalNaN);
}

TEST_F(ConversionBuiltins, ToIntFailures) {
    // 9223372036854775808 is one past the largest signed 64-bit integer and is refused, while the
    // smallest, -9223372036854775808, is accepted above. The number 1e300 also passes there, so
    // the limit concerns strings.
    struct Case {
        Value in;
        const char* message;
    } cases[] = {
        {str(""), "to_int(): cannot parse ''"},
        {str("abc"), "to_int(): cannot parse 'abc'"},
        {str("- 5"), "to_int(): cannot parse '- 5'"},
        {str("+-5"), "to_int(): cannot parse '+-5'"},
        {str("9223372036854775808"), "to_int(): cannot parse '9223372036854775808'"},
        {empty_array(), "to_int(): unsupported type"},
        {empty_dict(), "to_int(): unsupported type"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of("to_int", {c.in}), c.message);
    EXPECT_EQ(error_of("to_int", {}), "to_int(): expected 1 arg(s), got 0");
}

TEST_F(ConversionBuiltins, ToFloatReadsLikeStrtod) {
    // Hexadecimal is read here, unlike in to_int: "0x10" is 16 and "-0x1.8p1" is -(1.5 * 2) = -3.
    // An unfinished part is dropped, so "0x" gives the 0 before the x and "1e" gives 1.
    struct Case {
        Value in;
        double out;
    } cases[] = {
        {num(2.5), 2.5},      {Value::boolean(true), 1}, {Value::nil(), 0},
        {str("1e3"), 1000},   {str("0x10"), 16},         {str(" .5x"), 0.5},
        {str("-0x1.8p1"), -3}, {str("0x"), 0},           {str("0xg"), 0},
        {str("+2.5e-1z"), 0.25}, {str("inf"), kInf},     {str("-Infinity"), -kInf},
        {str("1e"), 1},       {str("4.9e-324"), 4.9e-324}, {str("2e-320"), 2e-320},
        {Value::string(std::string("7.5\0" "9", 5)), 7.5},
    };
    for (const Case& c : cases) {
        Value r = call("to_float", {c.in});
        ASSERT_TRUE(r.is_num());
        EXPECT_EQ(r.as_num(), c.out) << c.in.to_str();
    }
    EXPECT_EQ(call("to_float", {str("nan")}).bits, Value::kCanonicalNaN);
    // The sign of a parsed NaN is lost: both spellings give the one canonical bit pattern.
    EXPECT_EQ(call("to_float", {str("-nan")}).bits, Value::kCanonicalNaN);
}

TEST_F(ConversionBuiltins, ToFloatFailures) {
    // A number out of range is refused in both directions: 1e999 is too large and 1e-400 too small
    // for any nonzero double. Subnormal values such as 2e-320 can be held and pass in the test
    // above.
    struct Case {
        Value in;
        const char* message;
    } cases[] = {
        {str("1e999"), "to_float(): cannot parse '1e999'"},
        {str("-1e999"), "to_float(): cannot parse '-1e999'"},
        {str("1e-400"), "to_float(): cannot parse '1e-400'"},
        {str(""), "to_float(): cannot parse ''"},
        {str("abc"), "to_float(): cannot parse 'abc'"},
        {str("--1"), "to_float(): cannot parse '--1'"},
        {str("."), "to_float(): cannot parse '.'"},
        {empty_array(), "to_float(): unsupported type"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of("to_float", {c.in}), c.message);
}

TEST_F(ConversionBuiltins, ToStrAndToBool) {
    EXPECT_EQ(call("to_str", {num(5)}).as_str(), "5");
    EXPECT_EQ(call("to_str", {num(0.1)}).as_str(), "0.1");
    EXPECT_EQ(call("to_str", {Value::nil()}).as_str(), "nil");
    EXPECT_EQ(call("to_str", {str("hi")}).as_str(), "hi");
    // Any non-empty string is true, even "0", and so is NaN. Both zeros, nil, the empty string and
    // empty containers are false.
    struct Case {
        Value in;
        bool out;
    } cases[] = {
        {num(0), false},   {num(-0.0), false}, {num(NAN), true},   {num(2), true},
        {str("0"), true},  {str(""), false},   {empty_dict(), false}, {empty_array(), false},
        {Value::nil(), false}, {Value::boolean(true), true},
    };
    // Comparing bits also proves that the result is a real boolean and not just something truthy.
    for (const Case& c : cases) EXPECT_EQ(call("to_bool", {c.in}).bits, Value::boolean(c.out).bits);
}

// One argument is the message, with "Error" as the type; two are type and message in that order.
// Both are stored as display text, so a nil type becomes the string "nil" and 5 becomes "5".
TEST_F(ConversionBuiltins, ErrorBuildsATypeAndMessageDict) {
    struct Case {
        std::initializer_list<Value> args;
        const char *type, *message;
    } cases[] = {
        {{num(5)}, "Error", "5"},
        {{str("boom")}, "Error", "boom"},
        {{str("IOError"), str("disk")}, "IOError", "disk"},
        {{Value::nil(), num(1.5)}, "nil", "1.5"},
    };
    for (const Case& c : cases) {
        Value v = call("Error", c.args);
        ASSERT_TRUE(v.is_dict());
        const auto& entries = v.as_dict()->entries;
        // Exactly these two keys; at() below throws if one of them is missing.
        EXPECT_EQ(entries.size(), 2u);
        ASSERT_TRUE(entries.at("type").is_str());
        ASSERT_TRUE(entries.at("message").is_str());
        EXPECT_EQ(entries.at("type").as_str(), c.type);
        EXPECT_EQ(entries.at("message").as_str(), c.message);
    }
    EXPECT_EQ(error_of("Error", {}), "Error(): expected 1..2 arg(s), got 0");
    EXPECT_EQ(error_of("Error", {num(1), num(2), num(3)}), "Error(): expected 1..2 arg(s), got 3");
}

TEST_F(SystemBuiltins, HostAndTime) {
    // The expected values hold on a Linux host, so this test is tied to that platform.
    EXPECT_EQ(call("is_windows", {}).bits, Value::boolean(false).bits);
    EXPECT_EQ(call("os_name", {}).as_str(), "linux");
    EXPECT_EQ(error_of("os_name", {num(1)}), "os_name(): expected 0 arg(s), got 1");
    EXPECT_EQ(error_of("is_windows", {num(1)}), "is_windows(): expected 0 arg(s), got 1");
    // clock and timestamp accept extra arguments and ignore them, unlike os_name and is_windows
    // above.
    double a = call("clock", {num(1), str("x")}).as_num();
    double b = call("clock", {}).as_num();
    // Two quick calls may give the same reading, so equality is allowed.
    EXPECT_LE(a, b);
    double t = call("timestamp", {str("ignored")}).as_num();
    // The value equals its floor, so it is a whole number of seconds.
    EXPECT_EQ(t, std::floor(t));
    // A lower bound that a count from program start would not reach, so the value must be counted
    // from the Unix epoch.
    EXPECT_GT(t, 1.6e9);
}

}  // namespace
