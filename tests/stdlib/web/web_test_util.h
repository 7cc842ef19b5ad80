#pragma once
// Building request specifications and reading response dictionaries in
// tests of the HTTP client.

#include <initializer_list>
#include <string>
#include <utility>

#include "vm/gc.h"
#include "vm/objects.h"
#include "vm/value.h"

namespace web_test {

inline Value dict(std::initializer_list<std::pair<const char*, Value>> items) {
    GCDict* d = GC::allocate<GCDict>();
    for (const auto& [k, v] : items) d->entries[k] = v;
    return Value::object(d);
}

inline Value text(const std::string& s) { return Value::string(s); }

// The entry under key, nil when missing or v is not a dict.
inline Value field(const Value& v, const char* key) {
    if (!v.is_dict()) return Value::nil();
    const auto it = v.as_dict()->entries.find(key);
    return it == v.as_dict()->entries.end() ? Value::nil() : it->second;
}

}  // namespace web_test
