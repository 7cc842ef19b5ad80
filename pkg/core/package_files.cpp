/*
 * Gathers the matching paths of a whole folder tree into one list, or returns a single file
 * directly.
 */
#include "core/package_files.h"

#include <algorithm>

namespace ZevoPkg {

std::vector<std::filesystem::path> package_zevo_files(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    if (!fs::exists(path)) return files;
    if (fs::is_regular_file(path) && path.extension() == ".zevo") {
        files.push_back(path);
        return files;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
        if (entry.is_regular_file() && entry.path().extension() == ".zevo") files.push_back(entry.path());
    }
    // The walk's order is unspecified; sorting gives callers the same order on every run.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace ZevoPkg
