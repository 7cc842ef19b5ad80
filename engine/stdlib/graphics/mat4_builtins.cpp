// 4x4 matrix builtins: row-major, results always flat.

#include <cmath>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/graphics/vec3.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Builds a fresh array of 16 numbers in index order, so entry 4 * row + column of the result is
// that cell of the matrix.
Value matrix_value(const double m[16]) {
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(16);
    for (int i = 0; i < 16; ++i) out->elements.push_back(Value::number(m[i]));
    return Value::object(out);
}

void identity(double m[16]) noexcept {
    // The diagonal sits at 0, 5, 10 and 15, exactly the multiples of 5 below 16.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

Value b_mat4_identity(const char*, const Value*, int, int) {
    double m[16];
    identity(m);
    return matrix_value(m);
}

// The identity with three numbers placed at the given entries.
Value placed(const char* name, const Value* args, int argc, int line, const int (&at)[3]) {
    // The argument count is checked here because the entries for mat4_translate and mat4_scale are
    // registered without one; args must not be read before this.
    need_args(name, argc, 3, 3, line);
    double m[16];
    identity(m);
    for (int i = 0; i < 3; ++i) m[at[i]] = need_num(name, args[i], i, line);
    return matrix_value(m);
}

Value b_mat4_translate(const char* self, const Value* args, int argc, int line) {
    // These are the last column of the first three rows, so points are treated as column vectors
    // to the right of the matrix.
    return placed(self, args, argc, line, {3, 7, 11});
}

Value b_mat4_scale(const char* self, const Value* args, int argc, int line) {
    // The first three diagonal entries; the last one stays 1.
    return placed(self, args, argc, line, {0, 5, 10});
}

Value b_mat4_rotate_y(const char* self, const Value* args, int, int line) {
    const double angle = need_num(self, args[0], 0, line);
    double s = 0.0;
    double c = 0.0;
    ::sincos(angle, &s, &c);
    // Sine is positive in the top row, so a quarter turn (s = 1, c = 0) takes the point (0, 0, 1)
    // to (1, 0, 0).
    const double m[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
    return matrix_value(m);
}

Value b_mat4_mul(const char* self, const Value* args, int, int line) {
    double a[16];
    double b[16];
    need_mat4(self, args[0], 0, line, a);
    need_mat4(self, args[1], 1, line, b);
    double m[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            // Row r of a meets column c of b. Entry 7 (r = 1, c = 3) is a[4]*b[3] + a[5]*b[7] +
            // a[6]*b[11] + a[7]*b[15]. With column vectors the product applies b first, then a, so
            // swapping the arguments changes the result.
            for (int k = 0; k < 4; ++k) sum += a[4 * r + k] * b[4 * k + c];
            m[4 * r + c] = sum;
        }
    }
    return matrix_value(m);
}

constexpr BuiltinEntry kEntries[] = {
    named<"mat4_identity", b_mat4_identity, 0, 0>("mat4_identity()",
        "Returns a row-major 4x4 identity transform matrix."),
    named<"mat4_translate", b_mat4_translate>("mat4_translate(tx, ty, tz)",
        "Returns a row-major 4x4 translation matrix."),
    named<"mat4_scale", b_mat4_scale>("mat4_scale(sx, sy, sz)",
        "Returns a row-major 4x4 scaling matrix."),
    named<"mat4_rotate_y", b_mat4_rotate_y, 1, 1>("mat4_rotate_y(angle)",
        "Returns a row-major 4x4 rotation about the y axis by an angle in radians."),
    named<"mat4_mul", b_mat4_mul, 2, 2>("mat4_mul(a, b)",
        "Multiplies two row-major 4x4 matrices."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> mat4_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
