/*
 * Checks the argument checkers that builtins call before they touch their arguments. A checker
 * either returns the native value or raises a JitThrow with the builtin's name, the position of
 * the argument and the source line. The tests run each refusing call through message_of, which
 * turns the throw into a string, and compare it with a table in which "" stands for success.
 * Integer checkers clamp to the int range, while count checkers keep 64 bits.
 */
#include "stdlib/core/checkers.h"

#include <gtest/gtest.h>

#include "stdlib/core/builtin_test_util.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "vm/gc.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"
#include "vm/stdlib_names.h"

namespace {

class Checkers : public builtin_test::HeapTest {};

using namespace ZevoStd;

// Runs f and returns the message of its JitThrow, or "" when it returns normally. line is written
// just when f throws, so callers preset it to 0 to notice a missing one. Other exceptions pass
// through and fail the test. Checker errors must carry no thrown value and no frames, which is
// checked here for all callers.
std::string message_of(const std::function<void()>& f, int* line = nullptr) {
    try {
        f();
    } catch (const JitThrow& e) {
        if (line) *line = e.line;
        EXPECT_TRUE(e.value.is_nil());
        EXPECT_TRUE(e.frames.empty());
        return e.message;
    }
    return "";
}

// Makes a heap array holding the items; the fixture's GC::shutdown frees it after the test.
Value array_of(std::initializer_list<Value> items) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(items);
    return Value::object(a);
}

TEST_F(Checkers, CountMessages) {
    struct Case {
        // A negative max means no upper limit, whether -1 or -5. The message follows the bounds:
        // equal ones print as "1", a range as "1..2" and an open end as "1+".
        int argc, min, max;
        const char* expected;  // "" when the count passes
    } cases[] = {
        {0, 1, 2, "Error(): expected 1..2 arg(s), got 0"},
        {3, 1, 2, "Error(): expected 1..2 arg(s), got 3"},
        {1, 1, 2, ""},
        {2, 1, 2, ""},
        {2, 1, 1, "Error(): expected 1 arg(s), got 2"},
        {1, 0, 0, "Error(): expected 0 arg(s), got 1"},
        {0, 1, -1, "Error(): expected 1+ arg(s), got 0"},
        {1, 1, -1, ""},
        {1000, 1, -1, ""},
        {0, 0, -5, ""},
    };
    for (const Case& c : cases) {
        int line = 0;
        std::string msg = message_of([&] { need_args("Error", c.argc, c.min, c.max, 42); }, &line);
        EXPECT_EQ(msg, c.expected) << c.argc << " " << c.min << " " << c.max;
        // A passing count throws nothing, so there is no line to compare.
        if (*c.expected) {
            EXPECT_EQ(line, 42);
        }
    }
}

TEST_F(Checkers, TypeMessagesShowTheValueAndOneBasedIndex) {
    // The lambdas in the table capture these two by reference, so they must outlive the loop
    // below.
    Value five = Value::number(5);
    Value arr = array_of({Value::number(1), Value("x")});
    struct Case {
        // The checkers take a zero-based index and print it plus one: index 2 reads "arg 3". A
        // string argument is shown bare, as in "got abc", but quoted inside an array, as in [1,
        // "x"].
        std::function<void()> check;
        const char* expected;
    } cases[] = {
        {[&] { need_str("upper", five, 0, 7); }, "upper(): arg 1 must be a string, got 5"},
        {[&] { need_str("upper", Value::nil(), 1, 7); }, "upper(): arg 2 must be a string, got nil"},
        {[&] { need_num("sqrt", Value("abc"), 0, 7); }, "sqrt(): arg 1 must be a number, got abc"},
        {[&] { need_num("sqrt", Value::boolean(true), 2, 7); }, "sqrt(): arg 3 must be a number, got true"},
        {[&] { need_arr("push", Value::number(1.5), 0, 7); }, "push(): arg 1 must be an array, got 1.5"},
        {[&] { need_dict("dict_keys", arr, 0, 7); }, "dict_keys(): arg 1 must be a dict, got [1, \"x\"]"},
        {[&] { need_str_ref("join", arr, 1, 7); }, "join(): arg 2 must be a string, got [1, \"x\"]"},
        {[&] { need_positive_int("f", Value("3"), 0, 7); }, "f(): arg 1 must be a number, got 3"},
        {[&] { need_nonnegative_int("f", Value("3"), 0, 7); }, "f(): arg 1 must be a number, got 3"},
    };
    for (const Case& c : cases) {
        int line = 0;
        EXPECT_EQ(message_of(c.check, &line), c.expected);
        EXPECT_EQ(line, 7);
    }
}

