#pragma once
// Which files of a package are its tests.

#include <filesystem>
#include <vector>

namespace ZevoPkg {

// A ".zevo" file given itself; else every ".zevo" file below the folder's
// "tests" folder when it has one, or, without it, every ".zevo" file below
// the folder whose name begins with "test_" or ends with "_test.zevo" or
// ".test.zevo" (case-sensitive). No folder is skipped and links to folders
// are not entered. Sorted element by element; relative when `path` is.
// A folder that cannot be read throws the file-system error.
std::vector<std::filesystem::path> discover_tests(const std::filesystem::path& path);

}  // namespace ZevoPkg
