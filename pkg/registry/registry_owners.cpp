/*
 * Turns the owners text into a map by walking its keyed members and keeping the usable ones.
 */
#include "registry/registry_owners.h"

#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/text.h"
#include "registry/scan.h"

namespace ZevoPkg {

std::map<std::string, RegistryOwnerRecord> parse_registry_owners(std::string_view text) {
    std::map<std::string, RegistryOwnerRecord> owners;
    for (const FlatMember& member : keyed_flat_members(text)) {
        const std::string key = json_unescape(member.key);
        // The outer member matches only while it is empty.
        if (key == "packages") continue;
        RegistryOwnerRecord record;
        record.name = normalize_name(key);
        record.owner = manifest_field(member.body, "owner", "");
        // Tested before the map is touched, so a later entry without an owner cannot replace an
        // earlier valid one.
        if (record.name.empty() || record.owner.empty()) continue;
        record.createdAt = manifest_field(member.body, "createdAt", "");
        record.updatedAt = manifest_field(member.body, "updatedAt", "");
        // std::move is only a cast, so record.name is still intact when it is used as the key.
        owners[record.name] = std::move(record);
    }
    return owners;
}

}  // namespace ZevoPkg
