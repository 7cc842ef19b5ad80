/*
 * Splits text into rows of cells in a single forward pass. The loop is a small state machine: one
 * branch consumes quoted text, and the switch handles bytes outside quotes. Finished cells move
 * from field into row, and finished rows into rows. Text that ends without a line end is flushed
 * after the loop.
 */
#include "stdlib/data/csv_rows.h"

#include "vm/jit_throw.h"

namespace ZevoStd {

std::vector<CsvRow> csv_parse_rows(const char* self, std::string_view text, int line) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool in_quotes = false;
    bool field_started = false;
    bool at_row_start = true;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (in_quotes) {
            field_started = true;
            at_row_start = false;
            if (c == '"') {
                // A doubled quote stands for one quote character and keeps the field open; a
                // single one closes it.
                if (i + 1 < n && text[i + 1] == '"') {
                    field += '"';
                    i += 2;
                    continue;
                }
                in_quotes = false;
                ++i;
                continue;
            }
            // Copy the run up to the next quote in one step.
            std::size_t stop = text.find('"', i);
            if (stop == std::string_view::npos) stop = n;
            field.append(text.data() + i, stop - i);
            i = stop;
            continue;
        }
        switch (c) {
            case '"':
                // A quote opens quoting only at the start of a field. Later it is an ordinary
                // character, so ab"c stays as written.
                if (field_started) {
                    field += '"';
                } else {
                    in_quotes = true;
                    field_started = true;
                }
                break;
            case ',':
                row.push_back(std::move(field));
                // A moved-from string has unspecified content, so it is cleared before reuse.
                field.clear();
                field_started = false;
                at_row_start = false;
                break;
            case '\r':
                if (i + 1 < n && text[i + 1] == '\n') ++i;
                [[fallthrough]];
            case '\n':
                row.push_back(std::move(field));
                field.clear();
                rows.push_back(std::move(row));
                row.clear();
                field_started = false;
                at_row_start = true;
                break;
            default: {
                // The run of ordinary bytes up to the next one with a meaning.
                std::size_t stop = i + 1;
                while (stop < n) {
                    const char d = text[stop];
                    if (d == ',' || d == '"' || d == '\r' || d == '\n') break;
                    ++stop;
                }
                field.append(text.data() + i, stop - i);
                field_started = true;
                at_row_start = false;
                i = stop;
                // Skips the shared ++i, because i already stands on the next special byte.
                continue;
            }
        }
        ++i;
    }
    if (in_quotes) throw JitThrow(std::string(self) + "(): unterminated quoted field", line);
    // "a\n" adds nothing here, while "a," still gets its empty second cell because row is not
    // empty. A final pair of quotes counts through field_started.
    if (field_started || !row.empty() || !at_row_start) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace ZevoStd
