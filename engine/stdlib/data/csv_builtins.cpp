// csv_parse and csv_stringify.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/csv_rows.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Without a header the result is an array of string arrays whose lengths may differ. With one, the
// first row supplies the keys and each later row becomes a dict. Cells stay strings; nothing is
// converted to numbers. For example, "a,b\n1,2,3\n4" with a header gives {a: "1", b: "2"} and {a:
// "4", b: ""}.
Value b_csv_parse(const char* self, const Value* args, int argc, int line) {
    const std::string& text = need_str_ref(self, args[0], 0, line);
    const bool with_header = argc > 1 && args[1].truthy();
    std::vector<CsvRow> rows = csv_parse_rows(self, text, line);
    GCArray* result = GC::allocate<GCArray>();
    if (!with_header) {
        result->elements.reserve(rows.size());
        for (CsvRow& row : rows) {
            GCArray* cells = GC::allocate<GCArray>();
            cells->elements.reserve(row.size());
            for (std::string& cell : row) cells->elements.push_back(Value::string(std::move(cell)));
            result->elements.push_back(Value::object(cells));
        }
        return Value::object(result);
    }
    // A header with no rows under it gives an empty array, the same as empty text.
    if (rows.size() < 2) return Value::object(result);
    const CsvRow& header = rows[0];
    result->elements.reserve(rows.size() - 1);
    // Starts at 1 so that the moves below never empty the header row, which is a reference into
    // the same vector.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        CsvRow& row = rows[r];
        GCDict* record = GC::allocate<GCDict>();
        record->entries.reserve(header.size());
        // Later columns overwrite earlier ones of the same name.
        for (std::size_t j = 0; j < header.size(); ++j) {
            // A short row is padded with empty strings, and cells beyond the header's width are
            // dropped.
            Value cell = Value::string(j < row.size() ? std::move(row[j]) : std::string());
            record->entries.insert_or_assign(header[j], cell);
        }
        result->elements.push_back(Value::object(record));
    }
    return Value::object(result);
}

// Appends one cell, quoted only when it holds a separator, quote or line end.
void append_cell(std::string& out, std::string_view cell) {
    // Inside quotes a quote is written twice, so a"b becomes "a""b"; separators and line ends need
    // only the surrounding quotes.
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(cell);
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The display text of a cell value; nil is the empty cell.
void append_value_cell(std::string& out, const Value& v, std::string& scratch) {
    if (v.is_nil()) return;
    if (v.is_str()) {
        append_cell(out, v.as_string()->str);
        return;
    }
    // append_to adds to what is there, so the previous cell's text must go first. The caller owns
    // the buffer so that its capacity can be reused from cell to cell.
    scratch.clear();
    v.append_to(scratch);
    append_cell(out, scratch);
}

// Builds the sorted union of all dict keys: {b: 1} and {a: 2, b: 3} give a, b. Rows that are not
// dicts are skipped, so input made only of arrays yields no header line.
std::vector<std::string> header_from_rows(const GCArray& rows) {
    std::vector<std::string> header;
    for (const Value& row : rows.elements) {
        if (!row.is_dict()) continue;
        for (const auto& entry : row.as_dict()->entries) header.push_back(entry.first);
    }
    std::sort(header.begin(), header.end());
    header.erase(std::unique(header.begin(), header.end()), header.end());
    return header;
}

// Writes the header line, if there is one, then one line per row. A line end goes before each line
// except the first, so the text gets no closing one. Array rows are written as they are, even when
// their width differs from the header's.
Value b_csv_stringify(const char* self, const Value* args, int argc, int line) {
    const GCArray* rows = need_arr(self, args[0], 0, line);
    std::vector<std::string> header;
    if (argc > 1) {
        const GCArray* names = need_arr(self, args[1], 1, line);
        header.reserve(names->elements.size());
        for (const Value& name : names->elements) header.push_back(name.to_str());
    } else {
        header = header_from_rows(*rows);
    }

    std::string out;
    std::string scratch;
    bool wrote_line = false;
    // Where the last line starts and how many cells it has.
    std::size_t line_start = 0;
    std::size_t line_cells = 0;
    if (!header.empty()) {
        for (std::size_t j = 0; j < header.size(); ++j) {
            if (j > 0) out += ',';
            append_cell(out, header[j]);
        }
        wrote_line = true;
        line_cells = header.size();
    }
    for (const Value& row : rows->elements) {
        if (row.is_arr()) {
            if (wrote_line) out += '\n';
            line_start = out.size();
            const ArrayElements& cells = row.as_array()->elements;
            line_cells = cells.size();
            for (std::size_t j = 0; j < cells.size(); ++j) {
                if (j > 0) out += ',';
                append_value_cell(out, cells[j], scratch);
            }
        } else if (row.is_dict()) {
            // Reached when the script passes an empty header list, or when the header is derived
            // and every dict is empty, as in [{}].
            if (header.empty()) throw JitThrow(std::string(self) + "(): dict rows require headers", line);
            if (wrote_line) out += '\n';
            line_start = out.size();
            line_cells = header.size();
            const auto& fields = row.as_dict()->entries;
            for (std::size_t j = 0; j < header.size(); ++j) {
                if (j > 0) out += ',';
                // A key the row lacks leaves its cell empty so that later columns stay aligned;
                // fields not named in the header are left out.
                auto it = fields.find(header[j]);
                if (it != fields.end()) append_value_cell(out, it->second, scratch);
            }
        } else {
            throw JitThrow(std::string(self) + "(): rows must contain arrays or dicts", line);
        }
        wrote_line = true;
    }
    // A last line holding one empty cell would read back as no row at all
    // (the text would end in a line end, or be empty): quote that cell.
    if (wrote_line && line_cells == 1 && out.size() == line_start) out += "\"\"";
    return Value::string(std::move(out));
}

constexpr BuiltinEntry kEntries[] = {
    named<"csv_parse", b_csv_parse, 1, 2>("csv_parse(text, [header])",
        "Parses CSV text into rows, or dictionaries when header is true."),
    named<"csv_stringify", b_csv_stringify, 1, 2>("csv_stringify(rows, [header])",
        "Serializes rows of arrays or dictionaries as CSV text."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> csv_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
