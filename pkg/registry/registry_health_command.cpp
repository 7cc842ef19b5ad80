// zevopkg registry-health: whether each endpoint of an HTTP registry
// answers, or each metadata file of a local folder exists, with the record
// counts read from them. Changes nothing.
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "core/commands.h"
#include "core/console_lines.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/whole_files.h"
#include "registry/http_transport.h"
#include "registry/registry_health.h"
#include "registry/registry_location.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// Filled by either probe_http or probe_local, then read by the two output functions. The texts are
// kept so that the counts come from the same answers the checks judged, without a second fetch.
struct HealthRun {
    bool http = false;
    std::string registry;  // the URL or the folder as shown
    std::vector<RegistryHealthCheck> checks;
    RegistryHealthTexts texts;
    // The same findings as some of the checks, kept as flags so that the JSON can give them as
    // fields of their own. For a local folder, health_endpoint_ok says that the root is a folder.
    bool health_endpoint_ok = false, index_present = false, stats_present = false, analytics_present = false,
         reports_reachable = false;
    // Set for a local folder; an HTTP run leaves it at 0, so it must not be shown as a count
    // there.
    std::size_t keys = 0;
};

// One probe: ok when the text is not empty, else the given status.
bool probe(HealthRun& run, const char* name, const std::string& text, const char* ok_message,
           const char* failed_status, const char* failed_message) {
    // Emptiness is the whole test: an empty file is treated like a missing one, and the content is
    // not checked here.
    const bool present = !text.empty();
    registry_health_check(run.checks, name, present ? "ok" : failed_status, present ? ok_message : failed_message);
    return present;
}

// Asks every endpoint even when the first ones fail, so a dead registry still gives its full list
// of nine rows. Rows are printed in the order of the calls here.
void probe_http(HealthRun& run, const std::string& url) {
    RegistryHealthTexts& t = run.texts;
    // An answer alone is not enough: its "ok" field must be true. No answer or no such field falls
    // back to false and gives an error row.
    run.health_endpoint_ok = json_bool_field_near(http_get_text(url + "/health"), "ok", false);
    registry_health_check(run.checks, "health", run.health_endpoint_ok ? "ok" : "error",
                          run.health_endpoint_ok ? "HTTP registry health endpoint returned ok"
                                                 : "HTTP registry health endpoint not reachable or not ok");
    t.index = http_get_text(url + "/index.json");
    // Besides the health check, the index is the one probe whose failure is an error; the others
    // give a warning, which fails the run only with --fail-on-warning.
    run.index_present = probe(run, "index", t.index, "HTTP registry index reachable", "error",
                              "HTTP registry index not reachable");
    t.stats = http_get_text(url + "/api/stats");
    run.stats_present = probe(run, "stats", t.stats, "HTTP registry stats reachable", "warn",
                              "HTTP registry stats endpoint not reachable");
    t.analytics = http_get_text(url + "/api/analytics");
    run.analytics_present = probe(run, "analytics", t.analytics, "HTTP registry analytics reachable", "warn",
                                  "HTTP registry analytics endpoint not reachable");
    t.owners = http_get_text(url + "/api/owners");
    probe(run, "owners", t.owners, "HTTP registry owners endpoint reachable", "warn",
          "HTTP registry owners endpoint not reachable");
    t.yanks = http_get_text(url + "/api/yanks");
    probe(run, "yanks", t.yanks, "HTTP registry yanks endpoint reachable", "warn",
          "HTTP registry yanks endpoint not reachable");
    t.advisories = http_get_text(url + "/api/advisories");
    probe(run, "advisories", t.advisories, "HTTP registry advisories endpoint reachable", "warn",
          "HTTP registry advisories endpoint not reachable");
    // Judged by the call's own result and not by the text, and sent with the token, which is why
    // it does not go through probe().
    run.reports_reachable = http_get_json(url + "/api/reports", registry_token(), t.reports);
    registry_health_check(run.checks, "reports", run.reports_reachable ? "ok" : "warn",
                          run.reports_reachable
                              ? "HTTP registry reports endpoint reachable with current token"
                              : "HTTP registry reports endpoint not reachable; set ZEVO_REGISTRY_TOKEN to an admin token");
    // "unknown" is counted neither as an error nor as a warning, so this row can't change the
    // outcome.
    registry_health_check(run.checks, "keys", "unknown",
                          "remote key directory listing is not exposed; verify-registry checks referenced keys");
}

