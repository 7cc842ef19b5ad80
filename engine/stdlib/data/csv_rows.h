#pragma once
// The CSV reader behind csv_parse: comma separator, double-quote quoting
// with doubled quotes, LF, CR or CR LF row ends. Cells are raw bytes.

#include <string>
#include <string_view>
#include <vector>

namespace ZevoStd {

using CsvRow = std::vector<std::string>;

// Every row of text; throws JitThrow "<self>(): unterminated quoted
// field" at line when the text ends inside quotes.
std::vector<CsvRow> csv_parse_rows(const char* self, std::string_view text, int line);

}  // namespace ZevoStd
