/*
 * Checks Value, a 64-bit word that holds either a double or a tagged nil, boolean or object
 * address, together with the operations built on it. The tests box numbers and heap objects, then
 * compare the raw bits, the display text, truthiness, conversion, equality and addition. The last
 * ones cover the checked bitwise functions, which report failure by throwing JitThrow. Objects
 * come from one process-wide collector, so the fixture shuts it down around each test, and a Value
 * pointing to an object must not outlive its test.
 */
#include "vm/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "bytecode/opcodes.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/gc.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace {

// Every test leaves the process-wide heap empty.
class ValueTest : public ::testing::Test {
protected:
    // Shutting down first also drops objects left by other tests in the same process. Allocation
    // has to work again after a shutdown, since each test body allocates right after this.
    void SetUp() override { GC::shutdown(); }
    void TearDown() override { GC::shutdown(); }

    static Value str(const char* s) { return Value(s); }
    // Copies the element words, not the objects they point to. An array passed in is therefore
    // shared with the new one, which the cycle tests rely on.
    static Value arr(std::vector<Value> elements) {
        GCArray* a = GC::allocate<GCArray>();
        a->elements.assign(elements.begin(), elements.end());
        return Value::object(a);
    }
    static Value num(double d) { return Value::number(d); }
};

double nan_value() { return std::numeric_limits<double>::quiet_NaN(); }

TEST_F(ValueTest, EncodingsAndPredicates) {
    struct Case {
        const char* what;
        Value v;
        uint64_t bits;
        bool is_num, is_obj, is_bool, is_nil;
    };
    GCString* s = GC::allocate<GCString>(std::string("x"));
    // An object word is the address combined with the tag 0xfffc in the top 16 bits. This works
    // only while the address has no bits of its own under the tag.
    const uint64_t obj_bits = reinterpret_cast<uintptr_t>(s) | 0xfffc000000000000ull;
    // Tagged words are themselves NaN patterns: 0x7ffc with low bits 0, 1 and 2 means nil, false
    // and true. Value::number therefore folds each NaN into 0x7ff8000000000000; a NaN stored with
    // its own payload could otherwise read as nil or as an object. from_bits skips that step, so
    // it can build words that boxing does not, such as low bits 3, which match no predicate.
    const Case cases[] = {
        {"nil", Value::nil(), 0x7ffc000000000000ull, false, false, false, true},
        {"default", Value(), 0x7ffc000000000000ull, false, false, false, true},
        {"false", Value::boolean(false), 0x7ffc000000000001ull, false, false, true, false},
        {"true", Value::boolean(true), 0x7ffc000000000002ull, false, false, true, false},
        {"1.5", num(1.5), 0x3ff8000000000000ull, true, false, false, false},
        {"-0.0", num(-0.0), 0x8000000000000000ull, true, false, false, false},
        {"inf", num(INFINITY), 0x7ff0000000000000ull, true, false, false, false},
        {"-inf", num(-INFINITY), 0xfff0000000000000ull, true, false, false, false},
        {"nan", num(nan_value()), 0x7ff8000000000000ull, true, false, false, false},
        {"-nan canonical", num(-nan_value()), 0x7ff8000000000000ull, true, false, false, false},
        {"nan payload canonical", num(std::bit_cast<double>(0x7ff0000000000001ull)), 0x7ff8000000000000ull,
         true, false, false, false},
        {"object", Value::object(s), obj_bits, false, true, false, false},
        {"unknown tag", Value::from_bits(0x7ffc000000000003ull), 0x7ffc000000000003ull, false, false, false, false},
        {"negative quiet nan word", Value::from_bits(0xfff8000000000000ull), 0xfff8000000000000ull, true, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.v.bits, c.bits);
        EXPECT_EQ(c.v.is_num(), c.is_num);
        EXPECT_EQ(c.v.is_obj(), c.is_obj);
        EXPECT_EQ(c.v.is_bool(), c.is_bool);
        EXPECT_EQ(c.v.is_nil(), c.is_nil);
    }
    EXPECT_EQ(Value::object(s).as_obj(), s);
    EXPECT_TRUE(Value::object(s).is_str());
    EXPECT_FALSE(Value::object(s).is_arr());
    // Values are copied as plain 8-byte words, so a change in size or a non-trivial copy must stop
    // the build.
    static_assert(std::is_trivially_copyable_v<Value> && sizeof(Value) == 8);
    // A handler for std::exception does not catch JitThrow; callers have to name the type, as the
    // bitwise tests below do.
    static_assert(!std::is_base_of_v<std::exception, JitThrow>);
}

