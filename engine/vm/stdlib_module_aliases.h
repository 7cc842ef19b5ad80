#pragma once
// The alias names of the standard modules and the folding that maps each to
// its canonical module. Header-only and free of engine types: the package
// manager compiles this same table, so both programs fold names alike.

#include <array>
#include <string_view>

struct StdlibModuleAlias {
    std::string_view written;
    std::string_view canonical;
};

// Matched whole and case-sensitively; every other name is its own canonical
// form.
inline constexpr std::array<StdlibModuleAlias, 12> kStdlibModuleAliases = {{
    {"logging", "log"},   {"filesystem", "fs"}, {"file", "fs"},         {"time", "datetime"},
    {"web", "http"},      {"data", "json"},     {"testing", "test"},    {"rng", "random"},
    {"py", "python"},     {"g3d", "graphics3d"}, {"graphics", "graphics3d"}, {"ai", "nn"},
}};

// The canonical module of an alias ("time" -> "datetime"), else name itself.
constexpr std::string_view fold_stdlib_module_alias(std::string_view name) noexcept {
    for (const StdlibModuleAlias& a : kStdlibModuleAliases) {
        if (name == a.written) return a.canonical;
    }
    return name;
}
