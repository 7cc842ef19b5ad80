#include "registry/registry_yanks.h"

#include "core/dependency_specs.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/text.h"

namespace ZevoPkg {

std::string registry_yank_key(std::string_view name, std::string_view version) {
    return normalize_name(name) + "@" + std::string(version);
}

std::map<std::string, RegistryYankRecord> parse_registry_yanks(std::string_view text) {
    std::map<std::string, RegistryYankRecord> yanks;
    // Walk the text string by string: a string followed by ':' and a flat
    // object is one member.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') continue;
        std::size_t end = i + 1;
        while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
        if (end >= text.size()) break;
        std::size_t p = end + 1;
        while (p < text.size() && is_space_byte(text[p])) ++p;
        if (p >= text.size() || text[p] != ':') {
            i = end;
            continue;
        }
        ++p;
        while (p < text.size() && is_space_byte(text[p])) ++p;
        const std::size_t close = p < text.size() && text[p] == '{' ? flat_object_end(text, p) : std::string_view::npos;
        if (close == std::string_view::npos) {
            i = end;
            continue;
        }
        const std::string key = json_unescape(text.substr(i + 1, end - i - 1));
        const std::string_view body = text.substr(p + 1, close - p - 1);
        i = close;
        if (key == "yanked" || key.find('@') == std::string::npos) continue;
        const PackageRef ref = parse_package_ref(key);
        if (ref.name.empty() || ref.version.empty() || ref.version == "latest") continue;
        RegistryYankRecord record;
        record.name = normalize_name(manifest_string_field(body, "name", ref.name));
        record.version = manifest_string_field(body, "version", ref.version);
        record.reason = manifest_string_field(body, "reason", "");
        record.by = manifest_string_field(body, "by", "");
        record.at = manifest_string_field(body, "at", "");
        yanks[registry_yank_key(record.name, record.version)] = record;
    }
    return yanks;
}

}  // namespace ZevoPkg
