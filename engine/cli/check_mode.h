// Check mode: syntax, type and lint diagnostics over files and folders, without running.
#pragma once

#include <filesystem>

#include "cli/options.h"

namespace zevo::cli {

// Checks one file and prints its verdict ("[OK] ", "[WARN] ", "[FAIL] ").
// Syntax errors are collected past the first (at most 50); shadowing
// findings warn; type findings fail under strict types and warn otherwise.
// Returns 0 when the file passed, 1 when it failed.
int check_source_file(const std::filesystem::path& path, const EngineOptions& opts);

// Returns the exit status.
int run_check_mode(const EngineOptions& opts);

}  // namespace zevo::cli
