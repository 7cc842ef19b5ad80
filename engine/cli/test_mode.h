// The test runner: discovers test scripts, runs each with its output captured, reports.
#pragma once

#include "cli/options.h"

namespace zevo::cli {

// Returns the exit status.
int run_test_mode(const EngineOptions& opts);

}  // namespace zevo::cli
