#pragma once
// Hover and signature help: a call form and description for a word from
// the module members, the known documents' function headers and top-level
// constants, then the builtin catalogue; else a type inferred from a
// simple assignment above the cursor.

#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/lsp_state.h"
#include "stdlib/catalogue/builtin_signatures.h"

namespace zevo::lsp {

// True when some source knows word; out is then filled, else untouched.
bool lsp_lookup_signature(const LspState& state, const std::string& uri, const std::string& word,
                          ZevoStd::LspSignatureInfo& out);

// The inferred hover object for word from the assignments up to line, or
// "null".
std::string lsp_hover_inferred(std::string_view text, std::int32_t line, const std::string& word);

// Results of the two requests (an object or "null"); character counts bytes.
std::string lsp_hover(const LspState& state, const std::string& uri, const std::string& text, std::int32_t line,
                      std::int32_t character);
std::string lsp_signature_help(const LspState& state, const std::string& uri, const std::string& text,
                               std::int32_t line, std::int32_t character);

}  // namespace zevo::lsp
