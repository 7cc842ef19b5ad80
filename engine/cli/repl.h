// The interactive read-eval-print loop.
#pragma once

#include "cli/options.h"

namespace zevo::cli {

// Returns the exit status.
int run_repl(const EngineOptions& opts);

}  // namespace zevo::cli
