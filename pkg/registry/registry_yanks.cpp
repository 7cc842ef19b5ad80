/*
 * Converts a set of yank records to and from text. The writer prints the map's keys as it finds
 * them, while the reader scans for flat objects wherever they stand instead of parsing the whole
 * document, and files each under registry_yank_key. A lookup must build its key through that same
 * function, or a differently spelled name will miss.
 */
#include "registry/registry_yanks.h"

#include "core/dependency_specs.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/text.h"
#include "registry/scan.h"

namespace ZevoPkg {

std::string registry_yank_key(std::string_view name, std::string_view version) {
    return normalize_name(name) + "@" + std::string(version);
}

std::string registry_yanks_text(const std::map<std::string, RegistryYankRecord>& yanks) {
    if (yanks.empty()) return "{\n  \"yanked\": {  }\n}\n";
    std::string text = "{\n  \"yanked\": {\n";
    // Counts down so that the last record gets no comma: with two records --left gives 1, then 0.
    std::size_t left = yanks.size();
    for (const auto& [key, r] : yanks) {
        text += "    " + json_quote(key) + ": {\"name\":" + json_quote(r.name) + ",\"version\":" + json_quote(r.version) +
                ",\"reason\":" + json_quote(r.reason) + ",\"by\":" + json_quote(r.by) + ",\"at\":" + json_quote(r.at) +
                "}" + (--left ? ",\n" : "\n");
    }
    return text + "  }\n}\n";
}

std::map<std::string, RegistryYankRecord> parse_registry_yanks(std::string_view text) {
    std::map<std::string, RegistryYankRecord> yanks;
    // Reasons are free text: a brace inside a string must not hide its
    // record, or the next rewrite of yanks.json would drop the yank.
    for (const FlatMember& member : keyed_flat_members(text, FlatBody::braces_in_strings)) {
        const std::string key = json_unescape(member.key);
        // The outer member matches only while it is empty.
        if (key == "yanked" || key.find('@') == std::string::npos) continue;
        const PackageRef ref = parse_package_ref(key);
        // A yank needs one concrete version, so keys that give no name, no version or the word
        // latest are passed over.
        if (ref.name.empty() || ref.version.empty() || ref.version == "latest") continue;
        RegistryYankRecord record;
        // The record's own fields win; the parts of the key are their fallbacks.
        record.name = normalize_name(manifest_string_field(member.body, "name", ref.name));
        record.version = manifest_string_field(member.body, "version", ref.version);
        record.reason = manifest_string_field(member.body, "reason", "");
        record.by = manifest_string_field(member.body, "by", "");
        record.at = manifest_string_field(member.body, "at", "");
        // std::move is only a cast here: the strings leave the record in the assignment itself,
        // after the key has been built from them.
        yanks[registry_yank_key(record.name, record.version)] = std::move(record);
    }
    return yanks;
}

}  // namespace ZevoPkg
