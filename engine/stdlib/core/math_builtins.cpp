// abs, trigonometry, sqrt, rounding, sign, pow, max, min and clamp. Numbers
// only: a non-number argument fails, it is never converted.

#include <cmath>

#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/checkers.h"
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
    {"abs", b_abs},     {"cos", b_cos},     {"sin", b_sin},     {"tan", b_tan},     {"sqrt", b_sqrt},
    {"ceil", b_ceil},   {"floor", b_floor}, {"round", b_round}, {"sign", b_sign},   {"pow", b_pow},
    {"max", b_max},     {"min", b_min},     {"clamp", b_clamp},
};

}  // namespace

Value b_abs(const Value* args, int argc, int line) { return Value::number(std::fabs(one_num("abs", args, argc, line))); }
Value b_cos(const Value* args, int argc, int line) { return Value::number(std::cos(one_num("cos", args, argc, line))); }
Value b_sin(const Value* args, int argc, int line) { return Value::number(std::sin(one_num("sin", args, argc, line))); }
Value b_tan(const Value* args, int argc, int line) { return Value::number(std::tan(one_num("tan", args, argc, line))); }
Value b_sqrt(const Value* args, int argc, int line) {
    return Value::number(std::sqrt(one_num("sqrt", args, argc, line)));
}
Value b_ceil(const Value* args, int argc, int line) {
    return Value::number(ceil_keep_sign(one_num("ceil", args, argc, line)));
}
Value b_floor(const Value* args, int argc, int line) {
    return Value::number(floor_keep_sign(one_num("floor", args, argc, line)));
}

Value b_round(const Value* args, int argc, int line) {
    double x = one_num("round", args, argc, line);
    return Value::number(x >= 0.0 ? round_nonneg(x) : -round_nonneg(-x));
}

Value b_sign(const Value* args, int argc, int line) {
    double x = one_num("sign", args, argc, line);
    return Value::number(x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0));
}

Value b_pow(const Value* args, int argc, int line) {
    need_args("pow", argc, 2, 2, line);
    double exponent = need_num("pow", args[1], 1, line);
    double base = need_num("pow", args[0], 0, line);
    return Value::number(std::pow(base, exponent));
}

Value b_max(const Value* args, int argc, int line) { return extreme<true>("max", args, argc, line); }
Value b_min(const Value* args, int argc, int line) { return extreme<false>("min", args, argc, line); }

Value b_clamp(const Value* args, int argc, int line) {
    need_args("clamp", argc, 3, 3, line);
    double x = need_num("clamp", args[0], 0, line);
    double lo = need_num("clamp", args[1], 1, line);
    double hi = need_num("clamp", args[2], 2, line);
    if (lo > x) return Value::number(lo);
    if (x > hi) return Value::number(hi);
    return Value::number(x);
}

std::span<const BuiltinEntry> math_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
