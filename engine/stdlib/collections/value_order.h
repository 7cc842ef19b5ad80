#pragma once
// The one total order of script values, shared by sort_by, the database's
// query sorting and anything else that must rank mixed values, and the key
// text that names a value when it is a grouping key.
//
// Order: numbers by value, strings by unsigned bytes, and otherwise by type
// name ("array" < "bool" < "dict" < "function" < "instance" < "nil" <
// "number" < "string" < "value") and then by key text. NaN ranks after every
// other number (all NaNs are equivalent), so the relation stays a strict
// weak order that std::sort and std::stable_sort can be handed safely.

#include <string>

#include "vm/value.h"

namespace ZevoStd {

// True when a orders strictly before b. Numbers and strings are decided
// without allocating. Never throws a script error, whatever the values hold
// (a container that holds itself included).
bool collection_value_less(const Value& a, const Value& b);

// nil gives "nil", a string its own bytes, an array or dict its compact JSON
// text (its display text when it cannot be written as JSON, e.g. because it
// holds itself), anything else its display text.
std::string collection_key_text(const Value& v);

// A value's place in the order worked out once, for sorts that compare each
// value many times: sort_key_less(sort_key(a), sort_key(b)) always equals
// collection_value_less(a, b). A string key borrows the string's bytes, so
// it lives no longer than the string.
struct CollectionSortKey {
    unsigned char rank;        // position of the type name in the order
    double number;             // numbers
    const std::string* bytes;  // strings: the string's own bytes
    std::string text;          // everything else: the key text
};

CollectionSortKey collection_sort_key(const Value& v);
bool collection_sort_key_less(const CollectionSortKey& a, const CollectionSortKey& b) noexcept;

}  // namespace ZevoStd
