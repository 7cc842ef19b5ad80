// Check mode: syntax, type and lint diagnostics over files and folders, without running.
#pragma once

#include "cli/options.h"

namespace zevo::cli {

// Returns the exit status.
int run_check_mode(const EngineOptions& opts);

}  // namespace zevo::cli
