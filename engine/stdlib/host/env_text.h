// The text rules of .env files: trimming, variable names and values.
#pragma once

#include <string>

namespace ZevoStd {

// Without leading and trailing ASCII white space (space, \t \n \v \f \r).
std::string env_trim_ascii(std::string text);

// Not empty, a letter or '_' first, then letters, digits and '_' (ASCII).
bool env_valid_name(const std::string& name);

// One value as written after '=': unquoted (a '#' after white space starts a
// comment; trimmed), "double-quoted" with \n \r \t \" \\ escapes, or
// 'single-quoted' literally; after a closing quote only a comment may follow.
// Throws JitThrow "<self>(): ..." at line.
std::string env_parse_value(const char* self, std::string raw, int line);

}  // namespace ZevoStd
