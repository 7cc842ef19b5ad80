/*
 * Calls the dictionary and set builtins by name and checks their results, their error texts and
 * that arguments stay unchanged. Dict results are turned into text in key order, because the
 * iteration order of a dict is not something to compare against. Sets are plain arrays here: the
 * set builtins drop duplicates and keep values in the order first seen. Both halves end with
 * larger inputs, which must give the same kind of answer as small ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collection_test_util.h"

namespace {

using namespace collection_test;

// Two fixtures let each half have a test called Messages, since a test name must be unique within
// its suite.
class DictBuiltins : public HeapTest {};
class SetBuiltins : public HeapTest {};

// Keys of a result dict in byte order, with their values' display texts.
std::string sorted_text(Value d) {
    // The order comes from dict_items, which sorts by key, so {b: 2, a: 1} gives "a=1;b=2;" and an
    // empty dict gives "". A fault in dict_items would therefore also show in the merge, pick and
    // omit tests.
    std::string out;
    for (Value item : call("dict_items", {d}).as_array()->elements) {
        out += item.as_dict()->entries["key"].as_str() + "=" + item.as_dict()->entries["value"].to_str() + ";";
    }
    return out;
}

TEST_F(DictBuiltins, Messages) {
    // Lists of keys are checked entry by entry: the bad second key is reported although the first
    // is fine, and dict_pick refuses a number even when the dict is empty.
    const ErrorCase cases[] = {
        {"dict_keys", {arr({})}, "dict_keys(): arg 1 must be a dict, got []"},
        {"dict_values", {}, "dict_values(): expected 1 arg(s), got 0"},
        {"dict_items", {dict({}), dict({})}, "dict_items(): expected 1 arg(s), got 2"},
        {"dict_merge", {}, "dict_merge(): expected 1+ arg(s), got 0"},
        {"dict_merge", {dict({}), num(5)}, "dict_merge(): arg 2 must be a dict, got 5"},
        {"dict_pick", {nil(), arr({})}, "dict_pick(): arg 1 must be a dict, got nil"},
        {"dict_pick", {dict({}), str("a")}, "dict_pick(): arg 2 must be an array, got a"},
        {"dict_pick", {dict({}), arr({str("a"), num(2)})}, "dict_pick(): keys must be strings, got 2"},
        {"dict_omit", {dict({{"a", num(1)}}), arr({str("a"), nil()})}, "dict_omit(): keys must be strings, got nil"},
        {"dict_omit", {dict({})}, "dict_omit(): expected 2 arg(s), got 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of_args(c.name, c.args), c.message) << c.name;
}

TEST_F(DictBuiltins, KeysValuesItemsInByteOrder) {
    Value shared = arr({});
    // Byte order puts "B" (0x42) before "a" (0x61), a prefix "a" before "ab", and the accented
    // letter last, because its first byte 0xC3 must compare as unsigned. As a signed char it would
    // be negative and come first. Values follow the order of their keys.
    Value d = dict({{"b", num(1)}, {"B", num(2)}, {"a", shared}, {"ab", nil()}, {"\xC3\xA9", num(5)}, {"z", num(6)}});
    EXPECT_EQ(json(call("dict_keys", {d})), "[\"B\",\"a\",\"ab\",\"b\",\"z\",\"\xC3\xA9\"]");
    Value values = call("dict_values", {d});
    EXPECT_EQ(json(values), "[2,[],null,1,6,5]");
    EXPECT_EQ(values.as_array()->elements[1].bits, shared.bits);

    // Each item is a small dict with exactly the entries "key" and "value".
    Value items = call("dict_items", {dict({{"b", num(1)}, {"a", num(2)}})});
    ASSERT_EQ(items.as_array()->elements.size(), 2u);
    for (Value item : items.as_array()->elements) EXPECT_EQ(item.as_dict()->entries.size(), 2u);
    EXPECT_EQ(items.as_array()->elements[0].as_dict()->entries["key"].as_str(), "a");
    EXPECT_EQ(items.as_array()->elements[0].as_dict()->entries["value"].as_num(), 2);
    EXPECT_EQ(items.as_array()->elements[1].as_dict()->entries["key"].as_str(), "b");

    for (const char* name : {"dict_keys", "dict_values", "dict_items"}) EXPECT_EQ(json(call(name, {dict({})})), "[]");
}

TEST_F(DictBuiltins, MergePickOmit) {
    // On a shared key the later dict wins and its value replaces the earlier one whole: x ends as
    // {"q": 2}, with no trace of "p". The value is shared with b, not copied.
    Value inner1 = dict({{"p", num(1)}}), inner2 = dict({{"q", num(2)}});
    Value a = dict({{"x", inner1}, {"a", num(1)}});
    Value b = dict({{"x", inner2}, {"b", num(2)}});
    Value m = call("dict_merge", {a, b});
    EXPECT_EQ(sorted_text(m), "a=1;b=2;x={\"q\": 2};");
    EXPECT_EQ(m.as_dict()->entries["x"].bits, inner2.bits);
    EXPECT_EQ(sorted_text(a), "a=1;x={\"p\": 1};");  // arguments unchanged

    // With one argument there is nothing to merge, but the result must still be a new dict, so
    // that changing it leaves the argument alone.
    Value single = call("dict_merge", {a});
    EXPECT_NE(single.bits, a.bits);
    EXPECT_EQ(sorted_text(single), sorted_text(a));

    // All the cases below read this one dict, so a pick or omit that changed its argument would
    // spoil the later rows; the text is checked once more after them.
    Value src = dict({{"a", num(1)}, {"b", num(2)}, {"c", num(3)}});
    struct Case {
        const char* name;
        Value keys;
        std::string out;
    };
    // Keys the dict does not have, such as "zz", are passed over without error, and naming "a"
    // twice picks it once.
    const Case cases[] = {
        {"dict_pick", arr({}), ""},
        {"dict_pick", arr({str("c"), str("a"), str("zz"), str("a")}), "a=1;c=3;"},
        {"dict_omit", arr({}), "a=1;b=2;c=3;"},
        {"dict_omit", arr({str("b"), str("zz")}), "a=1;c=3;"},
        {"dict_omit", arr({str("a"), str("b"), str("c")}), ""},
    };
    for (const auto& c : cases) {
        Value r = call(c.name, {src, c.keys});
        EXPECT_NE(r.bits, src.bits);
        EXPECT_EQ(sorted_text(r), c.out) << c.name << " " << c.keys.to_str();
    }
    EXPECT_EQ(sorted_text(src), "a=1;b=2;c=3;");

    // A long key list gives the same answers as a short one.
    GCArray* many = GC::allocate<GCArray>();
    // The list gets 41 keys, of which only the last, "b", is in the dict.
    for (int i = 0; i < 40; ++i) many->elements.push_back(Value::string("k" + std::to_string(i)));
    many->elements.push_back(str("b"));
    EXPECT_EQ(sorted_text(call("dict_omit", {src, Value::object(many)})), "a=1;c=3;");
    EXPECT_EQ(sorted_text(call("dict_pick", {src, Value::object(many)})), "b=2;");
}

TEST_F(SetBuiltins, Messages) {
    // Union, intersection and difference take one or more arrays, the other three exactly two.
    // Each argument is checked, so a wrong third one is reported by its own number.
    const ErrorCase cases[] = {
        {"set_union", {}, "set_union(): expected 1+ arg(s), got 0"},
        {"set_union", {arr({num(1)}), num(2)}, "set_union(): arg 2 must be an array, got 2"},
        {"set_intersection", {num(1)}, "set_intersection(): arg 1 must be an array, got 1"},
        {"set_intersection", {arr({num(1), num(2)}), arr({num(2)}), num(5)},
         "set_intersection(): arg 3 must be an array, got 5"},
        {"set_difference", {arr({}), arr({}), str("x")}, "set_difference(): arg 3 must be an array, got x"},
        {"set_symmetric_difference", {arr({})}, "set_symmetric_difference(): expected 2 arg(s), got 1"},
        {"set_symmetric_difference", {arr({}), dict({})}, "set_symmetric_difference(): arg 2 must be an array, got {}"},
        {"set_is_subset", {nil(), arr({})}, "set_is_subset(): arg 1 must be an array, got nil"},
        {"set_is_superset", {arr({}), arr({}), arr({})}, "set_is_superset(): expected 2 arg(s), got 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of_args(c.name, c.args), c.message) << c.name;
}

TEST_F(SetBuiltins, Results) {
    // Two arrays with equal content, used to show that sets compare arrays by identity: the union
    // of [x] and [y, x] keeps both, and [x] is no superset of [y].
    Value x = arr({num(1)}), y = arr({num(1)});
    struct Case {
        const char* name;
        std::vector<Value> args;
        std::string out;  // display text
    };
    // With a single argument the set builtins just remove duplicates. Numbers match by value, so
    // 0.0 removes -0.0. A symmetric difference lists what is left of the first array, then of the
    // second: [3, 1] and [1, 2] give [3, 2]. Subset tests ignore how often a value occurs, so [1,
    // 1] is a subset of [1], and the empty array is a subset of any array.
    const Case cases[] = {
        {"set_union", {arr({num(1), num(2)}), arr({num(2), num(3)})}, "[1, 2, 3]"},
        {"set_union", {arr({num(1), num(1)})}, "[1]"},
        {"set_union", {arr({num(1)}), arr({num(1.0), str("1")})}, "[1, \"1\"]"},
        {"set_union", {arr({x}), arr({y, x})}, "[[1], [1]]"},
        {"set_intersection", {arr({num(1), num(2), num(2), num(3)}), arr({num(2), num(3), num(4)})}, "[2, 3]"},
        {"set_intersection", {arr({num(1), num(2)}), arr({})}, "[]"},
        {"set_intersection", {arr({num(3), num(3), num(0.0)})}, "[3, 0]"},
        {"set_intersection", {arr({num(1), num(2), num(3)}), arr({num(3), num(2)}), arr({num(2)})}, "[2]"},
        {"set_difference", {arr({num(1), num(2), num(3), num(1)}), arr({num(2)})}, "[1, 3]"},
        {"set_difference", {arr({num(-0.0), num(5)}), arr({num(0.0)})}, "[5]"},
        {"set_difference", {arr({num(1), num(1)})}, "[1]"},
        {"set_symmetric_difference", {arr({num(1), num(2), num(2)}), arr({num(2), num(3), num(3)})}, "[1, 3]"},
        {"set_symmetric_difference", {arr({num(3), num(1)}), arr({num(1), num(2)})}, "[3, 2]"},
        {"set_is_subset", {arr({}), arr({})}, "true"},
        {"set_is_subset", {arr({num(1)}), arr({})}, "false"},
        {"set_is_subset", {arr({num(1), num(1)}), arr({num(1)})}, "true"},
        {"set_is_subset", {arr({num(1), str("a")}), arr({str("a"), num(2)})}, "false"},
        {"set_is_superset", {arr({num(1), num(2)}), arr({})}, "true"},
        {"set_is_superset", {arr({num(1)}), arr({num(1), num(2)})}, "false"},
        {"set_is_superset", {arr({x}), arr({y})}, "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(call_args(c.name, c.args).to_str(), c.out) << c.name << " " << c.args[0].to_str();

    Value left = arr({num(1), num(2)});
    // The input has no duplicates, so the result looks the same, yet it must be a separate array.
    Value u = call("set_union", {left});
    EXPECT_NE(u.bits, left.bits);
    EXPECT_EQ(left.to_str(), "[1, 2]");
}

// Large inputs give the same first-seen results as small ones.
TEST_F(SetBuiltins, LargeInputsKeepFirstSeenOrder) {
    GCArray* a = GC::allocate<GCArray>();
    GCArray* b = GC::allocate<GCArray>();
    for (int i = 0; i < 300; ++i) a->elements.push_back(num(i));
    // The second array holds the texts of the 150 odd numbers from 299 down, then the 100
    // multiples of 3 as numbers. The texts never match numbers of the first array, so only those
    // 100 are common to both.
    for (int i = 299; i >= 0; i -= 2) b->elements.push_back(Value::string(std::to_string(i)));
    for (int i = 0; i < 300; i += 3) b->elements.push_back(num(i));
    Value av = Value::object(a), bv = Value::object(b);
    const auto& inter = call("set_intersection", {av, bv}).as_array()->elements;
    ASSERT_EQ(inter.size(), 100u);
    EXPECT_EQ(inter[1].as_num(), 3);
    // 300 numbers less the 100 common ones leave 200, and the first number that is no multiple of
    // 3 is 1.
    const auto& diff = call("set_difference", {av, bv}).as_array()->elements;
    ASSERT_EQ(diff.size(), 200u);
    EXPECT_EQ(diff[0].as_num(), 1);
    // The arguments are swapped here: the 250 values of the second array come first, starting with
    // "299", and the 200 new numbers follow, so index 250 holds 1.
    const auto& uni = call("set_union", {bv, av}).as_array()->elements;
    ASSERT_EQ(uni.size(), 450u);
    EXPECT_EQ(uni[0].as_str(), "299");
    EXPECT_EQ(uni[250].as_num(), 1);
    EXPECT_TRUE(call("set_is_subset", {bv, call("set_union", {av, bv})}).as_bool());
}

}  // namespace
