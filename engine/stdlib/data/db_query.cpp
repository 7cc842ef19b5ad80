#include "stdlib/data/db_query.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/collections/value_order.h"
#include "stdlib/data/db_values.h"
#include "stdlib/data/json_path.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The option's value, or null when it is absent or nil.
const Value* present_option(const GCDict& options, const char* name) {
    auto it = options.entries.find(name);
    if (it == options.entries.end() || it->second.is_nil()) return nullptr;
    return &it->second;
}

struct SortKey {
    Value key;  // the looked-up value, nil when absent
    Value row;
};

void sort_selection(ArrayElements& selection, const std::string& path, bool descending, int line) {
    // Fewer than two rows are never compared, so their path is never read.
    if (selection.size() < 2) return;
    // Each row's key is looked up once; the order of the rows is the same as
    // when looking it up at every comparison.
    std::vector<SortKey> keyed;
    keyed.reserve(selection.size());
    for (const Value& row : selection) {
        const Value* found = json_path_find(row, path, line, "db_query");
        keyed.push_back({found ? *found : Value::nil(), row});
    }
    auto less = [descending](const SortKey& a, const SortKey& b) {
        if (db_value_equal(a.key, b.key)) return false;
        return descending ? collection_value_less(b.key, a.key) : collection_value_less(a.key, b.key);
    };
    std::stable_sort(keyed.begin(), keyed.end(), less);
    for (std::size_t i = 0; i < keyed.size(); ++i) selection[i] = keyed[i].row;
}

}  // namespace

uint64_t db_query_nonnegative_option(const GCDict& options, const char* option, uint64_t fallback, int line) {
    const Value* v = present_option(options, option);
    if (!v) return fallback;
    if (!v->is_num()) throw JitThrow(std::string("db_query(): option ") + option + " must be a number", line);
    const double d = v->as_num();
    // The negated test also refuses NaN; 2^64 and beyond do not fit.
    if (!(d >= 0 && d < 18446744073709551616.0) || d != std::floor(d)) {
        throw JitThrow(std::string("db_query(): option ") + option + " must be a non-negative integer", line);
    }
    return static_cast<uint64_t>(d);
}

Value db_query_rows(const GCArray& rows, const GCDict* criteria, const GCDict* options, int line) {
    GCArray* selection = GC::allocate<GCArray>();
    if (criteria) {
        for (const Value& row : rows.elements) {
            if (db_row_matches(row, *criteria)) selection->elements.push_back(row);
        }
    } else {
        selection->elements = rows.elements;
    }
    if (!options) return Value::object(selection);

    const Value* sort = present_option(*options, "sort_by");
    if (!sort) sort = present_option(*options, "sort");
    if (sort && !sort->is_str()) throw JitThrow("db_query(): sort option must be a string", line);
    const Value* desc = present_option(*options, "desc");
    bool descending = false;
    if (desc) {
        descending = desc->truthy();
    } else {
        auto it = options->entries.find("descending");
        descending = it != options->entries.end() && it->second.truthy();
    }
    if (sort && !sort->as_string()->str.empty()) {
        sort_selection(selection->elements, sort->as_string()->str, descending, line);
    }

    ArrayElements& selected = selection->elements;
    const uint64_t total = selected.size();
    const uint64_t offset = std::min(db_query_nonnegative_option(*options, "offset", 0, line), total);
    const uint64_t remaining = total - offset;
    const uint64_t limit = std::min(db_query_nonnegative_option(*options, "limit", remaining, line), remaining);
    // The selection is a fresh array nobody else holds, so the window is cut
    // from it in place.
    selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(offset + limit), selected.end());
    selected.erase(selected.begin(), selected.begin() + static_cast<std::ptrdiff_t>(offset));
    return Value::object(selection);
}

}  // namespace ZevoStd
