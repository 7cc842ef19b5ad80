#pragma once
// Completion: module members after "name.", else the general list of
// keywords, modules, builtins and the declarations and top-level literal
// constants of every known document.

#include <cstdint>
#include <string>

#include "lsp/lsp_state.h"

namespace zevo::lsp {

// The item array for a position; character counts bytes of the line.
std::string lsp_completion(const LspState& state, const std::string& uri, const std::string& text,
                           std::int32_t line, std::int32_t character);

// The general item array; uri only decides which document comes first
// (the empty uri is allowed).
std::string lsp_completion_items(const LspState& state, const std::string& uri);

}  // namespace zevo::lsp
