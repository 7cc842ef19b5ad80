// Message language, translation of error phrases and labels, and the error
// report with a source excerpt that every mode prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/jit_throw.h"

namespace zevo::cli {

// "en" or "ko" for the whole run; chosen by main, read by every renderer.
std::string& message_language();

std::string zevo_utf8(const std::vector<uint32_t>& code_points);

std::string pick_language_text(const std::string& english, const std::string& korean);

void replace_all(std::string& text, const std::string& search, const std::string& replacement);

std::string translate_error_codes(std::string message);

std::string localize_message(const std::string& message);

// Red message with line/column, the source line under a numbered gutter and
// carets under the quoted name.
void show_source_error(const std::string& source, int line, const std::string& message);

// What a caller may know beyond the line: the column (1-based; one caret
// there instead of the quoted name's), and the name of the file the source
// is when it is not the main script (shown in the line suffix).
struct SourceErrorPlace {
    int column = 0;
    std::string file;
};
void show_source_error(const std::string& source, int line, const std::string& message,
                       const SourceErrorPlace& place);

// "Stack trace:" and one line per frame, innermost first; nothing when empty.
void print_stack_trace(const std::vector<StackFrameInfo>& frames);

}  // namespace zevo::cli
