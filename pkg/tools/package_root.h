#pragma once
// Turns a path argument into a package root, as doctor, quality and the
// pipelines read it.

#include <filesystem>
#include <string_view>

namespace ZevoPkg {

// The current folder for an empty text; the parent folder when the text
// names an existing regular file ("." for a bare file name); else the path
// as given. Never made absolute or normalised.
std::filesystem::path doctor_package_root(std::string_view path_text);

}  // namespace ZevoPkg
