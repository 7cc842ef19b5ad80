#pragma once
// Member calls on standard-module objects: `json.parse(...)` after `use json`
// calls the flat builtin "json_parse". This is the one mapping from a
// (module, member) pair to a flat registry name; the interpreter's method
// dispatch and native code both go through `JitVM::module_builtin_name`,
// which forwards here. The rules and member tables are those of the module
// list (stdlib/core/standard_modules.h).

#include <string>
#include <string_view>

namespace zevo::vm {

// The flat builtin name that member `member` of module `module` calls, or
// empty when the pair has none. `module` may be an alias ("logging"). The
// result is not checked against the registry: `math`, the prefix modules
// and the `fs` pass-through can name builtins that do not exist.
std::string module_builtin_name(std::string_view module, std::string_view member);

}  // namespace zevo::vm
