#pragma once
// Go to definition, references and rename over every known document (the
// open ones over the workspace index). All three work on one word and on
// plain text: references and rename count every whole-word occurrence,
// comments, strings and obj.name included.

#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/lsp_state.h"

namespace zevo::lsp {

// {"uri":...,"range":...} on one line; the characters are written as given.
std::string lsp_location_json(std::string_view uri, std::int32_t line, std::int32_t start, std::int32_t end);

// The Location of the first declaration of word (uri's own document first,
// then the others in URI order), or "null".
std::string lsp_find_definition(const LspState& state, const std::string& uri, std::string_view word);

// JSON array of the Locations of every occurrence of word, documents in
// URI order; "[]" for an empty word.
std::string lsp_find_references(const LspState& state, std::string_view word);

// The workspace edit renaming every occurrence of word, or "null" when the
// word is empty or new_name is not an identifier.
std::string lsp_rename_edits(const LspState& state, std::string_view word, std::string_view new_name);

}  // namespace zevo::lsp
