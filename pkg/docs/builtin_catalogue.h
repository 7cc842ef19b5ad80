#pragma once
// The constant member lists behind builtin_modules.h: per module, in
// kBuiltinStdlibModules order, its (member, signature text) pairs.

#include <span>
#include <string_view>

#include "stdlib/catalogue/member_signature_lists.h"

namespace ZevoPkg::builtin_catalogue {

// (member, "module.member(params)" with the canonical module name): the
// engine's own row type, so lists equal to the engine's are shared as they are.
using CatalogueEntry = ZevoStd::MemberSignature;

struct CatalogueModule {
    std::string_view name;
    std::span<const CatalogueEntry> entries;
};

extern const std::span<const CatalogueModule> kModules;

}  // namespace ZevoPkg::builtin_catalogue
