#pragma once
// The array of flat row objects most JSON reports end with, written by hand
// in the one layout they share.

#include <string>
#include <utility>
#include <vector>

namespace ZevoPkg {

// One row's members: the key and its JSON value as written (quoted strings
// come through json_quote).
using JsonMembers = std::vector<std::pair<std::string, std::string>>;

inline std::string json_bool(bool value) { return value ? "true" : "false"; }

// "[]" when empty; otherwise "[", then per row a line feed (after a comma
// from the second on), "    {", one "      \"key\": value" line per member
// with commas between, "    }", and after the last row "\n  ]".
std::string report_rows_array(const std::vector<JsonMembers>& rows);

// "[]" when empty; otherwise "[", each string quoted on its own line at
// four blanks with commas between, and "\n  ]".
std::string report_strings_array(const std::vector<std::string>& items);

// A report of top-level members (key, value as written), each on its own
// line, followed by "packages" with the rows and the closing brace.
std::string package_rows_document(const JsonMembers& top, const std::vector<JsonMembers>& rows);

}  // namespace ZevoPkg
