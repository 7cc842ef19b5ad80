/*
 * Compares stored values and tests rows against criteria. db_row_matches looks up each criteria
 * key in the row and hands both values to db_value_equal, which starts equal_at at depth 0;
 * equal_at then recurses through arrays and dicts, counting levels. db_need_dict stands apart: it
 * yields a builtin argument's dict or throws.
 */
#include "stdlib/data/db_values.h"

#include <string>

#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"
#include "vm/message_value.h"

namespace ZevoStd {

namespace {

bool equal_at(const Value& a, const Value& b, int depth) {
    // Runs before the depth checks, so a container equals itself at any nesting, and a NaN equals
    // one with the same bits.
    if (a.bits == b.bits) return true;
    if (a.is_num()) return b.is_num() && a.as_num() == b.as_num();
    const int32_t kind = a.obj_kind();
    if (kind < 0 || kind != b.obj_kind()) return false;
    switch (kind) {
        case GC_STRING:
            return a.as_string()->str == b.as_string()->str;
        case GC_ARRAY: {
            if (depth >= kJsonMaxDepth) return false;
            const ArrayElements& x = a.as_array()->elements;
            const ArrayElements& y = b.as_array()->elements;
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!equal_at(x[i], y[i], depth + 1)) return false;
            }
            return true;
        }
        case GC_DICT: {
            if (depth >= kJsonMaxDepth) return false;
            const auto& x = a.as_dict()->entries;
            const auto& y = b.as_dict()->entries;
            if (x.size() != y.size()) return false;
            // The sizes are equal by now, so finding each key of x in y is enough without a second
            // pass over y.
            for (const auto& [key, value] : x) {
                auto it = y.find(key);
                if (it == y.end() || !equal_at(value, it->second, depth + 1)) return false;
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

bool db_value_equal(const Value& a, const Value& b) { return equal_at(a, b, 0); }

GCDict* db_need_dict(const char* name, const Value& v, int index, int line) {
    if (v.is_dict()) return v.as_dict();
    std::string msg = name;
    msg += "(): arg ";
    msg += std::to_string(index + 1);
    msg += " must be a dict, got ";
    zevo_append_message_value(msg, v);
    throw JitThrow(std::move(msg), line);
}

bool db_row_matches(const Value& row, const GCDict& criteria) {
    if (!row.is_dict()) return false;
    const auto& fields = row.as_dict()->entries;
    // Empty criteria match any dict row, and a key missing from the row fails even when nil is
    // expected.
    for (const auto& [key, expected] : criteria.entries) {
        auto it = fields.find(key);
        if (it == fields.end() || !db_value_equal(it->second, expected)) return false;
    }
    return true;
}

}  // namespace ZevoStd
