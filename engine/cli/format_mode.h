// The source formatter (--format, --format-check) and the text formatting
// the language server shares.
#pragma once

#include <filesystem>
#include <string>

#include "cli/options.h"

namespace zevo::cli {

// The line without leading and trailing space, tab, newline, vertical tab,
// form feed and carriage return (bytes 0x80 and above are never white space).
std::string trim_zevo_line(std::string line);

// Re-indents by two spaces per open block, blocks read from the tokens;
// every line trimmed, "\n" endings, blank lines kept, the bytes of string
// literals untouched. Throws a LexError for text that does not lex and a
// runtime_error for blocks nested deeper than the parser accepts.
std::string format_zevo_text(const std::string& source);

// 0 already formatted, 1 rewritten (or, when checking, would be), 2 failed.
// A rewrite replaces the file atomically: a failed write leaves it intact.
int format_source_file(const std::filesystem::path& path, bool check_only);

// Returns the exit status.
int run_format_mode(const EngineOptions& opts);

}  // namespace zevo::cli
