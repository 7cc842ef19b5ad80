#include "cli/lint_mode.h"

#include <iostream>

namespace zevo::cli {

int run_lint_mode(const EngineOptions& /*opts*/) {
    std::cerr << "[Error] --lint is not available in this build\n";
    return 1;
}

}  // namespace zevo::cli
