#include "cli/check_mode.h"

#include <iostream>

namespace zevo::cli {

int run_check_mode(const EngineOptions& /*opts*/) {
    std::cerr << "[Error] --check is not available in this build\n";
    return 1;
}

}  // namespace zevo::cli
