// The test module: assertion outcomes and exact failure texts, result
// dictionaries of the checks, and the two aggregators.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "vm/gc.h"
#include "vm/objects.h"

namespace {

using namespace builtin_test;

// Looks up the script-level assertions, checks and aggregators by name and compares what comes
// back with literal expectations. The assertion tests hand tables to run(), which accepts either a
// returned true or a thrown JitThrow with the exact message. The check builtins report failure in
// a returned dictionary instead, which expect_result() takes apart, though badly typed arguments
// still throw. Those dictionaries are then fed, mixed with plain values, into test_summary and
// test_report, so the keys written by a check must be the ones the aggregators read.
class TestModule : public HeapTest {};

Value arr(std::initializer_list<Value> items) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(items.begin(), items.end());
    return Value::object(a);
}

// Goes through insert_or_assign, so if a key is listed twice the later value stays. With no items
// it gives an empty dictionary, which the tables use as a value in its own right.
Value dict(std::initializer_list<std::pair<const char*, Value>> items) {
    GCDict* d = GC::allocate<GCDict>();
    for (const auto& [k, v] : items) d->entries.insert_or_assign(k, v);
    return Value::object(d);
}

const Value kTrue = Value::boolean(true);
const Value kFalse = Value::boolean(false);
const Value kNil = Value::nil();

// One row of a table for run(). The error is the whole message including the reporting builtin's
// prefix, which can differ from name: a row calling assert_neq expects a text starting with
// assert_ne().
struct AssertCase {
    const char* name;
    std::vector<Value> args;
    std::string error;  // "" when the assertion passes
};

// Calls the builtins directly with a raw argument pointer and count. An unknown name ends this
// table at that row, because ASSERT_NE returns from run() only; the calling test goes on after it.
void run(const std::vector<AssertCase>& cases) {
    for (const auto& c : cases) {
        ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(c.name);
        ASSERT_NE(fn, nullptr) << c.name;
        // The call is rendered as text before it happens, so that both the return path and the
        // catch block can name the failing row.
        std::string where = std::string(c.name) + "(";
        for (const auto& a : c.args) where += a.to_str() + ",";
        where += ")";
        try {
            Value r = fn(c.args.data(), static_cast<int>(c.args.size()), 7);
            EXPECT_EQ(c.error, "") << where;
            EXPECT_TRUE(r.is_true()) << where;
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.message, c.error) << where;
            EXPECT_EQ(e.line, 7) << where;
            // A failed assertion carries its text in message only; the thrown value stays nil and
            // no stack frames are attached at this point.
            EXPECT_TRUE(e.value.is_nil()) << where;
            EXPECT_TRUE(e.frames.empty()) << where;
        }
    }
}

TEST_F(TestModule, AssertEqualityAndTruth) {
    // Kept in a variable so that one row can pass the same array twice and succeed, while the next
    // compares it with a fresh array of equal content and fails.
    Value one = arr({num(1)});
    run({
        {"assert", {num(1)}, ""},
        {"assert", {num(0)}, "assert(): assertion failed"},
        {"assert", {arr({})}, "assert(): assertion failed"},
        {"assert", {num(NAN)}, ""},
        {"assert", {kFalse, num(42)}, "assert(): 42"},
        {"assert", {kFalse, dict({{"k", num(1)}})}, "assert(): {\"k\": 1}"},
        {"assert_eq", {num(1), num(1.0)}, ""},
        {"assert_eq", {num(0.0), num(-0.0)}, ""},
        {"assert_eq", {str("a"), str("a")}, ""},
        {"assert_eq", {one, one}, ""},
        {"assert_eq", {one, arr({num(1)})}, "assert_eq(): expected [1] == [1]"},
        {"assert_eq", {num(1), num(2), str("custom")}, "assert_eq(): custom"},
        {"assert_eq", {str("1"), num(1)}, "assert_eq(): expected 1 == 1"},
        {"assert_ne", {num(1), num(2)}, ""},
        {"assert_ne", {str("x"), str("x")}, "assert_ne(): expected x != x"},
        {"assert_neq", {num(3), num(3)}, "assert_ne(): expected 3 != 3"},
        {"assert_neq", {num(3), num(3), str("m")}, "assert_ne(): m"},
    });
}

