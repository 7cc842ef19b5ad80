// sort (numbers ascending) and sort_by (rows by the total value order of a
// key found through a JSON path). Neither ever hands the standard sorts a
// relation that is not a strict weak order, so no mix of values can make
// them read outside the array or lose or duplicate an element.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/collections/collection_builtins.h"
#include "stdlib/collections/value_order.h"
#include "stdlib/core/checkers.h"
#include "stdlib/data/json_path.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

bool is_ordered_number(Value v) noexcept { return v.is_num() && v.as_num() == v.as_num(); }

struct KeyedRow {
    CollectionSortKey key;
    Value row;
};

}  // namespace

// Numbers other than NaN are sorted ascending among the slots that held
// numbers; NaN and every non-number keep their slots. "Neither before nor
// after anything" cannot be handed to std::sort as it stands, since it is
// not transitive once numbers are ordered around it.
Value b_sort(const char* self, const Value* args, int, int line) {
    auto& e = need_arr(self, args[0], 0, line)->elements;
    auto by_number = [](Value a, Value b) { return a.as_num() < b.as_num(); };
    if (std::all_of(e.begin(), e.end(), is_ordered_number)) {
        std::sort(e.begin(), e.end(), by_number);
        return args[0];
    }
    std::vector<Value> numbers;
    for (Value v : e)
        if (is_ordered_number(v)) numbers.push_back(v);
    std::sort(numbers.begin(), numbers.end(), by_number);
    std::size_t next = 0;
    for (Value& v : e)
        if (is_ordered_number(v)) v = numbers[next++];
    return args[0];
}

// Keys are looked up, and their place in the order worked out, once per row
// before anything moves (a lookup gives the same key every time, and every
// row takes part in some comparison once there are two rows). The rows are
// written back only after the sort, so a path error leaves the array as it
// was.
Value b_sort_by(const char* self, const Value* args, int argc, int line) {
    GCArray* a = need_arr(self, args[0], 0, line);
    const std::string& path = need_str_ref(self, args[1], 1, line);
    const bool descending = argc > 2 && args[2].truthy();
    auto& rows = a->elements;
    if (rows.size() < 2) return args[0];

    std::vector<KeyedRow> keyed;
    keyed.reserve(rows.size());
    for (Value row : rows) {
        const Value* found = json_path_find(row, path, line, self);
        keyed.push_back({collection_sort_key(found ? *found : Value::nil()), row});
    }
    if (descending) {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const KeyedRow& x, const KeyedRow& y) { return collection_sort_key_less(y.key, x.key); });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const KeyedRow& x, const KeyedRow& y) { return collection_sort_key_less(x.key, y.key); });
    }
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].row;
    return args[0];
}

}  // namespace ZevoStd
