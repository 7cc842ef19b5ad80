#pragma once
// One HTTP transfer as one curl child process. The argument vector is built
// by a pure function so its option order can be pinned without running
// anything; curl is started from that vector, never through a shell.
//
// Only http and https are spoken, for the first request and for every
// redirect, so no URL or Location header can make curl read a local file or
// speak another protocol. -q keeps a user's .curlrc from adding options.
// Header lines travel in a private file (-H @file), so no header value,
// tokens included, shows in the process list. curl's exit status decides
// whether a transfer worked: a body cut short, a time-out or a refused
// connection is a failure with curl's own reason, never a short success.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZevoStd {

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct CurlArgs {
    std::string program;           // curl's path
    bool follow_redirects = true;  // -L; off when the caller follows each hop itself
    std::string dump_headers_path; // -D target; empty: none
    std::string body_out_path;     // -o target; empty: body on standard output
    int max_time = 20;             // --max-time, whole seconds
    std::string method;            // -X; empty: none
    bool head = false;             // -I: a HEAD that waits for no body
    bool keep_body = false;        // --post301 --post302: a forced method's body goes on after those
    std::string header_file_path;  // -H @file; empty: none
    std::string data_file_path;    // --data-binary @file; empty: none
    std::string error_path;        // -S --stderr file: curl's reason on failure; empty: none
    std::string url;               // after --
};

std::vector<std::string> curl_argv(const CurlArgs& args);

// The header file's text: one "Name: value" line per pair, in order; an
// empty value as "Name;", curl's form for sending a header without a value
// ("Name:" would remove it). With a body, an empty "Expect:" line unless the
// caller gave an Expect header, so curl never waits for a 100 Continue; an
// empty Expect asks for no expectation and is sent as that "Expect:".
std::string curl_header_file_text(const HttpHeaderList& headers, bool has_body = false);

// How the method reaches curl. curl's own choice (GET, POST with a body)
// and its HEAD mode are used where they are right, so redirects are
// followed as HTTP clients do (303, and 301/302 after a POST, become a GET
// without the body; 307/308 repeat both). Any other method is forced, and
// its body goes on after a 301 or 302 as after a 307 or 308; after a 303
// curl keeps the forced method, without the body.
void curl_set_method(CurlArgs& args, const std::string& method, bool has_body);

// Empty when curl ended with status 0; else "transfer failed (curl N): "
// and the reason curl wrote (or a stock one when it wrote none).
std::string curl_failure_text(int status, const std::string& curl_errors);

// Where a request may go: the URL to send in place of the one given, or
// nothing when that URL is not allowed.
using HttpUrlGuard = std::function<std::optional<std::string>(const std::string& url)>;

// What one transfer is to send.
struct CurlRequest {
    std::string url;
    std::string method;  // empty: curl's own choice (GET, or POST with a body)
    int max_time = 20;
    HttpHeaderList headers;
    const std::string* body = nullptr;  // sent byte for byte when set
    const char* body_prefix = "http_request_";  // temporary file name prefix of the body
    bool full = false;  // headers and body to files, not standard output
    // When set, curl follows no redirect: each hop's target, resolved
    // against the URL before it, must pass the guard, and the transfer
    // fails when one does not. 303 (and 301/302 after a POST) go on as a
    // GET without the body; a hop to another origin drops Authorization,
    // Cookie and Proxy-Authorization, as curl does.
    const HttpUrlGuard* guard = nullptr;
};

struct CurlReply {
    std::string output;       // curl's standard output (the body unless full)
    std::string header_text;  // full or guarded only: every response's header block
    std::string body;         // full only
    std::string error;        // empty when the transfer worked, else curl_failure_text
};

// Runs the transfer; every temporary file is removed on every way out. A
// transfer that fails is not thrown: the reply says why, next to whatever
// curl left. A HEAD's reply has no body. name is the builtin put in front
// of a failure to prepare the files.
CurlReply curl_transfer(const CurlRequest& request, const char* name, int line);

}  // namespace ZevoStd
