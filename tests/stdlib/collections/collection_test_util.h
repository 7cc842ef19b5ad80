#pragma once
// Builders and readers of arrays and dicts for the collection tests.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "vm/gc.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"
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

// One row of an error table: a builtin, its arguments, the exact message.
struct ErrorCase {
    const char* name;
    std::vector<Value> args;
    std::string message;
};

// The message of the script error the builtin raises (at the call's line),
// or "" when it raises none.
inline std::string error_of_args(const char* name, const std::vector<Value>& args) {
    constexpr int kLine = 7;
    try {
        ZevoStd::find_builtin(name)(args.data(), static_cast<int>(args.size()), kLine);
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.line, kLine) << name;
        return e.message;
    }
    return "";
}

inline Value call_args(const char* name, const std::vector<Value>& args) {
    return ZevoStd::find_builtin(name)(args.data(), static_cast<int>(args.size()), 1);
}

}  // namespace collection_test
