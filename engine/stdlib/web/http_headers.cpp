/*
 * Compares, trims and checks header names for the HTTP client and the header builtins. Folding
 * goes byte by byte through http_ascii_lower, so it does not depend on the locale, and one side of
 * each comparison is folded in advance.
 */
#include "stdlib/web/http_headers.h"

#include "vm/objects.h"

namespace ZevoStd {

std::string_view http_trim_view(std::string_view s) {
    while (!s.empty() && http_is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && http_is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string http_header_trim(std::string text) { return std::string(http_trim_view(text)); }

std::string http_fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = http_ascii_lower(c);
    return out;
}

bool http_same_name(std::string_view a, std::string_view folded_b) {
    if (a.size() != folded_b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Just a is folded here; folded_b must already be lower case, or "Accept" against "Accept"
        // fails at the first letter.
        if (http_ascii_lower(a[i]) != folded_b[i]) return false;
    }
    return true;
}

bool http_header_name_valid(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok) return false;
    }
    return true;
}

const Value* http_header_find(const GCDict* headers, const std::string& name) {
    // Folded once, before the walk, to meet http_same_name's precondition.
    const std::string wanted = http_fold(name);
    for (const auto& [key, value] : headers->entries) {
        if (http_same_name(key, wanted)) return &value;
    }
    return nullptr;
}

}  // namespace ZevoStd
