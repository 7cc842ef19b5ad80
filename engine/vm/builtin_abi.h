#pragma once
// The contract between the VM and the builtin library: the shape of a
// builtin and of one entry in a module's list. The VM calls and caches these
// pointers; the library's registry builds its table from the entries.

#include <string_view>

#include "vm/value.h"

namespace ZevoStd {

// Every builtin: reads argc values at args (never writes them), reports
// failure by throwing JitThrow at `line`, returns nil when it has no result.
using BuiltinFn = Value (*)(const Value* args, int argc, int line);

// One row of a module's constexpr entry list: the name a script calls, the
// function, and what an editor shows for it (the call form, "print(value,
// ...)", and one sentence); both texts are empty for a builtin that is not
// catalogued.
// A row's min_args when the body counts its arguments itself (the count
// depends on what the arguments are).
inline constexpr int kCountedByBody = -1;

// min_args and max_args are the count the row checks before the body runs
// (max_args negative: no upper bound).
struct BuiltinEntry {
    std::string_view name;
    BuiltinFn fn;
    std::string_view label = {};
    std::string_view description = {};
    int min_args = kCountedByBody;
    int max_args = kCountedByBody;
};

}  // namespace ZevoStd
