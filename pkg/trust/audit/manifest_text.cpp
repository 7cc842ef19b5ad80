// Presence tests over manifest text, by search anywhere in it (nesting
// ignored), as the manifest field readers look up keys.
#include <memory>
#include <string>
#include <string_view>

#include "base/regex_wrapper.h"
#include "trust/audit/audit.h"

namespace ZevoPkg {

namespace {

bool search(const ZevoStd::Regex& re, std::string_view text) {
    ZevoStd::RegexMatches m(re, text);
    return m.next();
}

}  // namespace

bool manifest_version_is_one(std::string_view text) {
    static const auto version = ZevoStd::Regex::compile(R"re("version"\s*:\s*1)re");
    return search(*version, text);
}

bool manifest_has_field(std::string_view text, std::string_view key) {
    // The key is part of the pattern as it stands; callers pass plain names.
    return search(*ZevoStd::cached_regex("\"" + std::string(key) + R"re("\s*:)re"), text);
}

bool http_header_name_manifest_safe(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-' && c != '_') return false;
    }
    return true;
}

}  // namespace ZevoPkg
