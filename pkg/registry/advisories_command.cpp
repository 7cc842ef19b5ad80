// zevopkg advisories: lists the advisories matching a package query and
// filters, with next steps in JSON, and fails when --fail-on matches an
// active one.
#include <iostream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/dependency_specs.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "registry/advisories.h"
#include "registry/command_words.h"
#include "registry/http_transport.h"
#include "registry/registry_location.h"
#include "registry/registry_records.h"
#include "registry/registry_text.h"

namespace ZevoPkg {

namespace {

// Prints the message and returns 1, so a caller can report and leave in one statement.
int fail(const std::string& message) {
    err(message);
    return 1;
}

// has_query is kept apart from query so that an empty word on the command line still counts as the
// one query allowed.
struct ListRequest {
    bool json = false, has_query = false;
    std::string query, severity, status, fail_on;
};

// Returns -1 when the command should go on, and otherwise the exit status: 0 after the help text,
// 1 after an error line.
int read_list_words(const Args& args, ListRequest& r) {
    const int early = read_option_words(
        args,
        {{"--severity", "advisories --severity requires a value", &r.severity},
         {"--status", "advisories --status requires a value", &r.status},
         {"--fail-on", "advisories --fail-on requires a value", &r.fail_on}},
        "Usage: zevopkg advisories [name[@version]] [--severity low|moderate|high|critical] [--status "
        "active|resolved|dismissed] [--fail-on none|active|any|low|moderate|high|critical] [--json]\n",
        r.json, [&](const std::string& word) {
            // A result other than 0 stops read_option_words, which then returns 1; the message has
            // already been printed by then.
            if (r.has_query) return fail("advisories accepts at most one package query plus filters and --json");
            r.query = word;
            r.has_query = true;
            return 0;
        });
    if (early >= 0) return early;
    // Lower-cased before the checks, so "HIGH" is accepted, and because advisory_matches_filter
    // compares these two filters as given.
    r.severity = lowercase_copy(r.severity);
    r.status = lowercase_copy(r.status);
    r.fail_on = lowercase_copy(r.fail_on);
    // An empty value means the option sets no filter, so it passes the check; the same holds for
    // the two checks below.
    if (!r.severity.empty() && !word_is_one_of(r.severity, {"low", "moderate", "high", "critical"}))
        return fail("advisories --severity must be low, moderate, high, or critical");
    if (!r.status.empty() && !word_is_one_of(r.status, {"active", "resolved", "dismissed"}))
        return fail("advisories --status must be active, resolved, or dismissed");
    if (!r.fail_on.empty() && !word_is_one_of(r.fail_on, {"none", "active", "any", "low", "moderate", "high", "critical"}))
        return fail("advisories --fail-on must be none, active, any, low, moderate, high, or critical");
    return -1;
}

// An empty stored status counts as active.
std::string effective_status(const RegistryAdvisory& a) {
    const std::string status = lowercase_copy(a.status);
    return status.empty() ? "active" : status;
}

// Decides whether one advisory makes the command fail. A severity word works as a lower limit:
// with "moderate" the threshold is 2, so high (3) and critical (4) fail while low (1) does not.
// Resolved and dismissed advisories do not fail the command, whatever their severity.
bool fails_on(const RegistryAdvisory& a, const std::string& fail_on) {
    if (fail_on.empty() || fail_on == "none" || effective_status(a) != "active") return false;
    if (fail_on == "active" || fail_on == "any") return true;
    const int threshold = registry_advisory_severity_score(fail_on);
    // An advisory with an unknown severity scores 0 and stays below every threshold; it counts
    // only under "active" or "any".
    return threshold > 0 && registry_advisory_severity_score(a.severity) >= threshold;
}

void print_listing(const std::vector<RegistryAdvisory>& kept) {
    std::string out = "Security advisories\n";
    if (kept.empty()) out += "  none\n";
    for (const RegistryAdvisory& a : kept) {
        out += "  " + a.id + "  " + a.severity + "  " + a.status + "  " + a.name +
               (a.version.empty() ? "" : "@" + a.version) + "  " + a.title + "\n";
        if (!a.description.empty()) out += "    " + compact_reason(a.description) + "\n";
        if (!a.url.empty()) out += "    " + a.url + "\n";
    }
    std::cout << out;
}

// The filters are echoed in their lower-cased form, and "passed" follows from the failing count
// alone. count covers all kept advisories, whereas next_actions has entries only for those that
// are active.
void print_json(const ListRequest& r, const std::string& source, const std::string& registry,
                const std::vector<RegistryAdvisory>& kept, std::size_t failing) {
    std::string out = "{\n  \"schema\": \"zevo.registry.advisories.v1\",\n";
    out += "  \"passed\": " + std::string(failing == 0 ? "true" : "false") + ",\n";
    out += "  \"source\": " + json_quote(source) + ",\n";
    out += "  \"registry\": " + json_quote(registry) + ",\n";
    out += "  \"query\": " + json_quote(r.query) + ",\n";
    out += "  \"severity\": " + json_quote(r.severity) + ",\n";
    out += "  \"status\": " + json_quote(r.status) + ",\n";
    out += "  \"fail_on\": " + json_quote(r.fail_on) + ",\n";
    out += "  \"failing_count\": " + std::to_string(failing) + ",\n";
    out += "  \"count\": " + std::to_string(kept.size()) + ",\n";
    out += "  \"next_actions\": [";
    bool any_action = false;
    for (const RegistryAdvisory& a : kept) {
        std::string action;
        if (!registry_advisory_next_action(a, action)) continue;
        // The separator goes in front of each entry, because records without an action are skipped
        // and the loop cannot tell which entry will be the last.
        out += any_action ? ",\n" : "\n";
        any_action = true;
        out += "    " + compact_string_object({{"advisory_id", a.id},
                                               {"target", registry_advisory_target_text(a)},
                                               {"severity", lowercase_copy(a.severity)},
                                               {"status", effective_status(a)},
                                               {"action", action}});
    }
    // Without any action the list stays on one line as [].
    if (any_action) out += "\n  ";
    out += "],\n  \"advisories\": [\n";
    // The text so far must reach the stream before the loop, since the object writer prints
    // straight to std::cout and not into this string.
    std::cout << out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        write_registry_advisory_json_object(std::cout, kept[i], "    ");
        std::cout << (i + 1 < kept.size() ? ",\n" : "\n");
    }
    std::cout << "  ]\n}\n";
}

}  // namespace

