#pragma once
// The open documents, their edits, and the line splitter every
// position-based feature uses. Inside the server a character is a byte
// offset into the UTF-8 line; positions on the wire count UTF-16 code units
// and are converted here, at the boundary.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/lsp_state.h"

namespace zevo::lsp {

// The open text of uri, else its workspace index text, else "".
std::string lsp_document_text(const LspState& state, const std::string& uri);

// Lines of text: cut at LF (a CR before it stays), one empty line after a
// final LF, none at all for an empty text.
std::vector<std::string> lsp_split_lines(std::string_view text);
// The same lines as views into text.
std::vector<std::string_view> lsp_split_line_views(std::string_view text);

// Byte offset of (line, byte character) in text: lines past the end map to
// the text's end, the character is clamped to the line (a CR before the LF
// is not part of it), negative values count as 0.
std::size_t lsp_position_offset(std::string_view text, std::int32_t line, std::int32_t character);

// Byte offset within one line of a position given in UTF-16 code units,
// never past the line's end nor inside a character. Bytes that are not
// valid UTF-8 count one unit each.
std::size_t lsp_utf16_to_byte(std::string_view line, std::int32_t units);

// UTF-16 code units of the first `bytes` bytes of a line.
std::int32_t lsp_byte_to_utf16(std::string_view line, std::size_t bytes);

// The document's text after the didChange body, from its current text;
// range positions are read as UTF-16 units. Stores nothing.
std::string lsp_apply_changes(const LspState& state, const std::string& uri, std::string_view body);

// The "contentChanges" elements of a didChange body, each from its opening
// to its closing brace.
std::vector<std::string_view> lsp_change_objects(std::string_view body);

}  // namespace zevo::lsp
