// The source formatter (--format, --format-check).
#pragma once

#include "cli/options.h"

namespace zevo::cli {

// Returns the exit status.
int run_format_mode(const EngineOptions& opts);

}  // namespace zevo::cli
