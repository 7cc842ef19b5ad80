#pragma once
// The language server's message dispatch and its run loop over standard
// input and output.

#include <iosfwd>
#include <string_view>

#include "lsp/lsp_state.h"

class ZevoRawReader;

namespace zevo::lsp {

// The fixed capabilities object answered to initialize.
std::string_view lsp_capabilities();

// Handles one message: a framed body, or (framed false) one bare input
// line. Writes every answer through the state's sink. False when the
// server must stop (shutdown, exit).
bool lsp_handle_message(LspState& state, std::string_view body, bool framed);

// Serves standard input and output until input ends or the client stops
// the server. strict_syntax: whether --strict-syntax came before --lsp.
void lsp_run(bool strict_syntax);

// The message loop of lsp_run over a given input, answering through the
// state's sink; skipped messages are reported on log.
void lsp_serve(ZevoRawReader& in, LspState& state, std::ostream& log);

}  // namespace zevo::lsp
