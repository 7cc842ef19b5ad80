#pragma once
// Colour and style names and the SGR escape sequences built from them.
// Names are matched after dropping spaces, hyphens and underscores and
// lower-casing ASCII, so "Bright Red", "bright-red" and "BRIGHT_RED" agree.

#include <string>
#include <string_view>
#include <vector>

namespace ZevoStd {

std::string console_normalize_name(std::string_view name);

// The foreground (or background) SGR code of a colour name; false, with
// code untouched, when the name is no colour.
bool console_try_color_code(std::string_view name, bool background, int& code);

// Appends the code of a style name, or else the foreground code of a colour
// name; throws "console_style(): unknown ANSI style or color '<name>'".
void console_add_style_code(std::string_view name, std::vector<int>& codes, int line);

// "\033[" codes joined by ";" "m"; empty for no codes.
std::string console_ansi_sequence(const std::vector<int>& codes);

// The text without its ECMA-48 control sequences (ESC "[" ... final byte).
// Throws RegexError when matching fails.
std::string console_strip_ansi_text(const std::string& text);

}  // namespace ZevoStd
