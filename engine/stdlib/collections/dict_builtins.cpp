// Dictionary builtins.

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

std::span<const BuiltinEntry> dict_builtin_entries() noexcept { return {}; }

}  // namespace ZevoStd
