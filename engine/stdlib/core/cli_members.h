#pragma once
// The members of `cli` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kCli = std::to_array<ModuleMember>({
    {"parse", "cli_parse", "cli.parse(text, [value_flags])"},
    {"argv", "argv", "cli.argv()"},
    {"argc", "argc", "cli.argc()"},
    {"script_name", "script_name", "cli.script_name()"},
    {"cli_parse", "cli_parse"},
});

}  // namespace ZevoStd::members
