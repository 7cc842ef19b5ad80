// zevopkg owners: who owns which package, from the HTTP registry or the
// local folder's owners.json.
#include <iostream>
#include <string>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/json_text.h"
#include "core/text.h"
#include "registry/registry_listing.h"
#include "registry/registry_owners.h"

namespace ZevoPkg {

// Collects the words first, then reads the listing, filters it and builds the whole output in one
// string that is printed at the end. A name that matches nothing is no error: the text form says
// "none", the JSON form has a count of 0, and both give 0.
int cmd_owners(const Args& args) {
    bool json = false;
    std::string filter;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--json") {
            json = true;
        } else if (word == "--help" || word == "-h") {
            std::cout << "Usage: zevopkg owners [name] [--json]\n";
            return 0;
        } else if (!word.empty()) {
            // Empty words never get here, so they do not count as a name. Every other word that is
            // not an option does, a mistyped option included.
            if (!filter.empty()) {
                err("owners accepts at most one package name plus --json");
                return 1;
            }
            filter = normalize_name(word);
        }
    }

    std::string text;
    bool http = false;
    if (!read_registry_listing("owners", text, http)) return 1;

    // Holds pointers into `owners`, which therefore has to stay alive and unchanged until the
    // output is built.
    std::vector<const RegistryOwnerRecord*> listed;
    const auto owners = parse_registry_owners(text);
    // The filter was normalized above and is compared with the key exactly, so a part of a name
    // finds nothing. An empty filter lists every record.
    for (const auto& [name, record] : owners)
        if (filter.empty() || name == filter) listed.push_back(&record);

    std::string out;
    if (json) {
        out = "{\n  \"schema\": \"zevo.registry.owners.v1\",\n  \"source\": \"" + std::string(http ? "http" : "local") +
              "\",\n  \"query\": " + json_quote(filter) + ",\n  \"count\": " + std::to_string(listed.size()) +
              ",\n  \"owners\": [\n";
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const RegistryOwnerRecord& r = *listed[i];
            out += "    {\n      \"name\": " + json_quote(r.name) + ",\n      \"owner\": " + json_quote(r.owner) +
                   ",\n      \"created_at\": " + json_quote(r.createdAt) + ",\n      \"updated_at\": " +
                   json_quote(r.updatedAt) + "\n    }" + (i + 1 < listed.size() ? ",\n" : "\n");
        }
        out += "  ]\n}\n";
    } else {
        out = "Registry owners\n";
        if (listed.empty()) out += "  none\n";
        for (const RegistryOwnerRecord* r : listed) {
            out += "  " + r->name + "  owner=" + r->owner;
            // A time stamp that is empty is dropped from the text line, while the JSON form keeps
            // its field with an empty string.
            if (!r->createdAt.empty()) out += " createdAt=" + r->createdAt;
            if (!r->updatedAt.empty()) out += " updatedAt=" + r->updatedAt;
            out += '\n';
        }
    }
    std::cout << out;
    return 0;
}

}  // namespace ZevoPkg
