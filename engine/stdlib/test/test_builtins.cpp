// The test module's registry entries.

#include "stdlib/core/named_entry.h"
#include "stdlib/test/test_builtins.h"


namespace ZevoStd {

namespace {

// The two numbers are the fewest and most arguments a call may pass. They must match what the
// function reads, since the assertions index their required arguments without looking at argc:
// b_assert_between reads args[0] to args[2] and takes a message at index 3, hence 3 and 4.
// Lowering a minimum would let it read past the arguments passed. Raising a maximum alone adds an
// argument that is silently ignored. The assert_neq row runs the same function as assert_ne.
constexpr BuiltinEntry kEntries[] = {
    named<"assert", b_assert, 1, 2>(),
    named<"assert_eq", b_assert_eq, 2, 3>(),
    named<"assert_ne", b_assert_ne, 2, 3>(),
    alias<"assert_neq", "assert_ne", b_assert_ne, 2, 3>(),
    named<"assert_contains", b_assert_contains, 2, 3>("assert_contains(container, item, [message])",
        "Fails unless a text, array or dictionary contains an item."),
    named<"assert_not_contains", b_assert_not_contains, 2, 3>("assert_not_contains(container, item, [message])",
        "Fails when a text, array or dictionary contains an item."),
    named<"assert_match", b_assert_match, 2, 3>("assert_match(text, pattern, [message])",
        "Fails unless text matches a regex pattern."),
    named<"assert_type", b_assert_type, 2, 3>("assert_type(value, type_name, [message])",
        "Fails unless a value has the given runtime type name."),
    named<"assert_len", b_assert_len, 2, 3>("assert_len(value, length, [message])",
        "Fails unless a value has the given length."),
    named<"assert_between", b_assert_between, 3, 4>("assert_between(value, low, high, [message])",
        "Fails unless a number lies between low and high."),
    named<"assert_approx", b_assert_approx, 2, 4>("assert_approx(actual, expected, [epsilon], [message])",
        "Fails unless two numbers are approximately equal."),
    named<"check", b_check, 2, 3>("check(name, condition, [message])",
        "Returns a named pass or fail result for a condition without stopping the script."),
    named<"check_eq", b_check_eq, 3, 4>("check_eq(name, actual, expected, [message])",
        "Returns a named pass or fail result for the equality of two values."),
    named<"check_match", b_check_match, 3, 4>("check_match(name, text, pattern, [message])",
        "Returns a named pass or fail result for a regex match of text."),
    named<"test_summary", b_test_summary, 1, 1>("test_summary(results)",
        "Counts passed and failed check results."),
    named<"test_report", b_test_report, 1, 2>("test_report(results, [title])",
        "Formats check results as a readable text report."),
};

}  // namespace

// The span points into the constexpr table, which lives as long as the program, so callers may
// keep it without copying the rows.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> test_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
