#pragma once
// One HTTP transfer as one curl child process. The argument vector is built
// by a pure function so its option order can be pinned without running
// anything; curl is started from that vector, never through a shell.
//
// Only http and https are spoken, for the first request and for every
// redirect, so no URL or Location header can make curl read a local file or
// speak another protocol. -q keeps a user's .curlrc from adding options.
// Header lines travel in a private file (-H @file), so no header value,
// tokens included, shows in the process list.

#include <string>
#include <utility>
#include <vector>

namespace ZevoStd {

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct CurlArgs {
    std::string program;           // curl's path
    std::string dump_headers_path; // -D target; empty: none
    std::string body_out_path;     // -o target; empty: body on standard output
    int max_time = 20;             // --max-time, whole seconds
    std::string method;            // -X; empty: none
    std::string header_file_path;  // -H @file; empty: none
    std::string data_file_path;    // --data-binary @file; empty: none
    std::string url;               // after --
};

std::vector<std::string> curl_argv(const CurlArgs& args);

// The header file's text: one "Name: value" line per pair, in order.
std::string curl_header_file_text(const HttpHeaderList& headers);

// What one transfer is to send.
struct CurlRequest {
    std::string url;
    std::string method;  // empty: curl's own choice (GET, or POST with a body)
    int max_time = 20;
    HttpHeaderList headers;
    const std::string* body = nullptr;  // sent byte for byte when set
    const char* body_prefix = "http_request_";  // temporary file name prefix of the body
    bool full = false;  // headers and body to files, not standard output
};

struct CurlReply {
    std::string output;       // curl's standard output (the body unless full)
    std::string header_text;  // full only: every response's header block
    std::string body;         // full only
};

// Runs the transfer; every temporary file is removed on every way out. A
// transfer that fails is not an error: the reply is whatever curl left.
// name is the builtin put in front of a failure to prepare the files.
CurlReply curl_transfer(const CurlRequest& request, const char* name, int line);

}  // namespace ZevoStd
