/*
 * Checks names before they become path components, and words the refusal.
 */
#include "core/folder_names.h"

#include "core/text.h"

namespace ZevoPkg {

bool is_plain_folder_name(std::string_view text) {
    if (text.empty() || text == "." || text == "..") return false;
    // Read as unsigned, bytes of 0x80 and above do not look like negative control codes, so UTF-8
    // names pass.
    for (const unsigned char c : text)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string not_plain_folder_name(std::string_view what, std::string_view text) {
    return std::string(what) + " '" + std::string(text) + "' is not one plain folder name";
}

// The name is lowered before the comparison, so table entries must be lower case: "Keys" matches
// "keys".
bool is_registry_reserved_name(std::string_view name) {
    static constexpr std::string_view kReserved[] = {"index.json",   "yanks.json", "advisories.json", "reports.json",
                                                     "stats.json",   "owners.json", "keys",           "api",
                                                     "health"};
    const std::string lower = lowercase_copy(name);
    for (std::string_view reserved : kReserved)
        if (lower == reserved) return true;
    return false;
}

}  // namespace ZevoPkg
