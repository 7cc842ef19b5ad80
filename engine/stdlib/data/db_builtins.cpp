// JSON-file databases.

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

std::span<const BuiltinEntry> db_builtin_entries() noexcept { return {}; }

}  // namespace ZevoStd
