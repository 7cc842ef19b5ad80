// Set builtins over arrays.

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

std::span<const BuiltinEntry> set_builtin_entries() noexcept { return {}; }

}  // namespace ZevoStd