// The haystack's type picks the rule. A string is searched for the needle's text, so the number 1
// is found in "a1b". An array uses the same equality as assert_eq, so a fresh [] is not found
// inside [[]]. A dictionary is searched by key, so 1 is absent from {"a": 1} although it is a
// value there. Anything else, such as 42 or nil, contains nothing: assert_contains fails with its
// usual message and assert_not_contains passes.
TEST_F(TestModule, AssertContainment) {
    Value d = dict({{"a", num(1)}});
    run({
        {"assert_contains", {str("hello"), str("ell")}, ""},
        {"assert_contains", {str("hello"), str("")}, ""},
        {"assert_contains", {str("a1b"), num(1)}, ""},
        {"assert_contains", {str("hello"), str("z")}, "assert_contains(): expected hello to contain z"},
        {"assert_contains", {arr({num(1), str("x")}), str("x")}, ""},
        {"assert_contains", {arr({arr({})}), arr({})}, "assert_contains(): expected [[]] to contain []"},
        {"assert_contains", {d, str("a")}, ""},
        {"assert_contains", {d, num(1)}, "assert_contains(): expected {\"a\": 1} to contain 1"},
        {"assert_contains", {num(42), num(4)}, "assert_contains(): expected 42 to contain 4"},
        {"assert_not_contains", {num(42), num(4)}, ""},
        {"assert_not_contains", {kNil, kNil}, ""},
        {"assert_not_contains", {d, num(1)}, ""},
        {"assert_not_contains", {d, str("a")}, "assert_not_contains(): expected {\"a\": 1} to not contain a"},
        {"assert_not_contains", {str("abc"), str("b"), str("no b")}, "assert_not_contains(): no b"},
        {"assert_not_contains", {arr({num(2)}), num(2.0)}, "assert_not_contains(): expected [2] to not contain 2"},
    });
}

// Patterns match anywhere in the text unless anchored, and type names are case-sensitive. An
// expected length is cut to a whole number, so 3.9 accepts three elements. String length counts
// bytes: a, a two-byte character and b make 4. That literal is split in two because the hex escape
// would otherwise swallow the b. A value without a length fails with the message of length(), not
// assert_len(). Both bounds of assert_between are inclusive, and NaN passes.
TEST_F(TestModule, AssertMatchTypeLenBetween) {
    run({
        {"assert_match", {str("abc123"), str("[0-9]+")}, ""},
        {"assert_match", {str("abc"), str("^b")}, "assert_match(): expected abc to match ^b"},
        {"assert_match", {str("abc"), str("^b"), str("msg")}, "assert_match(): msg"},
        {"assert_match", {num(1), str("x")}, "assert_match(): arg 1 must be a string, got 1"},
        {"assert_match", {str("x"), num(2)}, "assert_match(): arg 2 must be a string, got 2"},
        {"assert_type", {num(1), str("number")}, ""},
        {"assert_type", {kNil, str("nil")}, ""},
        {"assert_type", {kTrue, str("bool")}, ""},
        {"assert_type", {dict({}), str("dict")}, ""},
        {"assert_type", {str("s"), str("String")}, "assert_type(): expected type String, got string"},
        {"assert_type", {arr({}), num(1)}, "assert_type(): arg 2 must be a string, got 1"},
        {"assert_len", {str("abc"), num(3)}, ""},
        {"assert_len", {arr({num(1), num(2), num(3)}), num(3.9)}, ""},
        {"assert_len", {dict({{"a", num(1)}}), num(1)}, ""},
        {"assert_len", {str("a\xc3\xa9" "b"), num(3)}, "assert_len(): expected length 3, got 4"},
        {"assert_len", {num(5), num(1)}, "length(): requires array/string/dict"},
        {"assert_len", {str("ab"), str("2")}, "assert_len(): arg 2 must be a number, got 2"},
        {"assert_len", {str(""), num(1), str("empty")}, "assert_len(): empty"},
        {"assert_between", {num(1), num(1), num(2)}, ""},
        {"assert_between", {num(2), num(1), num(2)}, ""},
        {"assert_between", {num(NAN), num(1), num(2)}, ""},
        {"assert_between", {num(2.5), num(1), num(2)}, "assert_between(): expected 2.5 to be between 1 and 2"},
        {"assert_between", {num(0), num(1), num(2), str("low")}, "assert_between(): low"},
        {"assert_between", {num(0), str("1"), num(2)}, "assert_between(): arg 2 must be a number, got 1"},
    });
}

