// Shared by the data-format fuzz targets: calls a registry builtin the way a
// script would, where failing with a script error is an accepted outcome.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "stdlib/core/registry.h"
#include "vm/jit_throw.h"
#include "vm/value.h"

// The builtin's result, or nil when it refused with a script error.
inline Value fuzz_call(const char* name, std::initializer_list<Value> args, bool* refused = nullptr) {
    ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(name);
    if (fn == nullptr) std::abort();  // the target names a builtin that must exist
    const std::vector<Value> argv(args);
    try {
        if (refused) *refused = false;
        return fn(argv.data(), static_cast<int>(argv.size()), 1);
    } catch (const JitThrow&) {
        if (refused) *refused = true;
        return Value::nil();
    }
}
