// The script-run pipeline: read, parse, check, then export, compile or run.
#pragma once

#include <string>

#include "cli/options.h"

namespace zevo::cli {

// Reads a script in binary and turns CR LF into LF, as a text-mode read
// would. Returns false when the file cannot be opened.
bool read_script_file(const std::string& path, std::string& source);

// Runs the script-run mode for the options; returns the exit status.
int run_script_mode(const EngineOptions& opts);

// Runs a bytecode file named by the script path; returns the exit status.
int run_load_mode(const EngineOptions& opts);

}  // namespace zevo::cli
