#pragma once
// Builders and readers of arrays and dicts for the collection tests.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "gc.h"
#include "stdlib/data/json_io.h"
#include "vm/objects.h"

namespace collection_test {

using namespace builtin_test;

inline Value arr(std::initializer_list<Value> items) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(items.begin(), items.end());
    return Value::object(a);
}

inline Value dict(std::initializer_list<std::pair<const char*, Value>> entries) {
    GCDict* d = GC::allocate<GCDict>();
    for (const auto& [k, v] : entries) d->entries[k] = v;
    return Value::object(d);
}

inline Value nil() { return Value::nil(); }
inline Value boolean(bool b) { return Value::boolean(b); }

// Compact JSON of a result: the easiest exact form to compare (dicts in it
// are only compared when they have at most one key, or through dict_keys).
inline std::string json(Value v) { return ZevoStd::json_stringify_value(v); }

}  // namespace collection_test
