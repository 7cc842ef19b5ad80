#pragma once
// Registry HTTP traffic: one curl child per request, started from an
// argument vector, limited to 20 seconds.

#include <string>

namespace ZevoPkg {

// The answer body; empty on any failure (an HTTP error status, no curl, no
// server) and for a URL holding a double quote, CR or LF, which starts
// nothing.
std::string http_get_text(const std::string& url);

// Letters, digits, '-', '.' and '_' as they are; every other byte as %XX.
std::string query_escape(const std::string& value);

}  // namespace ZevoPkg
