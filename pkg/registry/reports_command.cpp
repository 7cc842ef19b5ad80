// zevopkg reports: lists abuse reports, from the HTTP registry (an
// administrator's token) or the local folder's reports.json.
#include <iostream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "registry/command_words.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"
#include "registry/registry_reports.h"
#include "registry/registry_text.h"

namespace ZevoPkg {

// Gets the whole list as text from one of two sources, then parses, filters and prints it the same
// way for both. The status filter is applied here and is not part of the request. A status that
// matches nothing is no error: the list is empty and the exit status 0.
int cmd_reports(const Args& args) {
    bool json = false;
    std::vector<std::string> words;
    const int early = read_command_words(args, "Usage: zevopkg reports [status] [--json]\n", json, words,
                                         "reports accepts at most one status plus --json");
    if (early >= 0) return early;
    const std::string typed = words.empty() ? "" : words[0];
    // Matching ignores case on both sides, while the JSON output repeats the word as typed: "Open"
    // finds reports marked "open" and is still shown as "Open".
    const std::string filter = lowercase_copy(typed);

    const std::string url = registry_url();
    std::string text;
    if (!url.empty()) {
        if (!http_get_json(url + "/api/reports", registry_token(), text)) {
            err("HTTP registry reports failed at " + url + "/api/reports; set ZEVO_REGISTRY_TOKEN to an admin token");
            return 1;
        }
    } else {
        text = read_all(registry_root() / "reports.json");
        // Empty text counts as not found, so a reports.json of zero bytes ends in this error and
        // not in an empty list.
        if (text.empty()) {
            err("registry reports not found");
            return 1;
        }
    }

    std::vector<RegistryReport> passing;
    // The status is compared before the move hands the record over to the passing list.
    for (RegistryReport& r : parse_registry_reports(text))
        if (filter.empty() || lowercase_copy(r.status) == filter) passing.push_back(std::move(r));

    if (json) {
        std::cout << "{\n  \"schema\": \"zevo.registry.reports.v1\",\n  \"status\": " << json_quote(typed)
                  << ",\n  \"count\": " << passing.size() << ",\n  \"reports\": [\n";
        for (std::size_t i = 0; i < passing.size(); ++i) {
            write_registry_report_json_object(std::cout, passing[i], "    ");
            std::cout << (i + 1 < passing.size() ? ",\n" : "\n");
        }
        std::cout << "  ]\n}\n";
        return 0;
    }
    std::string out = "Reports\n";
    if (passing.empty()) out += "  none\n";
    for (const RegistryReport& r : passing) {
        out += "  " + r.id + "  " + r.status + "  " + r.name;
        if (!r.version.empty()) out += "@" + r.version;
        if (!r.reporter.empty()) out += " reporter=" + r.reporter;
        if (!r.reviewed_by.empty()) out += " reviewedBy=" + r.reviewed_by;
        out += "  " + compact_reason(r.reason) + "\n";
    }
    std::cout << out;
    return 0;
}

}  // namespace ZevoPkg
