#pragma once
// Diagnostics of a whole document: a line pass of its own (block balance,
// credential logging, tool-policy and legacy-syntax rules), then the
// front end (lexer, recovering parser, type checker).

#include <string>
#include <string_view>

#include "lsp/lsp_state.h"

namespace zevo::lsp {

// The JSON array of every diagnostic of text; "[]" when there is none.
std::string lsp_compute_diagnostics(std::string_view text, bool strict_syntax);

// Sends textDocument/publishDiagnostics for uri with the diagnostics of
// text; nothing for an empty uri.
void lsp_publish_diagnostics(LspState& state, const std::string& uri, std::string_view text);

// The same notification with an empty array (a closed document).
void lsp_clear_diagnostics(LspState& state, const std::string& uri);

}  // namespace zevo::lsp
