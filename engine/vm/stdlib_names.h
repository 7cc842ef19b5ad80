#pragma once
// Names the VM needs around the builtin registry: the standard-module list
// and its aliases, the module object that `use` binds, the undefined-name
// tests and the E100/E101 texts with their did-you-mean line.
//
// These are free functions so they carry no VM state; the VM's own members
// of the same names forward to them (adding its globals and classes to the
// suggestion candidates).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "stdlib/core/standard_modules.h"
#include "vm/stdlib_module_aliases.h"
#include "vm/value.h"

// Names the VM itself answers besides the registry, in this order. "exit"
// is the one that is not a registry key.
inline constexpr std::array<std::string_view, 6> kVmBuiltinNames = {"print", "print_n", "input",
                                                                    "exit",  "clock",   "type"};

// The canonical names of the standard modules, in the module list's order
// (stdlib/core/standard_modules.h); the alias names that stand for some of
// them are in vm/stdlib_module_aliases.h.
inline constexpr auto kStdlibModules = [] {
    std::array<std::string_view, ZevoStd::kStandardModules.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = ZevoStd::kStandardModules[i].name;
    return out;
}();

// The canonical module of an alias ("time" -> "datetime"), else name itself.
std::string zevo_canonical_stdlib_module(std::string name);

// Whether the canonical form of name is one of the standard modules.
bool zevo_is_stdlib_module(const std::string& name);

// A new module object: a dict with "__module" (canonical name), "name" (as
// written) and, for math only, "pi" and "e". Does not check the name.
Value zevo_make_stdlib_module(const std::string& name);

// True for a registry key or one of kVmBuiltinNames.
bool zevo_is_stdlib_name(std::string_view name);

// Appends the registry keys (registry order) and then kVmBuiltinNames: the
// tail of the suggestion candidates, after the defined globals and classes.
void zevo_append_builtin_candidates(std::vector<std::string>& out);

// The whole candidate list when the VM has its globals and class names at
// hand: defined globals (index order), class names, then the builtin tail.
std::vector<std::string> zevo_known_runtime_names(const std::vector<std::string>& defined_globals,
                                                  const std::vector<std::string>& class_names);

// "[E100] 정의되지 않은 변수: 'name'" / "[E101] 정의되지 않은 함수: 'name'",
// plus "\n       혹시 'x' 를 쓰려고 했나요?" when zevo_suggest over the
// candidates finds a name other than name itself.
std::string zevo_format_undefined_variable(const std::string& name,
                                           const std::vector<std::string>& candidates);
std::string zevo_format_undefined_function(const std::string& name,
                                           const std::vector<std::string>& candidates);
