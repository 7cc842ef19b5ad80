#include "cli/debug_protocol.h"

#include <iostream>

namespace zevo::cli {

int run_debug_session(const EngineOptions& /*opts*/, JitChunk& /*chunk*/, const std::string& /*source*/) {
    std::cerr << "[Error] --debug-protocol is not available in this build\n";
    return 1;
}

}  // namespace zevo::cli
