#pragma once
// The alias names of the standard modules and the folding that maps each to
// its canonical module, read off the module list. Header-only and free of
// engine types: the package manager compiles this same table, so both
// programs fold names alike.

#include <array>
#include <cstddef>
#include <string_view>

#include "stdlib/core/standard_modules.h"

struct StdlibModuleAlias {
    std::string_view written;
    std::string_view canonical;
};

// Matched whole and case-sensitively; every other name is its own canonical
// form. Grouped by module, each module's aliases in the list's order.
inline constexpr auto kStdlibModuleAliases = [] {
    std::array<StdlibModuleAlias, ZevoStd::standard_module_alias_count()> out{};
    std::size_t n = 0;
    for (const ZevoStd::StandardModule& mod : ZevoStd::kStandardModules) {
        for (const ZevoStd::ModuleAlias& a : mod.aliases)
            if (!a.written.empty()) out[n++] = {a.written, mod.name};
    }
    return out;
}();

// The canonical module of an alias ("time" -> "datetime"), else name itself.
constexpr std::string_view fold_stdlib_module_alias(std::string_view name) noexcept {
    for (const StdlibModuleAlias& a : kStdlibModuleAliases) {
        if (name == a.written) return a.canonical;
    }
    return name;
}
