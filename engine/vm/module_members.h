#pragma once
// Member calls on standard-module objects: `json.parse(...)` after `use json`
// calls the flat builtin "json_parse". This is the one mapping from a
// (module, member) pair to a flat registry name; the interpreter's method
// dispatch and native code both go through `JitVM::module_builtin_name`,
// which forwards here.

#include <span>
#include <string>
#include <string_view>

namespace zevo::vm {

struct MemberPair {
    std::string_view member;
    std::string_view flat;
};

// The ordered pairs of one module that has a member list.
struct MemberList {
    std::string_view module;
    std::span<const MemberPair> pairs;
};

// The modules with a member list, each list in its fixed order.
std::span<const MemberList> module_member_lists() noexcept;

// The flat builtin name that member `member` of module `module` calls, or
// empty when the pair has none. `module` may be an alias ("logging"). The
// result is not checked against the registry: `math`, the prefix modules
// and the `fs` pass-through can name builtins that do not exist.
std::string module_builtin_name(std::string_view module, std::string_view member);

}  // namespace zevo::vm
