#pragma once
// Shared pieces of the tensor file benchmarks (checkpoints, safetensors).

#include <cstdlib>
#include <string>
#include <vector>

#include "stdlib/core/registry.h"
#include "vm/value.h"

// Calls the builtin name with args at script line 1.
inline Value bench_call_builtin(const char* name, std::vector<Value> args) {
    return ZevoStd::find_builtin(name)(args.data(), static_cast<int>(args.size()), 1);
}

// The file named by the environment variable, else fallback.
inline std::string bench_file_path(const char* variable, const char* fallback) {
    const char* p = std::getenv(variable);
    return p && *p ? p : fallback;
}
