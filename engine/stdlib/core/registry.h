#pragma once
// The builtin registry: one flat, read-only map from a script name to the
// native function behind it. Built once on first use from the per-module
// entry lists (modules_list.cpp) and never changed afterwards, so callers may
// cache the function pointers it hands out for the life of the process.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vm/value.h"

namespace ZevoStd {

// Every builtin: reads argc values at args (never writes them), reports
// failure by throwing JitThrow at `line`, returns nil when it has no result.
using BuiltinFn = Value (*)(const Value* args, int argc, int line);

// One (name, function) pair of a module's constexpr entry list.
struct BuiltinEntry {
    std::string_view name;
    BuiltinFn fn;
};

// The standard string hash, also usable with string_view keys so a lookup
// needs no temporary std::string. Hash values equal std::hash<std::string>.
struct BuiltinNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

using BuiltinTable = std::unordered_map<std::string, BuiltinFn, BuiltinNameHash, std::equal_to<>>;

// The process-wide table; the first call builds it.
const BuiltinTable& table();

// A copy of every key, in the table's own (meaningless) iteration order.
std::vector<std::string> names();

// The function registered under name, or null. Byte-exact, no folding.
// This is the lookup to cache per call site.
BuiltinFn find_builtin(std::string_view name);

// Calls the builtin registered under name and stores its result in out.
// Returns false, leaving out untouched, when no builtin has that name.
// Exceptions thrown by the builtin pass through unchanged (out unwritten).
bool try_dispatch(const std::string& name, const Value* args, int argc, int line, Value& out);

}  // namespace ZevoStd
