// The interactive read-eval-print loop.
#pragma once

#include <istream>
#include <string>

#include "cli/options.h"

namespace zevo::cli {

// True when `line` begins with `word` followed by its end, a space, a tab or
// a newline.
bool starts_with_word(const std::string& line, const char* word);

// True when the line's first word is one that opens a block the REPL waits
// to see closed.
bool opens_block(const std::string& line);

// Reads entries from `in` until "exit", "quit" or end of input; the banner,
// prompts and results go to standard output. Returns the exit status (0).
int run_repl_session(const EngineOptions& opts, std::istream& in);

// The REPL on standard input.
int run_repl(const EngineOptions& opts);

}  // namespace zevo::cli
