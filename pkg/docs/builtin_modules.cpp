/*
 * Answers questions about built-in modules from a constant catalogue: a name is first folded by
 * the engine's alias rule, then compared exactly with each catalogue name in turn.
 */
#include "docs/builtin_modules.h"

#include "docs/builtin_catalogue.h"
#include "vm/stdlib_module_aliases.h"

namespace ZevoPkg {

namespace {

const builtin_catalogue::CatalogueModule* find_module(std::string_view name) {
    const std::string_view folded = fold_stdlib_module_alias(name);
    for (const builtin_catalogue::CatalogueModule& m : builtin_catalogue::kModules) {
        if (m.name == folded) return &m;
    }
    return nullptr;
}

}  // namespace

std::string canonical_stdlib_module(std::string_view name) { return std::string(fold_stdlib_module_alias(name)); }

bool is_builtin_stdlib_module_name(std::string_view name) { return find_module(name) != nullptr; }

std::vector<PackageInfoSymbol> builtin_stdlib_module_symbols(std::string_view module) {
    std::vector<PackageInfoSymbol> symbols;
    const builtin_catalogue::CatalogueModule* m = find_module(module);
    if (!m) return symbols;
    // Takes the name from the catalogue, not from the argument, so asking for "logging" still
    // gives the source "builtin:log".
    const std::string source = "builtin:" + std::string(m->name);
    symbols.reserve(m->entries.size());
    std::int32_t line = 1;
    for (const builtin_catalogue::CatalogueEntry& e : m->entries) {
        symbols.push_back({"function", std::string(e.member), std::string(e.signature), source, line++});
    }
    return symbols;
}

}  // namespace ZevoPkg
