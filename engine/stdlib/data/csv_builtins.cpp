// CSV parsing and writing.

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

std::span<const BuiltinEntry> csv_builtin_entries() noexcept { return {}; }

}  // namespace ZevoStd
