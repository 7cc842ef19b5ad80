#pragma once
// Putting one package into the store and recording it in the root manifest.

#include <filesystem>
#include <string>

namespace ZevoPkg {

// Installs the package a spec names (a folder, a source file, or a
// registry name) and, when asked, records it with set_dependency. Prints
// its messages; 0 on success, 1 on failure. An empty report path means no
// report. A registry name must deliver that package at the version (or
// range) asked for. With `locked_hash`, only content of that canonical hash
// is installed (restore passes the lock file's record).
int install_package(const std::string& spec, bool record_dependency, const std::string& report = "",
                    const std::string& locked_hash = "");

// The path a package spec names on disk: its own text as a path, that text
// with ".zevo" added, or a version folder of the local registry; its text
// as a path when none is there. The result need not exist.
std::filesystem::path resolve_source(const std::string& spec);

}  // namespace ZevoPkg
