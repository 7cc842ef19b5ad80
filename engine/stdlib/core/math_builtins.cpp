// abs, trigonometry, sqrt, rounding, sign, pow, max, min and clamp. Numbers
// only: a non-number argument fails, it is never converted.

#include <cmath>

#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/core/text_math_builtins.h"

namespace ZevoStd {

namespace {

constexpr double kTwoPow52 = 4503599627370496.0;

double one_num(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, 1, line);
    return need_num(name, args[0], 0, line);
}

// Truncate, step by one where the truncation lost a fraction in the wanted
// direction, and keep the argument's sign bit so -0 survives a zero result.
double ceil_keep_sign(double x) noexcept {
    if (x != x || std::fabs(x) >= kTwoPow52) return x;
    double t = static_cast<double>(trunc_to_i64(x));
    if (t < x) t += 1.0;
    return std::copysign(t, x);
}

double floor_keep_sign(double x) noexcept {
    if (x != x || std::fabs(x) >= kTwoPow52) return x;
    double t = static_cast<double>(trunc_to_i64(x));
    if (t > x) t -= 1.0;
    return std::copysign(t, x);
}

// Halves away from zero. Measured from the floor, where x - floor(x) is
// exact; measuring from the ceiling rounds 0.49999999999999994 up, since
// 1 - x rounds to exactly 0.5.
double round_nonneg(double x) noexcept {
    double f = floor_keep_sign(x);
    return x - f >= 0.5 ? f + 1.0 : f;
}

// max and min: the first strictly better argument wins, so ties keep the
// earlier one and a NaN never replaces the running value.
template <bool kMax>
Value extreme(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, -1, line);
    double best = need_num(name, args[0], 0, line);
    for (int i = 1; i < argc; ++i) {
        double x = need_num(name, args[i], i, line);
        if (kMax ? x > best : x < best) best = x;
    }
    return Value::number(best);
}

constexpr BuiltinEntry kEntries[] = {
    named<"abs", b_abs>(),     named<"cos", b_cos>(),     named<"sin", b_sin>(),     named<"tan", b_tan>(),     named<"sqrt", b_sqrt>(),
    named<"ceil", b_ceil>(),   named<"floor", b_floor>(), named<"round", b_round>(), named<"sign", b_sign>(),   named<"pow", b_pow, 2, 2>(),
    named<"max", b_max>(),     named<"min", b_min>(),     named<"clamp", b_clamp, 3, 3>(),
};

}  // namespace

Value b_abs(const char* self, const Value* args, int argc, int line) { return Value::number(std::fabs(one_num(self, args, argc, line))); }
Value b_cos(const char* self, const Value* args, int argc, int line) { return Value::number(std::cos(one_num(self, args, argc, line))); }
Value b_sin(const char* self, const Value* args, int argc, int line) { return Value::number(std::sin(one_num(self, args, argc, line))); }
Value b_tan(const char* self, const Value* args, int argc, int line) { return Value::number(std::tan(one_num(self, args, argc, line))); }
Value b_sqrt(const char* self, const Value* args, int argc, int line) {
    return Value::number(std::sqrt(one_num(self, args, argc, line)));
}
Value b_ceil(const char* self, const Value* args, int argc, int line) {
    return Value::number(ceil_keep_sign(one_num(self, args, argc, line)));
}
Value b_floor(const char* self, const Value* args, int argc, int line) {
    return Value::number(floor_keep_sign(one_num(self, args, argc, line)));
}

Value b_round(const char* self, const Value* args, int argc, int line) {
    double x = one_num(self, args, argc, line);
    return Value::number(x >= 0.0 ? round_nonneg(x) : -round_nonneg(-x));
}

Value b_sign(const char* self, const Value* args, int argc, int line) {
    double x = one_num(self, args, argc, line);
    return Value::number(x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0));
}

Value b_pow(const char* self, const Value* args, int, int line) {
    double exponent = need_num(self, args[1], 1, line);
    double base = need_num(self, args[0], 0, line);
    return Value::number(std::pow(base, exponent));
}

Value b_max(const char* self, const Value* args, int argc, int line) { return extreme<true>(self, args, argc, line); }
Value b_min(const char* self, const Value* args, int argc, int line) { return extreme<false>(self, args, argc, line); }

Value b_clamp(const char* self, const Value* args, int, int line) {
    double x = need_num(self, args[0], 0, line);
    double lo = need_num(self, args[1], 1, line);
    double hi = need_num(self, args[2], 2, line);
    if (lo > x) return Value::number(lo);
    if (x > hi) return Value::number(hi);
    return Value::number(x);
}

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> math_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
