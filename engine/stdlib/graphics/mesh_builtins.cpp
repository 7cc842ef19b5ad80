// Triangle meshes as plain dictionaries: a cube generator, bounds, face
// normals and matrix transforms.

#include <cmath>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/graphics/vec3.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

// The vertex array of a mesh dictionary.
GCArray* mesh_vertices(const char* name, const Value& mesh, int index, int line) {
    // Two different errors are possible: need_dict handles a value that is no dictionary, while a
    // missing or non-array "vertices" raises the message below. The lookup uses find, so it adds
    // no key to the script's mesh.
    GCDict* dict = need_dict(name, mesh, index, line);
    auto it = dict->entries.find("vertices");
    if (it == dict->entries.end() || !it->second.is_arr()) {
        throw JitThrow(std::string(name) + "(): mesh must contain a vertices array", line);
    }
    // This is the mesh's own array, not a copy, so callers here read it through a const pointer.
    return it->second.as_array();
}

namespace {

// A further vertex: must be an array (need_arr's message) of three.
Vec3 vertex_at(const char* name, const Value& v, int line) { return need_vec3(name, v, 0, line); }

// Makes one new vector value per entry in the same order, so positions in the result match those
// in the input.
Value vectors_value(const std::vector<Vec3>& vs) {
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(vs.size());
    for (const Vec3& v : vs) out->elements.push_back(make_vec3_value(v));
    return Value::object(out);
}

Value index_array(std::initializer_list<int> indices) {
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(indices.size());
    for (int i : indices) out->elements.push_back(Value::number(i));
    return Value::object(out);
}

// Both arguments are optional, and a nil center counts as left out. The mesh is a dictionary of
// kind, vertices, faces and edges, where faces and edges refer to vertices by zero-based index.
Value b_mesh_cube(const char* self, const Value* args, int argc, int line) {
    double size = 1.0;
    if (argc >= 1) {
        size = need_num(self, args[0], 0, line);
        // Zero, negative, infinite and NaN sizes are all refused, so the cube cannot be flat or
        // turned inside out.
        if (!std::isfinite(size) || !(size > 0.0)) {
            throw JitThrow(std::string(self) + "(): size must be a positive finite number", line);
        }
    }
    const double half = size * 0.5;
    Vec3 c;
    if (argc >= 2 && !args[1].is_nil()) c = need_vec3(self, args[1], 1, line);

    GCDict* mesh = GC::allocate<GCDict>();
    const Value mesh_value = Value::object(mesh);
    mesh->entries["kind"] = Value::string("mesh");

    // Corners 0 to 3 go round the low-z side and 4 to 7 round the high-z side in the same order,
    // so corner i + 4 lies straight across from corner i. The face and edge tables depend on this
    // order.
    static constexpr int kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    GCArray* vertices = GC::allocate<GCArray>();
    // The array goes into the mesh while still empty and is filled afterwards through the pointer;
    // faces and edges are handled the same way.
    mesh->entries["vertices"] = Value::object(vertices);
    vertices->elements.reserve(8);
    for (const auto& s : kSigns) {
        vertices->elements.push_back(make_vec3_value(s[0] < 0 ? c.x - half : c.x + half,
                                                     s[1] < 0 ? c.y - half : c.y + half,
                                                     s[2] < 0 ? c.z - half : c.z + half));
    }

    GCArray* faces = GC::allocate<GCArray>();
    mesh->entries["faces"] = Value::object(faces);
    // Two triangles per side, wound so that the cross product in mesh_face_normals points outward.
    // For {0, 2, 1} the sides (2, 2, 0) and (2, 0, 0) of a size-2 cube give (0, 0, -4), which
    // faces away from the centre on the low-z side.
    static constexpr int kFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                          {3, 6, 2}, {3, 7, 6}, {1, 2, 6}, {1, 6, 5}, {0, 4, 7}, {0, 7, 3}};
    faces->elements.reserve(12);
    for (const auto& f : kFaces) faces->elements.push_back(index_array({f[0], f[1], f[2]}));

    GCArray* edges = GC::allocate<GCArray>();
    mesh->entries["edges"] = Value::object(edges);
    // Four edges round the low-z side, four round the high-z side, then the four joining them.
    // Diagonals of the triangulated sides are left out.
    static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    edges->elements.reserve(12);
    for (const auto& e : kEdges) edges->elements.push_back(index_array({e[0], e[1]}));
    return mesh_value;
}

Value b_mesh_bounds(const char* self, const Value* args, int, int line) {
    const GCArray* vertices = mesh_vertices(self, args[0], 0, line);
    // An empty mesh has no bounds, and the code below reads the first vertex unconditionally.
    if (vertices->elements.empty()) {
        throw JitThrow(std::string(self) + "(): mesh must contain at least one vertex", line);
    }
    // Starting both corners at the first vertex avoids a made-up start value that could end up in
    // the result.
    Vec3 lo = vertex_at(self, vertices->elements[0], line);
    Vec3 hi = lo;
    for (std::size_t i = 1; i < vertices->elements.size(); ++i) {
        const Vec3 v = vertex_at(self, vertices->elements[i], line);
        if (v.x < lo.x) lo.x = v.x;
        if (v.y < lo.y) lo.y = v.y;
        if (v.z < lo.z) lo.z = v.z;
        if (v.x > hi.x) hi.x = v.x;
        if (v.y > hi.y) hi.y = v.y;
        if (v.z > hi.z) hi.z = v.z;
    }
    GCDict* out = GC::allocate<GCDict>();
    out->entries["min"] = make_vec3_value(lo);
    out->entries["max"] = make_vec3_value(hi);
    out->entries["size"] = make_vec3_value(vec3_sub(hi, lo));
    // The centre is the middle of the box, not the average of the vertices: x values 0, 0 and 6
    // give 3, not 2.
    out->entries["center"] = make_vec3_value((hi.x + lo.x) * 0.5, (hi.y + lo.y) * 0.5, (hi.z + lo.z) * 0.5);
    return Value::object(out);
}

