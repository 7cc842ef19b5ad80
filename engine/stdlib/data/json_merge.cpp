// Deep copy and JSON merge patch. Both recurse once per nesting level, so
// both count levels and stop a value that holds itself with a JitThrow.

#include <string>
#include <utility>

#include "vm/gc.h"
#include "stdlib/data/json_io.h"
#include "stdlib/data/json_path.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

[[noreturn]] void too_deep(const char* name, int line) {
    // The 1000 in this text is written by hand and has to change together with kJsonMaxDepth.
    json_path_fail(name, "value is nested more than 1000 levels deep or contains itself", line);
}

Value copy_at(const Value& v, int depth, int line, const char* name) {
    int kind = v.obj_kind();
    // Values that are not containers are returned before the depth test, so a number inside the
    // deepest permitted array still copies, while one more array there is refused.
    if (kind != GC_ARRAY && kind != GC_DICT) return v;
    if (depth >= kJsonMaxDepth) too_deep(name, line);
    if (kind == GC_ARRAY) {
        const auto& src = v.as_array()->elements;
        GCArray* out = GC::allocate<GCArray>();
        out->elements.reserve(src.size());
        // No record is kept of containers already copied: an array holding the same dict twice
        // gets two separate copies.
        for (const Value& e : src) out->elements.push_back(copy_at(e, depth + 1, line, name));
        return Value::object(out);
    }
    GCDict* out = GC::allocate<GCDict>();
    for (const auto& [key, value] : v.as_dict()->entries) {
        out->entries.insert_or_assign(key, copy_at(value, depth + 1, line, name));
    }
    return Value::object(out);
}

Value merge_at(const Value& target, const Value& patch, int depth, int line, const char* name) {
    // A patch that is not a dict replaces the target whole. Nils inside a patch array are copied
    // as they are, not treated as removals.
    if (!patch.is_dict()) return copy_at(patch, depth, line, name);
    if (depth >= kJsonMaxDepth) too_deep(name, line);
    GCDict* out = GC::allocate<GCDict>();
    // A target of another kind counts as an empty dict, so its old value disappears.
    if (target.is_dict()) {
        for (const auto& [key, value] : target.as_dict()->entries) {
            out->entries.insert_or_assign(key, copy_at(value, depth + 1, line, name));
        }
    }
    for (const auto& [key, value] : patch.as_dict()->entries) {
        // Nil removes the key, and a key that is absent is no error. Target {a: 1, b: 2} with
        // patch {a: nil, b: 3, c: {d: nil}} gives {b: 3, c: {}}.
        if (value.is_nil()) {
            out->entries.erase(key);
            continue;
        }
        auto it = out->entries.find(key);
        // A missing key merges against nil instead of being copied straight in, so that nils
        // nested in the patch are still dropped.
        Value current = it == out->entries.end() ? Value::nil() : it->second;
        Value merged = merge_at(current, value, depth + 1, line, name);
        out->entries.insert_or_assign(key, merged);
    }
    return Value::object(out);
}

}  // namespace

Value json_deep_copy(const Value& v, int line, const char* name) { return copy_at(v, 0, line, name); }

Value json_merge_patch_value(const Value& target, const Value& patch, int line, const char* name) {
    return merge_at(target, patch, 0, line, name);
}

}  // namespace ZevoStd
