#pragma once
// The HTTP client's core: a script's request specification checked and
// prepared, one curl transfer, and the response dictionary
// {status, ok, body, headers, url} built from what curl left. A transfer
// curl reports as failed gives status 0, ok false and `error`, curl's
// reason, in the dictionary, and is an error of the body-text forms.

#include <cstdint>
#include <string>
#include <string_view>

#include "stdlib/web/curl_command.h"
#include "vm/value.h"

class GCDict;

namespace ZevoStd {

// A checked specification, ready to send.
struct HttpPlan {
    std::string url;     // with the query joined on
    std::string method;  // upper case, letters only
    int timeout = 20;    // whole seconds, 1..3600
    HttpHeaderList headers;  // as written, the added Content-Type last
    bool has_body = false;
    std::string body;
    bool file_url = false;  // read directly; nothing is sent
};

// Every check of the request dictionary, in order, before anything runs.
// Failures throw JitThrow "http_request(): ..." at line.
HttpPlan http_plan_from_spec(const Value* args, int argc, int line);
// The same checks of one specification under another builtin's name. With
// in_task the scheme (and the file URL's body-less GET) is left for the
// task to judge, and timeout, headers and body are checked for file URLs
// too.
HttpPlan http_plan_checked(const Value& spec, const char* name, bool in_task, int line);
// "<name>(): URL must start with http://, https://, or file://" unless the
// URL is http or https.
void http_require_web_scheme(const std::string& url, const char* name, int line);

// The URL with spec.query built and joined on before any '#'.
std::string url_with_query_from_spec(const std::string& url, const GCDict* spec, const char* name, int line);

// The code of the last status line of a header dump, 0 when none reads.
std::int32_t http_status_from_headers(std::string_view text);
// Lower-cased names to values, of the last response block only.
Value http_headers_dict_from_text(std::string_view text);
Value http_response_dict(std::int32_t status, std::string body, std::string_view header_text, std::string url);
// The body of a successful response dictionary parsed as one JSON document.
Value http_parse_checked_response_json(const char* name, const Value& response, int line);

// Checks, sends and returns the body text, or with full the response
// dictionary. With a guard the URL (a file URL too) is the one the guard
// gives in its place, refused with "http_request(): URL is outside
// policy.url_prefixes", and so is every redirect hop (see CurlRequest).
Value http_request_common(const Value* args, int argc, int line, bool full, const HttpUrlGuard* guard = nullptr);

// The body of a GET as the http_get builtin fetches it, under the same
// guard rules as http_request_common; errors begin "http_get(): ".
std::string http_get_body(const std::string& url, int line, const HttpUrlGuard* guard = nullptr);

// URL text that curl must not see: a double quote, CR or LF.
bool http_text_unsupported(std::string_view text);

// The guard's URL in place of url; a refusal throws
// "<name>(): URL is outside policy.url_prefixes" at line.
std::string http_guarded_url(const std::string& url, const HttpUrlGuard* guard, const char* name, int line);

}  // namespace ZevoStd
