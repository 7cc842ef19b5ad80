// The block structure of a token vector, read the way the parser nests
// blocks but without building anything: which `end` closes what, how deep
// each token stands, what is left open. The formatter indents by it and the
// linters count blocks by it, so none of them mistakes a word in a string, a
// comment or an identifier for a block keyword.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/token.h"

struct BlockLayout {
    // Per token: the indentation level of a line that begins with it (an
    // `end`, `else`, `elif`, `catch` or `finally` stands at the level of
    // the line that opened its block).
    std::vector<std::int32_t> levels;
    // The line of every `end` that has no open block to close.
    std::vector<std::int32_t> unmatched_end_lines;
    // Blocks still waiting for their `end` after the last token.
    std::int32_t unclosed = 0;
    // The deepest level any token reached.
    std::int32_t deepest = 0;
};

// Never throws except for allocation; any token vector is accepted (one
// that would not parse gets a best reading). Time and memory are linear.
BlockLayout scan_block_layout(const std::vector<Token>& tokens);

// CRLF endings turned to LF, as the script-run path reads a file, so that a
// literal continued over a CRLF line break lexes as it runs.
std::string lf_line_endings(const std::string& source);

// Lexes `source` (after lf_line_endings) and scans it; a LexError propagates.
BlockLayout scan_source_blocks(const std::string& source);
