#include "cli/format_mode.h"

#include <iostream>

namespace zevo::cli {

int run_format_mode(const EngineOptions& opts) {
    std::cerr << "[Error] " << (opts.format_check_only ? "--format-check" : "--format")
              << " is not available in this build\n";
    return 1;
}

}  // namespace zevo::cli
