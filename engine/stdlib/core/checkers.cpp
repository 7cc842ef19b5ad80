/*
 * Turns script values into native arguments, or throws a JitThrow whose text names the builtin and
 * the argument's position counted from one. The integer checks go through need_num first, so a
 * non-number is reported by its value while a number with a fraction or the wrong sign is reported
 * by the integer rule. The 64-bit count checks reuse the int checks for their failures, then
 * convert the original double again.
 */
#include "stdlib/core/checkers.h"

#include <climits>
#include <cmath>
#include <string_view>

#include "stdlib/core/number_casts.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"
#include "vm/message_value.h"

namespace ZevoStd {

namespace {

// Failures are cold: keep the message building out of the callers' way.
[[noreturn, gnu::cold, gnu::noinline]] void fail_type(const char* name, const Value& v, int index,
                                                     std::string_view what, int line) {
    std::string msg = name;
    msg += "(): arg ";
    msg += std::to_string(index + 1);
    msg += what;
    zevo_append_message_value(msg, v);
    throw JitThrow(std::move(msg), line);
}

[[noreturn, gnu::cold, gnu::noinline]] void fail_int(const char* name, int index, std::string_view what,
                                                    int line) {
    std::string msg = name;
    msg += "(): arg ";
    msg += std::to_string(index + 1);
    msg += what;
    throw JitThrow(std::move(msg), line);
}

// d is integral and not negative here; infinity and values past the int
// range saturate so callers always get a count inside the promised range.
int to_count(double d) noexcept {
    // The bound is tested before the cast because converting an out-of-range double to int is
    // undefined. So 3e9 gives 2147483647.
    if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(d);
}

}  // namespace

[[gnu::cold, gnu::noinline]] void fail_arg_count(const char* name, int argc, int min, int max, int line) {
    std::string msg = name;
    msg += "(): expected ";
    msg += std::to_string(min);
    // With min 1 the text reads "1+" for max -1, "1..2" for max 2 and "1" for max 1.
    if (max < 0) {
        msg += '+';
    } else if (max != min) {
        msg += "..";
        msg += std::to_string(max);
    }
    msg += " arg(s), got ";
    msg += std::to_string(argc);
    throw JitThrow(std::move(msg), line);
}

double need_num(const char* name, const Value& v, int index, int line) {
    if (!v.is_num()) fail_type(name, v, index, " must be a number, got ", line);
    return v.as_num();
}

const std::string& need_str_ref(const char* name, const Value& v, int index, int line) {
    if (!v.is_str()) fail_type(name, v, index, " must be a string, got ", line);
    return v.as_string()->str;
}

std::string need_str(const char* name, const Value& v, int index, int line) {
    return need_str_ref(name, v, index, line);
}

GCArray* need_arr(const char* name, const Value& v, int index, int line) {
    if (!v.is_arr()) fail_type(name, v, index, " must be an array, got ", line);
    return v.as_array();
}

GCDict* need_dict(const char* name, const Value& v, int index, int line) {
    if (!v.is_dict()) fail_type(name, v, index, " must be a dict, got ", line);
    return v.as_dict();
}

int need_positive_int(const char* name, const Value& v, int index, int line) {
    double d = need_num(name, v, index, line);
    // The test is negated so that NaN fails, since d > 0 is false for it. Infinity equals its own
    // floor and goes on to saturate.
    if (!(d > 0 && d == std::floor(d))) fail_int(name, index, " must be a positive integer", line);
    return to_count(d);
}

int need_nonnegative_int(const char* name, const Value& v, int index, int line) {
    double d = need_num(name, v, index, line);
    // NaN is not below 0 but differs from its own floor, so it is refused here too.
    if (d < 0 || d != std::floor(d)) fail_int(name, index, " must be a non-negative integer", line);
    return to_count(d);
}

std::int64_t need_positive_count(const char* name, const Value& v, int index, int line) {
    // The returned int is dropped because it saturates: 3e9 would come back as 2147483647.
    need_positive_int(name, v, index, line);
    return trunc_to_i64(v.as_num());
}

std::int64_t need_nonnegative_count(const char* name, const Value& v, int index, int line) {
    need_nonnegative_int(name, v, index, line);
    return trunc_to_i64(v.as_num());
}

[[noreturn, gnu::cold, gnu::noinline]] void fail_result_too_large(const char* name, int line) {
    throw JitThrow(std::string(name) + "(): result too large", line);
}

}  // namespace ZevoStd
