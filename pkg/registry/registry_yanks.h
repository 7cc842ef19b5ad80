#pragma once
// Yanked versions: records keyed by "name@version", read from yanks.json
// of a local registry (or the same shape from an HTTP registry).

#include <map>
#include <string>
#include <string_view>

namespace ZevoPkg {

struct RegistryYankRecord {
    std::string name;  // normalised
    std::string version;
    std::string reason;
    std::string by;
    std::string at;
};

// normalize_name(name) + "@" + version.
std::string registry_yank_key(std::string_view name, std::string_view version);

// yanks.json as the yank commands write it: one compact line per record,
// in key order, inside the "yanked" member.
std::string registry_yanks_text(const std::map<std::string, RegistryYankRecord>& yanks);

// Every "name@version": {flat record} member of the text, stored under the
// key of the record's own name and version; later ones replace earlier ones
// with the same key. Braces inside the record's strings are allowed.
std::map<std::string, RegistryYankRecord> parse_registry_yanks(std::string_view text);

}  // namespace ZevoPkg
