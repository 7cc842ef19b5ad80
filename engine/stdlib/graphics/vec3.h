#pragma once
// Readers and the result builder shared by the vector, matrix, mesh and
// camera builtins. A vector is a script array of three numbers; a matrix is
// sixteen numbers row-major, flat or as four rows of four.

#include "vm/value.h"

namespace ZevoStd {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Elements convert as Value::to_num does; a wrong shape throws
// "<name>(): arg <index+1> must be a 3D vector".
void need_vec3(const char* name, const Value& v, int index, int line, double& x, double& y, double& z);
Vec3 need_vec3(const char* name, const Value& v, int index, int line);

// Throws "<name>(): arg <index+1> must be a flat 16-value matrix or 4x4
// nested matrix" for any other shape.
void need_mat4(const char* name, const Value& v, int index, int line, double out[16]);

// A new array of three numbers (NaN stored canonical).
Value make_vec3_value(double x, double y, double z);
inline Value make_vec3_value(const Vec3& v) { return make_vec3_value(v.x, v.y, v.z); }

// v as a point through m, dividing by w only when it is neither about 0
// nor about 1.
Vec3 vec3_transform_point(const Vec3& v, const double m[16]) noexcept;

inline Vec3 vec3_sub(const Vec3& a, const Vec3& b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double vec3_dot(const Vec3& a, const Vec3& b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 vec3_cross(const Vec3& a, const Vec3& b) noexcept {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace ZevoStd