int cmd_advisories(const Args& args) {
    ListRequest r;
    const int early = read_list_words(args, r);
    if (early >= 0) return early;

    std::string name, version;
    if (r.has_query) {
        const PackageRef ref = parse_package_ref(r.query);
        if (ref.name.empty()) return fail("invalid package name");
        name = ref.name;
        // Without an '@' in the query the version stays empty and filters nothing, whatever
        // version the parser filled in for a bare name.
        if (r.query.find('@') != std::string::npos) version = ref.version;
    }

    const std::string url = registry_url();
    std::string text;
    std::string source = "local";
    std::string registry = path_to_generic_utf8(registry_root() / "advisories.json");
    if (!url.empty()) {
        source = "http";
        registry = url;
        std::string query;
        const std::pair<const char*, const std::string*> params[] = {
            {"name=", &name}, {"version=", &version}, {"severity=", &r.severity}, {"status=", &r.status}};
        // Only filters that are set are sent. A name foo with severity high becomes
        // "?name=foo&severity=high"; with nothing set the address has no query part.
        for (const auto& [key, value] : params)
            if (!value->empty()) query += (query.empty() ? "?" : "&") + std::string(key) + query_escape(*value);
        const std::string asked = url + "/api/advisories" + query;
        text = http_get_text(asked);
        // An empty answer is an error here, because even a registry without advisories is expected
        // to send a JSON text. The local folder differs: there a missing or empty file simply
        // means no advisories.
        if (text.empty()) return fail("HTTP registry advisories not reachable at " + asked);
    } else {
        text = read_all(registry_root() / "advisories.json");
        if (text.empty()) text = "{\"advisories\":[]}";
    }

    std::vector<RegistryAdvisory> kept;
    std::size_t failing = 0;
    for (RegistryAdvisory& a : parse_registry_advisories(text)) {
        // Applied to HTTP answers too, so the listing and the failing count keep to the filters
        // even if the registry returns more.
        if (!advisory_matches_filter(a, name, version, r.severity, r.status)) continue;
        // Must come before the move below, which leaves the record's strings unspecified.
        if (fails_on(a, r.fail_on)) ++failing;
        kept.push_back(std::move(a));
    }

    if (r.json) {
        print_json(r, source, registry, kept, failing);
    } else {
        print_listing(kept);
    }
    if (failing == 0) return 0;
    // In JSON mode the report already carries "passed" and "failing_count", so only the exit
    // status is added.
    if (!r.json)
        err("advisories --fail-on " + r.fail_on + " matched " + std::to_string(failing) +
            " active advisory/advisories");
    return 1;
}

}  // namespace ZevoPkg
