// zevopkg report, reports and review-report over a local registry folder
// and over the loopback registry, with and without a token.
#include <string>
#include <vector>

#include "command_cases.h"
#include "curl_environment.h"
#include "registry/registry_reports.h"

namespace {

using namespace pkg_test;

// One text serves two outcomes: with too few words it goes to standard output with status 1, and
// with --help the same text comes with status 0. Standard error stays empty both times.
const std::string kReviewUsage =
    "Usage:\n  zevopkg review-report <id> <open|reviewing|dismissed|actioned> [note] [--json]\n";

TEST(PkgReportCommands, LocalFolder) {
    Scratch s;
    // The command prints the relative path registry/reports.json, so it has to run from inside the
    // scratch folder for the file to land where the test reads it.
    InFolder in(s.root());
    // With ZEVO_REGISTRY_URL set the same commands go over HTTP, as HttpRegistry below shows, so a
    // value inherited from the caller's shell would spoil the local cases.
    clear_zevo_environment();

    // The four words after the package are joined with single blanks into one reason.
    PkgRun r = run_entry({"report", "demo@1.0.0", "spam", "package", "with", "malware"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] reported demo@1.0.0 -> registry/reports.json\n");
    const std::string first = s.read("registry/reports.json");
    // The id is not known beforehand, so it is parsed out of the file and spliced into the
    // expected text; the rest of the file is compared byte for byte.
    const auto one = ZevoPkg::parse_registry_reports(first);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(first, "{\n  \"reports\": [\n    {\"id\":\"" + one[0].id +
                         "\",\"name\":\"demo\",\"version\":\"1.0.0\",\"reason\":\"spam package with malware\","
                         "\"reporter\":\"local-cli\",\"status\":\"open\"}\n  ]\n}\n");

    // Three rules meet here: --json may stand before the package, my-pkg is stored as my_pkg, and
    // latest is stored as an empty version. The reason "abcd efg" has 4 + 1 + 3 = 8 characters,
    // exactly the minimum.
    r = run_entry({"report", "--json", "my-pkg@latest", "abcd", "efg"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string second = s.read("registry/reports.json");
    EXPECT_NE(second.find("\"status\":\"open\"}\n  ,\n    {\"id\":\""), std::string::npos) << second;
    std::string id;
    // If the name were stored as typed, no record would match, id would stay empty and the length
    // check below would fail.
    for (const auto& report : ZevoPkg::parse_registry_reports(second))
        if (report.name == "my_pkg") id = report.id;
    EXPECT_EQ(id.size(), 16u);
    EXPECT_NE(id, one[0].id);
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.registry.report.v1\",\n  \"passed\": true,\n  \"source\": \"local\",\n"
                     "  \"registry\": \"registry/reports.json\",\n  \"id\": \"" + id + "\",\n  \"name\": \"my_pkg\",\n"
                     "  \"version\": \"\",\n  \"status\": \"open\",\n  \"reporter\": \"local-cli\",\n"
                     "  \"reason\": \"abcd efg\"\n}\n");

    // Equal status and no time stamps: id order.
    const std::string demo_line = "  " + one[0].id + "  open  demo@1.0.0 reporter=local-cli  spam package with malware\n";
    const std::string pkg_line = "  " + id + "  open  my_pkg reporter=local-cli  abcd efg\n";
    // Either id may be the smaller one, so the expected order is worked out from the two ids
    // instead of being fixed.
    const std::string listed = one[0].id < id ? demo_line + pkg_line : pkg_line + demo_line;
    // Each row holds the words, the exit status, standard output and standard error. "  abcd  "
    // has 8 characters as typed but only 4 once trimmed, so it is refused. The status given to
    // reports ignores case, an empty word before it is skipped, and an unknown status such as
    // closed lists nothing instead of failing. Two status words are refused even when --help
    // follows. For review-report the number of words is checked before the registry URL.
    expect_cases({
        {{"report"}, 1, "", error_line("report requires package name or name@version")},
        {{"report", "", "long enough reason"}, 1, "", error_line("report requires package name or name@version")},
        {{"report", "demo"}, 1, "", error_line("report reason must be at least 8 characters")},
        {{"report", "demo", "  abcd  "}, 1, "", error_line("report reason must be at least 8 characters")},
        {{"report", "x", "-h", "y"}, 0, "Usage: zevopkg report <name[@version]> <reason> [--json]\n", ""},
        {{"reports", "a", "b", "--help"}, 1, "", error_line("reports accepts at most one status plus --json")},
        {{"reports", "", "Open"}, 0, "Reports\n" + listed, ""},
        {{"reports", "closed"}, 0, "Reports\n  none\n", ""},
        {{"review-report", "id"}, 1, kReviewUsage, ""},
        {{"review-report", "--help"}, 0, kReviewUsage, ""},
        {{"review-report", "id", "open"}, 1, "", error_line("review-report requires ZEVO_REGISTRY_URL")},
    });
    s.write("registry/reports.json", "{\"reports\": []}");
    expect_cases({{{"reports"}, 0, "Reports\n  none\n", ""}});
    // An empty list is a success that prints none, while a missing file is an error.
    std::filesystem::remove(s.root() / "registry/reports.json");
    expect_cases({{{"reports"}, 1, "", error_line("registry reports not found")}});
}

TEST(PkgReportCommands, ReportsJson) {
    Scratch s;
    // The reason holds a backslash followed by t. The reader leaves that pair undecoded: the text
    // form prints it unchanged, and the JSON form escapes the backslash once more. The second
    // record has no name or reason.
    s.write("registry/reports.json",
            "{\"reports\":[{\"id\":\"r2\",\"name\":\"demo\",\"status\":\"Open\",\"reviewedBy\":\"ann\","
            "\"reason\":\"bad\\tthing\"},{\"id\":\"r1\",\"status\":\"actioned\"}]}");
    InFolder in(s.root());
    clear_zevo_environment();
    // OPEN finds the stored Open; the header repeats the status as typed, the record shows it as
    // stored. Missing fields become empty strings in JSON, while the text line of r1 keeps the
    // blanks around its missing name and reason, hence four at its end. Status ranks before id, so
    // r2 precedes r1.
    expect_cases({
        {{"reports", "--json", "OPEN"}, 0,
         "{\n  \"schema\": \"zevo.registry.reports.v1\",\n  \"status\": \"OPEN\",\n  \"count\": 1,\n  \"reports\": [\n"
         "    {\n      \"id\": \"r2\",\n      \"name\": \"demo\",\n      \"version\": \"\",\n      \"status\": \"Open\",\n"
         "      \"reporter\": \"\",\n      \"reason\": \"bad\\\\tthing\",\n      \"created_at\": \"\",\n"
         "      \"reviewed_by\": \"ann\",\n      \"reviewed_at\": \"\",\n      \"review_note\": \"\"\n    }\n  ]\n}\n",
         ""},
        {{"reports", "--json", "none"}, 0,
         "{\n  \"schema\": \"zevo.registry.reports.v1\",\n  \"status\": \"none\",\n  \"count\": 0,\n  \"reports\": [\n"
         "  ]\n}\n",
         ""},
        // "Open" sorts before "actioned": statuses compare as bytes.
        {{"reports"}, 0, "Reports\n  r2  Open  demo reviewedBy=ann  bad\\tthing\n  r1  actioned    \n", ""},
    });
}

TEST(PkgReportCommands, HttpRegistry) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    InFolder in(s.root());
    // This local record must not surface: once the URL is set, reports lists only what the
    // registry serves.
    s.write("registry/reports.json", "{\"reports\":[{\"id\":\"local\"}]}");
    EnvVar url("ZEVO_REGISTRY_URL", registry.url());

    // report: the token only when set; the reporter from the answer, else
    // from whether a token was sent.
    struct Post {
        // An empty string stands for no token, and the request must then carry no Authorization
        // header.
        const char* token;
        std::string answer;
        // The loop recognises a JSON row by words[1], so in this table --json has to come directly
        // after report.
        std::vector<std::string> words;
        // In a plain row this is the whole output; in a --json row it is only the expected
        // reporter, which the loop sets into the full JSON text.
        std::string out;
    } posts[] = {
        {"", "{\"ok\":true}", {"report", "demo", "long enough reason"}, "[OK] reported demo\n"},
        {"t0k", "{\"id\":\"srv-9\"}", {"report", "demo@2.0", "long enough reason"}, "[OK] reported demo@2.0 id=srv-9\n"},
        {"", "{\"id\":\"srv-9\"}", {"report", "--json", "demo", "long enough reason"}, "anonymous"},
        {"t0k", "{\"id\":\"srv-9\",\"reporter\":\"\"}", {"report", "--json", "demo", "long enough reason"}, "authenticated"},
        {"t0k", "{\"id\":\"srv-9\",\"reporter\":\"ann\"}", {"report", "--json", "demo", "long enough reason"}, "ann"},
    };
    for (const Post& p : posts) {
        SCOPED_TRACE(p.answer);
        EnvVar token("ZEVO_REGISTRY_TOKEN", p.token);
        registry.route("POST", "/api/report", 200, p.answer);
        const PkgRun r = run_entry(p.words);
        EXPECT_EQ(r.status, 0) << r.err;
        if (p.words[1] == "--json") {
            EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.registry.report.v1\",\n  \"passed\": true,\n  \"source\": \"http\",\n"
                             "  \"registry\": \"" + registry.url() + "\",\n  \"id\": \"srv-9\",\n  \"name\": \"demo\",\n"
                             "  \"version\": \"\",\n  \"status\": \"open\",\n  \"reporter\": \"" + p.out + "\",\n"
                             "  \"reason\": \"long enough reason\"\n}\n");
        } else {
            EXPECT_EQ(r.out, p.out);
        }
        const FakeRequest last = registry.recorded().back();
        EXPECT_EQ(last.body, std::string("{\"name\":\"demo\",\"version\":\"") + (p.words[1] == "demo@2.0" ? "2.0" : "") +
                                 "\",\"reason\":\"long enough reason\",\"source\":\"zevopkg\"}\n");
        // The first character is zero only in an empty string, so the right side means that a
        // token was given.
        EXPECT_EQ(last.has_header("Authorization"), *p.token != 0);
    }
    registry.route("POST", "/api/report", 500, "");
    registry.route("POST", "/api/reports/review", 403, "");
    // Nothing has been served at /api/reports so far, so the listing fails along with the 500 and
    // 403 routes. The bad status and bad ids get messages of their own rather than the 403 one, so
    // they are checked ahead of the answer. Here the status must match in case, unlike the filter
    // of reports.
    expect_cases({
        {{"report", "demo", "long enough reason"}, 1, "", error_line("HTTP registry report failed at " + registry.url() + "/api/report")},
        {{"reports"}, 1, "",
         error_line("HTTP registry reports failed at " + registry.url() + "/api/reports; set ZEVO_REGISTRY_TOKEN to an admin token")},
        {{"review-report", "r1", "dismissed"}, 1, "",
         error_line("HTTP registry report review failed at " + registry.url() +
               "/api/reports/review; set ZEVO_REGISTRY_TOKEN to an admin token")},
        {{"review-report", "r1", "Dismissed"}, 1, "",
         error_line("review-report status must be open, reviewing, dismissed, or actioned")},
        {{"review-report", "r\"1", "open"}, 1, "", error_line("review-report requires a valid id")},
        {{"review-report", "", "open"}, 1, "", error_line("review-report requires a valid id")},
    });

    // The token stays set to the end of the test, so both the listing and the reviews below must
    // send it as a bearer token.
    EnvVar token("ZEVO_REGISTRY_TOKEN", "adm1n");
    registry.serve("/api/reports", "{\"reports\":[{\"id\":\"h1\",\"name\":\"demo\",\"status\":\"reviewing\",\"reporter\":\"bob\",\"reason\":\"worm\"}]}");
    expect_cases({{{"reports"}, 0, "Reports\n  h1  reviewing  demo reporter=bob  worm\n", ""}});
    EXPECT_EQ(registry.recorded().back().header("Authorization"), "Bearer adm1n");

    // The record is nested in a report member and lacks most fields; the JSON form below writes
    // those as empty strings.
    const std::string reviewed = "{\"report\":{\"id\":\"h1\",\"status\":\"actioned\",\"reviewedBy\":\"adm\"}}";
    registry.route("POST", "/api/reports/review", 200, reviewed);
    expect_cases({
        {{"review-report", "h1", "actioned", "taken", "down"}, 0, "[OK] reviewed report h1 -> actioned\n", ""},
        {{"review-report", "--json", "h1", "actioned"}, 0,
         "{\n  \"schema\": \"zevo.registry.review_report.v1\",\n  \"ok\": true,\n  \"report\":   {\n"
         "    \"id\": \"h1\",\n    \"name\": \"\",\n    \"version\": \"\",\n    \"status\": \"actioned\",\n"
         "    \"reporter\": \"\",\n    \"reason\": \"\",\n    \"created_at\": \"\",\n    \"reviewed_by\": \"adm\",\n"
         "    \"reviewed_at\": \"\",\n    \"review_note\": \"\"\n  }\n}\n",
         ""},
    });
    // The last two requests are the two reviews: first the text one, whose note words were joined
    // by a blank, then the JSON one.
    const std::vector<FakeRequest> seen = registry.recorded();
    EXPECT_EQ(seen[seen.size() - 2].body, "{\"id\":\"h1\",\"status\":\"actioned\",\"note\":\"taken down\"}\n");
    EXPECT_EQ(seen.back().header("Authorization"), "Bearer adm1n");
    // A 200 answer without a report member still counts as success, and the missing record is
    // written as null.
    registry.route("POST", "/api/reports/review", 200, "{\"ok\":true}");
    expect_cases({{{"review-report", "--json", "h1", "open"}, 0,
                   "{\n  \"schema\": \"zevo.registry.review_report.v1\",\n  \"ok\": true,\n  \"report\": null\n}\n", ""}});
}

}  // namespace