TEST_F(ValueTest, NumberDisplay) {
    struct Case {
        double x;
        const char* text;
    };
    // Whole numbers that fit a signed 64-bit integer print as integers, which also turns -0.0 into
    // "0". The limit shows at 2^63: the negative value fits and prints all its digits, the
    // positive one does not and gets an exponent. Fractions keep the digits needed to tell them
    // apart, and switch to an exponent for large and small magnitudes: 123456.5 stays plain,
    // 1234567.5 becomes 1.2345675e+06.
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {100000.5, "100000.5"},
        {123456.5, "123456.5"},
        {1234567.5, "1.2345675e+06"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e21, "1e+21"},
        {1e100, "1e+100"},
        {9223372036854775808.0, "9.223372036854776e+18"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {1e15, "1000000000000000"},
        {1e15 + 0.5, "1.0000000000000005e+15"},
        {3.0, "3"},
        {-2.5, "-2.5"},
        {-0.0, "0"},
        {0.0, "0"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {nan_value(), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(num(c.x).to_str(), c.text);
    }
    // A NaN word with the sign bit set (never produced by boxing).
    EXPECT_EQ(Value::from_bits(0xfff8000000000000ull).to_str(), "-nan");
    // Words with no known meaning still need a text instead of being followed as a pointer.
    EXPECT_EQ(Value::from_bits(0x7ffc000000000003ull).to_str(), "<Unknown>");
    EXPECT_EQ(Value::from_bits(0xfffc000000000000ull).to_str(), "<Unknown>");  // null address
    EXPECT_EQ(Value::nil().to_str(), "nil");
    EXPECT_EQ(Value::boolean(true).to_str(), "true");
    EXPECT_EQ(Value::boolean(false).to_str(), "false");
}

TEST_F(ValueTest, ObjectDisplay) {
    GCDict* d = GC::allocate<GCDict>();
    // The quotes inside the key and the value show that display does not escape them, so the text
    // of a container cannot always be parsed back.
    d->entries["k\"ey"] = str("v\"al");
    GCClosure* f = GC::allocate<GCClosure>(std::string("area"));
    GCInstance* named = GC::allocate<GCInstance>(std::string("Point"));
    GCInstance* anonymous = GC::allocate<GCInstance>();
    GCTensor* t = GC::allocate<GCTensor>();
    t->shape = {2, 3};
    t->host.dtype = TensorDType::float32;
    t->requires_grad = true;
    // Left at its defaults: the shape is empty and the display has neither a dtype nor a
    // requires_grad part.
    GCTensor* scalar = GC::allocate<GCTensor>();
    GCTensor* odd = GC::allocate<GCTensor>();
    odd->shape = {4};
    // A dtype number the display has no name for must print as unknown.
    odd->host.dtype = static_cast<TensorDType>(9);

    struct Case {
        Value v;
        const char* text;
    };
    // A string is shown bare on its own but in quotes inside an array or dictionary.
    const Case cases[] = {
        {str("plain \"text\""), "plain \"text\""},
        {arr({}), "[]"},
        {arr({str("a"), arr({str("b")})}), "[\"a\", [\"b\"]]"},
        {arr({num(1), Value::nil(), Value::boolean(true), num(2.5)}), "[1, nil, true, 2.5]"},
        {Value::object(GC::allocate<GCDict>()), "{}"},
        {Value::object(d), "{\"k\"ey\": \"v\"al\"}"},
        {arr({Value::object(d)}), "[{\"k\"ey\": \"v\"al\"}]"},
        {Value::object(f), "<Func area>"},
        {Value::object(GC::allocate<GCUpvalue>()), "<Upvalue>"},
        {Value::object(named), "<Instance Point>"},
        {Value::object(anonymous), "<Instance >"},
        {Value::object(t), "<Tensor shape=[2,3] dtype=float32 requires_grad>"},
        {Value::object(scalar), "<Tensor shape=[]>"},
        {Value::object(odd), "<Tensor shape=[4] dtype=unknown>"},
        {arr({Value::object(f)}), "[<Func area>]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.v.to_str(), c.text);
    }
}

TEST_F(ValueTest, DictDisplayFollowsTableOrder) {
    GCDict* d = GC::allocate<GCDict>();
    // Twenty keys make it unlikely that table order happens to match insertion order, so the
    // expected text is built by walking the same table.
    for (int i = 0; i < 20; ++i) d->entries["k" + std::to_string(i)] = num(i);
    std::string expected = "{";
    bool first = true;
    for (const auto& [key, value] : d->entries) {
        if (!first) expected += ", ";
        first = false;
        expected += "\"" + key + "\": " + value.to_str();
    }
    expected += "}";
    EXPECT_EQ(Value::object(d).to_str(), expected);
}

TEST_F(ValueTest, CyclicAndSharedContainersTerminate) {
    Value a = arr({num(1)});
    a.as_array()->elements.push_back(a);  // a.push(a)
    // The outer array is already being printed when it turns up as its own second element, so a
    // marker takes its place and the recursion ends.
    EXPECT_EQ(a.to_str(), "[1, [...]]");

    GCDict* d = GC::allocate<GCDict>();
    d->entries["self"] = Value::object(d);
    EXPECT_EQ(Value::object(d).to_str(), "{\"self\": {...}}");

    Value x = arr({});
    Value y = arr({x});
    x.as_array()->elements.push_back(y);
    // x holds y and y holds x. Printing opens x, then y, then meets x again on the current path
    // and writes "[...]", which gives three levels of brackets.
    EXPECT_EQ(x.to_str(), "[[[...]]]");

    // A container seen twice, but not on its own path, is shown in full.
    Value shared = arr({num(1)});
    // Containers must leave the path once printed; a plain set of those already seen would turn
    // the second one into "[...]".
    EXPECT_EQ(arr({shared, shared}).to_str(), "[[1], [1]]");

    // The display used by concatenation is bounded the same way.
    EXPECT_EQ((str("a=") + a).to_str(), "a=[1, [...]]");
}

TEST_F(ValueTest, DeepNestingDisplayIsBounded) {
    Value inner = arr({});
    // Each pass wraps the previous array once more. There is no cycle here, so path tracking alone
    // would recurse 100000 levels deep and could exhaust the native stack.
    for (int i = 0; i < 100000; ++i) inner = arr({inner});
    std::string text = inner.to_str();
    // 1000 levels are opened normally and the next one becomes the marker, so the text is 1000 + 5
    // + 1000 characters long.
    const std::string depth_limit_shape = std::string(1000, '[') + "[...]" + std::string(1000, ']');
    EXPECT_EQ(text, depth_limit_shape);
    Value shallow = arr({arr({arr({num(7)})})});
    EXPECT_EQ(shallow.to_str(), "[[[7]]]");
}

TEST_F(ValueTest, Truthiness) {
    GCDict* full = GC::allocate<GCDict>();
    // A dictionary counts as non-empty even if its only value is nil.
    full->entries["a"] = Value::nil();
    struct Case {
        const char* what;
        Value v;
        bool truthy;
    };
    // Only nil, false, zero of either sign and empty strings, arrays and dictionaries are false.
    // The string "0" is true because its length decides, not its numeric value. NaN is true since
    // it does not equal zero, and other objects are true whatever they contain.
    const Case cases[] = {
        {"nil", Value::nil(), false},
        {"false", Value::boolean(false), false},
        {"true", Value::boolean(true), true},
        {"0", num(0.0), false},
        {"-0", num(-0.0), false},
        {"nan", num(nan_value()), true},
        {"inf", num(INFINITY), true},
        {"0.5", num(0.5), true},
        {"empty string", str(""), false},
        {"string", str("0"), true},
        {"empty array", arr({}), false},
        {"array", arr({Value::nil()}), true},
        {"empty dict", Value::object(GC::allocate<GCDict>()), false},
        {"dict", Value::object(full), true},
        {"closure", Value::object(GC::allocate<GCClosure>(std::string("f"))), true},
        {"instance", Value::object(GC::allocate<GCInstance>(std::string("C"))), true},
        {"tensor", Value::object(GC::allocate<GCTensor>()), true},
        {"unknown word", Value::from_bits(0x7ffc000000000007ull), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.v.truthy(), c.truthy);
    }
}

TEST_F(ValueTest, NumericConversion) {
    struct Case {
        const char* text;
        double expected;
    };
    // Conversion skips leading whitespace, reads the longest numeric prefix and ignores the rest,
    // so "1e" gives 1 and "0x-5" stops after the 0. Hexadecimal works with fractions and binary
    // exponents: "0x.8" is 8/16 and "0X1p3" is 1 times 2^3. Text without a number gives 0. So does
    // "1e999", which is out of range, although the word "inf" gives infinity; the subnormal 1e-310
    // is kept.
    const Case cases[] = {
        {" 42abc", 42},      {"0x10", 16},       {"0X1p3", 8},      {"0x.8", 0.5},  {"0x", 0},
        {"0xg", 0},          {"0x-5", 0},        {"abc", 0},        {"", 0},        {"1e999", 0},
        {"-1e999", 0},       {"1e-400", 0},      {"1e-310", 1e-310}, {"\t\n 12", 12}, {"  -3.5e2x", -350},
        {"+7", 7},           {"--5", 0},         {"+-5", 0},        {"-", 0},       {".5", 0.5},
        {"1e", 1},           {"inf", INFINITY},  {"-Infinity", -INFINITY},          {"12 34", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(str(c.text).to_num(), c.expected);
    }
    // NaN does not compare equal to itself, so it cannot be a row in the table.
    EXPECT_TRUE(std::isnan(str("nan").to_num()));
    EXPECT_EQ(Value::boolean(true).to_num(), 1.0);
    EXPECT_EQ(Value::boolean(false).to_num(), 0.0);
    EXPECT_EQ(Value::nil().to_num(), 0.0);
    EXPECT_EQ(arr({num(3)}).to_num(), 0.0);
    EXPECT_EQ(num(-2.5).to_num(), -2.5);
    // The string is three bytes long with a zero byte in the middle. Reading ends there, giving 7
    // and not 78.
    EXPECT_EQ(Value::string(std::string("7\0" "8", 3)).to_num(), 7.0);
}

TEST_F(ValueTest, Equality) {
    Value a1 = arr({num(1)});
    Value a2 = arr({num(1)});
    Value s1 = str("same");
    Value s2 = str("same");
    Value nan1 = num(nan_value());
    struct Case {
        const char* what;
        Value l, r;
        bool equal;
    };
    // Two values are equal if their words match or if they are numbers that compare equal. The
    // first rule makes a NaN equal to itself, unlike == on doubles, and the second joins 0 and -0.
    // Strings compare by content, arrays by identity, and types are not converted, so true is not
    // 1.
    const Case cases[] = {
        {"1 vs string 1", num(1), str("1"), false},
        {"string 1 vs 1", str("1"), num(1), false},
        {"0 vs -0", num(0.0), num(-0.0), true},
        {"nan vs itself", nan1, nan1, true},
        {"nan vs other nan pattern", nan1, Value::from_bits(0xfff8000000000000ull), false},
        {"equal strings", s1, s2, true},
        {"different strings", s1, str("other"), false},
        {"different arrays, same elements", a1, a2, false},
        {"array vs itself", a1, a1, true},
        {"nil vs false", Value::nil(), Value::boolean(false), false},
        {"nil vs nil", Value::nil(), Value::nil(), true},
        {"true vs 1", Value::boolean(true), num(1), false},
        {"2 vs 2", num(2), num(2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.l.eq(c.r), c.equal);
    }
}

TEST_F(ValueTest, StringAccess) {
    EXPECT_EQ(str("abc").as_str(), "abc");
    // as_str on anything but a string yields an empty string, so callers that must tell the two
    // apart have to test is_str first.
    EXPECT_EQ(num(1).as_str(), "");
    EXPECT_EQ(arr({}).as_str(), "");
    // A null C string becomes a real, empty string object, not nil.
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).as_str(), "");
    EXPECT_TRUE(Value(static_cast<const char*>(nullptr)).is_str());
    EXPECT_EQ(Value::string(std::string("a\0b", 3)).as_str().size(), 3u);
}

TEST_F(ValueTest, Addition) {
    struct Case {
        const char* what;
        Value l, r;
        const char* text;  // display of the result
    };
    // Two numbers are summed, and a string on either side joins the display texts of both. The
    // pairs without a string that end in nil show that nothing is converted to a number first:
    // true + 1 is nil although to_num gives 1 for true.
    const Case cases[] = {
        {"numbers", num(1), num(2), "3"},
        {"string + number", str("n="), num(1.5), "n=1.5"},
        {"number + string", num(2), str("b"), "2b"},
        {"string + nil", str("s"), Value::nil(), "snil"},
        {"array + string", arr({num(1)}), str("s"), "[1]s"},
        {"string + array quotes inner strings", str("a"), arr({str("x")}), "a[\"x\"]"},
        {"string + string", str("ab"), str("cd"), "abcd"},
        {"nil + 1", Value::nil(), num(1), "nil"},
        {"dict + dict", Value::object(GC::allocate<GCDict>()), Value::object(GC::allocate<GCDict>()), "nil"},
        {"array + number", arr({}), num(1), "nil"},
        {"true + 1", Value::boolean(true), num(1), "nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((c.l + c.r).to_str(), c.text);
    }
    EXPECT_TRUE((str("x") + num(1)).is_str());
    // Infinity minus infinity yields a NaN whose sign bit can depend on the processor, so the
    // result of an addition has to be made canonical as well.
    EXPECT_EQ((num(INFINITY) + num(-INFINITY)).bits, Value::kCanonicalNaN);

    Value l = arr({num(1)});
    Value r = arr({num(2), num(3)});
    Value sum = l + r;
    ASSERT_TRUE(sum.is_arr());
    EXPECT_EQ(sum.to_str(), "[1, 2, 3]");
    // The sum is a new array. Appending to either operand instead would change it for every other
    // holder of that array.
    EXPECT_NE(sum.as_obj(), l.as_obj());
    EXPECT_NE(sum.as_obj(), r.as_obj());
    EXPECT_EQ(l.to_str(), "[1]");
    EXPECT_EQ(r.to_str(), "[2, 3]");
    // With the same array on both sides, appending in place would grow the array while it is being
    // read.
    EXPECT_EQ((l + l).to_str(), "[1, 1]");
}

TEST_F(ValueTest, DictionaryHelpers) {
    Value d = Value::object(GC::allocate<GCDict>());
    // A missing key reads as nil, so dict_get cannot tell it from a key that stores nil.
    EXPECT_TRUE(d.dict_get("missing").is_nil());
    EXPECT_TRUE(d.as_dict()->entries.empty());  // lookup inserts nothing
    d.dict_set("k", num(1));
    d.dict_set("k", num(2));
    EXPECT_EQ(d.dict_get("k").as_num(), 2.0);
    EXPECT_EQ(d.as_dict()->entries.size(), 1u);

    Value a = arr({num(1)});
    EXPECT_TRUE(a.dict_get("k").is_nil());
    Value s = str("text");
    // On a value that is not a dictionary, dict_set does nothing and reports nothing.
    s.dict_set("k", num(1));
    EXPECT_EQ(s.to_str(), "text");
    Value::nil().dict_set("k", num(1));  // nothing happens
}

TEST_F(ValueTest, BitwiseOperations) {
    // This is 2^53 - 1, the top of the range in which each integer has a double of its own. Adding
    // 1 still gives an exact double, so the row using kMaxSafe + 1 tests the first value past the
    // limit.
    constexpr double kMaxSafe = 9007199254740991.0;
    struct Case {
        uint8_t op;
        Value l, r;
        double result;
        const char* error;  // null when the operation succeeds
    };
    // Opcode numbers as the instruction set fixes them.
    static_assert(static_cast<int>(JitOp::BIT_AND) == 13 && static_cast<int>(JitOp::RSHIFT) == 17);
    // Results are range-checked like operands: 1 << 52 passes, while -1 << 53 is -2^53, one past
    // the limit, and so is kMaxSafe ^ -1. Shift counts must lie in 0..63. Right shift keeps the
    // sign and rounds down, so -5 >> 1 is -3. The left operand is checked in full before the
    // right: 1.5 with a string reports E203, a string with 1.5 reports E200. A bad operand is also
    // reported ahead of a bad opcode.
    const Case cases[] = {
        {13, num(6), num(3), 2, nullptr},
        {14, num(6), num(3), 7, nullptr},
        {15, num(6), num(3), 5, nullptr},
        {13, num(-1), num(255), 255, nullptr},
        {16, num(1), num(52), 4503599627370496.0, nullptr},
        {16, num(-1), num(53), 0, "[E203] left shift result exceeds the safe integer range"},
        {16, num(1), num(53), 0, "[E203] left shift result exceeds the safe integer range"},
        {16, num(kMaxSafe), num(63), 0, "[E203] left shift result exceeds the safe integer range"},
        {16, num(1), num(64), 0, "[E203] shift count must be in 0..63"},
        {16, num(1), num(-1), 0, "[E203] shift count must be in 0..63"},
        {17, num(1), num(64), 0, "[E203] shift count must be in 0..63"},
        {17, num(-1), num(63), -1, nullptr},
        {17, num(-5), num(1), -3, nullptr},
        {17, num(5), num(1), 2, nullptr},
        {16, num(-3), num(2), -12, nullptr},
        {15, num(kMaxSafe), num(-1), 0, "[E203] bitwise result exceeds the safe integer range"},
        {14, num(1.5), num(1), 0, "[E203] bitwise operands must be finite safe integers"},
        {14, num(1), num(kMaxSafe + 1), 0, "[E203] bitwise operands must be finite safe integers"},
        {14, num(INFINITY), num(1), 0, "[E203] bitwise operands must be finite safe integers"},
        {14, num(nan_value()), num(1), 0, "[E203] bitwise operands must be finite safe integers"},
        {13, str("1"), num(1), 0, "[E200] bitwise operands must be numbers"},
        {13, num(1), Value::nil(), 0, "[E200] bitwise operands must be numbers"},
        {13, str("1"), num(1.5), 0, "[E200] bitwise operands must be numbers"},  // left first
        {13, num(1.5), str("1"), 0, "[E203] bitwise operands must be finite safe integers"},
        {12, num(1), num(1), 0, "[E500] invalid bitwise opcode"},
        {12, str("x"), num(1), 0, "[E200] bitwise operands must be numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + " " + c.l.to_str() + " " + c.r.to_str());
        if (!c.error) {
            Value v = zevo_checked_bit_binary(static_cast<JitOp>(c.op), c.l, c.r, 3);
            ASSERT_TRUE(v.is_num());
            EXPECT_EQ(v.as_num(), c.result);
            continue;
        }
        try {
            // The last argument is the source line. Passing 7 here lets the handler check that it
            // reaches the exception unchanged.
            zevo_checked_bit_binary(static_cast<JitOp>(c.op), c.l, c.r, 7);
            // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
            ADD_FAILURE() << "expected " << c.error;
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.message, c.error);
            EXPECT_EQ(e.line, 7);
            // The error travels as message and line alone; the value stays nil and the frame list
            // is empty.
            EXPECT_TRUE(e.value.is_nil());
            EXPECT_TRUE(e.frames.empty());
        }
    }
}

TEST_F(ValueTest, CheckedBitInteger) {
    // The lower limit is inclusive and mirrors the upper one.
    EXPECT_EQ(zevo_checked_bit_integer(num(-9007199254740991.0), "bitwise not", 1), -9007199254740991);
    EXPECT_EQ(zevo_checked_bit_integer(num(-0.0), "bitwise not", 1), 0);
    try {
        // The label passed in starts the message text. A boolean is refused, not read as 1 the way
        // to_num would.
        zevo_checked_bit_integer(Value::boolean(true), "bitwise not", 12);
        ADD_FAILURE();
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "[E200] bitwise not operands must be numbers");
        EXPECT_EQ(e.line, 12);
    }
    try {
        // 0.5 is finite and in range but has a fraction, which is enough to refuse it.
        zevo_checked_bit_integer(num(0.5), "bitwise not", 2);
        ADD_FAILURE();
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, "[E203] bitwise not operands must be finite safe integers");
    }
}

}  // namespace
