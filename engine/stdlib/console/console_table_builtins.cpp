// console_table: an array, a dict or one value as a text table whose
// columns follow from the data. The whole table is built before the first
// line is written.

#include <algorithm>
#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "stdlib/console/console_state.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Cells are already display text. No row may have more cells than there are headers, because the
// column widths are sized from the headers and indexed by cell position.
struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// Every key of every dict element, each once, in byte order.
std::vector<std::string> column_keys(const GCArray* arr) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> keys;
    for (const Value& e : arr->elements) {
        if (!e.is_dict()) continue;
        for (const auto& [key, value] : e.as_dict()->entries) {
            // insert().second is true only the first time a key is met, so a key shared by many
            // elements gives one column.
            if (seen.insert(key).second) keys.push_back(key);
        }
    }
    // Makes the column order independent of the order in which the dicts yield their entries, so
    // equal data prints equally.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Builds one row per element with its position in front. For [{"a": 1}, {"b": 2}] the headers are
// "(index)", "a", "b"; row 0 fills only "a" and row 1 only "b".
Table array_table(const GCArray* arr) {
    Table t;
    t.headers.push_back("(index)");
    const std::vector<std::string> keys = column_keys(arr);
    // True for an empty array, for one without dicts and for one whose dicts are all empty. The
    // layout is then index and value, and an empty array gives the header line alone.
    if (keys.empty()) {
        t.headers.push_back("value");
        for (std::size_t i = 0; i < arr->elements.size(); ++i) {
            t.rows.push_back({std::to_string(i), console_cell_text(arr->elements[i])});
        }
        return t;
    }
    t.headers.insert(t.headers.end(), keys.begin(), keys.end());
    for (std::size_t i = 0; i < arr->elements.size(); ++i) {
        const Value& e = arr->elements[i];
        // All cells start out empty, so a key that this element lacks shows as blank. The extra
        // cell is the index, which is why key k goes to cell k + 1.
        std::vector<std::string> row(keys.size() + 1);
        row[0] = std::to_string(i);
        if (e.is_dict()) {
            const auto& entries = e.as_dict()->entries;
            for (std::size_t k = 0; k < keys.size(); ++k) {
                auto it = entries.find(keys[k]);
                if (it != entries.end()) row[k + 1] = console_cell_text(it->second);
            }
        } else {
            // An element that is no dict, in an array that also holds dicts, shows in the first
            // key column. Cell 1 exists because keys is not empty on this path.
            row[1] = console_cell_text(e);
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

Table dict_table(const GCDict* d) {
    Table t;
    t.headers = {"key", "value"};
    // Pointers into the dict avoid copying every key just to sort. They hold only while the dict
    // is left unmodified, as it is throughout this function.
    std::vector<const std::string*> keys;
    keys.reserve(d->entries.size());
    for (const auto& entry : d->entries) keys.push_back(&entry.first);
    // The comparison must look through the pointers; sorting the pointers themselves would order
    // the rows by memory address.
    std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    for (const std::string* key : keys) t.rows.push_back({*key, console_cell_text(d->entries.at(*key))});
    return t;
}

// Arrays and dicts have their own layouts; any other value, nil included, becomes a single cell
// under the header "value".
Table build_table(const Value& v) {
    if (v.is_arr()) return array_table(v.as_array());
    if (v.is_dict()) return dict_table(v.as_dict());
    Table t;
    t.headers = {"value"};
    t.rows.push_back({console_cell_text(v)});
    return t;
}

void write_row(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    console_append_indent(line);
    for (std::size_t c = 0; c < cells.size(); ++c) {
        line += c == 0 ? "| " : " | ";
        line += cells[c];
        // The subtraction is unsigned, so widths[c] must be at least the cell size or the padding
        // would wrap to a huge count. With widths 7 and 5, the cells "0" and "x" give "| 0       |
        // x     |".
        line.append(widths[c] - cells[c].size(), ' ');
    }
    line += " |\n";
    // One write per row. The mutex was held only inside console_append_indent, so the stream is
    // written without it.
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
}

Value b_console_table(const char*, const Value* args, int, int) {
    const Table t = build_table(args[0]);
    std::vector<std::size_t> widths(t.headers.size());
    // Widths start from the headers and are then raised by the cells, so each ends as the maximum
    // of its column, as write_row requires. Sizes are counted in bytes.
    for (std::size_t c = 0; c < t.headers.size(); ++c) widths[c] = t.headers[c].size();
    for (const auto& row : t.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    write_row(t.headers, widths);
    for (const auto& row : t.rows) write_row(row, widths);
    return Value::nil();
}

constexpr BuiltinEntry kEntries[] = {
    named<"console_table", b_console_table, 1, 1>("console_table(data)",
        "Prints an array or dictionary as a text table."),
};

}  // namespace

// Hands out a view of the static one-entry table; nothing is allocated, in keeping with noexcept.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> console_table_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