// The local counterpart of probe_http: it fills the same texts and flags from files, so counting
// and output need not know where they came from. It goes on after a missing root, and the file
// probes then report their own failures.
void probe_local(HealthRun& run, const fs::path& root) {
    RegistryHealthTexts& t = run.texts;
    std::error_code ec;
    run.health_endpoint_ok = fs::is_directory(root, ec);
    registry_health_check(run.checks, "root", run.health_endpoint_ok ? "ok" : "error",
                          run.health_endpoint_ok ? "local registry root exists" : "local registry root not found");
    t.index = read_all(root / "index.json");
    run.index_present = probe(run, "index", t.index, "local registry index found", "error",
                              "local registry index not found; run zevopkg index or publish a package");
    t.stats = read_all(root / "stats.json");
    run.stats_present =
        probe(run, "stats", t.stats, "local registry stats found", "warn", "local registry stats not found");
    // A folder has no analytics of its own: the stats stand in for them.
    t.analytics = t.stats;
    // Only the flag is set; no "analytics" row is added, so the missing stats file is not counted
    // as two warnings.
    run.analytics_present = run.stats_present;
    t.owners = read_all(root / "owners.json");
    probe(run, "owners", t.owners, "local registry owners metadata found", "warn",
          "local registry owners metadata not found");
    t.yanks = read_all(root / "yanks.json");
    probe(run, "yanks", t.yanks, "local registry yanks metadata found", "warn",
          "local registry yanks metadata not found");
    t.reports = read_all(root / "reports.json");
    run.reports_reachable = probe(run, "reports", t.reports, "local registry reports metadata found", "warn",
                                  "local registry reports metadata not found");
    t.advisories = read_all(root / "advisories.json");
    probe(run, "advisories", t.advisories, "local registry advisories metadata found", "warn",
          "local registry advisories metadata not found");
    // A missing "keys" folder and one without PEM files both count 0 and give the same warning.
    run.keys = count_registry_pem_keys(root / "keys");
    registry_health_check(run.checks, "keys", run.keys ? "ok" : "warn",
                          run.keys ? "local registry public key store has PEM keys"
                                   : "local registry public key store has no PEM keys");
}

const char* yes_no(bool value) { return value ? "true" : "false"; }

std::string health_text(const HealthRun& run, const RegistryHealthCounts& c, bool passed, bool fail_on_warning) {
    std::string out = "Registry health\n  source: " + std::string(run.http ? "http" : "local") +
                      "\n  registry: " + run.registry + "\n  passed: " + yes_no(passed) +
                      "\n  fail_on_warning: " + yes_no(fail_on_warning) +
                      "\n  packages: " + std::to_string(c.packages) + "\n  owners: " + std::to_string(c.owners) +
                      "\n  yanked: " + std::to_string(c.yanked) + "\n  reports: " + std::to_string(c.reports) +
                      " open=" + std::to_string(c.open_reports) + "\n  advisories: " + std::to_string(c.advisories) +
                      " active=" + std::to_string(c.active_advisories) +
                      " critical=" + std::to_string(c.critical_advisories) + "\n";
    // Left out for HTTP, where the keys can't be listed and a 0 would read as an empty key store.
    if (!run.http) out += "  keys: " + std::to_string(run.keys) + "\n";
    out += "Checks\n";
    for (const RegistryHealthCheck& check : run.checks)
        out += "  [" + check.status + "] " + check.name + " - " + check.message + "\n";
    return out;
}

