#pragma once
// The programs behind the local HTTP servers, carried as text: two for
// Node.js, written out unchanged for every start, and the files-only one for
// Python, run with -c when Node.js is missing. Each takes two arguments
// after its own file (or -c text): the static runners a directory and a
// port, the route runner the route table's JSON file and a port (8000 when
// missing or empty). All listen on 127.0.0.1 only. Each writes one line to
// standard output once it is up, "listening", or "error: " and the reason it
// cannot serve (the port is taken, the route table unreadable) before it
// exits non-zero; nothing more after that. The Node.js runners use only
// http, fs, path and the global URL, so an older Node.js runs them too.

#include <string_view>

namespace ZevoStd {

// Regular files under one directory tree, streamed; GET and HEAD only,
// every file "application/octet-stream", "/" and directories served by
// index.html. A path that leaves the root, lexically or through a symbolic
// link, is 403; anything but a regular file is 404. No request can end it.
extern const std::string_view kStaticRunnerText;

// The same answers from Python's http.server, for hosts without Node.js.
extern const std::string_view kPythonStaticRunnerText;

// Canned answers from a route table keyed "METHOD /path", "* /path", "/path"
// or "*", tried in that order; a spec may echo the request as JSON.
extern const std::string_view kRouteRunnerText;

}  // namespace ZevoStd
