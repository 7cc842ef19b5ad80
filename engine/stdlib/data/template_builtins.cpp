// Template rendering.

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

std::span<const BuiltinEntry> template_builtin_entries() noexcept { return {}; }

}  // namespace ZevoStd
