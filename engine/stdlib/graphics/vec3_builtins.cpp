// 3-D vector builtins. Each vector3_ name is the same function as its vec3_
// name, and messages always use the vec3_ form.

#include <cmath>
#include <numbers>

#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/checkers.h"
#include "stdlib/graphics/vec3.h"

namespace ZevoStd {

namespace {

struct Pair {
    Vec3 a;
    Vec3 b;
};

Vec3 one(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 1, 1, line);
    return need_vec3(name, args[0], 0, line);
}

Pair two(const char* name, const Value* args, int argc, int line) {
    need_args(name, argc, 2, 2, line);
    return {need_vec3(name, args[0], 0, line), need_vec3(name, args[1], 1, line)};
}

double length(const Vec3& v) noexcept { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Value b_vec3(const Value* args, int argc, int line) {
    need_args("vec3", argc, 3, 3, line);
    const double x = need_num("vec3", args[0], 0, line);
    const double y = need_num("vec3", args[1], 1, line);
    const double z = need_num("vec3", args[2], 2, line);
    return make_vec3_value(x, y, z);
}

Value b_vec3_add(const Value* args, int argc, int line) {
    const auto [a, b] = two("vec3_add", args, argc, line);
    return make_vec3_value(a.x + b.x, a.y + b.y, a.z + b.z);
}

Value b_vec3_sub(const Value* args, int argc, int line) {
    const auto [a, b] = two("vec3_sub", args, argc, line);
    return make_vec3_value(vec3_sub(a, b));
}

Value b_vec3_neg(const Value* args, int argc, int line) {
    const Vec3 a = one("vec3_neg", args, argc, line);
    return make_vec3_value(-a.x, -a.y, -a.z);
}

Value b_vec3_scale(const Value* args, int argc, int line) {
    need_args("vec3_scale", argc, 2, 2, line);
    const Vec3 a = need_vec3("vec3_scale", args[0], 0, line);
    const double s = need_num("vec3_scale", args[1], 1, line);
    return make_vec3_value(a.x * s, a.y * s, a.z * s);
}

Value b_vec3_dot(const Value* args, int argc, int line) {
    const auto [a, b] = two("vec3_dot", args, argc, line);
    return Value::number(vec3_dot(a, b));
}

Value b_vec3_cross(const Value* args, int argc, int line) {
    const auto [a, b] = two("vec3_cross", args, argc, line);
    return make_vec3_value(vec3_cross(a, b));
}

Value b_vec3_norm(const Value* args, int argc, int line) {
    return Value::number(length(one("vec3_norm", args, argc, line)));
}

Value b_vec3_normalize(const Value* args, int argc, int line) {
    const Vec3 a = one("vec3_normalize", args, argc, line);
    const double len = length(a);
    if (len == 0.0) return make_vec3_value(0.0, 0.0, 0.0);
    return make_vec3_value(a.x / len, a.y / len, a.z / len);
}

Value b_vec3_distance(const Value* args, int argc, int line) {
    const auto [a, b] = two("vec3_distance", args, argc, line);
    return Value::number(length(vec3_sub(a, b)));
}

Value b_vec3_midpoint(const Value* args, int argc, int line) {
    const auto [a, b] = two("vec3_midpoint", args, argc, line);
    return make_vec3_value((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5);
}

Value b_vec3_lerp(const Value* args, int argc, int line) {
    need_args("vec3_lerp", argc, 3, 3, line);
    const Vec3 a = need_vec3("vec3_lerp", args[0], 0, line);
    const Vec3 b = need_vec3("vec3_lerp", args[1], 1, line);
    const double t = need_num("vec3_lerp", args[2], 2, line);
    return make_vec3_value(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

Value b_vec3_angle(const Value* args, int argc, int line) {
    const auto [a, b] = two("vec3_angle", args, argc, line);
    const double la = length(a);
    const double lb = length(b);
    if (la == 0.0 || lb == 0.0) return Value::number(0.0);
    const double c = vec3_dot(a, b) / (la * lb);
    if (c >= 1.0 || c != c) return Value::number(0.0);
    if (c <= -1.0) return Value::number(std::numbers::pi);
    return Value::number(std::acos(c));
}

Value b_vec3_project(const Value* args, int argc, int line) {
    const auto [a, b] = two("vec3_project", args, argc, line);
    const double bb = vec3_dot(b, b);
    if (bb == 0.0) return make_vec3_value(0.0, 0.0, 0.0);
    const double k = vec3_dot(a, b) / bb;
    return make_vec3_value(b.x * k, b.y * k, b.z * k);
}

Value b_vec3_reject(const Value* args, int argc, int line) {
    const auto [a, b] = two("vec3_reject", args, argc, line);
    const double bb = vec3_dot(b, b);
    if (bb == 0.0) return make_vec3_value(a);
    const double k = vec3_dot(a, b) / bb;
    return make_vec3_value(a.x - b.x * k, a.y - b.y * k, a.z - b.z * k);
}

Value b_vec3_reflect(const Value* args, int argc, int line) {
    const auto [v, n] = two("vec3_reflect", args, argc, line);
    const double nn = vec3_dot(n, n);
    if (nn == 0.0) return make_vec3_value(v);
    const double k = 2.0 * vec3_dot(v, n) / nn;
    return make_vec3_value(v.x - n.x * k, v.y - n.y * k, v.z - n.z * k);
}

Value b_vec3_transform4(const Value* args, int argc, int line) {
    need_args("vec3_transform4", argc, 2, 2, line);
    const Vec3 v = need_vec3("vec3_transform4", args[0], 0, line);
    double m[16];
    need_mat4("vec3_transform4", args[1], 1, line, m);
    return make_vec3_value(vec3_transform_point(v, m));
}

constexpr BuiltinEntry kEntries[] = {
    {"vec3", b_vec3},
    {"vector3", b_vec3},
    {"vec3_add", b_vec3_add},
    {"vector3_add", b_vec3_add},
    {"vec3_sub", b_vec3_sub},
    {"vector3_sub", b_vec3_sub},
    {"vec3_neg", b_vec3_neg},
    {"vector3_neg", b_vec3_neg},
    {"vec3_scale", b_vec3_scale},
    {"vector3_scale", b_vec3_scale},
    {"vec3_dot", b_vec3_dot},
    {"vector3_dot", b_vec3_dot},
    {"vec3_cross", b_vec3_cross},
    {"vector3_cross", b_vec3_cross},
    {"vec3_norm", b_vec3_norm},
    {"vector3_norm", b_vec3_norm},
    {"vec3_normalize", b_vec3_normalize},
    {"vector3_normalize", b_vec3_normalize},
    {"vec3_distance", b_vec3_distance},
    {"vector3_distance", b_vec3_distance},
    {"vec3_midpoint", b_vec3_midpoint},
    {"vector3_midpoint", b_vec3_midpoint},
    {"vec3_lerp", b_vec3_lerp},
    {"vector3_lerp", b_vec3_lerp},
    {"vec3_angle", b_vec3_angle},
    {"vector3_angle", b_vec3_angle},
    {"vec3_project", b_vec3_project},
    {"vector3_project", b_vec3_project},
    {"vec3_reject", b_vec3_reject},
    {"vector3_reject", b_vec3_reject},
    {"vec3_reflect", b_vec3_reflect},
    {"vector3_reflect", b_vec3_reflect},
    {"vec3_transform4", b_vec3_transform4},
    {"vector3_transform4", b_vec3_transform4},
};

}  // namespace

std::span<const BuiltinEntry> vec3_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
