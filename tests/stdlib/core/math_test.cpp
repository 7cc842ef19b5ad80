/*
 * Checks the scalar and vector math builtins against exact results and exact error messages.
 * Scalar tests run tables of cases and compare the raw 64 bits of each result, because ordinary
 * equality hides the sign of zero and rejects NaN. Vector tests build script arrays, call the
 * builtin, and unpack the answer into a plain vector. Error tests pin down which argument is
 * reported when several could be.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "builtin_test_util.h"
#include "vm/gc.h"
#include "vm/objects.h"

namespace {

using namespace builtin_test;

class MathBuiltins : public HeapTest {};
class VectorBuiltins : public HeapTest {};

constexpr double kInf = std::numeric_limits<double>::infinity();
// Its bits serve as an expected result, so builtins that yield NaN must return this very bit
// pattern, not just some NaN.
const double kNaN = std::nan("");

// Lets 0.0 and -0.0 differ and lets a NaN equal itself, neither of which == does.
std::uint64_t bits_of(double d) { return std::bit_cast<std::uint64_t>(d); }

// Copies the items in order into a newly allocated script array; an empty list gives an empty
// array.
Value array_of(std::initializer_list<Value> items) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(items.begin(), items.end());
    return Value::object(a);
}

// Unpacking into a vector lets one comparison cover length, order and values. Every element has to
// be a number already, as nothing is coerced here.
std::vector<double> numbers_of(Value v) {
    std::vector<double> out;
    for (Value e : v.as_array()->elements) out.push_back(e.as_num());
    return out;
}

struct UnaryCase {
    const char* name;
    double x;
    double expected;  // compared bit for bit, so signed zeros and NaN count
};

TEST_F(MathBuiltins, UnaryResultsMatchBitForBit) {
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. 0.49999999999999994 is the
    // largest double below 0.5: adding 0.5 and taking the floor would give 1, because the sum
    // itself rounds up to 1.0. 4503599627370495.5 is the last double with a half, and it must
    // reach 2^52 exactly. The sign of zero survives round, ceil, floor and sqrt, but abs and sign
    // turn -0.0 into 0.0.
    const UnaryCase cases[] = {
        {"abs", -0.0, 0.0},        {"abs", -3.5, 3.5},         {"abs", -kInf, kInf},
        {"sqrt", -1.0, kNaN},      {"sqrt", -0.0, -0.0},       {"sqrt", 16.0, 4.0},
        {"round", 0.5, 1.0},       {"round", -0.5, -1.0},      {"round", 2.5, 3.0},
        {"round", -2.5, -3.0},     {"round", -0.4, -0.0},      {"round", 0.49999999999999994, 0.0},
        {"round", 1e300, 1e300},   {"round", kNaN, kNaN},      {"round", -0.0, -0.0},      {"round", 4503599627370495.5, 4503599627370496.0},
        {"round", -0.49999999999999994, -0.0}, {"round", kInf, kInf}, {"round", 1.5, 2.0},
        {"ceil", -0.5, -0.0},      {"ceil", 1.2, 2.0},         {"ceil", -1.5, -1.0},
        {"ceil", kInf, kInf},      {"ceil", kNaN, kNaN},       {"ceil", 4503599627370497.0, 4503599627370497.0},
        {"floor", -0.5, -1.0},     {"floor", 1e300, 1e300},    {"floor", 2.7, 2.0},
        {"floor", -0.0, -0.0},     {"floor", -kInf, -kInf},    {"floor", 0.3, 0.0},
        {"sign", -0.0, 0.0},       {"sign", kNaN, 0.0},        {"sign", -3.0, -1.0},
        {"sign", 1e-300, 1.0},     {"cos", 0.0, 1.0},          {"sin", 0.0, 0.0},
        {"tan", 0.0, 0.0},         {"sin", kInf, kNaN},
    };
    for (const auto& c : cases) {
        Value r = call(c.name, {num(c.x)});
        // Stops before a result that is not a number is read as one.
        ASSERT_TRUE(r.is_num()) << c.name << "(" << c.x << ")";
        EXPECT_EQ(r.bits, bits_of(c.expected)) << c.name << "(" << c.x << ") gave " << r.as_num();
    }
}

// NaN arises here in three ways: from a negative square root, from an argument handed through, and
// from a negative base with a fractional exponent. Each must end as the same word.
TEST_F(MathBuiltins, NaNResultsAreTheCanonicalWord) {
    Value r = call("sqrt", {num(-2)});
    EXPECT_EQ(r.bits, Value::kCanonicalNaN);
    EXPECT_EQ(call("max", {num(kNaN), num(1)}).bits, Value::kCanonicalNaN);
    EXPECT_EQ(call("pow", {num(-8), num(1.0 / 3)}).bits, Value::kCanonicalNaN);
}

struct ListCase {
    const char* name;
    std::vector<double> args;
    double expected;
};

TEST_F(MathBuiltins, MaxMinClampPow) {
    // The first argument of max and min is the starting value, and a later one replaces it when it
    // compares strictly better. Comparisons with NaN are false, so max(1, NaN, 3) is 3 but
    // max(NaN, 1) stays NaN, and of two zeros the first wins. Clamp tests the lower bound first:
    // with bounds 10 and 0, 5 is below 10 and gives 10, while 20 passes that test and then drops
    // to 0.
    const ListCase cases[] = {
        {"max", {5}, 5},          {"max", {1, kNaN, 3}, 3},   {"max", {kNaN, 1}, kNaN},
        {"max", {0.0, -0.0}, 0.0}, {"max", {-0.0, 0.0}, -0.0}, {"min", {3, -1, 2}, -1},
        {"min", {-0.0, 0.0}, -0.0}, {"min", {2, kNaN}, 2},    {"clamp", {5, 0, 10}, 5},
        {"clamp", {-1, 0, 10}, 0}, {"clamp", {11, 0, 10}, 10}, {"clamp", {5, 10, 0}, 10},
        {"clamp", {20, 10, 0}, 0}, {"clamp", {kNaN, 0, 1}, kNaN}, {"pow", {2, 10}, 1024},
        {"pow", {0, -1}, kInf},    {"pow", {kNaN, 0}, 1},
    };
    for (const auto& c : cases) {
        // The number of arguments varies by case, so they go into a vector and the builtin is
        // called through its function pointer with an explicit count.
        std::vector<Value> args;
        for (double d : c.args) args.push_back(num(d));
        ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(c.name);
        ASSERT_NE(fn, nullptr);
        Value r = fn(args.data(), static_cast<int>(args.size()), 1);
        EXPECT_EQ(r.bits, Value::number(c.expected).bits) << c.name << " case gave " << r.as_num();
    }
}

TEST_F(MathBuiltins, ArgumentErrorsNameTheBuiltinAndPosition) {
    struct Case {
        std::string message;
        std::string expected;
    };
    // When both arguments of pow are wrong, the second is the one reported. Strings such as "3"
    // are not coerced, and the offending value appears in the message as its text, for example [1]
    // for an array.
    const Case cases[] = {
        {error_of("max", {}), "max(): expected 1+ arg(s), got 0"},
        {error_of("min", {}), "min(): expected 1+ arg(s), got 0"},
        {error_of("max", {num(1), str("x")}), "max(): arg 2 must be a number, got x"},
        {error_of("min", {num(1), num(2), Value::nil()}), "min(): arg 3 must be a number, got nil"},
        {error_of("max", {array_of({num(1)})}), "max(): arg 1 must be a number, got [1]"},
        {error_of("pow", {str("a"), str("b")}), "pow(): arg 2 must be a number, got b"},
        {error_of("pow", {str("a"), num(1)}), "pow(): arg 1 must be a number, got a"},
        {error_of("abs", {str("3")}), "abs(): arg 1 must be a number, got 3"},
        {error_of("sqrt", {num(1), num(2)}), "sqrt(): expected 1 arg(s), got 2"},
        {error_of("clamp", {num(1), num(2), str("z")}), "clamp(): arg 3 must be a number, got z"},
        {error_of("round", {Value::boolean(true)}), "round(): arg 1 must be a number, got true"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);
}

TEST_F(VectorBuiltins, ResultsAndCoercions) {
    EXPECT_EQ(call("vec_norm", {array_of({})}).as_num(), 0.0);
    EXPECT_EQ(call("vec_norm", {array_of({num(3), num(4)})}).as_num(), 5.0);
    // Elements are coerced, unlike scalar arguments: "3" counts as 3 and true as 1, so the norm is
    // the root of 9 + 1.
    EXPECT_EQ(call("vector_norm", {array_of({str("3"), Value::boolean(true)})}).as_num(), std::sqrt(10.0));
    EXPECT_EQ(call("vec_norm", {array_of({num(kNaN)})}).bits, Value::kCanonicalNaN);

    // Arrays of unequal length are cut to the shorter one, so the 3 has no partner and is dropped.
    EXPECT_EQ(numbers_of(call("vec_add", {array_of({num(1), num(2), num(3)}), array_of({num(10), num(20)})})),
              (std::vector<double>{11, 22}));
    EXPECT_EQ(numbers_of(call("vector_add", {array_of({}), array_of({num(1)})})), std::vector<double>{});
    EXPECT_EQ(call("vec_dot", {array_of({}), array_of({num(1), num(2)})}).as_num(), 0.0);
    // 1*3 + 2*4 is 11; the unpaired 9 adds nothing.
    EXPECT_EQ(call("vector_dot", {array_of({num(1), num(2), num(9)}), array_of({num(3), num(4)})}).as_num(),
              11.0);
    // Nil counts as 0 and "2" as 2 before scaling.
    EXPECT_EQ(numbers_of(call("vec_scale", {array_of({num(1), Value::nil(), str("2")}), num(3)})),
              (std::vector<double>{3, 0, 6}));
    // Infinity times zero is NaN, and it must be canonical inside an array as well, not just as a
    // direct result.
    Value scaled = call("vector_scale", {array_of({num(kInf)}), num(0)});
    EXPECT_EQ(scaled.as_array()->elements.at(0).bits, Value::kCanonicalNaN);
}

// Both spellings of a name reach the same builtin, and its messages use the short vec_ form
// whichever was called. The scale factor must be a real number, although the elements may be
// numeric strings.
TEST_F(VectorBuiltins, ArgumentErrorsUseTheOwnName) {
    EXPECT_EQ(error_of("vector_norm", {num(1)}), "vec_norm(): arg 1 must be an array, got 1");
    EXPECT_EQ(error_of("vector_add", {array_of({}), str("q")}), "vec_add(): arg 2 must be an array, got q");
    EXPECT_EQ(error_of("vec_scale", {array_of({}), str("2")}), "vec_scale(): arg 2 must be a number, got 2");
    EXPECT_EQ(error_of("vector_dot", {array_of({})}), "vec_dot(): expected 2 arg(s), got 1");
}

}  // namespace
