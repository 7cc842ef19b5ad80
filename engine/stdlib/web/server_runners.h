#pragma once
// The two Node.js programs behind the local HTTP servers, carried as text and
// written out unchanged for every start. Each takes two arguments after its
// own file: the static runner a directory and a port, the route runner the
// route table's JSON file and a port (8000 when missing or empty). Both
// listen on 127.0.0.1 only, print nothing, and exit non-zero when the port
// cannot be bound. They use only http, fs, path and the global URL, so an
// older Node.js runs them too.

#include <string_view>

namespace ZevoStd {

// Files under one directory tree; GET and HEAD only, every file
// "application/octet-stream", "/" and directories served by index.html.
// A path that leaves the root, lexically or through a symbolic link, is 403.
extern const std::string_view kStaticRunnerText;

// Canned answers from a route table keyed "METHOD /path", "* /path", "/path"
// or "*", tried in that order; a spec may echo the request as JSON.
extern const std::string_view kRouteRunnerText;

}  // namespace ZevoStd
