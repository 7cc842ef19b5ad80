/*
 * Maps each name a script may use on `vector` to a builtin's name. The short names split by kind:
 * `add`, `dot`, `scale` and `norm` lead to the vector_ builtins for arrays of any length, while
 * names ending in 3 lead to the vec3_ family. Rows with call text come first, and the rest are
 * further spellings without it.
 */
#pragma once
// The members of `vector` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// The two families must not be mixed up when a row is added: `add` is vector_add but `add3` is
// vec3_add. Some operations, such as `neg3` and `lerp3`, have no row with call text under either
// spelling, so both stand in the second part. `vector3` and `vec3` reach the same builtin.
inline constexpr auto kVector = std::to_array<ModuleMember>({
    {"vec3", "vec3", "vector.vec3(x, y, z)"},
    {"add", "vector_add", "vector.add(a, b)"},
    {"dot", "vector_dot", "vector.dot(a, b)"},
    {"scale", "vector_scale", "vector.scale(vector, factor)"},
    {"norm", "vector_norm", "vector.norm(vector)"},
    {"add3", "vec3_add", "vector.add3(a, b)"},
    {"sub3", "vec3_sub", "vector.sub3(a, b)"},
    {"dot3", "vec3_dot", "vector.dot3(a, b)"},
    {"cross", "vec3_cross", "vector.cross(a, b)"},
    {"scale3", "vec3_scale", "vector.scale3(a, factor)"},
    {"norm3", "vec3_norm", "vector.norm3(a)"},
    {"normalize3", "vec3_normalize", "vector.normalize3(a)"},
    {"distance3", "vec3_distance", "vector.distance3(a, b)"},
    {"cosine", "vector_cosine", "vector.cosine(a, b)"},
    {"normalize", "vector_normalize", "vector.normalize(vector)"},
    {"search", "vector_search", "vector.search(query, rows, [k], [field])"},
    {"vector_add", "vector_add"},
    {"vector_dot", "vector_dot"},
    {"vector_scale", "vector_scale"},
    {"vector_norm", "vector_norm"},
    {"vector_cosine", "vector_cosine"},
    {"vector_normalize", "vector_normalize"},
    {"vec3_add", "vec3_add"},
    {"vec3_sub", "vec3_sub"},
    {"vec3_dot", "vec3_dot"},
    {"vec3_cross", "vec3_cross"},
    {"vec3_scale", "vec3_scale"},
    {"vec3_norm", "vec3_norm"},
    {"vec3_normalize", "vec3_normalize"},
    {"vec3_distance", "vec3_distance"},
    {"vec3_neg", "vec3_neg"},
    {"vec3_lerp", "vec3_lerp"},
    {"vec3_midpoint", "vec3_midpoint"},
    {"vec3_project", "vec3_project"},
    {"vec3_reject", "vec3_reject"},
    {"vec3_reflect", "vec3_reflect"},
    {"vec3_angle", "vec3_angle"},
    {"vec3_transform4", "vec3_transform4"},
    {"vector_search", "vector_search"},
    {"neg3", "vec3_neg"},
    {"lerp3", "vec3_lerp"},
    {"midpoint3", "vec3_midpoint"},
    {"project3", "vec3_project"},
    {"reject3", "vec3_reject"},
    {"reflect3", "vec3_reflect"},
    {"angle3", "vec3_angle"},
    {"transform4", "vec3_transform4"},
    {"vector3", "vec3"},
});

}  // namespace ZevoStd::members
