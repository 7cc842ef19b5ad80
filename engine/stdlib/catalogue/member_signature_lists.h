#pragma once
// The member signature lists of the standard modules: per canonical module,
// the rows of its member table that have a call text, in the order that
// completion shows them. Read off the module list at compile time.
// Header-only and free of engine types: the package manager compiles these
// same lists for its module catalogue.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "stdlib/core/standard_modules.h"

namespace ZevoStd {

// One member of a module: the word after the dot and its call text, which
// begins with the canonical module name ("array.slice(array, start, [end])").
struct MemberSignature {
    std::string_view member;
    std::string_view signature;
};

namespace member_signatures {

// A module name and its list.
struct ModuleSignatures {
    std::string_view name;
    std::span<const MemberSignature> rows;
};

namespace detail {

template <std::size_t I>
consteval std::size_t shown_count() {
    std::size_t n = 0;
    for (const ModuleMember& row : kStandardModules[I].members) n += !row.signature.empty();
    return n;
}

template <std::size_t I>
inline constexpr auto kRows = [] {
    std::array<MemberSignature, shown_count<I>()> out{};
    std::size_t n = 0;
    for (const ModuleMember& row : kStandardModules[I].members)
        if (!row.signature.empty()) out[n++] = {row.member, row.signature};
    return out;
}();

template <std::size_t... I>
consteval auto lists(std::index_sequence<I...>) {
    return std::array<ModuleSignatures, sizeof...(I)>{{{kStandardModules[I].name, kRows<I>}...}};
}

}  // namespace detail

// One list per standard module, in the module list's order.
inline constexpr auto kModules = detail::lists(std::make_index_sequence<kStandardModules.size()>());

// The list of a canonical module; any other name stops the build.
consteval std::span<const MemberSignature> of(std::string_view module) {
    for (const ModuleSignatures& list : kModules)
        if (list.name == module) return list.rows;
    throw "no standard module of that name";
}

}  // namespace member_signatures

}  // namespace ZevoStd
