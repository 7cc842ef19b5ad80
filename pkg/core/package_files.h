#pragma once
// A package's source files.

#include <filesystem>
#include <vector>

namespace ZevoPkg {

// Every regular file with the extension ".zevo" (case-sensitive) below the
// folder, or the one file when the path is such a file; sorted element by
// element. A missing path gives nothing; a path that is neither a folder nor
// a ".zevo" file, or a folder that cannot be read, throws the file-system
// error. Links to folders are not entered.
std::vector<std::filesystem::path> package_zevo_files(const std::filesystem::path& path);

}  // namespace ZevoPkg
