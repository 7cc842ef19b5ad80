#pragma once
// Whole-document colouring by a hand-written byte scanner: keywords,
// declared names, calls and builtins, variables, numbers, strings,
// comments and operators, delta-encoded as the protocol wants.

#include <string>
#include <string_view>
#include <vector>

namespace zevo::lsp {

// {"data":[...]} for text; sorted_names are the registered builtins,
// sorted byte-wise. Starts and lengths go out in UTF-16 units.
std::string lsp_semantic_tokens(std::string_view text, const std::vector<std::string>& sorted_names);

}  // namespace zevo::lsp
