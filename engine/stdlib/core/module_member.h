#pragma once
// One row of a standard module's member table (`stdlib/<area>/*_members.h`).
// Header-only and free of engine types: the package manager compiles the
// tables too.

#include <string_view>

namespace ZevoStd {

// `flat` is the builtin the member calls; empty in the tables of modules
// whose rule derives it. `signature` is the call text completion shows,
// beginning with the canonical module name; empty for a member that
// completion leaves out.
struct ModuleMember {
    std::string_view member;
    std::string_view flat;
    std::string_view signature = {};
};

}  // namespace ZevoStd
