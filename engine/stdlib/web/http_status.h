#pragma once
// Reason phrases of status codes and the delta-seconds form of Retry-After.

#include <string>
#include <string_view>

namespace ZevoStd {

// The registered reason phrase, or "" for any other code.
std::string_view http_status_reason(int code) noexcept;

// Whole seconds of ASCII digits (trimmed), at most 2147483, as
// milliseconds; anything else, an HTTP date included, gives fallback.
long long http_retry_after_ms_from_text(std::string text, long long fallback);

}  // namespace ZevoStd
