// Total order of values and grouping key texts.

#include "stdlib/collections/value_order.h"

#include <string_view>

#include "stdlib/data/json_io.h"
#include "stdlib/data/schema.h"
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
    const std::string ta = schema_type_name(a), tb = schema_type_name(b);
    if (ta != tb) return bytes_less(ta, tb);
    return bytes_less(collection_key_text(a), collection_key_text(b));
}

}  // namespace ZevoStd
