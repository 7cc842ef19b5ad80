#pragma once
// Quick fixes for a whole document, found afresh from its lines: a missing
// end, credentials passed to logging, tool calls without a policy, tool
// policies that grant too much, and conversions of older call forms. The
// request's range and context do not matter: the same list comes back
// wherever the cursor is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zevo::lsp {

// JSON array of every action for the document; "[]" when there is none.
std::string lsp_code_actions(std::string_view uri, std::string_view text);

// The arguments of a call given the text between its parentheses: split at
// top-level commas outside strings, each trimmed, empty ones kept.
std::vector<std::string> lsp_split_call_args(std::string_view arguments);

// The index of the ")" closing the call whose "(" is at open, on this
// line; none when the line ends first or a "#" outside strings starts a
// comment before it.
std::optional<std::size_t> lsp_call_extent(std::string_view line, std::size_t open);

}  // namespace zevo::lsp
