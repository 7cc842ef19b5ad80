#pragma once
// Argument checks shared by every builtin, so argument errors read the same
// everywhere. Each throws JitThrow("<name>(): ...", line) on failure and
// otherwise returns the argument in native form. `name` is the builtin's own
// script name, `index` the zero-based argument position.

#include <cstdint>
#include <string>

#include "vm/value.h"

class GCArray;
class GCDict;

namespace ZevoStd {

// need_args's failure, kept out of line (it is cold).
[[noreturn]] void fail_arg_count(const char* name, int argc, int min, int max, int line);
// Count in [min, max]; a negative max means no upper bound.
inline void need_args(const char* name, int argc, int min, int max, int line) {
    if (argc < min || (max >= 0 && argc > max)) [[unlikely]]
        fail_arg_count(name, argc, min, max, line);
}

// Any double, NaN and the infinities included.
double need_num(const char* name, const Value& v, int index, int line);
// A copy of the string's bytes.
std::string need_str(const char* name, const Value& v, int index, int line);
// The string's own bytes without a copy; valid while the string lives.
const std::string& need_str_ref(const char* name, const Value& v, int index, int line);
GCArray* need_arr(const char* name, const Value& v, int index, int line);
// Module objects are dicts and pass.
GCDict* need_dict(const char* name, const Value& v, int index, int line);

// Integral and > 0, or integral and >= 0 (negative zero gives 0). Values
// beyond the int range (positive infinity included) give 2147483647.
int need_positive_int(const char* name, const Value& v, int index, int line);
int need_nonnegative_int(const char* name, const Value& v, int index, int line);

// The same checks and messages, with the exact count instead of the 32-bit
// one: values at or past 2^63 (positive infinity included) give INT64_MAX,
// which the caller's size check refuses (see kMaxBuiltStringBytes).
std::int64_t need_positive_count(const char* name, const Value& v, int index, int line);
std::int64_t need_nonnegative_count(const char* name, const Value& v, int index, int line);

// "<name>(): result too large": a result past the size a builtin may build.
[[noreturn]] void fail_result_too_large(const char* name, int line);

}  // namespace ZevoStd
