// zevopkg registry-health over local registry folders and the loopback
// registry: the probe rows, the counts, pass and fail, and the JSON form.
#include <string>
#include <vector>

#include "command_cases.h"
#include "curl_environment.h"
#include "registry/registry_health.h"

namespace {

using namespace pkg_test;

// The eight local rows, 'o' for each that is ok and '-' for each that is
// not (root, index, stats, owners, yanks, reports, advisories, keys).
std::string local_rows(const std::string& statuses) {
    // The two tables run in parallel: entry i of each describes the same check, in the order in
    // which the command prints the rows.
    static const char* const ok[] = {"root - local registry root exists",
                                     "index - local registry index found",
                                     "stats - local registry stats found",
                                     "owners - local registry owners metadata found",
                                     "yanks - local registry yanks metadata found",
                                     "reports - local registry reports metadata found",
                                     "advisories - local registry advisories metadata found",
                                     "keys - local registry public key store has PEM keys"};
    static const char* const failed[] = {
        "root - local registry root not found",
        "index - local registry index not found; run zevopkg index or publish a package",
        "stats - local registry stats not found",
        "owners - local registry owners metadata not found",
        "yanks - local registry yanks metadata not found",
        "reports - local registry reports metadata not found",
        "advisories - local registry advisories metadata not found",
        "keys - local registry public key store has no PEM keys"};
    std::string out = "Checks\n";
    // Reads eight characters without checking the length, so the caller must pass at least that
    // many.
    for (std::size_t i = 0; i < 8; ++i) {
        const bool good = statuses[i] == 'o';
        // Only a missing root or index is an error; the other six are warnings. "oo------" thus
        // gives two ok rows and six warnings, and "--------" two errors and six warnings.
        const char* status = good ? "ok" : i < 2 ? "error" : "warn";
        out += "  [" + std::string(status) + "] " + (good ? ok[i] : failed[i]) + "\n";
    }
    return out;
}

// Gives the text above the check rows; the "Checks" heading comes from local_rows. The counts must
// end with a newline, or that heading would run into them.
std::string local_head(const std::string& registry, bool passed, bool fail_on_warning, const std::string& counts) {
    return "Registry health\n  source: local\n  registry: " + registry + "\n  passed: " + (passed ? "true" : "false") +
           "\n  fail_on_warning: " + (fail_on_warning ? "true" : "false") + "\n" + counts;
}

// Has the keys line that belongs to local output only; the HTTP test uses a text of its own
// without it.
const std::string kNoCounts =
    "  packages: 0\n  owners: 0\n  yanked: 0\n  reports: 0 open=0\n  advisories: 0 active=0 critical=0\n  keys: 0\n";

// Calls the counting function directly on JSON texts, so no folder, server or command line is
// involved.
TEST(PkgRegistryHealth, CountsOfTheReaders) {
    ZevoPkg::RegistryHealthTexts t;
    // Each version record counts as a package: a@1, a@2 and b@1 make three, though there are only
    // two names.
    t.index = "{\"packages\":[{\"name\":\"a\",\"version\":\"1\",\"yanked\":true},{\"name\":\"a\",\"version\":\"2\"},"
              "{\"name\":\"b\",\"version\":\"1\",\"yanked\":true}]}";
    t.yanks = "{\"yanked\": {}}";
    t.owners = "{\"packages\": {\"a\": {\"owner\": \"ann\"}, \"b\": {\"owner\": \"bob\"}}}";
    // A report without a status counts as open, and the comparison ignores case. So r1 and r2 are
    // open and r3 is not: three reports, two open.
    t.reports = "[{\"id\":\"r1\",\"name\":\"a\"},{\"id\":\"r2\",\"status\":\"OPEN\"},{\"id\":\"r3\",\"status\":\"dismissed\"}]";
    // An advisory without a status counts as active. Numbers 1, 2 and 4 are active, which makes
    // three; of these 1 and 2 are critical, whatever the case of the letters. Number 3 is critical
    // but resolved, so it is left out of both counts.
    t.advisories = "[{\"id\":\"1\",\"severity\":\"CriTical\"},{\"id\":\"2\",\"status\":\"Active\",\"severity\":\"critical\"},"
                   "{\"id\":\"3\",\"status\":\"resolved\",\"severity\":\"critical\"},{\"id\":\"4\",\"severity\":\"high\"}]";
    ZevoPkg::RegistryHealthCounts c = ZevoPkg::count_registry_health(t);
    EXPECT_EQ(c.packages, 3u);
    EXPECT_EQ(c.owners, 2u);
    // No yank records: the index's yanked flags are counted instead.
    EXPECT_EQ(c.yanked, 2u);
    EXPECT_EQ(c.reports, 3u);
    EXPECT_EQ(c.open_reports, 2u);
    EXPECT_EQ(c.advisories, 4u);
    EXPECT_EQ(c.active_advisories, 3u);
    EXPECT_EQ(c.critical_advisories, 2u);
    // One real yank record is enough to switch the fallback off: the result is 1, neither the
    // index's 2 nor the sum of 3.
    t.yanks = "{\"yanked\": {\"a@1\": {\"name\": \"a\", \"version\": \"1\"}}}";
    EXPECT_EQ(ZevoPkg::count_registry_health(t).yanked, 1u);
    // Texts that were never filled in must be accepted and counted as nothing, as for a registry
    // where no source could be read.
    c = ZevoPkg::count_registry_health({});
    EXPECT_EQ(c.packages + c.owners + c.yanked + c.reports + c.advisories, 0u);
}

// One registry's sources, as a folder holds them and as the HTTP registry
// serves them. The empty yanks source falls back to the index's two yanked
// records.
struct Source {
    // The folder test writes body to file and the HTTP test serves the same body at endpoint, so
    // both kinds of registry must arrive at the same counts.
    std::string file, endpoint, body;
};
// The stats body is an empty object because only its presence is reported; no count is taken from
// it. Analytics is not listed, since it has no local file, and the HTTP test serves it separately.
const Source kSources[] = {
    {"index.json", "/index.json",
     "{\"packages\":[{\"name\":\"a\",\"version\":\"1\",\"yanked\":true},"
     "{\"name\":\"b\",\"version\":\"2\",\"yanked\":true},{\"name\":\"c\",\"version\":\"3\"}]}"},
    {"stats.json", "/api/stats", "{}"},
    {"owners.json", "/api/owners", "{\"packages\": {\"a\": {\"owner\": \"ann\"}}}"},
    {"yanks.json", "/api/yanks", "{\"yanked\": {}}"},
    {"reports.json", "/api/reports", "[{\"id\":\"r1\"},{\"id\":\"r2\",\"status\":\"actioned\"}]"},
    {"advisories.json", "/api/advisories",
     "[{\"id\":\"x\",\"severity\":\"CRITICAL\"},{\"id\":\"y\",\"status\":\"dismissed\"}]"},
};
// Worked out from kSources: records a, b and c make 3 packages, and the flags on a and b make 2
// yanked. Of the reports, r1 has no status and is open while r2 is actioned. Advisory x is active
// and critical, y is dismissed. The keys line is missing because only local output has it, so the
// local test appends it.
const std::string kCounts =
    "  packages: 3\n  owners: 1\n  yanked: 2\n  reports: 2 open=1\n  advisories: 2 active=1 critical=1\n";

TEST(PkgRegistryHealth, LocalFolder) {
    Scratch s;
    InFolder in(s.root());
    clear_zevo_environment();
    s.write("demo/zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"1.0.0\"}");
    // Publishing creates the registry folder and its index but none of the other sources, which is
    // where the status string "oo------" below comes from.
    ASSERT_EQ(run_entry({"publish", "demo"}).status, 0);
    // Differs from kNoCounts only in its one package, the version just published.
    const std::string published =
        "  packages: 1\n  owners: 0\n  yanked: 0\n  reports: 0 open=0\n  advisories: 0 active=0 critical=0\n  keys: 0\n";
    // Each case holds the words, exit status, standard output and standard error. The error line
    // mentions warnings only under --fail-on-warning: "nowhere" also has six, yet only its two
    // errors are named. Too many paths print no health text at all, while -h wins even over a
    // surplus path.
    expect_cases({
        // Only warnings: the run passes unless warnings count too.
        {{"registry-health"}, 0, local_head("registry", true, false, published) + local_rows("oo------"), ""},
        {{"registry-health", "--fail-on-warning"}, 1, local_head("registry", false, true, published) + local_rows("oo------"),
         error_line("registry health failed with 0 error(s) and 6 warning(s)")},
        {{"registry-health", "nowhere"}, 1, local_head("nowhere", false, false, kNoCounts) + local_rows("--------"),
         error_line("registry health failed with 2 error(s)")},
        {{"registry-health", "a", "--json", "b"}, 1, "",
         error_line("registry-health accepts at most one path plus --fail-on-warning and --json")},
        {{"registry-health", "a", "-h", "b"}, 0, "Usage: zevopkg registry-health [path] [--fail-on-warning] [--json]\n", ""},
    });

    // Every file present. Keys: only a regular file ending in ".pem"
    // exactly, not "b.PEM" and not a folder or a link to one named so; a
    // link to a key file counts.
    for (const Source& source : kSources) s.write("reg/" + source.file, source.body);
    // The one entry that counts as a key at first, hence "keys: 1" in the next run.
    s.write("reg/keys/a.pem", "k");
    s.write("reg/keys/b.PEM", "k");
    // Writing this file makes c.pem a folder. The inner file ends in .pem too but is not counted,
    // so the key folder is not searched in depth.
    s.write("reg/keys/c.pem/inner.pem", "k");
    // Would raise the count to 2 if the name alone decided; what the link leads to has to be a
    // regular file.
    fs::create_directory_symlink(s.root() / "reg/keys/c.pem", s.root() / "reg/keys/d.pem");
    {
        // A path on the command line wins over an HTTP registry.
        EnvVar url("ZEVO_REGISTRY_URL", unreachable_registry_url());
        // With --fail-on-warning a single missing source would turn this into a failure, so status
        // 0 also confirms that all eight rows are ok.
        expect_cases({{{"registry-health", "reg", "--fail-on-warning"}, 0,
                       local_head("reg", true, true, kCounts + "  keys: 1\n") + local_rows("oooooooo"), ""}});
    }
    // Leads to a regular file, so it counts beside a.pem and raises key_count from 1 to 2 in the
    // JSON below.
    fs::create_symlink(s.root() / "reg/keys/a.pem", s.root() / "reg/keys/e.pem");
    // The registry is printed as the path that was typed, here an absolute one. For a local
    // registry health_endpoint_ok and analytics_present are true, although the checks have no row
    // for either.
    expect_cases({{{"registry-health", "--json", s.root().string() + "/reg"}, 0,
                   "{\n  \"schema\": \"zevo.registry.health.v1\",\n  \"passed\": true,\n  \"fail_on_warning\": false,\n"
                   "  \"source\": \"local\",\n  \"registry\": " + ZevoPkg::json_quote(s.root().string() + "/reg") + ",\n"
                   "  \"health_endpoint_ok\": true,\n  \"index_present\": true,\n  \"stats_present\": true,\n"
                   "  \"analytics_present\": true,\n  \"reports_reachable\": true,\n  \"package_count\": 3,\n"
                   "  \"owner_count\": 1,\n  \"yanked_count\": 2,\n  \"report_count\": 2,\n  \"open_report_count\": 1,\n"
                   "  \"advisory_count\": 2,\n  \"active_advisory_count\": 1,\n  \"critical_advisory_count\": 1,\n"
                   "  \"key_count\": 2,\n  \"error_count\": 0,\n  \"warning_count\": 0,\n  \"checks\": [\n"
                   "    {\"name\":\"root\",\"status\":\"ok\",\"message\":\"local registry root exists\"},\n"
                   "    {\"name\":\"index\",\"status\":\"ok\",\"message\":\"local registry index found\"},\n"
                   "    {\"name\":\"stats\",\"status\":\"ok\",\"message\":\"local registry stats found\"},\n"
                   "    {\"name\":\"owners\",\"status\":\"ok\",\"message\":\"local registry owners metadata found\"},\n"
                   "    {\"name\":\"yanks\",\"status\":\"ok\",\"message\":\"local registry yanks metadata found\"},\n"
                   "    {\"name\":\"reports\",\"status\":\"ok\",\"message\":\"local registry reports metadata found\"},\n"
                   "    {\"name\":\"advisories\",\"status\":\"ok\",\"message\":\"local registry advisories metadata found\"},\n"
                   "    {\"name\":\"keys\",\"status\":\"ok\",\"message\":\"local registry public key store has PEM keys\"}\n"
                   "  ]\n}\n",
                   ""}});
    // JSON mode prints no error line on failure.
    const PkgRun r = run_entry({"registry-health", "nowhere", "--json"});
    // The exit status still reports the failure, so a script can rely on it while parsing standard
    // output as pure JSON.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("  \"passed\": false,\n"), std::string::npos);
    // The warnings are counted here even though --fail-on-warning is not given; the flag decides
    // only whether they make the run fail.
    EXPECT_NE(r.out.find("  \"error_count\": 2,\n  \"warning_count\": 6,\n"), std::string::npos);
}

// Unlike local_head, this already ends with the "Checks" heading, so the expected rows are
// appended directly.
std::string http_head(const std::string& url, bool passed, bool fail_on_warning, const std::string& counts) {
    return "Registry health\n  source: http\n  registry: " + url + "\n  passed: " + (passed ? "true" : "false") +
           "\n  fail_on_warning: " + (fail_on_warning ? "true" : "false") + "\n" + counts + "Checks\n";
}

// Takes one server through three states: nothing served, everything served but an unacceptable
// health answer, and everything in order. Routes are only added or replaced, so each state builds
// on the one before.
TEST(PkgRegistryHealth, HttpRegistry) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    InFolder in(s.root());
    // The slash at the end must not show up in the printed registry or double the one in the
    // request paths; both are compared with the bare URL.
    EnvVar url("ZEVO_REGISTRY_URL", registry.url() + "/");
    EnvVar token("ZEVO_REGISTRY_TOKEN", "admin-secret");
    // The folder has to exist before TMPDIR names it. It starts empty, so whatever is found in it
    // at the end was left by the commands.
    fs::create_directory(s.root() / "tmp");
    EnvVar tmp("TMPDIR", (s.root() / "tmp").string());
    // Has no keys line, because the keys of a remote registry cannot be listed and so have no
    // count.
    const std::string none =
        "  packages: 0\n  owners: 0\n  yanked: 0\n  reports: 0 open=0\n  advisories: 0 active=0 critical=0\n";
    // The unknown status is neither an error nor a warning. This row is there in every HTTP run,
    // including the one that passes with --fail-on-warning.
    const std::string keys_row =
        "  [unknown] keys - remote key directory listing is not exposed; verify-registry checks referenced keys\n";
    // Only health and index are errors; the six endpoints after them are warnings, which gives the
    // 2 and 6 in the error line.
    const std::string missing =
        "  [error] health - HTTP registry health endpoint not reachable or not ok\n"
        "  [error] index - HTTP registry index not reachable\n"
        "  [warn] stats - HTTP registry stats endpoint not reachable\n"
        "  [warn] analytics - HTTP registry analytics endpoint not reachable\n"
        "  [warn] owners - HTTP registry owners endpoint not reachable\n"
        "  [warn] yanks - HTTP registry yanks endpoint not reachable\n"
        "  [warn] advisories - HTTP registry advisories endpoint not reachable\n"
        "  [warn] reports - HTTP registry reports endpoint not reachable; set ZEVO_REGISTRY_TOKEN to an admin token\n";
    expect_cases({{{"registry-health", "--fail-on-warning"}, 1,
                   http_head(registry.url(), false, true, none) + missing + keys_row,
                   error_line("registry health failed with 2 error(s) and 6 warning(s)")}});
    // A failed probe does not end the run: all eight endpoints are asked once, in the order of the
    // printed rows, even though the first one already failed.
    EXPECT_EQ(registry.requests(),
              (std::vector<std::string>{"/health", "/index.json", "/api/stats", "/api/analytics", "/api/owners",
                                        "/api/yanks", "/api/advisories", "/api/reports"}));
    // The reports endpoint is asked last, so the last recorded request is the one that needs the
    // admin token.
    EXPECT_EQ(registry.recorded().back().header("Authorization"), "Bearer admin-secret");

