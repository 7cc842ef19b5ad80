#pragma once
// The members of `log` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kLog = std::to_array<ModuleMember>({
    {"set_file", "log_set_file", "log.set_file(path, [append])"},
    {"set_json", "log_set_json", "log.set_json(enabled)"},
    {"set_level", "log_set_level", "log.set_level(level)"},
    {"get_level", "log_get_level", "log.get_level()"},
    {"level", "log_level", "log.level([level])"},
    {"event", "log_event", "log.event(level, message, [fields])"},
    {"debug", "log_debug", "log.debug(message, ...)"},
    {"info", "log_info", "log.info(message, ...)"},
    {"warn", "log_warn", "log.warn(message, ...)"},
    {"error", "log_error", "log.error(message, ...)"},
    {"log_set_file", "log_set_file"},
    {"log_set_json", "log_set_json"},
    {"log_set_level", "log_set_level"},
    {"log_get_level", "log_get_level"},
    {"log_level", "log_level"},
    {"log_event", "log_event"},
    {"log_debug", "log_debug"},
    {"log_info", "log_info"},
    {"log_warn", "log_warn"},
    {"log_error", "log_error"},
    {"warning", "log_warn"},
});

}  // namespace ZevoStd::members
