#pragma once
// The members of `plugin` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kPlugin = std::to_array<ModuleMember>({
    {"load", "plugin_load", "plugin.load(path)"},
    {"load_manifest", "plugin_load_manifest", "plugin.load_manifest(path)"},
    {"call", "plugin_call", "plugin.call(plugin, export, ...args)"},
    {"info", "plugin_info", "plugin.info(plugin)"},
    {"unload", "plugin_unload", "plugin.unload(plugin)"},
    {"plugin_load", "plugin_load"},
    {"plugin_load_manifest", "plugin_load_manifest"},
    {"plugin_call", "plugin_call"},
    {"plugin_info", "plugin_info"},
    {"plugin_unload", "plugin_unload"},
    {"manifest", "plugin_load_manifest"},
});

}  // namespace ZevoStd::members
