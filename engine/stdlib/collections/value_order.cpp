// Total order of values and grouping key texts.

#include "stdlib/collections/value_order.h"

#include <string_view>

#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// NaN is placed after every other number so that "neither before nor
// after" never has to hold for a NaN against two ordered numbers, which
// would break transitivity of equivalence.
bool number_less(double a, double b) noexcept {
    if (a != a) return false;
    if (b != b) return true;
    return a < b;
}

bool bytes_less(std::string_view a, std::string_view b) noexcept {
    // char_traits<char>::compare compares as unsigned char.
    return a.compare(b) < 0;
}

// Type names in byte order: array, bool, dict, function, instance, nil,
// number, string, value.
enum Rank : unsigned char { kArray, kBool, kDict, kFunction, kInstance, kNil, kNumber, kString, kOther };

Rank rank_of(const Value& v) noexcept {
    if (v.is_num()) return kNumber;
    if (v.is_bool()) return kBool;
    if (v.is_nil()) return kNil;
    switch (v.obj_kind()) {
    case GC_STRING: return kString;
    case GC_ARRAY: return kArray;
    case GC_DICT: return kDict;
    case GC_CLOSURE: return kFunction;
    case GC_INSTANCE: return kInstance;
    default: return kOther;
    }
}

}  // namespace

std::string collection_key_text(const Value& v) {
    if (v.is_nil()) return "nil";
    const int kind = v.obj_kind();
    if (kind == GC_STRING) return v.as_string()->str;
    if (kind == GC_ARRAY || kind == GC_DICT) {
        try {
            return json_stringify_value(v);
        } catch (const JitThrow&) {
            // Nested too deeply or holding itself: the display text is
            // cycle-safe and still one fixed text per value.
            return v.to_str();
        }
    }
    return v.to_str();
}

bool collection_value_less(const Value& a, const Value& b) {
    const bool an = a.is_num(), bn = b.is_num();
    if (an && bn) return number_less(a.as_num(), b.as_num());
    const bool as = a.is_str(), bs = b.is_str();
    if (as && bs) return bytes_less(a.as_string()->str, b.as_string()->str);
    const Rank ra = rank_of(a), rb = rank_of(b);
    if (ra != rb) return ra < rb;
    // Their key texts would say the same: "false" < "true", "nil" == "nil".
    if (ra == kBool) return a.is_false() && b.is_true();
    if (ra == kNil) return false;
    return bytes_less(collection_key_text(a), collection_key_text(b));
}

CollectionSortKey collection_sort_key(const Value& v) {
    CollectionSortKey k{rank_of(v), 0.0, nullptr, {}};
    if (k.rank == kNumber) {
        k.number = v.as_num();
    } else if (k.rank == kString) {
        k.bytes = &v.as_string()->str;
    } else {
        k.text = collection_key_text(v);
    }
    return k;
}

bool collection_sort_key_less(const CollectionSortKey& a, const CollectionSortKey& b) noexcept {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == kNumber) return number_less(a.number, b.number);
    if (a.rank == kString) return bytes_less(*a.bytes, *b.bytes);
    return bytes_less(a.text, b.text);
}

}  // namespace ZevoStd
