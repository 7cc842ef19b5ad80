#pragma once
// The workspace index (the folder's .zevo files, read once at initialize)
// and the document listings request handlers walk.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/lsp_state.h"

namespace zevo::lsp {

inline constexpr std::size_t kMaxIndexedFiles = 300;
inline constexpr std::size_t kMaxIndexedFileBytes = 1048576;

// (URI, text) pairs viewing the state's own strings: valid until the next
// change of the documents or the index.
using DocumentListing = std::vector<std::pair<std::string_view, std::string_view>>;

// The folder of a "file://" root URI: the prefix dropped, %XX decoded
// (a "%" without two hex digits stays), slashes kept. "" for other URIs.
std::string lsp_root_from_uri(std::string_view uri);

// Letters, digits and - . / : _ ~ stay; every other byte becomes %XX.
std::string lsp_percent_encode(std::string_view path);

// Empties the index and reads it again from state.workspace_root.
void lsp_index_workspace(LspState& state);

// Every known document sorted by URI, the open text winning.
DocumentListing lsp_all_documents(const LspState& state);

// The same, with uri's document first when it is known.
DocumentListing lsp_documents_for(const LspState& state, const std::string& uri);

}  // namespace zevo::lsp
