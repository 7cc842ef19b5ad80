// File reading and writing builtins.

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

std::span<const BuiltinEntry> file_builtin_entries() noexcept { return {}; }

}  // namespace ZevoStd
