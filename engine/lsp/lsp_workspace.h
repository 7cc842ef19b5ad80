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

// The one spelling of a URI that documents are keyed by: percent-escapes
// decoded (either case of hex digit) and the result encoded again as
// lsp_percent_encode does, so file:///c++%20x, file:///c%2B%2B%20x and
// file:///c%2b%2b x name the same file. The index's keys are canonical.
std::string lsp_canonical_uri(std::string_view uri);

// Records uri as the client's spelling of its file; returns the canonical key.
std::string lsp_remember_uri(LspState& state, const std::string& uri);

// Empties the index and reads it again from state.workspace_root.
void lsp_index_workspace(LspState& state);

// Every known document once, sorted by canonical URI, the open text winning;
// each named as the client spelled it when it opened the file, else by the
// index's own spelling.
DocumentListing lsp_all_documents(const LspState& state);

// The same, with uri's document first when it is known.
DocumentListing lsp_documents_for(const LspState& state, const std::string& uri);

}  // namespace zevo::lsp
