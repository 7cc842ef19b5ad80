#pragma once
// The members of `math` that completion shows, in its order. Each calls
// the builtin of its own name, so the rows name no builtin.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kMath = std::to_array<ModuleMember>({
    {"sqrt", "", "math.sqrt(x)"},
    {"sin", "", "math.sin(x)"},
    {"cos", "", "math.cos(x)"},
    {"tan", "", "math.tan(x)"},
    {"pow", "", "math.pow(base, exponent)"},
    {"floor", "", "math.floor(x)"},
    {"ceil", "", "math.ceil(x)"},
    {"round", "", "math.round(x)"},
    {"abs", "", "math.abs(x)"},
    {"sign", "", "math.sign(x)"},
    {"min", "", "math.min(value, ...)"},
    {"max", "", "math.max(value, ...)"},
    {"random", "", "math.random([max]) | math.random(min, max)"},
    {"clamp", "", "math.clamp(x, lo, hi)"},
});

}  // namespace ZevoStd::members
