// How advisories are shown: the JSON objects of the reports and the next
// step suggested for an active one.
#include <iostream>
#include <string>

#include "core/json_text.h"
#include "core/text.h"
#include "registry/advisories.h"
#include "registry/registry_records.h"

namespace ZevoPkg {

// The keys for creator and times differ from those in the store: created_by here, createdBy there.
// parse_registry_advisories reads only the second form, so this output is for reports and not for
// advisories.json.
void write_registry_advisory_json_object(std::ostream& out, const RegistryAdvisory& advisory, std::string_view indent) {
    out << indented_string_object({{"id", advisory.id},
                                   {"name", advisory.name},
                                   {"version", advisory.version},
                                   {"severity", advisory.severity},
                                   {"status", advisory.status},
                                   {"title", advisory.title},
                                   {"description", advisory.description},
                                   {"url", advisory.url},
                                   {"created_by", advisory.created_by},
                                   {"created_at", advisory.created_at},
                                   {"updated_at", advisory.updated_at}},
                                  indent);
}

// "passed" is a constant because cmd_advisory gets here only after the advisory was created; a
// failure ends earlier with an error line and no report.
void write_registry_advisory_submit_json(std::string_view source, std::string_view registry,
                                         const RegistryAdvisory& advisory) {
    std::cout << "{\n  \"schema\": \"zevo.registry.advisory.v1\",\n  \"passed\": true,\n  \"source\": "
              << json_quote(source) << ",\n  \"registry\": " << json_quote(registry) << ",\n  \"advisory\": ";
    write_registry_advisory_json_object(std::cout, advisory, "  ");
    // The object ends without a line feed, so one is written before the closing brace.
    std::cout << "\n}\n";
}

bool registry_advisory_next_action(const RegistryAdvisory& advisory, std::string& action) {
    const std::string status = lowercase_copy(advisory.status);
    if (!status.empty() && status != "active") return false;
    const std::string target = registry_advisory_target_text(advisory);
    const std::string severity = lowercase_copy(advisory.severity);
    if (severity == "critical") {
        action = "block installs/updates for " + target +
                 "; yank the affected version or publish a fixed release, then run zevopkg audit";
    } else if (severity == "high") {
        action = "prioritize a fixed release or upgrade for " + target +
                 "; run zevopkg update and zevopkg audit before shipping";
    } else if (severity == "moderate") {
        action = "review the advisory for " + target + " and schedule an upgrade or patched release";
    } else if (severity == "low") {
        action = "track the advisory for " + target + " and confirm the risk is documented before release";
    } else {
        // Reached for an unknown or empty severity. The id is named as well, since the severity
        // gives no hint of what to do.
        action = "review active advisory " + advisory.id + " for " + target;
    }
    return true;
}

}  // namespace ZevoPkg
