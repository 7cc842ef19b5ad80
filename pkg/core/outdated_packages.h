#pragma once
// What is installed under packages/, and which of it the registry holds a
// newer version of that the root manifest still allows.

#include <filesystem>
#include <string>
#include <vector>

#include "registry/registry_index.h"

namespace ZevoPkg {

struct InstalledPackage {
    std::string name;     // the manifest's, normalised; default the folder's
    std::string version;  // default "0.0.0"
    std::filesystem::path path;
};

struct OutdatedPackage {
    InstalledPackage installed;
    RegistryPackage latest;
    std::string dependency_spec;  // the root manifest's; empty when it names none
};

// The folders directly under packages/ with a non-empty manifest, by name.
std::vector<InstalledPackage> installed_packages();

// By name. On an unreadable index, or a filter that names no installed
// package, `error` is set and the list is empty; otherwise `error` is
// cleared.
std::vector<OutdatedPackage> find_outdated_packages(const std::string& filter, std::string& error);

}  // namespace ZevoPkg
