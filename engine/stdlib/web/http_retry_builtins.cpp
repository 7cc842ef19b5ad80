// Requests repeated until a 2xx response or the attempts run out, with the
// same pause before every retry. Each attempt is a fresh, fully checked run.

#include <chrono>
#include <thread>

#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/data/json_io.h"
#include "stdlib/web/http_client.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Returns the first response whose ok entry is truthy, or else the last one received, so a caller
// still has to look at ok. With the defaults a request that stays not ok is sent three times with
// two pauses of 250 ms. An exception from http_request_common is not caught here and ends the loop
// at once.
Value b_http_request_retry(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 1, 3, line);
    std::int32_t attempts = 3;
    std::int32_t delay_ms = 250;
    // The cut to a whole number comes before the range check: 20.9 becomes 20 and passes, while
    // 0.9 becomes 0 and is refused.
    if (argc >= 2) attempts = trunc_to_i32(need_num(self, args[1], 1, line));
    if (argc == 3) delay_ms = trunc_to_i32(need_num(self, args[2], 2, line));
    if (attempts < 1 || attempts > 20) throw JitThrow(std::string(self) + "(): attempts must be 1..20", line);
    if (argc == 3 && (delay_ms < 0 || delay_ms > 60000)) {
        throw JitThrow(std::string(self) + "(): delay_ms must be 0..60000", line);
    }
    Value response;
    for (std::int32_t i = 1; i <= attempts; ++i) {
        // An argument count of 1 hides attempts and delay_ms from the shared request code, which
        // gets the specification only.
        response = http_request_common(args, 1, line, true);
        // Set before ok is tested, so both ways out carry the count; success on the second try
        // gives 2.
        response.as_dict()->entries["attempts"] = Value::number(i);
        if (response.as_dict()->entries["ok"].truthy()) return response;
        // sleep_for resumes after a signal for the time that remains.
        if (i < attempts && delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    }
    // Since attempts is at least 1, the loop has assigned response by the time this is reached.
    return response;
}

// The retries and their argument checks are http_request_retry's.
Value b_http_request_retry_json(const char* self, const Value* args, int argc, int line) {
    // The literal name makes argument errors read http_request_retry(), while the errors raised
    // below carry self.
    const Value response = b_http_request_retry("http_request_retry", args, argc, line);
    if (!response.is_dict()) throw JitThrow(std::string(self) + "(): expected retry response dict", line);
    const auto& entries = response.as_dict()->entries;
    // A last attempt whose transfer failed has no body to read: say why.
    const auto error = entries.find("error");
    if (error != entries.end() && error->second.is_str()) {
        throw JitThrow(std::string(self) + "(): " + error->second.as_string()->str, line);
    }
    // Both the presence and the type are tested before as_string, since the parser needs a real
    // string to point at.
    const auto body = entries.find("body");
    if (body == entries.end() || !body->second.is_str()) {
        throw JitThrow(std::string(self) + "(): response body is not text", line);
    }
    // The ok entry is not consulted: a final 503 with a JSON body is parsed like a 200.
    JsonParser parser{&body->second.as_string()->str, 0, line};
    return parser.parse_document();
}

Value b_http_request_retry_json_checked(const char* self, const Value* args, int argc, int line) {
    // Hands over the whole response, not just the body, so that the status can be checked too.
    return http_parse_checked_response_json(self, b_http_request_retry("http_request_retry", args, argc, line),
                                            line);
}

constexpr BuiltinEntry kEntries[] = {
    named<"http_request_retry", b_http_request_retry>("http_request_retry(spec, [attempts], [delay_ms])",
        "Retries an HTTP request until it returns an ok full response."),
    named<"http_request_retry_json", b_http_request_retry_json>("http_request_retry_json(spec, [attempts], [delay_ms])",
        "Retries an HTTP request and parses the final body as JSON."),
    named<"http_request_retry_json_checked", b_http_request_retry_json_checked>("http_request_retry_json_checked(spec, [attempts], [delay_ms])",
        "Retries an HTTP request and parses the final body as JSON, failing unless the status is ok."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> http_retry_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
