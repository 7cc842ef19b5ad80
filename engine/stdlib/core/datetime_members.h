#pragma once
// The members of `datetime` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kDatetime = std::to_array<ModuleMember>({
    {"now", "datetime_now", "datetime.now()"},
    {"parse", "datetime_parse", "datetime.parse(text, [format])"},
    {"format", "datetime_format", "datetime.format(timestamp, format)"},
    {"utc_format", "datetime_utc_format", "datetime.utc_format(timestamp, format)"},
    {"parts", "datetime_parts", "datetime.parts(timestamp, [utc])"},
    {"add", "datetime_add", "datetime.add(timestamp, seconds)"},
    {"diff", "datetime_diff", "datetime.diff(end_timestamp, start_timestamp)"},
    {"timestamp", "timestamp", "datetime.timestamp()"},
    {"datetime_now", "datetime_now"},
    {"datetime_format", "datetime_format"},
    {"datetime_utc_format", "datetime_utc_format"},
    {"datetime_parse", "datetime_parse"},
    {"datetime_parts", "datetime_parts"},
    {"datetime_add", "datetime_add"},
    {"datetime_diff", "datetime_diff"},
});

}  // namespace ZevoStd::members
