#pragma once
// The constant member lists behind builtin_modules.h: per module, in
// kBuiltinStdlibModules order, its (member, signature text) pairs.

#include <array>
#include <span>
#include <string_view>

namespace ZevoPkg::builtin_catalogue {

struct CatalogueEntry {
    std::string_view member;
    std::string_view signature;  // "module.member(params)", canonical module name
};

struct CatalogueModule {
    std::string_view name;
    std::span<const CatalogueEntry> entries;
};

extern const std::array<CatalogueModule, 34> kModules;

}  // namespace ZevoPkg::builtin_catalogue
