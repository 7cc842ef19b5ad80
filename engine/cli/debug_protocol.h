// The editor debug protocol: events on stderr, commands on stdin.
#pragma once

#include <string>

#include "bytecode/chunk.h"
#include "cli/options.h"

namespace zevo::cli {

// Runs the compiled script under the protocol; returns the exit status.
int run_debug_session(const EngineOptions& opts, JitChunk& chunk, const std::string& source);

}  // namespace zevo::cli
