#pragma once
// The members of `graphics3d` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kGraphics3d = std::to_array<ModuleMember>({
    {"identity", "mat4_identity", "graphics3d.identity()"},
    {"translate", "mat4_translate", "graphics3d.translate(tx, ty, tz)"},
    {"scale", "mat4_scale", "graphics3d.scale(sx, sy, sz)"},
    {"rotate_y", "mat4_rotate_y", "graphics3d.rotate_y(angle)"},
    {"mul", "mat4_mul", "graphics3d.mul(a, b)"},
    {"cube", "mesh_cube", "graphics3d.cube([size], [center])"},
    {"transform", "mesh_transform4", "graphics3d.transform(mesh, matrix)"},
    {"bounds", "mesh_bounds", "graphics3d.bounds(mesh)"},
    {"face_normals", "mesh_face_normals", "graphics3d.face_normals(mesh)"},
    {"project", "camera_project", "graphics3d.project(point, camera, [width], [height])"},
    {"mat4_identity", "mat4_identity"},
    {"mat4_translate", "mat4_translate"},
    {"mat4_scale", "mat4_scale"},
    {"mat4_rotate_y", "mat4_rotate_y"},
    {"mat4_mul", "mat4_mul"},
    {"mesh_cube", "mesh_cube"},
    {"mesh_transform4", "mesh_transform4"},
    {"mesh_bounds", "mesh_bounds"},
    {"mesh_face_normals", "mesh_face_normals"},
    {"camera_project", "camera_project"},
});

}  // namespace ZevoStd::members
