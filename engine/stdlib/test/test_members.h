/*
 * Maps each member name of `test` to a registered builtin by name and adds the signature text to
 * show for it. Most members drop the assert_ or test_ prefix of their builtin, while the check
 * family keeps its full names.
 */
#pragma once
// The members of `test` and the builtin each calls, in completion order.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// Both ne and neq name assert_ne directly, so this table does not depend on the assert_neq alias.
// The second string must match a registered name exactly, as nothing here checks it.
inline constexpr auto kTest = std::to_array<ModuleMember>({
    {"assert", "assert", "test.assert(condition, [message])"},
    {"eq", "assert_eq", "test.eq(actual, expected, [message])"},
    {"ne", "assert_ne", "test.ne(actual, other, [message])"},
    {"neq", "assert_ne", "test.neq(actual, other, [message])"},
    {"contains", "assert_contains", "test.contains(container, item, [message])"},
    {"not_contains", "assert_not_contains", "test.not_contains(container, item, [message])"},
    {"match", "assert_match", "test.match(text, pattern, [message])"},
    {"type", "assert_type", "test.type(value, type_name, [message])"},
    {"len", "assert_len", "test.len(value, length, [message])"},
    {"between", "assert_between", "test.between(value, low, high, [message])"},
    {"approx", "assert_approx", "test.approx(actual, expected, [epsilon], [message])"},
    {"check", "check", "test.check(name, condition, [message])"},
    {"check_eq", "check_eq", "test.check_eq(name, actual, expected, [message])"},
    {"check_match", "check_match", "test.check_match(name, text, pattern, [message])"},
    {"summary", "test_summary", "test.summary(results)"},
    {"report", "test_report", "test.report(results, [title])"},
});

}  // namespace ZevoStd::members
