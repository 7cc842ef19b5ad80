#pragma once
// The members of `random` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kRandom = std::to_array<ModuleMember>({
    {"seed", "random_seed", "random.seed(seed)"},
    {"int", "random_int", "random.int(max) | random.int(min, max)"},
    {"integer", "random_int", "random.integer(max) | random.integer(min, max)"},
    {"float", "random_float", "random.float([max]) | random.float(min, max)"},
    {"number", "random_float", "random.number([max]) | random.number(min, max)"},
    {"bool", "random_bool", "random.bool([probability])"},
    {"choice", "random_choice", "random.choice(array)"},
    {"shuffle", "random_shuffle", "random.shuffle(array)"},
    {"bytes", "random_bytes", "random.bytes(count)"},
    {"uuid", "uuid_v4", "random.uuid()"},
    {"random", "random"},
    {"uuid_v4", "uuid_v4"},
    {"random_seed", "random_seed"},
    {"random_int", "random_int"},
    {"random_float", "random_float"},
    {"random_bool", "random_bool"},
    {"random_choice", "random_choice"},
    {"random_shuffle", "random_shuffle"},
    {"random_bytes", "random_bytes"},
});

}  // namespace ZevoStd::members
