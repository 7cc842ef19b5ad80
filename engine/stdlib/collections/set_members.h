#pragma once
// The members of `set` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kSet = std::to_array<ModuleMember>({
    {"union", "set_union", "set.union(array, ...)"},
    {"intersection", "set_intersection", "set.intersection(array, ...)"},
    {"difference", "set_difference", "set.difference(array, ...)"},
    {"symmetric_difference", "set_symmetric_difference", "set.symmetric_difference(left, right)"},
    {"is_subset", "set_is_subset", "set.is_subset(left, right)"},
    {"is_superset", "set_is_superset", "set.is_superset(left, right)"},
    {"set_union", "set_union"},
    {"set_intersection", "set_intersection"},
    {"set_difference", "set_difference"},
    {"set_symmetric_difference", "set_symmetric_difference"},
    {"set_is_subset", "set_is_subset"},
    {"set_is_superset", "set_is_superset"},
    {"symdiff", "set_symmetric_difference"},
    {"subset", "set_is_subset"},
    {"superset", "set_is_superset"},
});

}  // namespace ZevoStd::members
