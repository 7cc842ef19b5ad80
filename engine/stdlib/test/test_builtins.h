#pragma once
// The test module: assertions that throw, checks that return result
// dictionaries, and the two aggregators over an array of results. The module
// keeps no state of its own; a result exists only as the value it returns.

#include <string>

#include "vm/value.h"

namespace ZevoStd {

// A new result dictionary: "name", "passed", "ok" (the same flag),
// "status" ("pass"/"fail"), "message" and "line".
Value test_result_dict(std::string name, bool passed, std::string message, int line);

// The pass rule of test_summary and test_report: true itself, or a dict
// whose "ok" is truthy, or (without "ok") whose "passed" is truthy.
bool test_result_passed(Value element) noexcept;

// Assertions (test_assertions.cpp).
Value b_assert(const char* self, const Value* args, int argc, int line);
Value b_assert_eq(const char* self, const Value* args, int argc, int line);
Value b_assert_ne(const char* self, const Value* args, int argc, int line);
Value b_assert_contains(const char* self, const Value* args, int argc, int line);
Value b_assert_not_contains(const char* self, const Value* args, int argc, int line);
Value b_assert_match(const char* self, const Value* args, int argc, int line);
Value b_assert_type(const char* self, const Value* args, int argc, int line);
Value b_assert_len(const char* self, const Value* args, int argc, int line);
Value b_assert_between(const char* self, const Value* args, int argc, int line);
Value b_assert_approx(const char* self, const Value* args, int argc, int line);

// Checks and aggregators (test_results.cpp).
Value b_check(const char* self, const Value* args, int argc, int line);
Value b_check_eq(const char* self, const Value* args, int argc, int line);
Value b_check_match(const char* self, const Value* args, int argc, int line);
Value b_test_summary(const char* self, const Value* args, int argc, int line);
Value b_test_report(const char* self, const Value* args, int argc, int line);

}  // namespace ZevoStd
