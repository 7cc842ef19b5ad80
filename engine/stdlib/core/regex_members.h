#pragma once
// The members of `regex` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kRegex = std::to_array<ModuleMember>({
    {"match", "regex_match", "regex.match(text, pattern)"},
    {"replace", "regex_replace", "regex.replace(text, pattern, replacement)"},
    {"find_all", "regex_find_all", "regex.find_all(text, pattern)"},
    {"escape", "regex_escape", "regex.escape(text)"},
    {"capture", "regex_capture", "regex.capture(text, pattern)"},
    {"captures", "regex_captures", "regex.captures(text, pattern)"},
    {"split", "regex_split", "regex.split(text, pattern)"},
    {"regex_match", "regex_match"},
    {"regex_replace", "regex_replace"},
    {"regex_find_all", "regex_find_all"},
    {"regex_escape", "regex_escape"},
    {"regex_capture", "regex_capture"},
    {"regex_captures", "regex_captures"},
    {"regex_split", "regex_split"},
    {"findall", "regex_find_all"},
    {"quote", "regex_escape"},
    {"groups", "regex_capture"},
});

}  // namespace ZevoStd::members
