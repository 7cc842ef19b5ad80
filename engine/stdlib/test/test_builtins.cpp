// The test module's registry entries.

#include "stdlib/core/named_entry.h"
#include "stdlib/test/test_builtins.h"


namespace ZevoStd {

namespace {

constexpr BuiltinEntry kEntries[] = {
    named<"assert", b_assert>(),
    named<"assert_eq", b_assert_eq>(),
    named<"assert_ne", b_assert_ne>(),
    alias<"assert_neq", "assert_ne", b_assert_ne>(),
    named<"assert_contains", b_assert_contains>("assert_contains(container, item, [message])",
        "Fails unless a text, array or dictionary contains an item."),
    named<"assert_not_contains", b_assert_not_contains>("assert_not_contains(container, item, [message])",
        "Fails when a text, array or dictionary contains an item."),
    named<"assert_match", b_assert_match>("assert_match(text, pattern, [message])",
        "Fails unless text matches a regex pattern."),
    named<"assert_type", b_assert_type>("assert_type(value, type_name, [message])",
        "Fails unless a value has the given runtime type name."),
    named<"assert_len", b_assert_len>("assert_len(value, length, [message])",
        "Fails unless a value has the given length."),
    named<"assert_between", b_assert_between>("assert_between(value, low, high, [message])",
        "Fails unless a number lies between low and high."),
    named<"assert_approx", b_assert_approx>("assert_approx(actual, expected, [epsilon], [message])",
        "Fails unless two numbers are approximately equal."),
    named<"check", b_check>("check(name, condition, [message])",
        "Returns a named pass or fail result for a condition without stopping the script."),
    named<"check_eq", b_check_eq>("check_eq(name, actual, expected, [message])",
        "Returns a named pass or fail result for the equality of two values."),
    named<"check_match", b_check_match>("check_match(name, text, pattern, [message])",
        "Returns a named pass or fail result for a regex match of text."),
    named<"test_summary", b_test_summary>("test_summary(results)",
        "Counts passed and failed check results."),
    named<"test_report", b_test_report>("test_report(results, [title])",
        "Formats check results as a readable text report."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> test_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