// The third argument is a tolerance if it is a number and the message if it is a string; with four
// arguments the fourth is the message and a string in third place is ignored. The tolerance is
// inclusive: 1 and 2 are within 1, but 1 and 2.5 differ by 1.5 and fail. The default is small
// enough to print as 0.000000, yet covers the rounding error of 0.1 + 0.2. A negative tolerance is
// refused even for equal values, and a NaN operand or tolerance passes.
TEST_F(TestModule, AssertApproxToleranceAndMessageForms) {
    run({
        {"assert_approx", {num(0.1 + 0.2), num(0.3)}, ""},
        {"assert_approx", {num(1), num(2)}, "assert_approx(): expected 1 ~= 2 within 0.000000"},
        {"assert_approx", {num(1), num(2), num(1)}, ""},
        {"assert_approx", {num(1), num(2.5), num(1)}, "assert_approx(): expected 1 ~= 2.5 within 1.000000"},
        {"assert_approx", {num(1), num(2), num(0.5), str("four")}, "assert_approx(): four"},
        {"assert_approx", {num(1), num(2), str("close")}, "assert_approx(): close"},
        {"assert_approx", {num(1), num(2), str("ignored"), str("fourth")}, "assert_approx(): fourth"},
        {"assert_approx", {num(1), num(1), str("x"), str("y")}, ""},
        {"assert_approx", {num(1), num(2), num(-1)}, "assert_approx(): epsilon must be non-negative"},
        {"assert_approx", {num(1), num(1), num(-1)}, "assert_approx(): epsilon must be non-negative"},
        {"assert_approx", {num(NAN), num(2)}, ""},
        {"assert_approx", {num(1), num(2), num(NAN)}, ""},
        {"assert_approx", {num(INFINITY), num(INFINITY)}, ""},
        {"assert_approx", {str("1"), num(1)}, "assert_approx(): arg 1 must be a number, got 1"},
    });
}

// The builtins take a raw count, so they must check it before reading arguments. Aliases report
// under the main name here too: assert_neq complains as assert_ne().
TEST_F(TestModule, ArgumentCounts) {
    struct Count {
        const char* name;
        int argc;
        const char* error;
    };
    for (const Count& c : std::vector<Count>{
             {"assert", 0, "assert(): expected 1..2 arg(s), got 0"},
             {"assert", 3, "assert(): expected 1..2 arg(s), got 3"},
             {"assert_eq", 1, "assert_eq(): expected 2..3 arg(s), got 1"},
             {"assert_neq", 4, "assert_ne(): expected 2..3 arg(s), got 4"},
             {"assert_between", 5, "assert_between(): expected 3..4 arg(s), got 5"},
             {"assert_approx", 5, "assert_approx(): expected 2..4 arg(s), got 5"},
             {"check", 1, "check(): expected 2..3 arg(s), got 1"},
             {"check_eq", 2, "check_eq(): expected 3..4 arg(s), got 2"},
             {"test_summary", 2, "test_summary(): expected 1 arg(s), got 2"},
             {"test_report", 0, "test_report(): expected 1..2 arg(s), got 0"},
         }) {
        // Filling with the number 1 also tests the order of checks: check with a single number
        // must complain about the count, not that its first argument is no string.
        std::vector<Value> args(static_cast<size_t>(c.argc), num(1));
        ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(c.name);
        ASSERT_NE(fn, nullptr);
        try {
            fn(args.data(), c.argc, 1);
            ADD_FAILURE() << c.name << " returned";
        } catch (const JitThrow& e) {
            EXPECT_EQ(e.message, c.error);
        }
    }
}

