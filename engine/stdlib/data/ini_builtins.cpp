// INI parsing and writing.

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

std::span<const BuiltinEntry> ini_builtin_entries() noexcept { return {}; }

}  // namespace ZevoStd
