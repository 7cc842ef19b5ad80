#pragma once
// JSON string escaping for the reports and files the package manager writes
// by hand, and the matching unescaping for what its readers capture.

#include <string>
#include <string_view>

namespace ZevoPkg {

// Quote, backslash, tab, line feed and carriage return get their short
// escapes, as do backspace and form feed; every other byte below 0x20 is
// written \u00XX, so captured terminal output (ESC sequences) stays valid
// JSON. Other bytes, UTF-8 included, are copied.
std::string json_escape(std::string_view text);
// json_escape in double quotes: a JSON string value.
inline std::string json_quote(std::string_view text) { return "\"" + json_escape(text) + "\""; }
// json_escape with '{' and '}' also written as \u007b and \u007d, for the
// files whose readers take an object only up to its first '}' (the
// manifest's dependencies, the lock file's entries).
std::string json_escape_braces(std::string_view text);

// \n \r \t \b \f decode to their bytes and \uXXXX (surrogate pairs joined)
// to UTF-8; a \u that names no character (a lone surrogate) gives U+FFFD, and
// one without four hex digits gives the letter u. A backslash before any
// other byte gives that byte; a trailing backslash stays.
std::string json_unescape(std::string_view text);

// True for 1, true, yes and on, after trimming (and a byte-order mark) and
// in any letter case.
bool truthy_manifest_value(std::string text);

}  // namespace ZevoPkg