// Expects passed, ok and status to agree. The first two are compared by bits, so a merely truthy
// value such as 1 would not do. If the result is no dictionary, only this helper returns early and
// the calling test continues.
void expect_result(Value r, const char* name, bool passed, const char* message, int line) {
    ASSERT_TRUE(r.is_dict());
    EXPECT_EQ(r.dict_get("name").as_str(), name);
    EXPECT_EQ(r.dict_get("passed").bits, Value::boolean(passed).bits);
    EXPECT_EQ(r.dict_get("ok").bits, Value::boolean(passed).bits);
    EXPECT_EQ(r.dict_get("status").as_str(), passed ? "pass" : "fail");
    EXPECT_EQ(r.dict_get("message").as_str(), message);
    EXPECT_EQ(r.dict_get("line").to_num(), line);
}

// A given message is kept even when the check passes, as with "note"; without one, a pass has an
// empty text and a failure a default. The line argument ends up in the dictionary, here 3 and 4
// where passed explicitly.
TEST_F(TestModule, CheckResultsNeverThrowForFailures) {
    expect_result(call("check", {str("c"), num(0)}, 3), "c", false, "condition failed", 3);
    expect_result(call("check", {str("c"), num(1), str("note")}), "c", true, "note", 1);
    expect_result(call("check", {str("c"), num(1)}), "c", true, "", 1);
    expect_result(call("check", {str("c"), kNil, num(9)}), "c", false, "9", 1);
    // Six entries are exactly the ones expect_result() reads: name, passed, ok, status, message
    // and line. An extra key in a plain check would fail here.
    EXPECT_EQ(call("check", {str("c"), kTrue}).as_dict()->entries.size(), 6u);

    // Two arrays with equal content but separate identity, so check_eq must fail and the bit
    // comparisons below can tell which one was stored under which key.
    Value a = arr({num(1)});
    Value b = arr({num(1)});
    Value r = call("check_eq", {str("eq"), a, b}, 4);
    expect_result(r, "eq", false, "expected [1] == [1]", 4);
    EXPECT_EQ(r.dict_get("actual").bits, a.bits);  // the values themselves
    EXPECT_EQ(r.dict_get("expected").bits, b.bits);
    expect_result(call("check_eq", {str("eq"), num(2), num(2)}), "eq", true, "", 1);
    expect_result(call("check_eq", {str("eq"), num(2), num(3), str("m")}), "eq", false, "m", 1);

    r = call("check_match", {str("m"), str("abc"), str("b+")});
    expect_result(r, "m", true, "", 1);
    EXPECT_EQ(r.dict_get("text").as_str(), "abc");
    EXPECT_EQ(r.dict_get("pattern").as_str(), "b+");
    expect_result(call("check_match", {str("m"), str("abc"), str("^b")}), "m", false, "expected abc to match ^b", 1);
    expect_result(call("check_match", {str("m"), str("abc"), str("^b"), str("mm")}), "m", false, "mm", 1);
    // An unclosed group is an invalid pattern. Here it becomes a failed result whose message is
    // the regex error, overriding the caller's own text; assert_match throws in the same
    // situation.
    r = call("check_match", {str("m"), str("abc"), str("("), str("ignored")});
    EXPECT_TRUE(r.dict_get("passed").is_false());
    EXPECT_EQ(r.dict_get("message").as_str().rfind("regex error: ", 0), 0u) << r.dict_get("message").as_str();
    // The prefix "regex error: " is 13 characters long, so a longer text proves that a reason
    // follows it.
    EXPECT_GT(r.dict_get("message").as_str().size(), 13u);

    // Failing conditions are reported in the result, but a name, text or pattern of the wrong type
    // is a misuse of the call and still throws.
    EXPECT_EQ(error_of("check", {num(1), kTrue}), "check(): arg 1 must be a string, got 1");
    EXPECT_EQ(error_of("check_match", {str("n"), str("t"), num(3)}),
              "check_match(): arg 3 must be a string, got 3");
    EXPECT_EQ(error_of("check_eq", {kNil, num(1), num(1)}), "check_eq(): arg 1 must be a string, got nil");
}

// The custom message stands for a mismatch only. A broken pattern must surface as its own error,
// or it would look like an ordinary failed match.
TEST_F(TestModule, InvalidPatternThrowsEvenWithMessage) {
    std::string e = error_of("assert_match", {str("abc"), str("("), str("custom")});
    EXPECT_EQ(e.rfind("assert_match(): ", 0), 0u);
    EXPECT_NE(e, "assert_match(): custom");
    // "assert_match(): " takes 16 characters, so something must come after it; the wording itself
    // is left open.
    EXPECT_GT(e.size(), 16u);
}

