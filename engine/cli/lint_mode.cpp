/*
 * Runs the linter over every source file found under the given path, or under the current
 * directory when no path is given. It unpacks each file's counts, adds up the warnings and turns
 * the number of files with errors into the exit status.
 */
#include "cli/lint_mode.h"

#include <iostream>
#include <system_error>
#include <vector>

#include "cli/source_files.h"

namespace zevo::cli {

namespace fs = std::filesystem;

int run_lint_mode(const EngineOptions& opts) {
    fs::path root;
    if (opts.script_path.empty()) {
        std::error_code ec;
        root = fs::current_path(ec);
    } else {
        root = fs::u8path(opts.script_path);
    }
    const std::vector<fs::path> files = collect_source_files(root);
    if (files.empty()) {
        std::cerr << "[Error] no Zevo files found under "
                  << (opts.script_path.empty() ? root.string() : opts.script_path) << "\n";
        return 1;
    }
    int failed = 0;
    std::uint64_t warnings = 0;
    for (const fs::path& file : files) {
        const std::uint64_t counts = lint_source_file(file);
        // The cast keeps the error half. A file with warnings alone passes: 0x0000000200000000
        // adds 2 warnings and no failure.
        if (static_cast<std::uint32_t>(counts) > 0) ++failed;
        warnings += counts >> 32;
    }
    if (failed == 0) {
        std::cout << "[OK] lint passed";
        if (warnings > 0) std::cout << " (" << warnings << " warning(s))";
        std::cout << "\n";
    }
    std::cout << "Zevo lint: " << (files.size() - failed) << " passed, " << failed << " failed, " << warnings
              << " warning(s)\n";
    return failed != 0 ? 1 : 0;
}

}  // namespace zevo::cli
