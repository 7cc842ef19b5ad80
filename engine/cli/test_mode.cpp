#include "cli/test_mode.h"

#include <iostream>

namespace zevo::cli {

int run_test_mode(const EngineOptions& /*opts*/) {
    std::cerr << "[Error] --test is not available in this build\n";
    return 1;
}

}  // namespace zevo::cli
