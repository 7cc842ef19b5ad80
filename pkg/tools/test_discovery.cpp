/*
 * Chooses the test scripts for a path by looking at the disk: a single file is judged by its
 * extension, a folder by its "tests" subfolder or else by file names. A path that is neither gives
 * an empty list, which the caller has to treat as "no tests".
 */
#include "tools/test_discovery.h"

#include <algorithm>
#include <string>

#include "core/text.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

bool test_named(const std::string& name) {
    return name.rfind("test_", 0) == 0 || has_suffix(name, "_test.zevo") || has_suffix(name, ".test.zevo");
}

}  // namespace

std::vector<fs::path> discover_tests(const fs::path& path) {
    std::vector<fs::path> tests;
    if (fs::is_regular_file(path)) {
        if (path.extension() == ".zevo") tests.push_back(path);
        return tests;
    }
    if (!fs::is_directory(path)) return tests;
    const fs::path tests_dir = path / "tests";
    const bool in_tests = fs::is_directory(tests_dir);
    const fs::path& walk_root = in_tests ? tests_dir : path;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(walk_root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".zevo") continue;
        if (in_tests || test_named(entry.path().filename().string())) tests.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps runs and reports in the same order
    // each time.
    std::sort(tests.begin(), tests.end());
    return tests;
}

}  // namespace ZevoPkg
