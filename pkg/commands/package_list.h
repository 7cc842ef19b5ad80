#pragma once
// What a project can use: local library sources, the engine's built-in
// modules, and the packages and loose package files in the store.

#include <filesystem>
#include <string>
#include <vector>

namespace ZevoPkg {

struct PackageListEntry {
    std::string name;
    std::string kind;     // "stdlib", "package" or "package-file"
    std::string version;  // a package's manifest version, else empty
    std::filesystem::path path;  // "builtin:<name>" for a built-in module
};

// Sorted by kind, then name, as bytes.
std::vector<PackageListEntry> collect_package_list_entries();

}  // namespace ZevoPkg
