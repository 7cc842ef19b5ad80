#pragma once
// Declarations found line by line (functions, classes, enums, structs at
// any depth; literal constants outside do-blocks), and the outline and
// workspace-search answers built from them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/lsp_state.h"

namespace zevo::lsp {

struct LspSymbol {
    std::string name;
    int kind = 0;             // 12 function, 5 class, 10 enum, 23 struct, 14 constant
    std::int32_t line = 0;
    std::size_t name_start = 0, name_end = 0;  // bytes within the line
    std::string_view line_text;                // the line, a CR before its LF included
};

// The symbols of text in line order; line_text views into text.
std::vector<LspSymbol> lsp_symbol_scan(std::string_view text);

// The first line of text that declares word, walked as the scan walks:
// a func, class, enum or struct of that name at any depth, or a literal
// constant of that name outside do-blocks. False when none does.
bool lsp_find_declaration(std::string_view text, std::string_view word, LspSymbol& out);

// Flat JSON array of the document's symbols.
std::string lsp_document_symbols(std::string_view text);

// JSON array of the symbols of every known document whose name contains
// query (A to Z folded to lower case), document by document in URI order.
std::string lsp_workspace_symbols(const LspState& state, std::string_view query);

}  // namespace zevo::lsp
