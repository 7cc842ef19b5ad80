// The test runner: discovers test scripts, runs each with its output captured, reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/options.h"

namespace zevo::cli {

// One test file's outcome, in discovery order.
struct TestResult {
    std::filesystem::path path;  // relative to the base folder
    std::string status;          // "pass" or "fail"
    int exit_code = 0;           // 0 for a pass, 1 for a failure
    std::int64_t duration_ms = 0;
    std::string output;  // everything the file wrote to the captured streams
};

// A ".zevo" file gives itself. A folder named "tests" gives every ".zevo"
// file under it; a folder holding a "tests" folder gives that folder's
// files; any other folder gives the files named test_*, *_test.zevo or
// *.test.zevo. Sorted; empty when nothing qualifies. Never throws.
std::vector<std::filesystem::path> discover_test_files(const std::filesystem::path& root);

// Runs one test file on a fresh VM with standard output and standard error
// captured together into `output`. Returns 0 for a pass, 1 for a failure
// (an escaping error of any kind, a failed host call, or `exit`). Writes
// nothing to the real streams.
int run_test_file(const std::filesystem::path& path, const EngineOptions& opts, std::string& output,
                  std::int64_t& duration_ms);

// The path shown for a test file: relative to `base` with forward slashes,
// or the full path when no relative form exists.
std::string test_display_path(const std::filesystem::path& file, const std::filesystem::path& base);

// The JSON report document, byte for byte.
std::string test_report_json(const std::vector<TestResult>& results, bool jit);

// Returns the exit status.
int run_test_mode(const EngineOptions& opts);

}  // namespace zevo::cli
