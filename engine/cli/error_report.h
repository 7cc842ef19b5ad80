// The report of an error that ends a run, as every mode that runs source
// prints it: against the text the error was raised in, which is an imported
// file's own text when the error carries that file's origin.
#pragma once

#include <string>

#include "frontend/parser.h"
#include "frontend/token.h"
#include "vm/jit_throw.h"

namespace zevo::cli {

void report_lex_error(const std::string& source, const LexError& e);
void report_parse_error(const std::string& source, const ParseError& e);
// "[Runtime Error] " + the message, then the stack trace; the file is the
// one the VM noted for the error leaving its run (zevo_uncaught_error_origin).
void report_runtime_error(const std::string& source, const JitThrow& e);

}  // namespace zevo::cli
