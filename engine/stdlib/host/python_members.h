#pragma once
// The members of `python` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kPython = std::to_array<ModuleMember>({
    {"available", "python_available", "python.available()"},
    {"executable", "python_executable", "python.executable()"},
    {"eval", "python_eval", "python.eval(code)"},
    {"call", "python_call", "python.call(module, function, [args], [kwargs])"},
    {"call_json", "python_call_json", "python.call_json(module, function, [args], [kwargs])"},
    {"python_available", "python_available"},
    {"python_executable", "python_executable"},
    {"python_eval", "python_eval"},
    {"python_call", "python_call"},
    {"python_call_json", "python_call_json"},
});

}  // namespace ZevoStd::members
