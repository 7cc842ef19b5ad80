#pragma once
// The manifest of one published package version, read without installing
// it: from the version folder of a local registry, or from the bundle an
// HTTP registry serves.

#include <string>

namespace ZevoPkg {

// The text of that version's zevo.pkg.json; empty when the folder, the
// bundle or the entry is missing or unreadable. Never throws for that.
std::string registry_package_manifest(const std::string& name, const std::string& version);

}  // namespace ZevoPkg