    // From here on the endpoints answer, so the counts change from zero to kCounts.
    for (const Source& source : kSources) registry.serve(source.endpoint, source.body);
    registry.serve("/api/analytics", "{}");
    // Leaves out the health row, which goes before these and is the only one that differs between
    // the runs below.
    const std::string reachable =
        "  [ok] index - HTTP registry index reachable\n"
        "  [ok] stats - HTTP registry stats reachable\n"
        "  [ok] analytics - HTTP registry analytics reachable\n"
        "  [ok] owners - HTTP registry owners endpoint reachable\n"
        "  [ok] yanks - HTTP registry yanks endpoint reachable\n"
        "  [ok] advisories - HTTP registry advisories endpoint reachable\n"
        "  [ok] reports - HTTP registry reports endpoint reachable with current token\n";
    // Every endpoint answers, but /health is not {"ok": true}.
    for (const std::string& body : {std::string("{\"ok\": false}"), std::string("{\"status\": \"ok\"}"),
                                    std::string("{\"ok\": \"true\"}")}) {
        // The three bodies are a false value, an object without the key and the text "true" in
        // quotes. Only the JSON boolean true is accepted, so a reachable endpoint alone is not
        // enough.
        registry.serve("/health", body);
        // The other sources are still read and counted when health fails. One error fails the run
        // without --fail-on-warning.
        expect_cases({{{"registry-health"}, 1,
                       http_head(registry.url(), false, false, kCounts) +
                           "  [error] health - HTTP registry health endpoint not reachable or not ok\n" + reachable +
                           keys_row,
                       error_line("registry health failed with 1 error(s)")}});
    }
    registry.serve("/health", "{\"ok\": true}");
    // Passes under the strict flag although the keys row is unknown, which confirms that this row
    // is not counted as a warning.
    expect_cases({{{"registry-health", "--fail-on-warning"}, 0,
                   http_head(registry.url(), true, true, kCounts) +
                       "  [ok] health - HTTP registry health endpoint returned ok\n" + reachable + keys_row,
                   ""}});
    const PkgRun r = run_entry({"registry-health", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  \"source\": \"http\",\n  \"registry\": " + ZevoPkg::json_quote(registry.url()) + ",\n"
                         "  \"health_endpoint_ok\": true,\n"),
              std::string::npos);
    // The key count is null, not 0, so that a reader can tell "cannot be known" from "has no
    // keys".
    EXPECT_NE(r.out.find("  \"key_count\": null,\n  \"error_count\": 0,\n  \"warning_count\": 0,\n"), std::string::npos);
    // Includes the closing brackets, so the keys row must be the last check and nothing may follow
    // the list.
    EXPECT_NE(r.out.find("    {\"name\":\"keys\",\"status\":\"unknown\",\"message\":\"remote key directory listing is "
                         "not exposed; verify-registry checks referenced keys\"}\n  ]\n}\n"),
              std::string::npos);
    // The token's header file does not outlive the request.
    EXPECT_TRUE(fs::is_empty(s.root() / "tmp"));
}

}  // namespace
