#pragma once
// The engine's built-in modules as the package manager knows them, without
// starting the engine: the names a project can `use` without installing,
// and each module's documented members for info, docs and search.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

inline constexpr auto kBuiltinStdlibModules = std::to_array<std::string_view>({
    "array",  "async",  "autograd", "cli",    "crypto", "dataset", "datetime", "db",     "fs",
    "dict",   "ffi",    "graphics3d", "http", "json",   "llm",     "log",      "math",   "nn",
    "os",     "path",   "media",  "plugin",   "python", "rag",    "random",  "regex",    "set",
    "stream", "string", "tensor", "test",     "tokenizer", "tool", "vector",
});

// One documented symbol. Catalogue entries are kind "function", source
// "builtin:<module>" and line the entry's 1-based place in its module;
// scanned sources give their own kinds, path and line.
struct PackageInfoSymbol {
    std::string kind;
    std::string name;
    std::string signature;
    std::string source;
    std::int32_t line = 0;
};

// The engine's own alias folding ("logging" -> "log"); exact comparison.
std::string canonical_stdlib_module(std::string_view name);

// Whether the folded name is one of kBuiltinStdlibModules.
bool is_builtin_stdlib_module_name(std::string_view name);

// The folded module's entries in catalogue order; empty for any other name.
std::vector<PackageInfoSymbol> builtin_stdlib_module_symbols(std::string_view module);

}  // namespace ZevoPkg
