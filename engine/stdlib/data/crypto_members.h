/*
 * Gives the `crypto` module its member list as constant data, with no logic of its own. Each row
 * ties the name a script writes after the dot to the name of a builtin, followed by the call's
 * signature as text. Hashing, encoding, URL, header, cookie and HTTP status helpers all share this
 * one flat list. Since builtins are referred to by string, the compiler does not check here that a
 * name exists, so renaming a builtin means changing its row too.
 */
#pragma once
// The members of `crypto` and the builtin each calls, in completion order.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// The first two strings are often equal but need not be: crypto.random_hex goes to
// crypto_random_hex, and crypto.status_ok goes to http_status_ok. In the signature, square
// brackets mark arguments that may be left out, and "..." marks a repeatable one. Row order
// matters, as it is the completion order. std::to_array takes the array's length from the list, so
// adding a row needs no count changed, and inline lets several source files include the header
// while sharing one object.
inline constexpr auto kCrypto = std::to_array<ModuleMember>({
    {"sha256", "sha256", "crypto.sha256(text)"},
    {"file_sha256", "file_sha256", "crypto.file_sha256(path)"},
    {"hmac_sha256", "hmac_sha256", "crypto.hmac_sha256(key, message)"},
    {"file_hmac_sha256", "file_hmac_sha256", "crypto.file_hmac_sha256(key, path)"},
    {"random_bytes", "crypto_random_bytes", "crypto.random_bytes(count)"},
    {"random_hex", "crypto_random_hex", "crypto.random_hex(count)"},
    {"constant_time_eq", "constant_time_eq", "crypto.constant_time_eq(left, right)"},
    {"hex_encode", "hex_encode", "crypto.hex_encode(text)"},
    {"hex_decode", "hex_decode", "crypto.hex_decode(text)"},
    {"base64_encode", "base64_encode", "crypto.base64_encode(text)"},
    {"base64_decode", "base64_decode", "crypto.base64_decode(text)"},
    {"base64_url_encode", "base64_url_encode", "crypto.base64_url_encode(text)"},
    {"base64_url_decode", "base64_url_decode", "crypto.base64_url_decode(text)"},
    {"url_encode", "url_encode", "crypto.url_encode(text)"},
    {"url_decode", "url_decode", "crypto.url_decode(text)"},
    {"url_parse", "url_parse", "crypto.url_parse(url)"},
    {"url_build", "url_build", "crypto.url_build(parts)"},
    {"query_build", "query_build", "crypto.query_build(params)"},
    {"query_parse", "query_parse", "crypto.query_parse(query)"},
    {"form_build", "form_build", "crypto.form_build(params)"},
    {"form_parse", "form_parse", "crypto.form_parse(body)"},
    {"auth_bearer", "auth_bearer", "crypto.auth_bearer(token)"},
    {"auth_basic", "auth_basic", "crypto.auth_basic(username, password)"},
    {"headers_merge", "headers_merge", "crypto.headers_merge(headers, ...)"},
    {"headers_get", "headers_get", "crypto.headers_get(headers, name, [default])"},
    {"headers_has", "headers_has", "crypto.headers_has(headers, name)"},
    {"headers_redact", "headers_redact", "crypto.headers_redact(headers, [names], [mask])"},
    {"cookie_parse", "cookie_parse", "crypto.cookie_parse(header_or_headers)"},
    {"cookie_build", "cookie_build", "crypto.cookie_build(cookies)"},
    {"cookie_get", "cookie_get", "crypto.cookie_get(header_or_cookies, name, [default])"},
    {"content_type", "http_content_type", "crypto.content_type(headers_or_value, [default])"},
    {"charset", "http_charset", "crypto.charset(headers_or_value, [default])"},
    {"is_json", "http_is_json", "crypto.is_json(headers_or_value)"},
    {"status_ok", "http_status_ok", "crypto.status_ok(status)"},
    {"status_text", "http_status_text", "crypto.status_text(status)"},
    {"status_retryable", "http_status_retryable", "crypto.status_retryable(status)"},
    {"retry_after", "http_retry_after", "crypto.retry_after(headers_or_value, [default_ms])"},
    {"backoff_delays", "http_backoff_delays", "crypto.backoff_delays(attempts, [base_ms], [factor], [max_ms])"},
});

}  // namespace ZevoStd::members