TEST_F(Checkers, PassingChecksReturnNativeValues) {
    double inf = std::numeric_limits<double>::infinity();
    // NaN and infinities count as numbers here. NaN is unequal to itself, so std::isnan is used
    // instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(need_num("f", Value::number(NAN), 0, 1)));
    EXPECT_EQ(need_num("f", Value::number(-inf), 0, 1), -inf);
    EXPECT_EQ(need_str("f", Value(""), 0, 1), "");
    EXPECT_EQ(need_str_ref("f", Value("abc"), 0, 1), "abc");
    Value arr = array_of({});
    // Compares pointers: the checker hands back the object inside the value, not a copy of it.
    EXPECT_EQ(need_arr("f", arr, 0, 1), arr.as_array());
    // A stdlib module passes as a dict.
    Value module = zevo_make_stdlib_module("math");
    EXPECT_EQ(need_dict("f", module, 0, 1), module.as_dict());
}

TEST_F(Checkers, IntegerChecks) {
    double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double d;
        bool positive_ok, nonnegative_ok;
        // Matters only where a check passes. For 0 the positive check refuses and the non-negative
        // one returns 0; for -1 both refuse and the 0 is not looked at.
        int result;
    } cases[] = {
        {1, true, true, 1},
        {3, true, true, 3},
        {0, false, true, 0},
        {-0.0, false, true, 0},
        {-1, false, false, 0},
        {1.5, false, false, 0},
        {0.5, false, false, 0},
        {NAN, false, false, 0},
        {-inf, false, false, 0},
        {2147483647, true, true, 2147483647},
        // Past the int range the result saturates instead of wrapping.
        {2147483648.0, true, true, 2147483647},
        {1e300, true, true, 2147483647},
        {inf, true, true, 2147483647},
    };
    for (const Case& c : cases) {
        Value v = Value::number(c.d);
        // The inner EXPECT_EQ runs just when the checker returns, so one lambda tests both the
        // result and the refusal.
        std::string pos = message_of([&] { EXPECT_EQ(need_positive_int("f", v, 1, 3), c.result); });
        EXPECT_EQ(pos, c.positive_ok ? "" : "f(): arg 2 must be a positive integer") << c.d;
        std::string non = message_of([&] { EXPECT_EQ(need_nonnegative_int("f", v, 1, 3), c.result); });
        EXPECT_EQ(non, c.nonnegative_ok ? "" : "f(): arg 2 must be a non-negative integer") << c.d;
    }
}

// The count checkers pass and refuse exactly what the integer checkers do,
// and return the whole count: nothing is cut to 32 bits.
TEST_F(Checkers, CountChecksAreExact) {
    double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double d;
        bool positive_ok, nonnegative_ok;
        // 4294967297 is 2^32 + 1 and would come back as 1 if cut to 32 bits. The literal
        // 9007199254740993.0 is 2^53 + 1, which a double can't hold; it is already
        // 9007199254740992 before the checker sees it. Values past the 64-bit range give
        // INT64_MAX.
        std::int64_t result;
    } cases[] = {
        {1, true, true, 1},
        {0, false, true, 0},
        {-0.0, false, true, 0},
        {-1, false, false, 0},
        {0.5, false, false, 0},
        {NAN, false, false, 0},
        {2147483648.0, true, true, 2147483648LL},
        {3e9, true, true, 3000000000LL},
        {4294967297.0, true, true, 4294967297LL},
        {9007199254740993.0, true, true, 9007199254740992LL},
        {1e300, true, true, INT64_MAX},
        {inf, true, true, INT64_MAX},
    };
    for (const Case& c : cases) {
        Value v = Value::number(c.d);
        std::string pos = message_of([&] { EXPECT_EQ(need_positive_count("f", v, 0, 3), c.result); });
        EXPECT_EQ(pos, c.positive_ok ? "" : "f(): arg 1 must be a positive integer") << c.d;
        std::string non = message_of([&] { EXPECT_EQ(need_nonnegative_count("f", v, 0, 3), c.result); });
        EXPECT_EQ(non, c.nonnegative_ok ? "" : "f(): arg 1 must be a non-negative integer") << c.d;
    }
    // There is no condition to meet: the call itself raises the error.
    EXPECT_EQ(message_of([] { fail_result_too_large("string_repeat", 3); }), "string_repeat(): result too large");
}

}  // namespace