TEST_F(TestModule, SummaryAppliesThePassRule) {
    // With no results nothing has failed, so ok is true and failures is an empty array rather than
    // a missing key.
    Value empty = call("test_summary", {arr({})});
    EXPECT_EQ(empty.dict_get("total").to_num(), 0);
    EXPECT_EQ(empty.dict_get("passed").to_num(), 0);
    EXPECT_EQ(empty.dict_get("failed").to_num(), 0);
    EXPECT_TRUE(empty.dict_get("ok").is_true());
    EXPECT_TRUE(empty.dict_get("failures").as_array()->elements.empty());

    // "ok" present decides alone; "passed" only counts without "ok".
    Value ok_false = dict({{"ok", num(0)}, {"passed", kTrue}});
    Value passed_only = dict({{"passed", str("yes")}});
    Value neither = dict({{"name", str("n")}});
    Value failed_check = call("check", {str("x"), kFalse});
    // Three entries pass: true itself, the dictionary with a truthy passed, and the one with ok
    // set to true. Outside dictionaries only the boolean true counts, so 1, "s" and [true] fail
    // although an assertion would accept the number 1.
    std::vector<Value> items = {kTrue, num(1), str("s"), kNil, arr({kTrue}), ok_false, passed_only,
                                neither, failed_check, dict({{"ok", kTrue}})};
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(items.begin(), items.end());
    Value s = call("test_summary", {Value::object(a)});
    EXPECT_EQ(s.dict_get("total").to_num(), 10);
    EXPECT_EQ(s.dict_get("passed").to_num(), 3);
    EXPECT_EQ(s.dict_get("failed").to_num(), 7);
    EXPECT_TRUE(s.dict_get("ok").is_false());
    const auto& failures = s.dict_get("failures").as_array()->elements;
    // Failures hold the original values in input order, compared by bits to rule out copies.
    // Positions 0, 6 and 9 are left out because those entries pass.
    std::vector<uint64_t> want = {items[1].bits, items[2].bits, items[3].bits, items[4].bits,
                                  items[5].bits, items[7].bits, items[8].bits};
    std::vector<uint64_t> got;
    for (Value v : failures) got.push_back(v.bits);
    EXPECT_EQ(got, want);
    EXPECT_EQ(error_of("test_summary", {dict({})}), "test_summary(): arg 1 must be an array, got {}");
}

// An entry without a name is called "check N", with N its 1-based position among all results, so
// the last of four is "check 4". A failure without a message shows "failed". Names and messages
// that are not strings are rendered as text, which gives "5 - 3". The optional second argument
// replaces the title line.
TEST_F(TestModule, ReportTextLayout) {
    Value results = arr({kTrue, call("check", {str("x"), kFalse}), dict({{"passed", kTrue}, {"name", str("y")}}),
                         num(0)});
    EXPECT_EQ(call("test_report", {results}).as_str(),
              "Zevo tests\n"
              "[PASS] check 1\n"
              "[FAIL] x - condition failed\n"
              "[PASS] y\n"
              "[FAIL] check 4 - failed\n"
              "total: 4, passed: 2, failed: 2");
    // An empty message gives no detail; a dict without "message" is judged by truth.
    Value more = arr({call("check", {str("p"), kTrue}), dict({}), dict({{"name", num(5)}, {"message", num(3)}})});
    EXPECT_EQ(call("test_report", {more, str("Suite")}).as_str(),
              "Suite\n"
              "[PASS] p\n"
              "[FAIL] check 2 - failed\n"
              "[FAIL] 5 - 3\n"
              "total: 3, passed: 1, failed: 2");
    // An empty list still gets the title and the totals, and the report has no newline at its end.
    EXPECT_EQ(call("test_report", {arr({})}).as_str(), "Zevo tests\ntotal: 0, passed: 0, failed: 0");
    EXPECT_EQ(error_of("test_report", {arr({}), num(1)}), "test_report(): arg 2 must be a string, got 1");
}

}  // namespace
