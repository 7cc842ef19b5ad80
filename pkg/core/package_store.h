#pragma once
// The installed-package store ("packages/<name>") and the dependency
// entries of the root manifest that name what is in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace ZevoPkg {

// packages/ joined with the normalised name.
std::filesystem::path package_dir(std::string_view name);

// Writes "name": "spec" into the root manifest's "dependencies" object,
// replacing the name's entries or adding one (and the object, or the whole
// manifest from the default one, when missing). A failed write is silent.
void set_dependency(std::string_view name, std::string_view spec);

// Takes every entry of `name` out of the "dependencies" body of `manifest`.
// False when the text has no such object (then nothing changes).
bool remove_dependency_entries(std::string& manifest, std::string_view name);

}  // namespace ZevoPkg
