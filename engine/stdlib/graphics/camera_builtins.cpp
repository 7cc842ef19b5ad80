// Perspective projection of a point by a look-at camera dictionary.

#include <cmath>
#include <numbers>
#include <string>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/graphics/vec3.h"
#include "stdlib/media/media_options.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "camera_project";

// A missing or nil entry takes the fallback; anything else must pass need_vec3, which is given
// index 1 because the camera is the second argument.
Vec3 camera_vec(const GCDict& camera, const char* key, Vec3 fallback, int line) {
    auto it = camera.entries.find(key);
    if (it == camera.entries.end() || it->second.is_nil()) return fallback;
    return need_vec3(kName, it->second, 1, line);
}

// The fallback avoids a division by zero for a vector without length.
Vec3 unit_or(const Vec3& v, const Vec3& fallback) noexcept {
    const double len = std::sqrt(vec3_dot(v, v));
    if (len == 0.0) return fallback;
    return {v.x / len, v.y / len, v.z / len};
}

Value b_camera_project(const char* self, const Value* args, int argc, int line) {
    need_args(kName, argc, 2, 4, line);
    const Vec3 point = need_vec3(kName, args[0], 0, line);
    const GCDict& camera = *need_dict(kName, args[1], 1, line);
    double width = 1.0;
    double height = 1.0;
    if (argc >= 3) width = need_num(kName, args[2], 2, line);
    if (argc >= 4) height = need_num(kName, args[3], 3, line);
    // The negated comparisons also reject NaN, which width <= 0.0 would let through.
    if (!(width > 0.0) || !(height > 0.0)) throw JitThrow(std::string(self) + "(): viewport must be positive", line);

    const Vec3 position = camera_vec(camera, "position", {0, 0, -1}, line);
    const Vec3 target = camera_vec(camera, "target", {0, 0, 0}, line);
    const Vec3 up = camera_vec(camera, "up", {0, 1, 0}, line);
    const double fov = dict_num_or_default(kName, camera, "fov_deg", 60.0, line);
    const double aspect = dict_num_or_default(kName, camera, "aspect", width / height, line);
    const double near = dict_num_or_default(kName, camera, "near", 0.001, line);
    if (fov <= 0.0 || fov >= 179.0) throw JitThrow(std::string(self) + "(): fov_deg must be between 0 and 179", line);
    if (aspect <= 0.0 || near <= 0.0) throw JitThrow(std::string(self) + "(): aspect and near must be positive", line);

    // If target equals position, f is zero and so is depth. As near is positive, no point is then
    // visible.
    const Vec3 f = unit_or(vec3_sub(target, position), {0, 0, 0});
    // Looking straight along up makes the cross product zero, so a fixed axis stands in for it.
    const Vec3 r = unit_or(vec3_cross(f, up), {1, 0, 0});
    const Vec3 u = vec3_cross(r, f);
    const Vec3 d = vec3_sub(point, position);
    const double depth = vec3_dot(f, d);
    // Visibility depends on depth alone, so a point outside the viewport's edges still counts as
    // visible. The test also keeps depth above zero for the divisions below.
    const bool visible = depth >= near;
    double ndc_x = 0.0;
    double ndc_y = 0.0;
    if (visible) {
        const double t = std::tan(fov * std::numbers::pi / 180.0 * 0.5);
        ndc_x = vec3_dot(r, d) * (1.0 / t) / (aspect * depth);
        ndc_y = vec3_dot(u, d) * (1.0 / t) / depth;
    }

    GCDict* out = GC::allocate<GCDict>();
    // A point that is not visible keeps ndc 0 and lands in the viewport centre, so callers must
    // read "visible" first.
    out->entries["x"] = Value::number((ndc_x + 1.0) * 0.5 * width);
    // Screen y grows downwards: with fov 90, the default camera and a 200 by 100 viewport, the
    // point (0, 0.5, 0) has ndc_y 0.5 and y 25.
    out->entries["y"] = Value::number((1.0 - ndc_y) * 0.5 * height);
    out->entries["depth"] = Value::number(depth);
    out->entries["visible"] = Value::boolean(visible);
    // The third component is the plain distance along the view direction, not a normalised depth.
    out->entries["ndc"] = make_vec3_value(ndc_x, ndc_y, depth);
    return Value::object(out);
}

constexpr BuiltinEntry kEntries[] = {
    named<"camera_project", b_camera_project>("camera_project(point, camera, [width], [height])",
        "Projects a 3-D point through a camera onto the viewport."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> camera_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
