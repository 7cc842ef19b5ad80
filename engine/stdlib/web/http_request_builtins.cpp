// Requests described by a specification dictionary: body text, the full
// response dictionary, and both read as JSON.

#include "stdlib/core/named_entry.h"
#include "stdlib/data/json_io.h"
#include "stdlib/web/http_client.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The last argument picks the shape of the result: false gives the body as a string value, which
// b_http_request_json relies on when it calls as_string.
Value b_http_request(const Value* args, int argc, int line) { return http_request_common(args, argc, line, false); }

// With true the result is the response dictionary instead, the form whose ok, error and body
// entries the retry builtins read.
Value b_http_request_full(const Value* args, int argc, int line) {
    return http_request_common(args, argc, line, true);
}

// Does not look at the status itself, so a JSON error page that comes back as the body is parsed
// like any other answer.
Value b_http_request_json(const Value* args, int argc, int line) {
    // The parser is given a pointer to this string, not a copy, so the value stays in a named
    // local until parsing is done.
    const Value text = http_request_common(args, argc, line, false);
    JsonParser parser{&text.as_string()->str, 0, line};
    return parser.parse_document();
}

// Asks for the full response because the body alone would not carry the status that has to be
// judged before the parse result is used.
Value b_http_request_json_checked(const char* self, const Value* args, int argc, int line) {
    return http_parse_checked_response_json(self, http_request_common(args, argc, line, true),
                                            line);
}

// The plain rows hold functions without a self parameter; the checked one takes its name as first
// argument, so it goes through named<>.
constexpr BuiltinEntry kEntries[] = {
    {"http_request", b_http_request, "http_request(spec)",
     "Sends an HTTP request described by a dictionary and returns the body."},
    {"http_request_full", b_http_request_full, "http_request_full(spec)",
     "Sends an HTTP request and returns {status, ok, headers, body, url}."},
    {"http_request_json", b_http_request_json, "http_request_json(spec)",
     "Sends an HTTP request and parses the body as JSON."},
    named<"http_request_json_checked", b_http_request_json_checked>("http_request_json_checked(spec)",
        "Sends an HTTP request and parses the body as JSON, failing unless the status is ok."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> http_request_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
