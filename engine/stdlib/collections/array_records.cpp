// Builtins over arrays of records addressed by a JSON path: pluck, group_by
// and count_by.

#include <string>

#include "vm/gc.h"
#include "stdlib/collections/collection_builtins.h"
#include "stdlib/collections/value_order.h"
#include "stdlib/core/checkers.h"
#include "stdlib/data/json_path.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The key text of a row under path; absent and nil keys both give "nil".
std::string group_key(Value row, const std::string& path, int line, const char* name) {
    // A null pointer means the path led to nothing in this row; only a value that was found goes
    // through collection_key_text.
    const Value* found = json_path_find(row, path, line, name);
    return found ? collection_key_text(*found) : std::string("nil");
}

}  // namespace

// Gives one element per row in row order, so result i belongs to row i. The fallback replaces only
// a null lookup; a nil that is found is kept as nil.
Value b_pluck(const char* self, const Value* args, int argc, int line) {
    const auto& rows = need_arr(self, args[0], 0, line)->elements;
    const std::string& path = need_str_ref(self, args[1], 1, line);
    const Value fallback = argc > 2 ? args[2] : Value::nil();
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(rows.size());
    for (Value row : rows) {
        const Value* found = json_path_find(row, path, line, self);
        out->elements.push_back(found ? *found : fallback);
    }
    return Value::object(out);
}

Value b_group_by(const char* self, const Value* args, int, int line) {
    const auto& rows = need_arr(self, args[0], 0, line)->elements;
    const std::string& path = need_str_ref(self, args[1], 1, line);
    GCDict* out = GC::allocate<GCDict>();
    for (Value row : rows) {
        // operator[] adds an empty slot the first time a key text is seen. That slot is not an
        // array yet, so the next line gives it one; later rows with the same key find the array
        // and append to it, which keeps rows in input order within their group.
        Value& group = out->entries[group_key(row, path, line, self)];
        if (!group.is_arr()) group = Value::object(GC::allocate<GCArray>());
        group.as_array()->elements.push_back(row);
    }
    return Value::object(out);
}

Value b_count_by(const char* self, const Value* args, int, int line) {
    const auto& rows = need_arr(self, args[0], 0, line)->elements;
    const std::string& path = need_str_ref(self, args[1], 1, line);
    GCDict* out = GC::allocate<GCDict>();
    for (Value row : rows) {
        // A new key starts at 1 and only a repeat adds to it, so the first row is not counted
        // twice: keys a, b, a give a = 2 and b = 1. The key text comes from group_key, as in
        // b_group_by, so a count equals the size of the matching group.
        auto [it, fresh] = out->entries.try_emplace(group_key(row, path, line, self), Value::number(1));
        if (!fresh) it->second = Value::number(it->second.as_num() + 1);
    }
    return Value::object(out);
}

}  // namespace ZevoStd
