// Built-in methods of strings, arrays and dictionaries that take no script
// callback, driven through JitVM::dispatch_builtin_method.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "vm/builtin_methods_names.h"
#include "vm/builtin_methods_test_support.h"

namespace {

using namespace zevo_methods_test;
using zevo_vm_test::VmTest;

// One string method call. An empty `args` exercises the absent-argument path, and since `shown` is
// compared with the output of show(), which quotes strings, a number 5 and a string "5" cannot
// pass for each other.
struct StringCase {
    const char* receiver;
    const char* method;
    // Plain descriptions that make_all turns into Values when the row runs, so the table itself
    // holds no script values.
    std::vector<V> args;
    const char* shown;  // the result, strings quoted
};

// The slice and sub families treat negative positions differently, and the rows pin both. On
// "hello", slice(2, -1) counts the end from the back, 5 - 1 = 4, and gives "ll"; substring(2, -1)
// raises the end to 0 and gives "". Likewise slice(-3) starts at 2, while substr(-2, 2) starts at
// 0.
TEST_F(VmTest, StringMethods) {
    // to_num reads the longest numeric prefix after leading blanks: "  -2.5e1x" gives -25 and "0x"
    // stops after the 0. No prefix, or a value out of double range such as 1e999 or 1e-400, gives
    // nil. When adding rows with byte escapes, remember that a C++ hex escape swallows any hex
    // digits that follow it, so "\xA9" must not be followed directly by a letter from a to f.
    const StringCase cases[] = {
        {"hello", "len", {}, "5"},
        {"hello", "size", {}, "5"},
        {"hello", "length", {}, "5"},
        {"", "len", {}, "0"},
        // Only ASCII letters change; UTF-8 bytes pass through.
        {"h\xC3\xA9llo w\xC3\xB6rld", "upper", {}, "\"H\xC3\xA9LLO W\xC3\xB6RLD\""},
        {"\xC3\x89T\xC3\x89 ABC", "lower", {}, "\"\xC3\x89t\xC3\x89 abc\""},
        {" \t\r\n x y \n\r\t ", "trim", {}, "\"x y\""},
        {" \t\n\r", "trim", {}, "\"\""},
        {"\vx\f", "trim", {}, "\"\vx\f\""},
        {"a,,b", "split", {","}, "[\"a\", \"\", \"b\"]"},
        {"", "split", {","}, "[\"\"]"},
        {"abc", "split", {""}, "[\"a\", \"b\", \"c\"]"},
        {"", "split", {""}, "[]"},
        {"\xC3\xA9", "split", {""}, "[\"\xC3\", \"\xA9\"]"},  // bytes, not characters
        {"a b  c", "split", {}, "[\"a\", \"b\", \"\", \"c\"]"},
        {"x1y1z", "split", {1}, "[\"x\", \"y\", \"z\"]"},
        {"abab", "split", {"ab"}, "[\"\", \"\", \"\"]"},
        {"abc", "split", {"-"}, "[\"abc\"]"},
        {"aaa", "replace", {"aa", "b"}, "\"ba\""},
        {"a.b.c", "replace", {".", ""}, "\"abc\""},
        {"x1x", "replace", {1, 2.5}, "\"x2.5x\""},
        {"abc", "replace", {"b"}, "\"abc\""},
        {"abc", "replace", {"", "x"}, "\"abc\""},
        {"abc", "replace", {"z", "x"}, "\"abc\""},
        {"hello", "contains", {"ell"}, "true"},
        {"hello", "has", {"lo!"}, "false"},
        {"hello", "contains", {""}, "true"},
        {"hello", "contains", {}, "true"},
        {"a1", "contains", {1}, "true"},
        {"hello", "startsWith", {"he"}, "true"},
        {"hello", "starts_with", {"hello!"}, "false"},
        {"hello", "startswith", {}, "true"},
        {"hello", "startsWith", {"el"}, "false"},
        {"hello", "endsWith", {"llo"}, "true"},
        {"hello", "ends_with", {"xhello"}, "false"},
        {"hello", "endswith", {"hell"}, "false"},
        {"", "endsWith", {""}, "true"},
        {"hello", "indexOf", {"l"}, "2"},
        {"hello", "index_of", {""}, "0"},
        {"hello", "index", {"z"}, "-1"},
        {"hello", "find", {"lo"}, "3"},
        {"hello", "find", {}, "0"},
        {"a1", "indexOf", {1}, "1"},
        {"hello", "slice", {1, 3}, "\"el\""},
        {"hello", "slice", {-3}, "\"llo\""},
        {"hello", "slice", {2, -1}, "\"ll\""},
        {"hello", "slice", {-10, 2}, "\"he\""},
        {"hello", "slice", {3, 1}, "\"\""},
        {"hello", "slice", {1e10}, "\"\""},
        {"hello", "slice", {1, 1e10}, "\"ello\""},
        {"hello", "sub", {-1e10, 2}, "\"he\""},
        {"hello", "slice", {}, "\"hello\""},
        {"hello", "substring", {2, -1}, "\"\""},
        {"hello", "sub", {5}, "\"\""},
        {"hello", "sub", {1}, "\"ello\""},
        {"hello", "substr", {-2, 2}, "\"he\""},
        {"hello", "sub", {1, 100}, "\"ello\""},
        {"hello", "sub", {1.9, 3.9}, "\"el\""},
        {" 42", "to_num", {}, "42"},
        {"4.5kg", "to_num", {}, "4.5"},
        {"abc", "to_num", {}, "nil"},
        {"", "tonumber", {}, "nil"},
        {"0x10", "to_num", {}, "16"},
        {"0x", "to_num", {}, "0"},
        {"  -2.5e1x", "to_num", {}, "-25"},
        {"+-1", "to_num", {}, "nil"},
        {"1e999", "to_num", {}, "nil"},
        {"1e-400", "to_num", {}, "nil"},
        {"4e-320", "to_num", {}, "4e-320"},  // subnormals convert
        {"-inf", "to_num", {}, "-inf"},
        {"nan", "tonumber", {}, "nan"},
        {"ab", "repeat", {3}, "\"ababab\""},
        {"ab", "repeat", {2.9}, "\"abab\""},
        {"ab", "repeat", {0}, "\"\""},
        {"ab", "repeat", {-1}, "\"\""},
        {"ab", "repeat", {}, "\"\""},
        {"", "repeat", {1000000}, "\"\""},
    };
    JitVM vm;
    for (const StringCase& c : cases) {
        const Outcome o = call_method(vm, Value(c.receiver), c.method, make_all(c.args));
        // ASSERT leaves the test at the first unhandled row, because the result of such a call
        // means nothing; the EXPECT below lets later rows run.
        ASSERT_TRUE(o.handled) << c.receiver << "." << c.method;
        EXPECT_EQ(show(o.result), c.shown) << c.receiver << "." << c.method;
    }
}

// Comparing `bits` compares object identity: two strings with the same text but separate
// allocations differ. replace hands back the receiver when the replacement is absent or the search
// text is empty, while the other methods here allocate even if nothing changes.
TEST_F(VmTest, StringResultsAreNewObjectsUnlessTheReceiverIsReturned) {
    JitVM vm;
    // The text has no letters to change and no outer blanks to trim, so each method in the loop
    // below yields the same characters and only the identity check can tell a copy from the
    // receiver.
    const Value s("1-2");
    EXPECT_EQ(call_method(vm, s, "replace", {Value("-")}).result.bits, s.bits);
    EXPECT_EQ(call_method(vm, s, "replace", {Value(""), Value("x")}).result.bits, s.bits);
    for (const char* name : {"upper", "lower", "trim", "slice", "sub"}) {
        const Value r = call_method(vm, s, name, {}).result;
        ASSERT_TRUE(r.is_str()) << name;
        EXPECT_NE(r.bits, s.bits) << name;
        EXPECT_EQ(r.as_string()->str, "1-2") << name;
    }
    // The separator does not occur, so the single piece equals the whole text; it must still be a
    // new string.
    const Value pieces = call_method(vm, s, "split", {Value(",")}).result;
    ASSERT_TRUE(pieces.is_arr());
    EXPECT_NE(pieces.as_array()->elements[0].bits, s.bits);
    // A NaN result is the canonical quiet NaN.
    EXPECT_EQ(call_method(vm, Value("-nan"), "to_num", {}).result.bits, Value::kCanonicalNaN);
}

// A start at or past the length gives an empty string, not nil and not an error, under all four
// spellings.
TEST_F(VmTest, SubstringStartBeyondTheEndIsEmpty) {
    JitVM vm;
    for (const char* name : {"sub", "substr", "substring", "slice"}) {
        // 5 is the length of "hello", the first position with nothing after it; 6 and 9 lie past
        // it. 2147483647 is the largest 32-bit signed integer, where adding to the start in int
        // arithmetic would overflow.
        for (double start : {5.0, 6.0, 9.0, 2147483647.0}) {
            const Value r = call_method(vm, Value("hello"), name, {Value::number(start)}).result;
            ASSERT_TRUE(r.is_str()) << name << " " << start;
            EXPECT_EQ(r.as_string()->str, "") << name << " " << start;
        }
    }
}

// One array method call, checked twice: for what it returns and for what it leaves in the
// receiver. That separates methods that change the array, such as push, from those that build a
// new one, such as concat.
struct ArrayCase {
    std::vector<V> receiver;
    const char* method;
    std::vector<V> args;
    const char* shown;  // the result; "self" for the receiver itself
    const char* after;  // the receiver afterwards
};

// Some rules the rows fix: push and unshift take just their first argument, so [1].push(2, 3) ends
// as [1, 2]; searches do not convert, so 1 does not match "1"; concat ignores an argument that is
// not an array; sort with a number in place of a comparator falls back to ascending order; flat
// opens nested arrays at all depths, not one level.
TEST_F(VmTest, ArrayMethods) {
    // Each element equals its own index, so a slice result reads directly as the positions taken:
    // slice(-2) starts at 5 - 2 = 3 and shows [3, 4].
    const std::vector<V> five = {0, 1, 2, 3, 4};
    const ArrayCase cases[] = {
        {{1, 2, 3}, "len", {}, "3", "[1, 2, 3]"},
        {{}, "size", {}, "0", "[]"},
        {{1}, "length", {}, "1", "[1]"},
        {{1}, "push", {2, 3}, "self", "[1, 2]"},
        {{1}, "append", {"x"}, "self", "[1, \"x\"]"},
        {{1}, "push", {}, "self", "[1]"},
        {{1, 2}, "pop", {}, "2", "[1]"},
        {{}, "pop", {}, "nil", "[]"},
        {{1, 2, 3}, "shift", {}, "1", "[2, 3]"},
        {{}, "shift", {}, "nil", "[]"},
        {{2, 3}, "unshift", {1, 9}, "self", "[1, 2, 3]"},
        {{2}, "unshift", {}, "self", "[2]"},
        {{"1", 2}, "includes", {1}, "false", "[\"1\", 2]"},
        {{"1", 2}, "includes", {"1"}, "true", "[\"1\", 2]"},
        {{"1", 2}, "contains", {2}, "true", "[\"1\", 2]"},
        {{"1", 2}, "has", {}, "false", "[\"1\", 2]"},
        {{1, 2, 1}, "index_of", {1}, "0", "[1, 2, 1]"},
        {{"a", "b"}, "indexOf", {"b"}, "1", "[\"a\", \"b\"]"},
        {{1, 2}, "indexOf", {3}, "-1", "[1, 2]"},
        {{1, 2}, "index_of", {}, "-1", "[1, 2]"},
        {{1, 2, 3}, "reverse", {}, "self", "[3, 2, 1]"},
        {{}, "reverse", {}, "self", "[]"},
        {{3, 1, 2}, "sort", {}, "self", "[1, 2, 3]"},
        {{2.5, -1, 0, 10}, "sort", {5}, "self", "[-1, 0, 2.5, 10]"},
        {{1, "a", true_v(), nil_v()}, "join", {}, "\"1atruenil\"", "[1, \"a\", true, nil]"},
        {{1, 2, 3}, "join", {", "}, "\"1, 2, 3\"", "[1, 2, 3]"},
        {{1, 2}, "join", {0}, "\"102\"", "[1, 2]"},
        {{}, "join", {","}, "\"\"", "[]"},
        {{list({1, "a"})}, "join", {}, "\"[1, \"a\"]\"", "[[1, \"a\"]]"},
        {five, "slice", {1, 3}, "[1, 2]", "[0, 1, 2, 3, 4]"},
        {five, "slice", {-2}, "[3, 4]", "[0, 1, 2, 3, 4]"},
        {five, "slice", {4, 1}, "[]", "[0, 1, 2, 3, 4]"},
        {five, "slice", {10}, "[]", "[0, 1, 2, 3, 4]"},
        {five, "slice", {1e10}, "[]", "[0, 1, 2, 3, 4]"},
        {five, "slice", {-1e10}, "[0, 1, 2, 3, 4]", "[0, 1, 2, 3, 4]"},
        {five, "slice", {}, "[0, 1, 2, 3, 4]", "[0, 1, 2, 3, 4]"},
        {five, "slice", {-10, 2}, "[0, 1]", "[0, 1, 2, 3, 4]"},
        {five, "slice", {0, -1}, "[0, 1, 2, 3]", "[0, 1, 2, 3, 4]"},
        // Positions past 32 bits are exact, never cut.
        {five, "slice", {"2", 1e10}, "[2, 3, 4]", "[0, 1, 2, 3, 4]"},
        {five, "slice", {"2", 4.7}, "[2, 3]", "[0, 1, 2, 3, 4]"},
        {{1}, "concat", {list({2, 3})}, "[1, 2, 3]", "[1]"},
        {{1}, "concat", {5}, "[1]", "[1]"},
        {{1}, "concat", {}, "[1]", "[1]"},
        {{1, list({2}), list({list({3}), list({})}), 4}, "flat", {}, "[1, 2, 3, 4]", "[1, [2], [[3], []], 4]"},
        {{list({})}, "flat", {}, "[]", "[[]]"},
        // Without a callback nothing is called.
        {{}, "reduce", {}, "nil", "[]"},
        {{7, 8}, "reduce", {}, "7", "[7, 8]"},
        {{7, 8}, "map", {}, "[]", "[7, 8]"},
        {{7, 8}, "filter", {}, "[]", "[7, 8]"},
        {{7, 8}, "find", {}, "nil", "[7, 8]"},
        {{7, 8}, "each", {}, "self", "[7, 8]"},
    };
    JitVM vm;
    for (const ArrayCase& c : cases) {
        // Built anew for each row, since push, sort and others change the receiver in place; rows
        // that share `five` therefore cannot affect one another.
        const Value receiver = list(c.receiver).make();
        const Outcome o = call_method(vm, receiver, c.method, make_all(c.args));
        ASSERT_TRUE(o.handled) << c.method << " on " << show(receiver);
        // Converted to std::string because comparing two `const char*` would compare addresses.
        // For "self" the bits must match, so an equal copy does not pass; the contents are covered
        // by the `after` check.
        if (std::string(c.shown) == "self") {
            EXPECT_EQ(o.result.bits, receiver.bits) << c.method;
        } else {
            EXPECT_EQ(show(o.result), c.shown) << c.method << " " << c.after;
        }
        EXPECT_EQ(show(receiver), c.after) << c.method;
    }
}

TEST_F(VmTest, DefaultSortOfMixedValuesKeepsEveryElement) {
    JitVM vm;
    // Non-numbers and NaN are unordered against everything, which is not a
    // strict weak order; the sort must still end with the same elements.
    std::vector<V> items;
    // Gives 29 strings, 16 nils and 155 numbers. The numbers jump about (53, 9, 62, ...) and
    // repeat with a period of 97, so duplicates are sorted too.
    for (int i = 0; i < 200; ++i) {
        if (i % 7 == 0) items.push_back("s");
        else if (i % 11 == 0) items.push_back(nil_v());
        else items.push_back((i * 53) % 97);
    }
    const Value arr = list(items).make();
    GCArray* a = arr.as_array();
    // Appended straight to the built array, which brings it to 201 elements.
    a->elements.push_back(Value::number(std::numeric_limits<double>::quiet_NaN()));
    // Renders the elements and sorts the texts, so two calls compare contents regardless of order.
    // Comparing text also lets NaN match itself, which it would not do as a number. It reads the
    // array at the time of the call, so the same lambda serves before and after the sort.
    auto texts = [&] {
        std::vector<std::string> out;
        for (Value v : a->elements) out.push_back(show(v));
        std::sort(out.begin(), out.end());
        return out;
    };
    // Must be taken before the call, as sort works in place.
    const std::vector<std::string> before = texts();
    EXPECT_EQ(call_method(vm, arr, "sort", {}).result.bits, arr.bits);
    EXPECT_EQ(texts(), before);

    // Plain numbers end ascending, -0 and 0 side by side.
    const Value nums = list({2, -0.0, 1e300, -5, 0, 2, -1e-300}).make();
    call_method(vm, nums, "sort", {});
    // Both zeros print as 0 and compare equal, so their relative order is not checked here.
    EXPECT_EQ(show(nums), "[-5, -1e-300, 0, 0, 2, 2, 1e+300]");
}

// Without arguments, slice, concat and flat each yield a shallow copy of this flat array: a new
// array object whose slots refer to the same elements.
TEST_F(VmTest, ArrayResultsShareElementsButNotStorage) {
    JitVM vm;
    const Value a = list({1, "x"}).make();
    for (const char* name : {"slice", "concat", "flat"}) {
        const Value r = call_method(vm, a, name, {}).result;
        ASSERT_TRUE(r.is_arr()) << name;
        EXPECT_NE(r.bits, a.bits) << name;
        // Index 1 holds the string, where equal bits prove the same object is shared. The number
        // at index 0 would have equal bits even if it were copied.
        EXPECT_EQ(r.as_array()->elements[1].bits, a.as_array()->elements[1].bits) << name;
    }
}

// flat skips an array that is already open on the current path, the receiver included. For the
// first case it takes 1, skips `a`, enters the inner array, takes 2 and skips `a` again, giving
// [1, 2].
TEST_F(VmTest, FlatSkipsArraysThatContainThemselves) {
    JitVM vm;
    // a = [1, a, [2, a]]
    const Value a = list({1}).make();
    const Value inner = list({2}).make();
    inner.as_array()->elements.push_back(a);
    a.as_array()->elements.push_back(a);
    a.as_array()->elements.push_back(inner);
    EXPECT_EQ(show(call_method(vm, a, "flat", {}).result), "[1, 2]");

    // A shared (not cyclic) array is flattened every time it appears.
    const Value shared = list({7}).make();
    // Separates "currently being walked" from "seen before": if flat merely remembered visited
    // arrays, the second reference would be dropped and the result would be [7].
    GCArray* twice = GC::allocate<GCArray>();
    twice->elements = {shared, shared};
    EXPECT_EQ(show(call_method(vm, Value::object(twice), "flat", {}).result), "[7, 7]");

    // Deep nesting walks on the heap, not the machine stack, and a cycle
    // deep down is still noticed.
    Value deepest = list({"end"}).make();
    Value outer = deepest;
    // Wraps from the inside out: each new array holds the previous one, so `outer` ends as the
    // outermost of 100000 levels around `deepest`.
    for (int i = 0; i < 100000; ++i) {
        GCArray* level = GC::allocate<GCArray>();
        level->elements.push_back(outer);
        outer = Value::object(level);
    }
    // Done after the loop, when `outer` is final. It closes a cycle through 100001 arrays, so flat
    // must still know the outermost one is open when it reaches the bottom.
    deepest.as_array()->elements.push_back(outer);
    EXPECT_EQ(show(call_method(vm, outer, "flat", {}).result), "[\"end\"]");
}

TEST_F(VmTest, DictionaryMethods) {
    JitVM vm;
    GCDict* d = GC::allocate<GCDict>();
    const Value dict = Value::object(d);
    // The key "1" lets later rows look it up with a number. "c" holds nil but still counts as an
    // entry, and it is the one left after the deletions below.
    d->entries = {{"1", Value::number(10)}, {"b", Value("x")}, {"c", Value::nil()}};

    for (const char* name : {"len", "size", "length"})
        EXPECT_EQ(show(call_method(vm, dict, name, {}).result), "3") << name;

    // keys and values follow the map's own order, with new key strings.
    std::string keys = "[", values = "[";
    // Builds the expected texts from the same container the methods walk, so the test does not
    // depend on what the iteration order is. A size above 1 means something already follows the
    // opening bracket, so a comma is due.
    for (const auto& [k, v] : d->entries) {
        keys += (keys.size() > 1 ? ", \"" : "\"") + k + "\"";
        values += (values.size() > 1 ? ", " : "") + show(v);
    }
    EXPECT_EQ(show(call_method(vm, dict, "keys", {}).result), keys + "]");
    EXPECT_EQ(show(call_method(vm, dict, "values", {}).result), values + "]");

    // Unlike the string and array tables, these rows share one dictionary and their order matters:
    // delete(1) removes the entry the first row found, and after remove("b") the length is 3 - 2 =
    // 1.
    const struct {
        const char* method;
        std::vector<V> args;
        const char* shown;
    } cases[] = {
        {"has", {1}, "true"},  // the number 1 finds the key "1"
        {"contains", {"b"}, "true"},
        {"has", {"z"}, "false"},
        {"has", {}, "false"},
        {"delete", {}, "false"},
        {"remove", {"z"}, "false"},
        {"delete", {1}, "true"},
        {"has", {1}, "false"},
        {"remove", {"b"}, "true"},
        {"len", {}, "1"},
        {"map", {}, ""},  // not a dictionary method, no closure under it
    };
    for (const auto& c : cases) {
        const Outcome o = call_method(vm, dict, c.method, make_all(c.args));
        // An empty `shown` marks a call that must be declined, which leaves no result to compare.
        if (*c.shown == 0) {
            EXPECT_FALSE(o.handled) << c.method;
            continue;
        }
        ASSERT_TRUE(o.handled) << c.method;
        EXPECT_EQ(show(o.result), c.shown) << c.method;
    }
    // Added after the table, where has() without arguments was false; the same call now finds this
    // entry.
    d->entries.emplace("", Value::number(1));
    EXPECT_EQ(show(call_method(vm, dict, "has", {}).result), "true");  // absent text is the empty key
}

// A module object is a dictionary with a string under "__module". A method call on it tries the
// mapped member first and falls back to the dictionary methods.
TEST_F(VmTest, ModuleMembersComeBeforeDictionaryMethods) {
    JitVM vm;
    const Value math = JitVM::make_stdlib_module("math");
    ASSERT_TRUE(math.is_dict());
    // math maps every member to the builtin of the same name; there is no
    // builtin named len, so the module object answers as a dictionary.
    EXPECT_EQ(show(call_method(vm, math, "sqrt", {Value::number(16)}).result), "4");
    const Outcome own_len = call_method(vm, math, "len", {});
    ASSERT_TRUE(own_len.handled);
    // Compared with the real entry count rather than a fixed number, so adding members to the
    // module does not break the test.
    EXPECT_EQ(own_len.result.as_num(), static_cast<double>(math.as_dict()->entries.size()));
    EXPECT_TRUE(call_method(vm, math, "has", {Value("__module")}).result.is_true());

    // A member the module maps wins over the dictionary method of that name,
    // and only the call's arguments reach the builtin.
    const Value array_module = JitVM::make_stdlib_module("array");
    // 3 is the length of the argument. The dictionary method would have counted the module's
    // entries instead, and passing the module along as a first argument would have measured the
    // wrong value.
    EXPECT_EQ(show(call_method(vm, array_module, "len", {list({1, 2, 3}).make()}).result), "3");
    GCDict* plain = GC::allocate<GCDict>();
    plain->entries = {{"a", Value::number(1)}};
    const Value dict_module = JitVM::make_stdlib_module("dict");
    EXPECT_EQ(show(call_method(vm, dict_module, "keys", {Value::object(plain)}).result), "[\"a\"]");

    // The builtin's own errors propagate.
    EXPECT_THROW(call_method(vm, math, "sqrt", {}), JitThrow);

    // "__module" must hold a string for the dictionary to be a module object.
    GCDict* fake = GC::allocate<GCDict>();
    // A number in this slot makes it an ordinary dictionary: len counts the one entry, and sqrt is
    // not looked up among the builtins.
    fake->entries = {{"__module", Value::number(1)}};
    EXPECT_EQ(show(call_method(vm, Value::object(fake), "len", {}).result), "1");
    EXPECT_FALSE(call_method(vm, Value::object(fake), "sqrt", {Value::number(4)}).handled);
}

// A name is accepted per receiver type, not globally: "includes" works on arrays but not strings,
// "index" on strings but not arrays, "find" on both but not dictionaries. Matching is exact, so a
// change of case or an extra letter is refused.
TEST_F(VmTest, UnknownMethodsAndOtherReceiversAreNotHandled) {
    JitVM vm;
    const Value str("abc");
    const Value arr = list({1}).make();
    const Value dict = Value::object(GC::allocate<GCDict>());
    const Value inst = Value::object(GC::allocate<GCInstance>("P"));
    const Value clos = Value::object(GC::allocate<GCClosure>("f"));
    const struct {
        Value receiver;
        const char* method;
    } cases[] = {
        {str, "includes"}, {str, "keys"},  {str, "reverse"}, {str, "Len"}, {str, ""},
        {str, "lenx"},     {arr, "index"}, {arr, "upper"},   {arr, "keys"}, {arr, "LEN"},
        {dict, "push"},    {dict, "find"}, {inst, "len"},    {clos, "len"}, {Value::number(1), "len"},
        {Value::nil(), "len"}, {Value::boolean(true), "len"},
    };
    for (const auto& c : cases) {
        // Preloaded with a marker so that a write to the slot by a declined call shows up. This is
        // also why the test calls the dispatcher directly instead of through call_method.
        Value slot = Value::number(42);
        EXPECT_FALSE(vm.dispatch_builtin_method(c.receiver, c.method, nullptr, 0, 1, slot))
            << show(c.receiver) << "." << c.method;
        EXPECT_EQ(slot.as_num(), 42.0) << c.method;  // the result slot is untouched
    }
}

// Aliases share one id, but spellings that differ by receiver type need their own: Index is apart
// from IndexOf, and Includes from Contains, because arrays refuse "index" and strings refuse
// "includes".
TEST_F(VmTest, EveryMethodSpellingIsRecognised) {
    using BuiltinMethods::lookup_method;
    using BuiltinMethods::MethodId;
    // The near misses include names of the right length with one wrong character ("startsWitH",
    // "to_nun") and known names with a letter added or missing, so matching on length or prefix
    // alone would fail. "indexof" is refused although "startswith" is accepted.
    const struct {
        const char* name;
        MethodId id;
    } names[] = {
        {"len", MethodId::Len},           {"size", MethodId::Len},          {"length", MethodId::Len},
        {"push", MethodId::Push},         {"append", MethodId::Push},       {"pop", MethodId::Pop},
        {"shift", MethodId::Shift},       {"unshift", MethodId::Unshift},   {"includes", MethodId::Includes},
        {"contains", MethodId::Contains}, {"has", MethodId::Contains},      {"index_of", MethodId::IndexOf},
        {"indexOf", MethodId::IndexOf},   {"index", MethodId::Index},       {"find", MethodId::Find},
        {"map", MethodId::Map},           {"filter", MethodId::Filter},     {"reduce", MethodId::Reduce},
        {"each", MethodId::Each},         {"reverse", MethodId::Reverse},   {"sort", MethodId::Sort},
        {"join", MethodId::Join},         {"slice", MethodId::Slice},       {"concat", MethodId::Concat},
        {"flat", MethodId::Flat},         {"keys", MethodId::Keys},         {"values", MethodId::Values},
        {"delete", MethodId::Delete},     {"remove", MethodId::Delete},     {"upper", MethodId::Upper},
        {"lower", MethodId::Lower},       {"trim", MethodId::Trim},         {"split", MethodId::Split},
        {"replace", MethodId::Replace},   {"startsWith", MethodId::StartsWith},
        {"starts_with", MethodId::StartsWith}, {"startswith", MethodId::StartsWith},
        {"endsWith", MethodId::EndsWith}, {"ends_with", MethodId::EndsWith}, {"endswith", MethodId::EndsWith},
        {"sub", MethodId::Sub},           {"substr", MethodId::Sub},        {"substring", MethodId::Sub},
        {"to_num", MethodId::ToNum},      {"tonumber", MethodId::ToNum},    {"repeat", MethodId::Repeat},
        // Near misses.
        {"Len", MethodId::None},          {"lens", MethodId::None},         {"startsWitH", MethodId::None},
        {"to_nun", MethodId::None},       {"", MethodId::None},             {"substrings", MethodId::None},
        {"indexof", MethodId::None},      {"endWith", MethodId::None},
    };
    for (const auto& n : names) EXPECT_EQ(lookup_method(n.name), n.id) << n.name;
    // Evaluated at compile time, so lookup_method has to stay usable in constant expressions;
    // otherwise this file stops building.
    static_assert(lookup_method("ends_with") == MethodId::EndsWith);
}

}  // namespace
