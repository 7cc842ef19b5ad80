#include "cli/repl.h"

#include <iostream>

namespace zevo::cli {

int run_repl(const EngineOptions& /*opts*/) {
    std::cerr << "[Error] the REPL is not available in this build\n";
    return 1;
}

}  // namespace zevo::cli