// Returns one normal per face, in face order. Only the first three indices of a face are used, so
// the rest of a larger polygon has no influence on its normal.
Value b_mesh_face_normals(const char* self, const Value* args, int, int line) {
    GCDict* mesh = need_dict(self, args[0], 0, line);
    const GCArray* vertices = mesh_vertices(self, args[0], 0, line);
    auto faces_it = mesh->entries.find("faces");
    if (faces_it == mesh->entries.end() || !faces_it->second.is_arr()) {
        throw JitThrow(std::string(self) + "(): mesh must contain a faces array", line);
    }
    const GCArray* faces = faces_it->second.as_array();
    // Kept as a double because script indices are doubles and are compared before being converted.
    const double count = static_cast<double>(vertices->elements.size());

    // Everything is checked before the result is built, so an error leaves
    // nothing half made.
    std::vector<Vec3> normals;
    normals.reserve(faces->elements.size());
    for (const Value& face_value : faces->elements) {
        const GCArray* face = need_arr(self, face_value, 0, line);
        if (face->elements.size() < 3) {
            throw JitThrow(std::string(self) + "(): each face needs at least 3 indices", line);
        }
        Vec3 corner[3];
        for (int k = 0; k < 3; ++k) {
            const Value idx = face->elements[k];
            if (!idx.is_num()) throw JitThrow(std::string(self) + "(): face indices must be numbers", line);
            const double d = idx.as_num();
            // Written as a negated range so that NaN fails too; fractions such as 1.5 are refused
            // by the floor test. Only then is the cast to an index well defined.
            if (!(d >= 0.0 && d < count) || d != std::floor(d)) {
                throw JitThrow(std::string(self) + "(): face index out of range", line);
            }
            corner[k] = vertex_at(self, vertices->elements[static_cast<std::size_t>(d)], line);
        }
        // The order of the corners decides the side the normal points to; reversing a face flips
        // it.
        const Vec3 n = vec3_cross(vec3_sub(corner[1], corner[0]), vec3_sub(corner[2], corner[0]));
        const double len = std::sqrt(vec3_dot(n, n));
        // A face without area keeps a zero vector, since dividing by a length of 0 would give NaN.
        // Otherwise (0, 0, 0), (2, 0, 0), (0, 2, 0) has cross product (0, 0, 4) with length 4,
        // which gives (0, 0, 1).
        normals.push_back(len == 0.0 ? Vec3{} : Vec3{n.x / len, n.y / len, n.z / len});
    }
    return vectors_value(normals);
}

// Returns a new mesh and leaves the source's vertices as they were. Only kind, vertices, faces and
// edges are carried over; other keys of the source are not.
Value b_mesh_transform4(const char* self, const Value* args, int, int line) {
    GCDict* source = need_dict(self, args[0], 0, line);
    const GCArray* vertices = mesh_vertices(self, args[0], 0, line);
    double m[16];
    need_mat4(self, args[1], 1, line, m);

    std::vector<Vec3> moved;
    moved.reserve(vertices->elements.size());
    // The vertex order is preserved, which is what lets the old face and edge indices fit the new
    // mesh.
    for (const Value& v : vertices->elements) moved.push_back(vec3_transform_point(vertex_at(self, v, line), m));

    // An existing array is shared, not duplicated, so a later change to its contents shows in both
    // meshes. A missing or non-array entry becomes an empty array of its own.
    const auto shared_or_new = [&](const char* key) {
        auto it = source->entries.find(key);
        if (it != source->entries.end() && it->second.is_arr()) return it->second;
        return Value::object(GC::allocate<GCArray>());
    };
    GCDict* out = GC::allocate<GCDict>();
    out->entries["kind"] = Value::string("mesh");
    out->entries["vertices"] = vectors_value(moved);
    out->entries["faces"] = shared_or_new("faces");
    out->entries["edges"] = shared_or_new("edges");
    return Value::object(out);
}

constexpr BuiltinEntry kEntries[] = {
    named<"mesh_cube", b_mesh_cube, 0, 2>("mesh_cube([size], [center])",
        "Builds a cube mesh with vertices and faces."),
    named<"mesh_bounds", b_mesh_bounds, 1, 1>("mesh_bounds(mesh)",
        "Returns the bounding box of a mesh with its size and center."),
    named<"mesh_face_normals", b_mesh_face_normals, 1, 1>("mesh_face_normals(mesh)",
        "Returns one unit normal per face of a mesh."),
    named<"mesh_transform4", b_mesh_transform4, 2, 2>("mesh_transform4(mesh, matrix)",
        "Applies a 4x4 matrix to every vertex of a mesh."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> mesh_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
