#pragma once
// The engine's built-in module names as the package manager knows them,
// for listings that show what a project can `use` without installing.

#include <array>
#include <string_view>

namespace ZevoPkg {

inline constexpr std::array<std::string_view, 34> kBuiltinStdlibModules = {
    "array",  "async",  "autograd", "cli",    "crypto", "dataset", "datetime", "db",     "fs",
    "dict",   "ffi",    "graphics3d", "http", "json",   "llm",     "log",      "math",   "nn",
    "os",     "path",   "media",  "plugin",   "python", "rag",    "random",  "regex",    "set",
    "stream", "string", "tensor", "test",     "tokenizer", "tool", "vector",
};

}  // namespace ZevoPkg
