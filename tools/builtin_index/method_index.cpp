// Method tables of the reference page: one table per receiver kind, a row per
// method with its synonyms.
#include "method_index.h"

#include <sstream>
#include <string_view>

#include "stdlib/catalogue/method_rows.h"

namespace zevo_builtin_index {

namespace {

struct Kind {
    std::string_view receiver;
    std::string_view title;
    std::string_view sample;  // the receiver's name in the call form
};

// Tables appear on the page in this order; a catalogue row whose receiver equals none of these
// strings is left out.
constexpr Kind kKinds[] = {
    {"string", "Strings", "s"},
    {"array", "Arrays", "a"},
    {"dict", "Dictionaries", "d"},
};

}  // namespace

std::string method_tables() {
    std::ostringstream out;
    for (const Kind& kind : kKinds) {
        out << "### " << kind.title << "\n\n| call | also spelled | result |\n|---|---|---|\n";
        for (const ZevoStd::MethodRow& row : ZevoStd::method_rows()) {
            if (row.receiver != kind.receiver) continue;
            // Whitespace separates the spellings: the first forms the call, the rest become
            // synonyms. For a string row, "len size" gives `s.len` plus the arguments, then
            // `size`.
            std::istringstream names{std::string(row.spellings)};
            std::string first, synonyms;
            names >> first;
            for (std::string other; names >> other;) synonyms += (synonyms.empty() ? "`" : ", `") + other + "`";
            out << "| `" << kind.sample << "." << first << row.arguments << "` | " << synonyms << " | "
                << row.description << " |\n";
        }
        out << '\n';
    }
    return out.str();
}

// Replaces what lies between the markers but keeps both, so running it on its own result changes
// nothing and the compare mode can test for equality. An empty return means a marker was not
// found.
std::string with_method_tables(const std::string& page) {
    const std::size_t begin = page.find(kMethodsBegin);
    if (begin == std::string::npos) return "";
    const std::size_t body = begin + std::string_view(kMethodsBegin).size();
    // Starts past the begin marker, so an earlier end marker is ignored.
    const std::size_t end = page.find(kMethodsEnd, body);
    if (end == std::string::npos) return "";
    return page.substr(0, body) + method_tables() + page.substr(end);
}

}  // namespace zevo_builtin_index
