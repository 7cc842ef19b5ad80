#pragma once
// Named double-to-integer conversions for the core builtins: truncation
// toward zero that saturates at the type's bounds, with NaN giving 0, so no
// unchecked double ever reaches a raw cast.

#include <cstdint>

namespace ZevoStd {

inline std::int64_t trunc_to_i64(double d) noexcept {
    if (d != d) return 0;
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

inline std::int32_t trunc_to_i32(double d) noexcept {
    if (d != d) return 0;
    if (d >= 2147483648.0) return INT32_MAX;
    if (d <= -2147483649.0) return INT32_MIN;
    return static_cast<std::int32_t>(d);
}

// Truncation toward zero with the hardware conversion's answer for what does
// not fit: NaN and values outside the signed 64-bit range give INT64_MIN.
inline std::int64_t trunc_to_i64_or_min(double d) noexcept {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

}  // namespace ZevoStd
