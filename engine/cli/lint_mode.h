// The linter (--lint).
#pragma once

#include "cli/options.h"

namespace zevo::cli {

// Returns the exit status.
int run_lint_mode(const EngineOptions& opts);

}  // namespace zevo::cli
