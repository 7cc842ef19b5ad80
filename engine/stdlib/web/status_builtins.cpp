// Status codes, Retry-After and backoff schedules: pure computations that
// help a script decide whether and when to try a request again.

#include <cmath>
#include <cstdint>
#include <string>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/web/http_headers.h"
#include "stdlib/web/http_status.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The largest whole number of seconds whose milliseconds still fit a signed 32-bit integer:
// 2147483 * 1000 is 2147483000, below 2147483647, and one second more would pass it.
constexpr long long kMaxRetrySeconds = 2147483;

// Argument check shared by the http_status_* builtins. It either throws or returns a whole number
// from 0 to 999, so callers need no range test of their own.
int status_arg(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, 1, line);
    const double d = need_num(name, args[0], 0, line);
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    // The cast below depends on this test.
    if (!(d >= 0 && d <= 999) || std::trunc(d) != d) {
        throw JitThrow(std::string(name) + "(): status must be an integer from 0 to 999", line);
    }
    return static_cast<int>(d);
}

// need_nonnegative_int, with values beyond 32 bits refused by the same message.
std::int32_t millis_arg(const char* name, const Value& v, int index, int line) {
    const std::int32_t n = need_nonnegative_int(name, v, index, line);
    // The test reads the double again because n is already narrowed to 32 bits and cannot show
    // that the value was larger.
    if (v.as_num() > 2147483647.0) {
        throw JitThrow(std::string(name) + "(): arg " + std::to_string(index + 1) + " must be a non-negative integer",
                       line);
    }
    return n;
}

Value b_http_status_ok(const char* self, const Value* args, int argc, int line) {
    const int s = status_arg(self, args, argc, line);
    return Value::boolean(s >= 200 && s <= 299);
}

Value b_http_status_text(const char* self, const Value* args, int argc, int line) {
    return Value::string(std::string(http_status_reason(status_arg(self, args, argc, line))));
}

Value b_http_status_retryable(const char* self, const Value* args, int argc, int line) {
    // The case list is the whole policy: a 5xx code outside it, such as 501, gives false.
    switch (status_arg(self, args, argc, line)) {
        case 408: case 409: case 425: case 429: case 500: case 502: case 503: case 504:
            return Value::boolean(true);
        default:
            return Value::boolean(false);
    }
}

// Converts seconds to milliseconds, so 120 gives 120000. A negative, fractional, NaN or too large
// number gives the fallback instead of an error, and the range test also keeps the cast and the
// product from overflowing.
long long retry_after_number(double d, long long fallback) {
    if (d >= 0 && d <= static_cast<double>(kMaxRetrySeconds) && std::trunc(d) == d) {
        return static_cast<long long>(d) * 1000;
    }
    return fallback;
}

Value b_http_retry_after(const char* self, const Value* args, int argc, int line) {
    // Checked before the first argument is looked at, so a bad default throws even when the header
    // would have supplied a wait.
    const long long fallback = argc == 2 ? millis_arg("http_retry_after", args[1], 1, line) : 0;
    const Value& v = args[0];
    long long ms = fallback;
    if (v.is_str()) {
        ms = http_retry_after_ms_from_text(v.as_string()->str, fallback);
    } else if (v.is_num()) {
        ms = retry_after_number(v.as_num(), fallback);
    } else if (v.is_dict()) {
        // A dict without the header, or with a value that is neither number nor text, leaves ms at
        // the fallback. Only a first argument of another type throws.
        if (const Value* h = http_header_find(v.as_dict(), "retry-after")) {
            if (h->is_num()) ms = retry_after_number(h->as_num(), fallback);
            if (h->is_str()) ms = http_retry_after_ms_from_text(h->as_string()->str, fallback);
        }
    } else {
        throw JitThrow(std::string(self) + "(): expected header dict or header value text", line);
    }
    return Value::number(static_cast<double>(ms));
}

Value b_http_backoff_delays(const char* self, const Value* args, int argc, int line) {
    need_positive_int(self, args[0], 0, line);
    // Judged on the double: a count in the billions must not pass as 2^31-1.
    if (args[0].as_num() > 50) throw JitThrow(std::string(self) + "(): attempts must be 1..50", line);
    const int attempts = static_cast<int>(args[0].as_num());
    const double base = argc >= 2 ? millis_arg(self, args[1], 1, line) : 250;
    const double factor = argc >= 3 ? need_num(self, args[2], 2, line) : 2;
    const double ceiling = argc >= 4 ? millis_arg(self, args[3], 3, line) : 60000;
    // An infinite factor has to be refused because a base of 0 times infinity is NaN, which would
    // spoil the later delays.
    if (argc >= 3 && !(std::isfinite(factor) && factor >= 1)) {
        throw JitThrow(std::string(self) + "(): factor must be >= 1", line);
    }
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(static_cast<std::size_t>(attempts));
    // The running value stays unrounded and only the output is rounded: base 5 with factor 1.5
    // gives 5, 8 (from 7.5) and 11 (from 11.25).
    double current = base;
    for (int i = 0; i < attempts; ++i) {
        out->elements.push_back(Value::number(std::round(std::min(current, ceiling))));
        // Growth stops at the ceiling, so large factors cannot run away. With the defaults the
        // eighth delay is 32000 and the ninth is 60000 rather than 64000. A base above the ceiling
        // yields the ceiling throughout.
        if (current < ceiling) current = std::min(current * factor, ceiling);
    }
    return Value::object(out);
}

constexpr BuiltinEntry kEntries[] = {
    named<"http_status_ok", b_http_status_ok>("http_status_ok(status)",
        "Checks whether an HTTP status is in the 2xx range."),
    named<"http_status_text", b_http_status_text>("http_status_text(status)",
        "Returns the reason phrase of an HTTP status."),
    named<"http_status_retryable", b_http_status_retryable>("http_status_retryable(status)",
        "Checks whether an HTTP status is worth retrying."),
    named<"http_retry_after", b_http_retry_after, 1, 2>("http_retry_after(headers_or_value, [default_ms])",
        "Reads a Retry-After header as a wait in milliseconds."),
    named<"http_backoff_delays", b_http_backoff_delays, 1, 4>("http_backoff_delays(attempts, [base_ms], [factor], [max_ms])",
        "Builds capped exponential backoff delays in milliseconds."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> status_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
