#pragma once
// The members of `tool` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kTool = std::to_array<ModuleMember>({
    {"call", "tool_call", "tool.call(spec)"},
    {"spec", "tool_spec", "tool.spec(name, args)"},
    {"validate", "tool_validate", "tool.validate(spec)"},
    {"schema", "tool_schema", "tool.schema(name)"},
    {"allowed", "tool_allowed", "tool.allowed(spec, policy)"},
    {"call_policy", "tool_call_policy", "tool.call_policy(spec, policy)"},
    {"list", "tool_list", "tool.list()"},
    {"tool_call", "tool_call"},
    {"tool_spec", "tool_spec"},
    {"tool_validate", "tool_validate"},
    {"tool_schema", "tool_schema"},
    {"tool_allowed", "tool_allowed"},
    {"tool_call_policy", "tool_call_policy"},
    {"tool_list", "tool_list"},
});

}  // namespace ZevoStd::members
