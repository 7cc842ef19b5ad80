// Array builtins and value ordering.

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

std::span<const BuiltinEntry> array_builtin_entries() noexcept { return {}; }

}  // namespace ZevoStd
