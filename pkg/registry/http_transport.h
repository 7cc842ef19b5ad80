#pragma once
// Registry HTTP traffic: one curl child per request, started from an
// argument vector (never a shell), with the user's curlrc ignored and
// redirects kept to http and https. A bearer token travels in a private
// header file, never on the argument list, which other users can read.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/temp_file.h"

namespace ZevoPkg {

// GET, limited to 20 seconds: the answer body; empty on any failure (an
// HTTP error status, no curl, no server) and for a URL holding a double
// quote, CR or LF, which starts nothing.
std::string http_get_text(const std::string& url);

// GET of a package bundle, limited to 120 seconds, streamed to a private
// temporary file and bounded by kPackageFileLimit; the bundle is never held
// in memory. `file` receives that file, closed, removed when it goes. False,
// with `why` set, when the answer is larger than the bound ("registry
// bundle exceeds the 1 GiB package limit: URL"), and false with `why` empty
// on any other failure (an empty answer included).
bool http_get_bundle(const std::string& url, std::unique_ptr<ZevoTempFile>& file, std::string& why);

// GET with an optional bearer token (empty: no Authorization header). `out`
// receives the body; true when it is not empty. A URL or token holding a
// double quote, CR or LF gives false, `out` empty, and starts nothing.
bool http_get_json(const std::string& url, const std::string& token, std::string& out);

// POST of a JSON body, limited to 30 seconds. True when curl succeeded (the
// transfer worked and the status was below 400); `out` is then the answer
// without trailing white space. On false `out` holds whatever curl wrote
// (normally nothing). A refused URL or token, or a body that cannot be
// written to a temporary file, gives false with `out` untouched and starts
// nothing.
// With secret_body (a body that carries a secret, such as a recovery code)
// no redirect is followed: curl would re-send the body to wherever a 307 or
// 308 points, another origin included, so a redirect is a failure instead.
bool http_post_json(const std::string& url, const std::string& body, const std::string& token, std::string& out,
                    bool secret_body = false);

// Letters, digits, '-', '.' and '_' as they are; every other byte as %XX.
std::string query_escape(const std::string& value);

// Tests only: every curl run of the transport goes through `runner`
// (nullptr restores the real one), which gets the argument vector and the
// output string and returns the exit status as run_capture_command_status
// does.
using HttpCommandRunner = int (*)(const std::vector<std::string>& argv, std::string& output);
void set_http_command_runner_for_testing(HttpCommandRunner runner);
// Tests only: the bound of http_get_bundle (0 restores kPackageFileLimit).
void set_bundle_limit_for_testing(std::size_t limit);

}  // namespace ZevoPkg
