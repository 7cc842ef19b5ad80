/*
 * Holds one compile-time table that ties a member name typed in a script to the name of a builtin
 * and to a usage string. The link is by text alone, so a misspelt builtin name still compiles; a
 * builtin renamed in its kEntries row has to be renamed here as well. Since the table is inline
 * constexpr, every translation unit that includes the header shares one object.
 */
#pragma once
// The members of `http` and the builtin each calls, in completion order.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// The builtin name cannot be worked out from the member name: get maps to http_get, but url_parse
// maps to url_parse without a prefix, so both are spelled out. Square brackets in the usage text
// mark optional arguments and have to agree with what the builtin accepts; http.post shows
// [content_type] as optional, and http_post is registered with 2 to 3 arguments. std::to_array
// takes the length from the rows, so a new row needs no count, but its position matters to
// completion.
inline constexpr auto kHttp = std::to_array<ModuleMember>({
    {"get", "http_get", "http.get(url)"},
    {"json", "http_json", "http.json(url)"},
    {"post", "http_post", "http.post(url, body, [content_type])"},
    {"request", "http_request", "http.request(spec)"},
    {"request_full", "http_request_full", "http.request_full(spec)"},
    {"request_retry", "http_request_retry", "http.request_retry(spec, [attempts], [delay_ms])"},
    {"request_json", "http_request_json", "http.request_json(spec)"},
    {"request_json_checked", "http_request_json_checked", "http.request_json_checked(spec)"},
    {"request_retry_json", "http_request_retry_json", "http.request_retry_json(spec, [attempts], [delay_ms])"},
    {"request_retry_json_checked", "http_request_retry_json_checked", "http.request_retry_json_checked(spec, [attempts], [delay_ms])"},
    {"serve_static", "http_serve_static", "http.serve_static(path, [port])"},
    {"serve_routes", "http_serve_routes", "http.serve_routes(routes, [port])"},
    {"server_url", "http_server_url", "http.server_url(server)"},
    {"server_stop", "http_server_stop", "http.server_stop(server_or_pid)"},
    {"url_parse", "url_parse", "http.url_parse(url)"},
    {"url_build", "url_build", "http.url_build(parts)"},
    {"query_build", "query_build", "http.query_build(params)"},
    {"query_parse", "query_parse", "http.query_parse(query)"},
    {"form_build", "form_build", "http.form_build(params)"},
    {"form_parse", "form_parse", "http.form_parse(body)"},
    {"auth_bearer", "auth_bearer", "http.auth_bearer(token)"},
    {"auth_basic", "auth_basic", "http.auth_basic(username, password)"},
    {"headers_merge", "headers_merge", "http.headers_merge(headers, ...)"},
    {"headers_get", "headers_get", "http.headers_get(headers, name, [default])"},
    {"headers_has", "headers_has", "http.headers_has(headers, name)"},
    {"headers_redact", "headers_redact", "http.headers_redact(headers, [names], [mask])"},
    {"cookie_parse", "cookie_parse", "http.cookie_parse(header_or_headers)"},
    {"cookie_build", "cookie_build", "http.cookie_build(cookies)"},
    {"cookie_get", "cookie_get", "http.cookie_get(header_or_cookies, name, [default])"},
    {"content_type", "http_content_type", "http.content_type(headers_or_value, [default])"},
    {"charset", "http_charset", "http.charset(headers_or_value, [default])"},
    {"is_json", "http_is_json", "http.is_json(headers_or_value)"},
    {"status_ok", "http_status_ok", "http.status_ok(status)"},
    {"status_text", "http_status_text", "http.status_text(status)"},
    {"status_retryable", "http_status_retryable", "http.status_retryable(status)"},
    {"retry_after", "http_retry_after", "http.retry_after(headers_or_value, [default_ms])"},
    {"backoff_delays", "http_backoff_delays", "http.backoff_delays(attempts, [base_ms], [factor], [max_ms])"},
});

}  // namespace ZevoStd::members
