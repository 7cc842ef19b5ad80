// 3-D vector builtins. Each vector3_ name is the same function as its vec3_
// name, and messages always use the vec3_ form.

#include <cmath>
#include <numbers>

#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/graphics/vec3.h"

namespace ZevoStd {

namespace {

// Implements the script-facing vector arithmetic: arguments are read into Vec3 values, combined in
// doubles, and returned as a number or a new three-element array. Functions taking only vectors go
// through one() or two(), which check the count before touching args; those that also take numbers
// or a matrix read args directly and have their counts in kEntries. No state is kept between
// calls, and inputs are never modified. Zero-length vectors get explicit results wherever a
// division would follow.
struct Pair {
    Vec3 a;
    Vec3 b;
};

Vec3 one(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, 1, line);
    return need_vec3(name, args[0], 0, line);
}

// The braced return evaluates left to right, so when both arguments are bad the error names the
// first.
Pair two(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 2, 2, line);
    return {need_vec3(name, args[0], 0, line), need_vec3(name, args[1], 1, line)};
}

double length(const Vec3& v) noexcept { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// There is no count check here; the table entry carries the bounds 3, 3. The same holds for the
// scale, lerp and transform4 functions, whose argc is unnamed too.
Value b_vec3(const char* self, const Value* args, int, int line) {
    const double x = need_num(self, args[0], 0, line);
    const double y = need_num(self, args[1], 1, line);
    const double z = need_num(self, args[2], 2, line);
    return make_vec3_value(x, y, z);
}

Value b_vec3_add(const char* self, const Value* args, int argc, int line) {
    const auto [a, b] = two(self, args, argc, line);
    return make_vec3_value(a.x + b.x, a.y + b.y, a.z + b.z);
}

Value b_vec3_sub(const char* self, const Value* args, int argc, int line) {
    const auto [a, b] = two(self, args, argc, line);
    return make_vec3_value(vec3_sub(a, b));
}

Value b_vec3_neg(const char* self, const Value* args, int argc, int line) {
    const Vec3 a = one(self, args, argc, line);
    return make_vec3_value(-a.x, -a.y, -a.z);
}

Value b_vec3_scale(const char* self, const Value* args, int, int line) {
    const Vec3 a = need_vec3(self, args[0], 0, line);
    const double s = need_num(self, args[1], 1, line);
    return make_vec3_value(a.x * s, a.y * s, a.z * s);
}

Value b_vec3_dot(const char* self, const Value* args, int argc, int line) {
    const auto [a, b] = two(self, args, argc, line);
    return Value::number(vec3_dot(a, b));
}

Value b_vec3_cross(const char* self, const Value* args, int argc, int line) {
    const auto [a, b] = two(self, args, argc, line);
    return make_vec3_value(vec3_cross(a, b));
}

Value b_vec3_norm(const char* self, const Value* args, int argc, int line) {
    return Value::number(length(one(self, args, argc, line)));
}

Value b_vec3_normalize(const char* self, const Value* args, int argc, int line) {
    const Vec3 a = one(self, args, argc, line);
    const double len = length(a);
    // A zero vector has no direction, and dividing by its length would give NaN components, so it
    // comes back as zero.
    if (len == 0.0) return make_vec3_value(0.0, 0.0, 0.0);
    return make_vec3_value(a.x / len, a.y / len, a.z / len);
}

Value b_vec3_distance(const char* self, const Value* args, int argc, int line) {
    const auto [a, b] = two(self, args, argc, line);
    return Value::number(length(vec3_sub(a, b)));
}

Value b_vec3_midpoint(const char* self, const Value* args, int argc, int line) {
    const auto [a, b] = two(self, args, argc, line);
    return make_vec3_value((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5);
}

// t is not clamped, so values outside 0..1 extrapolate: from 0 to 10, t = 0.25 gives 2.5 and t =
// 1.5 gives 15.
Value b_vec3_lerp(const char* self, const Value* args, int, int line) {
    const Vec3 a = need_vec3(self, args[0], 0, line);
    const Vec3 b = need_vec3(self, args[1], 1, line);
    const double t = need_num(self, args[2], 2, line);
    return make_vec3_value(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// Uses dot(a, b) / (|a| |b|) as the cosine, giving radians from 0 to pi. For (1, 0, 0) and (0, 2,
// 0) the cosine is 0 and the result pi/2. A zero-length input has no angle and gives 0.
Value b_vec3_angle(const char* self, const Value* args, int argc, int line) {
    const auto [a, b] = two(self, args, argc, line);
    const double la = length(a);
    const double lb = length(b);
    if (la == 0.0 || lb == 0.0) return Value::number(0.0);
    const double c = vec3_dot(a, b) / (la * lb);
    // Rounding can push the cosine of nearly parallel vectors just past 1 or -1, where acos
    // returns NaN, so both ends are settled before the call. The c != c test is true only for NaN,
    // which also gives 0.
    if (c >= 1.0 || c != c) return Value::number(0.0);
    if (c <= -1.0) return Value::number(std::numbers::pi);
    return Value::number(std::acos(c));
}

// Scales b by dot(a, b) / dot(b, b), so b need not have unit length and no square root is taken.
// With a = (3, 4, 0) and b = (2, 0, 0), k = 6 / 4 = 1.5 and the result is (3, 0, 0).
Value b_vec3_project(const char* self, const Value* args, int argc, int line) {
    const auto [a, b] = two(self, args, argc, line);
    const double bb = vec3_dot(b, b);
    if (bb == 0.0) return make_vec3_value(0.0, 0.0, 0.0);
    const double k = vec3_dot(a, b) / bb;
    return make_vec3_value(b.x * k, b.y * k, b.z * k);
}

// The part of a left after subtracting its projection on b: (3, 4, 0) against (2, 0, 0) leaves (0,
// 4, 0). A zero b projects to zero, so a is returned whole, which keeps project plus reject equal
// to a, up to rounding.
Value b_vec3_reject(const char* self, const Value* args, int argc, int line) {
    const auto [a, b] = two(self, args, argc, line);
    const double bb = vec3_dot(b, b);
    if (bb == 0.0) return make_vec3_value(a);
    const double k = vec3_dot(a, b) / bb;
    return make_vec3_value(a.x - b.x * k, a.y - b.y * k, a.z - b.z * k);
}

// Mirrors v in the plane through the origin with normal n. Dividing by dot(n, n) lets n have any
// nonzero length: v = (1, -1, 0) and n = (0, 2, 0) give k = 2 * -2 / 4 = -1 and the result (1, 1,
// 0). A zero n defines no plane, so v is returned unchanged.
Value b_vec3_reflect(const char* self, const Value* args, int argc, int line) {
    const auto [v, n] = two(self, args, argc, line);
    const double nn = vec3_dot(n, n);
    if (nn == 0.0) return make_vec3_value(v);
    const double k = 2.0 * vec3_dot(v, n) / nn;
    return make_vec3_value(v.x - n.x * k, v.y - n.y * k, v.z - n.z * k);
}

Value b_vec3_transform4(const char* self, const Value* args, int, int line) {
    const Vec3 v = need_vec3(self, args[0], 0, line);
    // Left uninitialised because need_mat4 either fills all sixteen elements or throws before m is
    // used.
    double m[16];
    need_mat4(self, args[1], 1, line, m);
    return make_vec3_value(vec3_transform_point(v, m));
}

// A name and its alias must keep the same function and the same bounds, or the two spellings would
// behave differently. Entries without bounds belong to functions that check the count themselves
// through one() or two().
constexpr BuiltinEntry kEntries[] = {
    named<"vec3", b_vec3, 3, 3>(),
    alias<"vector3", "vec3", b_vec3, 3, 3>(),
    named<"vec3_add", b_vec3_add>(),
    alias<"vector3_add", "vec3_add", b_vec3_add>(),
    named<"vec3_sub", b_vec3_sub>(),
    alias<"vector3_sub", "vec3_sub", b_vec3_sub>(),
    named<"vec3_neg", b_vec3_neg>(),
    alias<"vector3_neg", "vec3_neg", b_vec3_neg>(),
    named<"vec3_scale", b_vec3_scale, 2, 2>(),
    alias<"vector3_scale", "vec3_scale", b_vec3_scale, 2, 2>(),
    named<"vec3_dot", b_vec3_dot>(),
    alias<"vector3_dot", "vec3_dot", b_vec3_dot>(),
    named<"vec3_cross", b_vec3_cross>(),
    alias<"vector3_cross", "vec3_cross", b_vec3_cross>(),
    named<"vec3_norm", b_vec3_norm>(),
    alias<"vector3_norm", "vec3_norm", b_vec3_norm>(),
    named<"vec3_normalize", b_vec3_normalize>(),
    alias<"vector3_normalize", "vec3_normalize", b_vec3_normalize>(),
    named<"vec3_distance", b_vec3_distance>(),
    alias<"vector3_distance", "vec3_distance", b_vec3_distance>(),
    named<"vec3_midpoint", b_vec3_midpoint>(),
    alias<"vector3_midpoint", "vec3_midpoint", b_vec3_midpoint>(),
    named<"vec3_lerp", b_vec3_lerp, 3, 3>(),
    alias<"vector3_lerp", "vec3_lerp", b_vec3_lerp, 3, 3>(),
    named<"vec3_angle", b_vec3_angle>(),
    alias<"vector3_angle", "vec3_angle", b_vec3_angle>(),
    named<"vec3_project", b_vec3_project>(),
    alias<"vector3_project", "vec3_project", b_vec3_project>(),
    named<"vec3_reject", b_vec3_reject>(),
    alias<"vector3_reject", "vec3_reject", b_vec3_reject>(),
    named<"vec3_reflect", b_vec3_reflect>(),
    alias<"vector3_reflect", "vec3_reflect", b_vec3_reflect>(),
    named<"vec3_transform4", b_vec3_transform4, 2, 2>(),
    alias<"vector3_transform4", "vec3_transform4", b_vec3_transform4, 2, 2>(),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> vec3_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
