// The test module's registry entries.

#include "stdlib/test/test_builtins.h"

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

namespace {

constexpr BuiltinEntry kEntries[] = {
    {"assert", b_assert},
    {"assert_eq", b_assert_eq},
    {"assert_ne", b_assert_ne},
    {"assert_neq", b_assert_ne},
    {"assert_contains", b_assert_contains},
    {"assert_not_contains", b_assert_not_contains},
    {"assert_match", b_assert_match},
    {"assert_type", b_assert_type},
    {"assert_len", b_assert_len},
    {"assert_between", b_assert_between},
    {"assert_approx", b_assert_approx},
    {"check", b_check},
    {"check_eq", b_check_eq},
    {"check_match", b_check_match},
    {"test_summary", b_test_summary},
    {"test_report", b_test_report},
};

}  // namespace

std::span<const BuiltinEntry> test_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
