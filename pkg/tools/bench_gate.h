#pragma once
// The benchmark stage of the ci and release pipelines: the manifest says
// whether it runs and with which settings, and bench runs in this process.

#include <filesystem>
#include <functional>
#include <string>

#include "core/commands.h"

namespace ZevoPkg {

// 0 when the stage passed, is turned off or is not configured; 1 for a
// negative minimum (before any run); else bench's own status. `stage` is
// "ci" or "release"; `root` may be relative to the current folder. Without
// `into_package` (a dry run) the report goes to a temporary file.
int run_manifest_bench_gate(const std::filesystem::path& root, const std::string& manifest,
                            const std::string& stage, bool into_package = true);

// The same with the runner given, so its argument vector can be seen.
int run_manifest_bench_gate_with(const std::filesystem::path& root, const std::string& manifest,
                                 const std::string& stage, const std::function<int(const Args&)>& bench,
                                 bool into_package = true);

}  // namespace ZevoPkg
