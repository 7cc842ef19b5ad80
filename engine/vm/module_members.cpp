// Member mapping of the standard modules: module + member -> flat builtin.

#include "vm/vm.h"

std::string JitVM::module_builtin_name(const std::string&, const std::string&) { return {}; }
