// Shared vector and matrix readers.

#include "stdlib/graphics/vec3.h"

#include <cmath>
#include <string>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

// Turns script arrays into plain doubles for vector maths and packs results into new script
// arrays. Both readers obtain the array through need_arr, then test its length before converting
// elements with to_num, so a wrong shape throws at the script's line. The Vec3 overload forwards
// to the reference one and so shares its checks and message.
void need_vec3(const char* name, const Value& v, int index, int line, double& x, double& y, double& z) {
    const GCArray* a = need_arr(name, v, index, line);
    if (a->elements.size() != 3) {
        throw JitThrow(std::string(name) + "(): arg " + std::to_string(index + 1) + " must be a 3D vector", line);
    }
    x = a->elements[0].to_num();
    y = a->elements[1].to_num();
    z = a->elements[2].to_num();
}

Vec3 need_vec3(const char* name, const Value& v, int index, int line) {
    Vec3 out;
    need_vec3(name, v, index, line, out.x, out.y, out.z);
    return out;
}

void need_mat4(const char* name, const Value& v, int index, int line, double out[16]) {
    const GCArray* a = need_arr(name, v, index, line);
    const auto bad = [&]() {
        return JitThrow(std::string(name) + "(): arg " + std::to_string(index + 1) +
                            " must be a flat 16-value matrix or 4x4 nested matrix",
                        line);
    };
    if (a->elements.size() == 16) {
        for (int i = 0; i < 16; ++i) out[i] = a->elements[i].to_num();
        return;
    }
    if (a->elements.size() != 4) throw bad();
    // Rows are checked and converted one at a time, so out can be partly written when a later row
    // throws.
    for (int r = 0; r < 4; ++r) {
        const Value row = a->elements[r];
        if (!row.is_arr() || row.as_array()->elements.size() != 4) throw bad();
        for (int c = 0; c < 4; ++c) out[4 * r + c] = row.as_array()->elements[c].to_num();
    }
}

Value make_vec3_value(double x, double y, double z) {
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(3);
    out->elements.push_back(Value::number(x));
    out->elements.push_back(Value::number(y));
    out->elements.push_back(Value::number(z));
    return Value::object(out);
}

// v is a column with an implied fourth component of 1, so translation sits in m[3], m[7] and
// m[11]: identity with m[3] = 5 moves (1, 2, 3) to (6, 2, 3).
Vec3 vec3_transform_point(const Vec3& v, const double m[16]) noexcept {
    Vec3 p{m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3], m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7],
           m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11]};
    const double w = m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15];
    // With w = 2, (4, 6, 8) becomes (2, 3, 4). A NaN w fails both tests and leaves p undivided.
    if (std::fabs(w) > 1e-12 && std::fabs(w - 1.0) > 1e-12) {
        p.x /= w;
        p.y /= w;
        p.z /= w;
    }
    return p;
}

}  // namespace ZevoStd