// The error and warning totals are passed in, so that they are the very numbers that decided
// "passed".
std::string health_json(const HealthRun& run, const RegistryHealthCounts& c, bool passed, bool fail_on_warning,
                        std::size_t errors, std::size_t warnings) {
    // This helper and flag() end their entry with a comma, so something must follow them; the
    // "checks" array, written last, closes the object.
    auto number = [](const char* key, std::size_t value) {
        return "  \"" + std::string(key) + "\": " + std::to_string(value) + ",\n";
    };
    auto flag = [](const char* key, bool value) { return "  \"" + std::string(key) + "\": " + yes_no(value) + ",\n"; };
    std::string out = "{\n  \"schema\": \"zevo.registry.health.v1\",\n" + flag("passed", passed) +
                      flag("fail_on_warning", fail_on_warning) + "  \"source\": \"" + (run.http ? "http" : "local") +
                      "\",\n  \"registry\": " + json_quote(run.registry) + ",\n" +
                      flag("health_endpoint_ok", run.health_endpoint_ok) + flag("index_present", run.index_present) +
                      flag("stats_present", run.stats_present) + flag("analytics_present", run.analytics_present) +
                      flag("reports_reachable", run.reports_reachable) + number("package_count", c.packages) +
                      number("owner_count", c.owners) + number("yanked_count", c.yanked) +
                      number("report_count", c.reports) + number("open_report_count", c.open_reports) +
                      number("advisory_count", c.advisories) +
                      number("active_advisory_count", c.active_advisories) +
                      number("critical_advisory_count", c.critical_advisories);
    // The field is present in both cases so that readers can rely on it; null tells "not known"
    // from a real 0.
    out += run.http ? std::string("  \"key_count\": null,\n") : number("key_count", run.keys);
    out += number("error_count", errors) + number("warning_count", warnings) + "  \"checks\": [\n";
    for (std::size_t i = 0; i < run.checks.size(); ++i) {
        const RegistryHealthCheck& check = run.checks[i];
        // The comma depends on a row following: with nine rows, i = 7 gives 8 < 9 and a comma, i =
        // 8 gives 9 < 9 and just the line break.
        out += "    {\"name\":" + json_quote(check.name) + ",\"status\":" + json_quote(check.status) +
               ",\"message\":" + json_quote(check.message) + "}" + (i + 1 < run.checks.size() ? ",\n" : "\n");
    }
    return out + "  ]\n}\n";
}

}  // namespace

// Reads the options, lets one of the two probes fill the run, counts the records, and derives the
// verdict from the check rows alone. The record counts are shown but do not affect the result, so
// open reports or critical advisories do not fail the command.
int cmd_registry_health(const Args& args) {
    bool json = false, fail_on_warning = false, have_path = false;
    std::string path;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--json") {
            json = true;
        } else if (word == "--fail-on-warning") {
            fail_on_warning = true;
        } else if (word == "--help" || word == "-h") {
            std::cout << "Usage: zevopkg registry-health [path] [--fail-on-warning] [--json]\n";
            return 0;
        } else if (have_path) {
            err("registry-health accepts at most one path plus --fail-on-warning and --json");
            return 1;
        } else {
            path = word;
            have_path = true;
        }
    }

    HealthRun run;
    const std::string url = registry_url();
    // A path on the command line wins over a configured URL, so a local folder can be checked
    // while ZEVO_REGISTRY_URL is set.
    run.http = !url.empty() && !have_path;
    if (run.http) {
        run.registry = url;
        probe_http(run, url);
    } else {
        const fs::path root = have_path ? fs::path(path) : registry_root();
        run.registry = path_to_generic_utf8(root);
        probe_local(run, root);
    }
    const RegistryHealthCounts counts = count_registry_health(run.texts);
    std::size_t errors = 0, warnings = 0;
    for (const RegistryHealthCheck& check : run.checks) {
        errors += check.status == "error" ? 1 : 0;
        warnings += check.status == "warn" ? 1 : 0;
    }
    // A local registry with its index and a PEM key but no stats, owners, yanks, reports or
    // advisories files has 0 errors and 5 warnings: it passes, and fails with --fail-on-warning. A
    // single error fails either way.
    const bool passed = errors == 0 && !(fail_on_warning && warnings != 0);

    // In JSON mode a failure shows in "passed" and the exit status, with no error line added to
    // the document.
    if (json) {
        std::cout << health_json(run, counts, passed, fail_on_warning, errors, warnings);
        return passed ? 0 : 1;
    }
    std::cout << health_text(run, counts, passed, fail_on_warning);
    if (passed) return 0;
    std::string line = "registry health failed with " + std::to_string(errors) + " error(s)";
    // Warnings are named only when they could have had a part in the failure.
    if (fail_on_warning) line += " and " + std::to_string(warnings) + " warning(s)";
    err(line);
    return 1;
}

}  // namespace ZevoPkg
