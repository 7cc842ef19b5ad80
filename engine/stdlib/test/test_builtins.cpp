// Assertions and test results.

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

std::span<const BuiltinEntry> test_builtin_entries() noexcept { return {}; }

}  // namespace ZevoStd
