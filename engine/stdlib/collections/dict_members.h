#pragma once
// The members of `dict` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kDict = std::to_array<ModuleMember>({
    {"keys", "dict_keys", "dict.keys(dict)"},
    {"values", "dict_values", "dict.values(dict)"},
    {"items", "dict_items", "dict.items(dict)"},
    {"merge", "dict_merge", "dict.merge(dict, ...)"},
    {"pick", "dict_pick", "dict.pick(dict, keys)"},
    {"omit", "dict_omit", "dict.omit(dict, keys)"},
    {"get_path", "dict_get_path", "dict.get_path(value, path, [default])"},
    {"dict_keys", "dict_keys"},
    {"dict_values", "dict_values"},
    {"dict_items", "dict_items"},
    {"dict_merge", "dict_merge"},
    {"dict_pick", "dict_pick"},
    {"dict_omit", "dict_omit"},
    {"dict_get_path", "dict_get_path"},
});

}  // namespace ZevoStd::members
