/*
 * Builds report text by plain concatenation, with package_rows_document wrapping
 * report_rows_array. Keys and row values go in unescaped, so callers must pass values that are
 * already valid JSON.
 */
#include "core/report_rows.h"

#include "core/json_text.h"

namespace ZevoPkg {

std::string report_rows_array(const std::vector<JsonMembers>& rows) {
    if (rows.empty()) return "[]";
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The comma is written in front of the next row, so none trails after the last one.
        out += i ? ",\n    {\n" : "\n    {\n";
        for (std::size_t m = 0; m < rows[i].size(); ++m)
            out += "      \"" + rows[i][m].first + "\": " + rows[i][m].second + (m + 1 < rows[i].size() ? ",\n" : "\n");
        out += "    }";
    }
    return out + "\n  ]";
}

std::string report_strings_array(const std::vector<std::string>& items) {
    if (items.empty()) return "[]";
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ",\n    " : "\n    ") + json_quote(items[i]);
    return out + "\n  ]";
}

std::string package_rows_document(const JsonMembers& top, const std::vector<JsonMembers>& rows) {
    std::string out = "{\n";
    // Every top member can end in a comma because "packages" always follows it.
    for (const auto& [key, value] : top) out += "  \"" + key + "\": " + value + ",\n";
    return out + "  \"packages\": " + report_rows_array(rows) + "\n}\n";
}

}  // namespace ZevoPkg
