#pragma once
// Scanners of one line shared by hover, signature help and navigation: the
// identifier at a position, its one-dot widening, and the innermost open
// call before the cursor. Identifier bytes are ASCII letters, digits and
// "_"; bytes of multi-byte characters never are. Characters count bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace zevo::lsp {

// The identifier at (line, character), or "" when there is none. A cursor
// just behind a word finds that word.
std::string lsp_word_at(std::string_view text, std::int32_t line, std::int32_t character);

// The word at the position widened across one dot: "json.parse" from any
// byte of either part.
std::string lsp_hover_word(std::string_view text, std::int32_t line, std::int32_t character);

struct LspCallInfo {
    std::string callee;
    std::int32_t active_parameter = 0;
};

// True when the cursor stands inside the parentheses of a named call on its
// line; out then holds the callee ("f" or "obj.method") and the count of
// top-level commas typed in that call.
bool lsp_enclosing_call(std::string_view text, std::int32_t line, std::int32_t character, LspCallInfo& out);

bool lsp_identifier_byte(char c);

// The line-th line of text as lsp_split_lines gives it, without copying;
// false when there is no such line.
bool lsp_line_at(std::string_view text, std::int32_t line, std::string_view& out);

}  // namespace zevo::lsp
