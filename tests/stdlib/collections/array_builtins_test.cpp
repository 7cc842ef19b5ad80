/*
 * Calls array builtins, and the sequence builtins that also take strings or dicts, by their
 * registered names. The checks cover the result, whether it is the same object or a new one, and
 * the exact text of a raised error. Tables of cases feed the helpers of the collection tests.
 * Results are then compared as compact JSON, as display text where NaN or nil must show, or by the
 * raw bits of a Value, which tell two equal-looking arrays apart. Several tests change one array
 * over successive calls, so their statements depend on the order they stand in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "collection_test_util.h"
#include "stdlib/collections/collection_builtins.h"
#include "stdlib/collections/value_order.h"
#include "stdlib/autograd/tensor_object.h"

namespace {

using namespace collection_test;

class ArrayBuiltins : public HeapTest {};

// Used as item, range bound, step and sort key, because NaN fails each ordered comparison and so
// takes paths that ordinary numbers do not.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// An alias reports its errors under the main name: string_len fails as length(), string_sub as
// slice() and array_group_by as group_by(). Argument numbers start at 1 and the container counts
// as one, so push with nothing but an array has got 1 of 2+.
TEST_F(ArrayBuiltins, Messages) {
    // A refused string is printed without quotes, so the string "1" and the number 1 both read
    // "got 1". For concat the first argument sets the kind: after an array the later ones must be
    // arrays, after a string they must be strings. A range step of -0.0 counts as zero.
    const ErrorCase cases[] = {
        {"push", {arr({})}, "push(): expected 2+ arg(s), got 1"},
        {"push", {num(1), num(2)}, "push(): arg 1 must be an array, got 1"},
        {"pop", {str("ab")}, "pop(): arg 1 must be an array, got ab"},
        {"length", {num(3)}, "length(): requires array/string/dict"},
        {"string_len", {nil()}, "length(): requires array/string/dict"},
        {"array_size", {}, "length(): expected 1 arg(s), got 0"},
        {"contains", {num(3), str("x")}, "contains(): arg 1 must be a string, array, or dict, got 3"},
        {"string_contains", {str("abc"), num(1)}, "contains(): arg 2 must be a string, got 1"},
        {"contains", {dict({}), nil()}, "contains(): arg 2 must be a string, got nil"},
        {"sort", {dict({})}, "sort(): arg 1 must be an array, got {}"},
        {"sort_by", {arr({}), num(1)}, "sort_by(): arg 2 must be a string, got 1"},
        {"array_sort_by", {arr({})}, "sort_by(): expected 2..3 arg(s), got 1"},
        {"reverse", {num(1)}, "reverse(): requires array or string"},
        {"slice", {num(1), num(0)}, "slice(): requires array or string"},
        {"string_sub", {str("abc"), str("1")}, "slice(): arg 2 must be a number, got 1"},
        {"slice", {arr({}), num(0), nil()}, "slice(): arg 3 must be a number, got nil"},
        {"concat", {num(1), num(2)}, "concat(): requires arrays or strings"},
        {"concat", {arr({}), arr({}), str("x")}, "concat(): arg 3 must be an array, got x"},
        {"concat", {str("a"), arr({num(1)})}, "concat(): arg 2 must be a string, got [1]"},
        {"clone", {}, "clone(): expected 1 arg(s), got 0"},
        {"array_sum", {arr({num(1), str("x")})}, "array_sum(): array value must be a number, got x"},
        {"array_avg", {arr({nil()})}, "array_avg(): array value must be a number, got nil"},
        {"array_min", {arr({str("a"), num(1)})}, "array_min(): array value must be a number, got a"},
        {"array_max", {arr({num(1), boolean(true)})}, "array_max(): array value must be a number, got true"},
        {"array_unique", {str("x")}, "array_unique(): arg 1 must be an array, got x"},
        {"array_flatten", {arr({}), num(-1)}, "array_flatten(): arg 2 must be a non-negative integer"},
        {"array_flatten", {arr({}), num(0.5)}, "array_flatten(): arg 2 must be a non-negative integer"},
        {"array_range", {}, "array_range(): expected 1..3 arg(s), got 0"},
        {"array_range", {num(0), str("5")}, "array_range(): arg 2 must be a number, got 5"},
        {"array_range", {num(0), num(5), num(0)}, "array_range(): step must not be zero"},
        {"array_range", {num(0), num(5), num(-0.0)}, "array_range(): step must not be zero"},
        {"array_chunk", {arr({}), num(0)}, "array_chunk(): arg 2 must be a positive integer"},
        {"array_zip", {arr({}), arr({}), num(4)}, "array_zip(): arg 3 must be an array, got 4"},
        {"array_zip", {}, "array_zip(): expected 1+ arg(s), got 0"},
        {"array_repeat", {num(1), num(-2)}, "array_repeat(): arg 2 must be a non-negative integer"},
        {"pluck", {arr({}), nil()}, "pluck(): arg 2 must be a string, got nil"},
        {"array_group_by", {dict({}), str("a")}, "group_by(): arg 1 must be an array, got {}"},
        {"array_count_by", {arr({}), str("a"), str("b")}, "count_by(): expected 2 arg(s), got 3"},
    };
    // No expected message is empty, so a call that quietly succeeds yields "" and fails the
    // comparison as well.
    for (const auto& c : cases) EXPECT_EQ(error_of_args(c.name, c.args), c.message) << c.name;
}

TEST_F(ArrayBuiltins, PushPopLengthContains) {
    // The same array goes through the next five calls. A push of two items at once returns the new
    // length 2, pops take from the end, and the third pop finds the array empty and gives nil
    // instead of an error.
    Value a = arr({});
    EXPECT_EQ(call("push", {a, num(1), str("x")}).as_num(), 2);
    EXPECT_EQ(json(a), "[1,\"x\"]");
    EXPECT_EQ(call("pop", {a}).as_str(), "x");
    EXPECT_EQ(call("pop", {a}).as_num(), 1);
    EXPECT_TRUE(call("pop", {a}).is_nil());

    struct Case {
        const char* name;
        Value container;
        Value item;
        bool found;
    };
    // Kept in a variable so that the very same array can be both element and item. Arrays match by
    // identity: a fresh [1] is not found in [[1]], while inner is.
    Value inner = arr({num(1)});
    // Numbers match by value, so -0.0 finds 0.0, but the number 1 does not match the string "1". A
    // string container is searched for a substring, and the empty string is found even in an empty
    // one. A dict is asked for its keys, so "k" is found although its value is nil.
    const Case cases[] = {
        {"contains", arr({num(1), str("x")}), str("x"), true},
        {"contains", arr({num(0.0)}), num(-0.0), true},
        {"contains", arr({num(1)}), str("1"), false},
        {"contains", arr({inner}), arr({num(1)}), false},
        {"contains", arr({inner}), inner, true},
        {"contains", arr({num(kNaN)}), num(kNaN), true},  // the same canonical word
        {"string_contains", str("hello"), str(""), true},
        {"contains", str(""), str(""), true},
        {"contains", str("hello"), str("llo"), true},
        {"contains", str("hello"), str("lol"), false},
        {"contains", dict({{"k", nil()}}), str("k"), true},
        {"contains", dict({{"k", nil()}}), str("v"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.name, {c.container, c.item}).as_bool(), c.found) << c.container.to_str();
    // An empty array never looks at the value, so any value is accepted.
    EXPECT_FALSE(call("contains", {arr({}), dict({})}).as_bool());

    // The bytes C3 A9 are one character in UTF-8, yet the expected length is 2: strings are
    // measured in bytes. Nil elements count like others.
    const std::pair<Value, double> lengths[] = {
        {arr({nil(), nil()}), 2}, {str("\xC3\xA9"), 2}, {dict({{"a", num(1)}, {"b", num(2)}}), 2}, {str(""), 0}};
    // Each name runs over each kind of container, since the prefix of an alias does not restrict
    // it: string_len must accept an array and array_size a string.
    for (const char* name : {"length", "array_len", "array_length", "array_size", "string_len", "string_length",
                             "string_size"}) {
        for (const auto& [v, n] : lengths) EXPECT_EQ(call(name, {v}).as_num(), n) << name;
    }
}

// Reversing an array happens in place and returns that same array, while reversing a string
// returns new text and leaves the argument as it was.
TEST_F(ArrayBuiltins, ReverseSliceConcat) {
    Value a = arr({num(1), num(2), num(3)});
    EXPECT_EQ(call("reverse", {a}).bits, a.bits);
    EXPECT_EQ(json(a), "[3,2,1]");
    Value s = str("abc");
    EXPECT_EQ(call("reverse", {s}).as_str(), "cba");
    EXPECT_EQ(s.as_str(), "abc");

    struct SliceCase {
        std::vector<Value> args;
        std::string out;  // JSON of an array result, bytes of a string one
    };
    // Shared by the array rows below and by the string_slice call after them, so slice must leave
    // its input unchanged.
    Value four = arr({num(1), num(2), num(3), num(4)});
    // Bounds lose their fraction first, then a negative one counts from the end, then both are
    // held within the length; the end is exclusive. With four elements, -100 and -3 become 0 and
    // 1, giving [1], and 1.9 and 2.9 become 1 and 2, giving [2]. The order matters for -0.5: it
    // turns into 0 and keeps the whole array, where adding the length first would give 3.5 and
    // leave only the last element. A NaN start acts as 0.
    const SliceCase cases[] = {
        {{four, num(-2)}, "[3,4]"},
        {{four, num(2), num(1)}, "[]"},
        {{four, num(1), num(100)}, "[2,3,4]"},
        {{four, num(-100), num(-3)}, "[1]"},
        {{four, num(1.9), num(2.9)}, "[2]"},
        {{four, num(-0.5)}, "[1,2,3,4]"},
        {{four, num(kNaN), num(2)}, "[1,2]"},
        {{four, num(5)}, "[]"},
        {{four, num(1e300)}, "[]"},
        {{four, num(0), num(-1e300)}, "[]"},
        {{str("hello"), num(1), num(-1)}, "ell"},
        {{str("abc"), num(5)}, ""},
        {{str("abc"), num(-1)}, "c"},
    };
    for (const auto& c : cases) {
        Value r = call_args("slice", c.args);
        EXPECT_EQ(r.is_arr() ? json(r) : r.as_str(), c.out) << c.args[1].to_str();
    }
    // Even a slice that covers the whole array must be a new object, or a later push to the result
    // would also change the source.
    Value sliced = call("string_slice", {four, num(0)});
    EXPECT_NE(sliced.bits, four.bits);

    // An empty array or string among the arguments adds nothing and is no error.
    EXPECT_EQ(json(call("concat", {arr({num(1)}), arr({}), arr({str("a"), nil()})})), "[1,\"a\",null]");
    EXPECT_EQ(call("concat", {str("ab"), str(""), str("c")}).as_str(), "abc");
}

// Only the outer container is copied. Comparing bits proves that the nested array is shared, so a
// change made inside it shows through both the source and the clone.
TEST_F(ArrayBuiltins, CloneIsOneLevelDeep) {
    Value inner = arr({num(1)});
    Value a = arr({inner, str("s")});
    Value c = call("clone", {a});
    ASSERT_NE(c.bits, a.bits);
    EXPECT_EQ(c.as_array()->elements[0].bits, inner.bits);
    EXPECT_EQ(c.as_array()->elements[1].bits, a.as_array()->elements[1].bits);

    Value d = dict({{"a", inner}, {"b", num(2)}, {"c", nil()}, {"dd", str("x")}});
    Value dc = call("clone", {d});
    ASSERT_NE(dc.bits, d.bits);
    EXPECT_EQ(json(dc), json(d));  // same iteration order
    EXPECT_EQ(dc.as_dict()->entries["a"].bits, inner.bits);

    // An instance is cloned like an array: the type name and number of fields carry over, and the
    // nested array in the second field stays shared.
    GCInstance* inst = GC::allocate<GCInstance>("Point");
    inst->fields.push_back(num(3));
    inst->fields.push_back(inner);
    Value ic = call("clone", {Value::object(inst)});
    ASSERT_TRUE(ic.is_instance());
    ASSERT_NE(ic.as_instance(), inst);
    EXPECT_EQ(ic.as_instance()->type_name(), "Point");
    ASSERT_EQ(ic.as_instance()->fields.size, 2u);
    EXPECT_EQ(ic.as_instance()->fields[1].bits, inner.bits);

    // Shape, count, dtype and byte size have to agree: two float64 values of 8 bytes each need 16
    // bytes. The clone is a separate tensor holding equal bytes, and it keeps the requires_grad
    // flag.
    GCTensor* t = GC::allocate<GCTensor>();
    t->shape = {2};
    t->host.dtype = TensorDType::float64;
    t->host.count = 2;
    t->host.bytes.resize(16);
    double vals[2] = {1.5, -2};
    std::memcpy(t->host.bytes.data(), vals, 16);
    t->requires_grad = true;
    Value tc = call("clone", {Value::object(t)});
    ASSERT_TRUE(tc.is_tensor());
    ASSERT_NE(tc.as_tensor(), t);
    EXPECT_EQ(tc.as_tensor()->shape, t->shape);
    EXPECT_EQ(tc.as_tensor()->host.bytes, t->host.bytes);
    EXPECT_TRUE(tc.as_tensor()->requires_grad);

    // These values have no elements to copy, so clone hands back the very same word, for the
    // string too.
    for (Value v : {num(2.5), nil(), boolean(true), str("x")}) EXPECT_EQ(call("clone", {v}).bits, v.bits);
}

TEST_F(ArrayBuiltins, Aggregates) {
    struct Case {
        const char* name;
        Value array;
        std::string result;  // display text
    };
    // An empty array sums to 0 but has no average, minimum or maximum, hence nil. Minimum and
    // maximum start from the first element and replace it only when a comparison holds. So NaN in
    // the middle of [1, NaN, 0] is passed over and the maximum is 1, whereas a leading NaN stays,
    // because 0 < NaN is false.
    const Case cases[] = {
        {"array_sum", arr({}), "0"},
        {"array_avg", arr({}), "nil"},
        {"array_min", arr({}), "nil"},
        {"array_max", arr({}), "nil"},
        {"array_sum", arr({num(1), num(2.5), num(-4)}), "-0.5"},
        {"array_avg", arr({num(1), num(2)}), "1.5"},
        {"array_min", arr({num(3), num(-1), num(2)}), "-1"},
        {"array_max", arr({num(3), num(-1), num(7)}), "7"},
        {"array_max", arr({num(1), num(kNaN), num(0)}), "1"},
        {"array_min", arr({num(kNaN), num(0)}), "nan"},
        {"array_sum", arr({num(INFINITY), num(-INFINITY)}), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.name, {c.array}).to_str(), c.result) << c.name << c.array.to_str();
    // A computed NaN is the one canonical word.
    EXPECT_EQ(call("array_sum", {arr({num(INFINITY), num(-INFINITY)})}).bits, Value::kCanonicalNaN);
    // Bits are compared because NaN is unequal to itself, and because the NaN that hardware makes
    // from infinity minus infinity can differ in its sign bit between processors.
    EXPECT_EQ(call("array_avg", {arr({num(INFINITY), num(-INFINITY)})}).bits, Value::kCanonicalNaN);
}

TEST_F(ArrayBuiltins, UniqueKeepsFirstOccurrences) {
    // x and y look alike but are two objects, so array_unique keeps both and drops only the
    // repeated x. Among plain values, 1 and 1.0 are one, 0.0 and -0.0 are one, and the number 1
    // and the string "1" stay apart.
    Value x = arr({num(1)});
    Value y = arr({num(1)});
    EXPECT_EQ(json(call("array_unique", {arr({num(1), num(1.0), str("1"), str("1")})})), "[1,\"1\"]");
    EXPECT_EQ(json(call("array_unique", {arr({num(0.0), num(-0.0), nil(), nil(), boolean(false)})})), "[0,null,false]");
    EXPECT_EQ(call("array_unique", {arr({x, y, x})}).as_array()->elements.size(), 2u);

    // Past the linear-scan size the answer must stay the same.
    GCArray* big = GC::allocate<GCArray>();
    // Each round adds the numbers 0 to 199 with their texts in between, so 400 distinct values
    // come three times. Round 1 puts -0.0 in place of 0, which must still be recognised as the 0
    // of round 0; a lookup by raw bits would keep both.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 200; ++i) {
            big->elements.push_back(num(round == 1 && i == 0 ? -0.0 : i));
            big->elements.push_back(Value::string(std::to_string(i)));
        }
    }
    big->elements.push_back(x);
    big->elements.push_back(y);
    big->elements.push_back(x);
    Value u = call("array_unique", {Value::object(big)});
    const auto& e = u.as_array()->elements;
    // 200 numbers, 200 strings and the two arrays make 402. In first-seen order number i stands at
    // 2i and its text at 2i+1, so index 399 holds "199".
    ASSERT_EQ(e.size(), 402u);
    EXPECT_EQ(e[0].as_num(), 0);
    EXPECT_EQ(e[1].as_str(), "0");
    EXPECT_EQ(e[399].as_str(), "199");
    EXPECT_EQ(e[400].bits, x.bits);
    EXPECT_EQ(e[401].bits, y.bits);
}

TEST_F(ArrayBuiltins, ShapeBuilders) {
    struct Case {
        const char* name;
        std::vector<Value> args;
        std::string out;
    };
    Value nested = arr({num(1), arr({num(2), arr({num(3)})})});
    // Flatten opens one level by default, drops empty arrays and leaves strings and dicts closed.
    // A range given one number starts at 0, excludes its end, and is empty when the step leads
    // away from the end. With a NaN step from 3 to 1 the first value still passes the countdown
    // test 3 > 1, then 3 + NaN fails it, so [3] results. Chunk leaves a shorter last piece, and
    // zip stops at the shortest array.
    const Case cases[] = {
        {"array_flatten", {nested}, "[1,2,[3]]"},
        {"array_flatten", {nested, num(0)}, "[1,[2,[3]]]"},
        {"array_flatten", {nested, num(2)}, "[1,2,3]"},
        {"array_flatten", {nested, num(1e12)}, "[1,2,3]"},
        {"array_flatten", {arr({str("ab"), dict({}), arr({})})}, "[\"ab\",{}]"},
        {"array_range", {num(5)}, "[0,1,2,3,4]"},
        {"array_range", {num(5), num(1), num(-2)}, "[5,3]"},
        {"array_range", {num(3), num(3)}, "[]"},
        {"array_range", {num(5), num(1)}, "[]"},
        {"array_range", {num(-2)}, "[]"},
        {"array_range", {num(kNaN), num(3)}, "[]"},
        {"array_range", {num(0), num(kNaN)}, "[]"},
        {"array_range", {num(3), num(1), num(kNaN)}, "[3]"},
        {"array_range", {num(0), num(1), num(0.25)}, "[0,0.25,0.5,0.75]"},
        {"array_chunk", {arr({num(1), num(2), num(3), num(4), num(5)}), num(2)}, "[[1,2],[3,4],[5]]"},
        {"array_chunk", {arr({}), num(3)}, "[]"},
        {"array_chunk", {arr({num(1), num(2)}), num(1e15)}, "[[1,2]]"},
        {"array_zip", {arr({num(1), num(2), num(3)}), arr({num(4), num(5)})}, "[[1,4],[2,5]]"},
        {"array_zip", {arr({num(1), num(2)})}, "[[1],[2]]"},
        {"array_zip", {arr({num(1)}), arr({})}, "[]"},
        {"array_repeat", {str("x"), num(3)}, "[\"x\",\"x\",\"x\"]"},
        {"array_repeat", {nil(), num(0)}, "[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(json(call_args(c.name, c.args)), c.out) << c.name << " " << c.args[0].to_str();

    // The range must add the step repeatedly. Ten additions of 0.1 reach 0.9999999999999999, still
    // below 1, so an eleventh element appears. Computing start plus index times step would give
    // exactly 1 there and stop at ten.
    Value tenth = call("array_range", {num(0), num(1), num(0.1)});
    ASSERT_EQ(tenth.as_array()->elements.size(), 11u);
    EXPECT_EQ(tenth.as_array()->elements[10].as_num(), 0.9999999999999999);

    // Repeat stores the same array in each slot and makes no copies, so a push through one slot
    // would show in the other.
    Value shared = arr({});
    Value rep = call("array_repeat", {shared, num(2)});
    EXPECT_EQ(rep.as_array()->elements[1].bits, shared.bits);
}

// Sizes a script controls are bounded; nesting that never ends is refused.
TEST_F(ArrayBuiltins, BoundsOnScriptControlledSizes) {
    // 134217729 is one more than 2 to the 27th. The row at 1e17 spans only 64, but doubles of that
    // size lie 16 apart, so adding 1 changes nothing and a plain loop would never reach the end.
    // The tiny step 1e-300 likewise asks for far more elements than could be stored.
    const ErrorCase cases[] = {
        {"array_range", {num(INFINITY)}, "array_range(): too many elements"},
        {"array_range", {num(-INFINITY), num(0)}, "array_range(): too many elements"},
        {"array_range", {num(0), num(1), num(1e-300)}, "array_range(): too many elements"},
        {"array_range", {num(134217729)}, "array_range(): too many elements"},
        {"array_range", {num(1e17), num(1e17 + 64), num(1)}, "array_range(): too many elements"},
        {"array_repeat", {num(1), num(134217729)}, "array_repeat(): too many elements"},
        {"array_repeat", {num(1), num(INFINITY)}, "array_repeat(): too many elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of_args(c.name, c.args), c.message) << c.args[0].to_str();

    // An array whose only element is itself. Opening it gives the same array again, so with a
    // depth of 2147483647 only a limit on nesting ends the descent.
    GCArray* self = GC::allocate<GCArray>();
    self->elements.push_back(Value::object(self));
    Value cyc = Value::object(self);
    EXPECT_EQ(error_of("array_flatten", {cyc, num(2147483647)}), "array_flatten(): array nested too deeply");
    // A shallow depth over a cycle is fine: depth 3 opens it three times.
    Value three = call("array_flatten", {cyc, num(3)});
    ASSERT_EQ(three.as_array()->elements.size(), 1u);
    EXPECT_EQ(three.as_array()->elements[0].bits, cyc.bits);

    // Here the output explodes before the nesting gets deep. Depth 0 gives 2 elements and each
    // further level doubles them, so depth 40 would give 2 to the 41st. The limit on elements has
    // to stop it while the flattening is still running.
    GCArray* twice = GC::allocate<GCArray>();
    twice->elements.push_back(Value::object(twice));
    twice->elements.push_back(Value::object(twice));
    EXPECT_EQ(error_of("array_flatten", {Value::object(twice), num(40)}), "array_flatten(): too many elements");
}

TEST_F(ArrayBuiltins, SortNumbersAndMixedArrays) {
    Value a = arr({num(3), num(1), num(2)});
    EXPECT_EQ(call("sort", {a}).bits, a.bits);
    EXPECT_EQ(json(a), "[1,2,3]");

    // A mix sorts the ordered numbers among their own slots; everything else
    // stays exactly once.
    Value mixed = arr({str("b"), num(3), num(kNaN), nil(), num(-1), str("a"), num(2)});
    // The numbers 3, -1 and 2 sit at indexes 1, 4 and 6, and those slots receive -1, 2 and 3. NaN
    // has no order, so it keeps index 2 just as the strings and nil keep theirs.
    call("sort", {mixed});
    EXPECT_EQ(mixed.to_str(), "[\"b\", -1, nan, nil, 2, \"a\", 3]");

    // The fixed seed gives the same mix on each run, so a failure can be repeated.
    std::mt19937_64 rng(42);
    GCArray* big = GC::allocate<GCArray>();
    // Counts each word before the sort. A value that was lost or doubled by the sort would change
    // a count in the second map.
    std::map<uint64_t, int> before;
    for (int i = 0; i < 1000; ++i) {
        Value v;
        switch (rng() % 4) {
        case 0: v = num(static_cast<double>(rng() % 100) - 50); break;
        case 1: v = num(kNaN); break;
        case 2: v = Value::string(std::to_string(rng() % 10)); break;
        default: v = nil(); break;
        }
        big->elements.push_back(v);
        ++before[v.bits];
    }
    Value bigv = Value::object(big);
    call("sort", {bigv});
    std::map<uint64_t, int> after;
    // Starts below any finite number, so the first number met passes. NaN is left out of the
    // check, as it would fail the comparison wherever it stood.
    double last = -INFINITY;
    for (Value v : big->elements) {
        ++after[v.bits];
        if (v.is_num() && !std::isnan(v.as_num())) {
            EXPECT_LE(last, v.as_num());
            last = v.as_num();
        }
    }
    EXPECT_EQ(before, after);
}

TEST_F(ArrayBuiltins, SortByOrdersRowsByKey) {
    auto row = [](const char* key, Value v) { return dict({{key, v}}); };
    // The middle row has no "k". It is expected before the numbered rows in ascending order and
    // after them in descending order.
    Value two = row("k", num(2)), none = row("x", num(0)), one = row("k", num(1));
    Value rows = arr({two, none, one});
    EXPECT_EQ(call("sort_by", {rows, str("k")}).bits, rows.bits);
    EXPECT_EQ(json(rows), json(arr({none, one, two})));
    call("array_sort_by", {rows, str("k"), boolean(true)});
    EXPECT_EQ(json(rows), json(arr({two, one, none})));

    // Equal keys keep input order in both directions.
    Value a1 = dict({{"k", num(1)}, {"id", str("a")}});
    Value b1 = dict({{"k", num(1)}, {"id", str("b")}});
    Value c0 = dict({{"k", num(0)}, {"id", str("c")}});
    Value eq = arr({a1, b1, c0});
    call("sort_by", {eq, str("k")});
    EXPECT_EQ(call("pluck", {eq, str("id")}).to_str(), "[\"c\", \"a\", \"b\"]");
    // Descending order cannot be had by reversing the ascending result: c, a, b reversed is b, a,
    // c, while the tie between a and b must stay as it was, giving a, b, c. The number 1 serves as
    // a truthy flag.
    call("sort_by", {eq, str("k"), num(1)});
    EXPECT_EQ(call("pluck", {eq, str("id")}).to_str(), "[\"a\", \"b\", \"c\"]");

    // An empty path, like "$", takes the row itself as the key. Across kinds the order is true,
    // nil, numbers, then strings, so unlike sort this moves every element to its ordered place.
    Value any = arr({str("b"), num(2), nil(), str("a"), num(1), boolean(true)});
    call("sort_by", {any, str("")});
    EXPECT_EQ(any.to_str(), "[true, nil, 1, 2, \"a\", \"b\"]");
    call("sort_by", {any, str("$"), str("")});  // an empty string is not truthy
    EXPECT_EQ(any.to_str(), "[true, nil, 1, 2, \"a\", \"b\"]");

    // A bad path fails and leaves the rows as they were; a single row is
    // never looked up.
    Value bad = arr({two, one});
    // Bytes count from 0, so byte 2 is the end of the path, just after the bracket. The failure
    // must come before any row is moved.
    EXPECT_EQ(error_of("sort_by", {bad, str("k[")}), "sort_by(): expected array index at byte 2");
    EXPECT_EQ(json(bad), json(arr({two, one})));
    Value single = arr({two});
    EXPECT_EQ(error_of("sort_by", {single, str("k[")}), "");
}

TEST_F(ArrayBuiltins, SortByKeepsEveryRowOverAnyMix) {
    std::mt19937_64 rng(7);
    // A self-containing array among the rows makes the comparison face a cycle, and it has to
    // finish when this array meets itself or another array.
    GCArray* self = GC::allocate<GCArray>();
    self->elements.push_back(Value::object(self));
    GCArray* rows = GC::allocate<GCArray>();
    std::map<uint64_t, int> before;
    for (int i = 0; i < 1000; ++i) {
        Value v;
        switch (rng() % 7) {
        case 0: v = num(static_cast<double>(rng() % 20)); break;
        case 1: v = num(kNaN); break;
        case 2: v = Value::string(std::to_string(rng() % 10)); break;
        case 3: v = nil(); break;
        case 4: v = arr({num(static_cast<double>(rng() % 3))}); break;
        case 5: v = Value::object(self); break;
        default: v = boolean(rng() % 2); break;
        }
        rows->elements.push_back(v);
        ++before[v.bits];
    }
    Value rv = Value::object(rows);
    // The second pass starts from the ascending result of the first, so the rows are also turned
    // round from sorted input.
    for (Value desc : {boolean(false), boolean(true)}) {
        call("sort_by", {rv, str(""), desc});
        std::map<uint64_t, int> after;
        for (Value v : rows->elements) ++after[v.bits];
        EXPECT_EQ(before, after);
        // Adjacent rows are in order.
        for (std::size_t i = 1; i < rows->elements.size(); ++i) {
            Value x = rows->elements[i - 1], y = rows->elements[i];
            // Swapping lets one check serve both directions: the row that belongs later must not
            // be less than the one that belongs earlier. Equal keys pass, since neither is less.
            if (desc.as_bool()) std::swap(x, y);
            EXPECT_FALSE(ZevoStd::collection_value_less(y, x)) << x.to_str() << " / " << y.to_str();
        }
    }
}

TEST_F(ArrayBuiltins, RecordsByPath) {
    // The four rows are a value, a stored nil, a missing key and a row that is no dict. The third
    // argument of pluck replaces only the last two: a stored nil counts as found and stays nil.
    Value rows = arr({dict({{"n", str("a")}}), dict({{"n", nil()}}), dict({}), num(5)});
    EXPECT_EQ(call("pluck", {rows, str("n")}).to_str(), "[\"a\", nil, nil, nil]");
    EXPECT_EQ(call("array_pluck", {rows, str("n"), str("?")}).to_str(), "[\"a\", nil, \"?\", \"?\"]");
    EXPECT_EQ(call("pluck", {arr({arr({num(9), num(8)})}), str("[1]")}).to_str(), "[8]");

    // Groups are named by the text of the key, so the number 1 and the string "1" share a group,
    // and a missing key joins a stored nil under "nil". Rows keep their input order and are the
    // same objects, not copies.
    Value r1 = dict({{"k", num(1)}}), r2 = dict({{"k", str("1")}}), r3 = dict({}), r4 = dict({{"k", nil()}});
    Value g = call("group_by", {arr({r1, r2, r3, r4}), str("k")});
    ASSERT_EQ(g.as_dict()->entries.size(), 2u);
    EXPECT_EQ(json(g.as_dict()->entries["1"]), json(arr({r1, r2})));
    EXPECT_EQ(g.as_dict()->entries["1"].as_array()->elements[0].bits, r1.bits);
    EXPECT_EQ(json(g.as_dict()->entries["nil"]), json(arr({r3, r4})));
    // An array used as key is named by its compact JSON, without the blank after the comma that
    // display text has.
    Value g2 = call("array_group_by", {arr({dict({{"k", arr({num(1), str("x")})}})}), str("k")});
    EXPECT_TRUE(g2.as_dict()->entries.count("[1,\"x\"]"));

    Value c = call("count_by", {arr({dict({{"t", str("a")}}), dict({{"t", str("b")}}), dict({{"t", str("a")}})}),
                                str("t")});
    EXPECT_EQ(c.as_dict()->entries["a"].as_num(), 2);
    EXPECT_EQ(c.as_dict()->entries["b"].as_num(), 1);
    // The first item is the number 1, since num turns true into a double, so it is counted under
    // "1". The boolean and the string share the name "true" and make 2.
    EXPECT_EQ(call("array_count_by", {arr({num(true), boolean(true), str("true")}), str("")})
                  .as_dict()
                  ->entries["true"]
                  .as_num(),
              2);

    // The path is read while it is followed. Here "a" exists, so reading goes on and fails at the
    // second dot, which is byte 2.
    EXPECT_EQ(error_of("pluck", {arr({dict({{"a", dict({})}})}), str("a..b")}), "pluck(): expected key at byte 2");
    // A bad step after an absent one is never reached.
    EXPECT_EQ(error_of("group_by", {arr({dict({})}), str("a..b")}), "");
}

}  // namespace
