// `zevopkg outdated [name] [--json]`: installed packages with a newer
// registry version that the manifest still allows. Finding some is not a
// failure.
#include <iostream>
#include <string>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/json_text.h"
#include "core/outdated_packages.h"
#include "core/report_rows.h"
#include "core/text.h"

namespace ZevoPkg {

// Reads the arguments, asks find_outdated_packages for the matching packages and prints them as a
// table or a JSON document. Arguments are handled from left to right, so a help flag or a bad
// argument ends the command before any lookup. An empty result is a success in both output forms,
// and only a bad argument or a lookup error gives 1.
int cmd_outdated(const Args& args) {
    bool json = false, named = false;
    std::string name;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << "Usage: zevopkg outdated [name] [--json]\n";
            // Help wins only over what follows it; an unknown option placed earlier has already
            // returned 1.
            return 0;
        } else if (named || (!arg.empty() && arg[0] == '-')) {
            err("outdated accepts one optional package name and optional --json");
            return 1;
        } else {
            name = arg;
            // A separate flag, not the text, marks the name as given, so an empty first argument
            // still uses up the one allowed name.
            named = true;
        }
    }
    std::string error;
    const std::vector<OutdatedPackage> outdated = find_outdated_packages(name, error);
    // The error text is the only sign of failure: an empty list without it means that nothing is
    // outdated.
    if (!error.empty()) {
        err(error);
        return 1;
    }
    // The normalized form is used just for display; the lookup above received the name as typed.
    const std::string query = normalize_name(name);
    if (json) {
        std::vector<JsonMembers> rows;
        for (const OutdatedPackage& p : outdated)
            rows.push_back({{"name", json_quote(p.installed.name)},
                            {"current", json_quote(p.installed.version)},
                            {"latest", json_quote(p.latest.version)},
                            {"dependency_spec", json_quote(p.dependency_spec)},
                            {"bundle", json_quote(p.latest.bundle)},
                            {"hash", json_quote(p.latest.hash)},
                            {"owner", json_quote(p.latest.owner)}});
        // The header values are ready JSON text, which is why the schema literal carries its own
        // quotes.
        std::cout << package_rows_document({{"schema", "\"zevo.package.outdated.v1\""},
                                            {"query", json_quote(query)},
                                            {"up_to_date", json_bool(outdated.empty())},
                                            {"count", std::to_string(outdated.size())}},
                                           rows);
        return 0;
    }
    if (outdated.empty()) {
        std::cout << "All packages are up to date" << (query.empty() ? "" : " for " + query) << '\n';
        return 0;
    }
    std::string out = "Package  Current  Latest\n";
    for (const OutdatedPackage& p : outdated)
        out += p.installed.name + "  " + p.installed.version + "  " + p.latest.version + "\n";
    std::cout << out;
    return 0;
}

}  // namespace ZevoPkg
