#pragma once
// The members of `ffi` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kFfi = std::to_array<ModuleMember>({
    {"load", "ffi_load", "ffi.load(path)"},
    {"call", "ffi_call", "ffi.call(lib, symbol, signature, ...args)"},
    {"ffi_load", "ffi_load"},
    {"ffi_call", "ffi_call"},
});

}  // namespace ZevoStd::members
