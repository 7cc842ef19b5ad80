#pragma once
// What the project template tests share: golden files below golden/ and
// the files a command left in a folder.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pkg_test_support.h"

namespace pkg_test {

inline std::filesystem::path golden_path(const std::string& name) {
    return std::filesystem::path(ZEVOPKG_TEST_DIR) / "docs" / "golden" / name;
}

inline std::string golden(const std::string& name) { return read_file(golden_path(name)); }

// Every file below `root`, relative, sorted.
inline std::vector<std::string> files_below(const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (const std::filesystem::directory_entry& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_directory()) out.push_back(std::filesystem::relative(e.path(), root).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace pkg_test
