// zevopkg advisory and advisories over a local registry folder and over the
// loopback registry.
#include <string>
#include <vector>

#include "command_cases.h"
#include "curl_environment.h"
#include "registry/advisories.h"

namespace {

using namespace pkg_test;
using ZevoPkg::RegistryAdvisory;

// Every lower-case hex digit masked as 9: the shape of an id or a time
// stamp.
std::string shape(std::string text) {
    // For example, 2026-01-02T03:04:05Z becomes 9999-99-99T99:99:99Z and an id of sixteen hex
    // digits becomes sixteen nines. Capitals, punctuation and letters after f stay, so a wrong
    // layout or length still shows.
    for (char& c : text)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) c = '9';
    return text;
}

// Laid out exactly as the writer formats a file, because later checks compare it or its record
// line byte for byte. The id ending in 1 marks the old record, and created() skips it by that id.
const std::string kOld =
    "{\n  \"advisories\": [\n"
    "    {\"id\":\"0000000000000001\",\"name\":\"demo\",\"version\":\"\",\"severity\":\"low\",\"status\":\"active\","
    "\"title\":\"{braces} \\\"quoted\\\" back\\\\slash }\",\"description\":\"old one\",\"url\":\"\","
    "\"createdBy\":\"local-admin\",\"createdAt\":\"2020-01-01T00:00:00Z\",\"updatedAt\":\"2020-01-01T00:00:00Z\"}\n"
    "  ]\n}\n";

TEST(PkgAdvisoryCommand, ArgumentErrors) {
    Scratch s;
    s.write("registry/demo/1.0.0/zevo.pkg.json", "{}");
    s.write("registry/advisories.json", kOld);
    InFolder in(s.root());
    clear_zevo_environment();
    const std::string usage =
        "Usage: zevopkg advisory <name[@version]> [severity] [title] [description...] [--severity "
        "low|moderate|high|critical] [--status active|resolved|dismissed] [--title text] [--description text] "
        "[--url URL] [--json]\n";
    // Where several things are wrong, the expected text also fixes which check speaks first:
    // "demo" alone lacks a severity, a title and a description, and the severity is reported. Help
    // wins over the "--status" that has no value. The short texts sit one below their limits:
    // "abc" has 3 characters where 4 are needed, "1234567" has 7 where 8 are needed. A caret range
    // and a hyphen range are both refused, since an advisory names one version or none.
    std::vector<CommandCase> cases = {
        {{"advisory"}, 1, "", error_line("advisory requires package name or name@version")},
        {{"advisory", "--json"}, 1, "", error_line("advisory requires package name or name@version")},
        {{"advisory", "demo", "-h", "--status"}, 0, usage, ""},
        {{"advisory", "demo"}, 1, "", error_line("advisory --severity must be low, moderate, high, or critical")},
        {{"advisory", "demo", "urgent", "Title", "long description"}, 1, "",
         error_line("advisory --severity must be low, moderate, high, or critical")},
        {{"advisory", "demo", "low", "Title", "long description", "--status", "closed"}, 1, "",
         error_line("advisory --status must be active, resolved, or dismissed")},
        {{"advisory", "demo", "--severity", "High", "--title", "abc", "x", "long description"}, 1, "",
         error_line("advisory title must be at least 4 characters")},
        {{"advisory", "demo", "low", "Title", "1234567"}, 1, "", error_line("advisory description must be at least 8 characters")},
        {{"advisory", "demo", "low", "Title", "long description", "--url=https://x/\"y"}, 1, "",
         error_line("advisory --url must not contain quotes or newlines")},
        {{"advisory", "", "low", "Title", "long description"}, 1, "", error_line("invalid package name")},
        {{"advisory", "demo@^1.0", "low", "Title", "long description"}, 1, "",
         error_line("advisory requires a concrete package version when @version is used")},
        {{"advisory", "demo@1.0 - 2.0", "low", "Title", "long description"}, 1, "",
         error_line("advisory requires a concrete package version when @version is used")},
        {{"advisory", "ghost", "low", "Title", "long description"}, 1, "", error_line("advisory package not found: ghost")},
        {{"advisory", "demo@1.0.0", "low", "Title", "long description"}, 1, "",
         error_line("advisory package version not found: demo@1.0.0")},
    };
    // The option stands last, so no word is left to be its value. Severity, title and description
    // are already given by position, which keeps their own checks from causing the error.
    for (const char* option : {"--severity", "--status", "--title", "--description", "--url"})
        cases.push_back({{"advisory", "demo", "low", "Title", "long description", option}, 1, "",
                         error_line(std::string("advisory ") + option + " requires a value")});
    expect_cases(cases);
    // The stored file must keep its exact bytes: a refused command may neither add a record nor
    // rewrite the list.
    EXPECT_EQ(s.read("registry/advisories.json"), kOld);
}

// The stored record of the advisory just created (the one that is not kOld's).
RegistryAdvisory created(const Scratch& s) {
    // The caller must have stored a single new record; with more, the first in the reader's order
    // would be returned.
    for (const RegistryAdvisory& a : ZevoPkg::parse_registry_advisories(s.read("registry/advisories.json")))
        if (a.id != "0000000000000001") return a;
    // Records the failure without ending the test. The empty record returned next makes the
    // caller's comparisons fail as well, instead of reading past an empty list.
    ADD_FAILURE() << "no new advisory";
    return {};
}

TEST(PkgAdvisoryCommand, CreatesInTheLocalFolder) {
    Scratch s;
    // The package demo has a source folder besides its version folder; the advisory below names
    // the package without a version.
    s.write("registry/demo/src/demo.zevo", "");
    s.write("registry/demo/1.0.0/package.zevobundle.json", "{}");
    InFolder in(s.root());
    clear_zevo_environment();

    // The first advisory makes the file: five lines.
    PkgRun r = run_entry({"advisory", "demo", "critical", "Bad parser bug", "crashes", "on", "nested", "input"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The text "[OK] created registry advisory " is 31 characters long, so the id starts at offset
    // 31 and takes 16. The output is added to the message because a changed wording would shift
    // that offset.
    EXPECT_EQ(shape(r.out.substr(31, 16)), std::string(16, '9')) << r.out;
    const std::string file = s.read("registry/advisories.json");
    // The reader supplies the generated id and time, which cannot be known in advance, and the
    // exact comparisons below are built from them. at(0) throws on an empty list instead of
    // reading past its end.
    const RegistryAdvisory first = ZevoPkg::parse_registry_advisories(file).at(0);
    EXPECT_EQ(r.out, "[OK] created registry advisory " + first.id + " for demo\n");
    EXPECT_EQ(shape(first.created_at), "9999-99-99T99:99:99Z");
    // The words after the title are joined with single spaces into the description. Both time
    // stamps must be equal, since the expected text uses created_at twice.
    EXPECT_EQ(file, "{\n  \"advisories\": [\n    {\"id\":\"" + first.id +
                        "\",\"name\":\"demo\",\"version\":\"\",\"severity\":\"critical\",\"status\":\"active\","
                        "\"title\":\"Bad parser bug\",\"description\":\"crashes on nested input\",\"url\":\"\","
                        "\"createdBy\":\"local-admin\",\"createdAt\":\"" + first.created_at +
                        "\",\"updatedAt\":\"" + first.created_at + "\"}\n  ]\n}\n");

    // A stored advisory whose title holds braces, quotes and a backslash
    // survives a later creation byte for byte.
    const std::string old_line = kOld.substr(kOld.find("    {"), kOld.find("}\n") + 1 - kOld.find("    {"));
    // In the first row "@latest" is stored as an empty version, and the output names plain demo.
    // In the second row the options win over the positional title and description, the title loses
    // its outer spaces, and severity and status are stored in lower case. Its URL has 10 + 600 =
    // 610 characters and is cut to 10 + 490 = 500.
    struct Made {
        std::vector<std::string> words;
        std::string out_suffix;
        std::string want;  // name|version|severity|status|title|description|url
    } made[] = {
        {{"advisory", "demo@latest", "low", "Title", "here", "is", "the", "long", "description"}, " for demo\n",
         "demo||low|active|Title|here is the long description|"},
        {{"advisory", "demo@1.0.0", "HIGH", "positional", "ignored words", "--title=  Option title ",
          "--description", "Given by option", "--status", "Resolved", "--url", "https://x/" + std::string(600, 'u')},
         " for demo@1.0.0\n",
         "demo|1.0.0|high|resolved|Option title|Given by option|https://x/" + std::string(490, 'u')},
    };
    for (const Made& m : made) {
        // Putting the old file back before each run leaves one new record to find; otherwise
        // created() could return the one from the run before.
        s.write("registry/advisories.json", kOld);
        r = run_entry(m.words);
        EXPECT_EQ(r.status, 0) << r.err;
        const RegistryAdvisory a = created(s);
        EXPECT_EQ(r.out, "[OK] created registry advisory " + a.id + m.out_suffix);
        // Joining the fields with bars checks them in one comparison, and a failure shows the
        // whole record.
        EXPECT_EQ(a.name + "|" + a.version + "|" + a.severity + "|" + a.status + "|" + a.title + "|" + a.description +
                      "|" + a.url,
                  m.want);
        EXPECT_EQ(a.created_by, "local-admin");
        EXPECT_EQ(a.created_at, a.updated_at);
        const std::string now = s.read("registry/advisories.json");
        // The old line must directly follow the opening bracket and be followed by a comma, so it
        // stays first. Both records are named demo; against 1.0.0 the empty version sorts first,
        // and against the other new record, also active and without a version, the lower id does.
        EXPECT_NE(now.find("[\n" + old_line + ",\n"), std::string::npos) << now;
        EXPECT_EQ(ZevoPkg::parse_registry_advisories(now).size(), 2u);
    }

    // The JSON report of a local creation.
    s.write("registry/advisories.json", "");
    // The file was just emptied, so this creation also shows that an empty file is taken as an
    // empty list. The option comes before the name here, which must not shift the positional
    // words.
    r = run_entry({"advisory", "--json", "demo", "moderate", "Leaky cache", "keeps secrets around"});
    EXPECT_EQ(r.status, 0) << r.err;
    const RegistryAdvisory a = ZevoPkg::parse_registry_advisories(s.read("registry/advisories.json")).at(0);
    // The report spells its keys created_by, created_at and updated_at, while the stored file uses
    // createdBy, createdAt and updatedAt. The three spaces before the inner brace are part of the
    // compared text.
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.registry.advisory.v1\",\n  \"passed\": true,\n  \"source\": \"local\",\n"
                     "  \"registry\": \"registry/advisories.json\",\n  \"advisory\":   {\n"
                     "    \"id\": \"" + a.id + "\",\n    \"name\": \"demo\",\n    \"version\": \"\",\n"
                     "    \"severity\": \"moderate\",\n    \"status\": \"active\",\n    \"title\": \"Leaky cache\",\n"
                     "    \"description\": \"keeps secrets around\",\n    \"url\": \"\",\n"
                     "    \"created_by\": \"local-admin\",\n    \"created_at\": \"" + a.created_at + "\",\n"
                     "    \"updated_at\": \"" + a.created_at + "\"\n  }\n}\n");
}

// Four records that cover the three statuses and four severities, one without case folding
// ("Moderate") and one under another name. Fields are left out on purpose in some, so that the
// listing and the report have to cope with absent keys.
const std::string kListed =
    "{\"advisories\": [\n"
    "{\"id\":\"c1\",\"name\":\"demo\",\"version\":\"1.0.0\",\"severity\":\"critical\",\"status\":\"active\","
    "\"title\":\"Bad parser bug\",\"description\":\"crashes\\non nested input\",\"url\":\"https://x/1\"},\n"
    "{\"id\":\"m1\",\"name\":\"demo\",\"version\":\"\",\"severity\":\"Moderate\",\"status\":\"active\","
    "\"title\":\"Slow\"},\n"
    "{\"id\":\"r1\",\"name\":\"demo\",\"version\":\"0.9.0\",\"severity\":\"high\",\"status\":\"resolved\","
    "\"title\":\"Old\"},\n"
    "{\"id\":\"o1\",\"name\":\"other-pkg\",\"version\":\"\",\"severity\":\"low\",\"status\":\"dismissed\","
    "\"title\":\"Noise\"}\n"
    "]}\n";

// The line break inside the description is printed as a space, so the text stays on its own line.
// Description and URL lines appear only if there is something to print, which is why the other
// three records take one line.
const std::string kCriticalLine =
    "  c1  critical  active  demo@1.0.0  Bad parser bug\n    crashes on nested input\n    https://x/1\n";
// The severity is shown as stored, with its capital, although filters and ranks ignore case.
const std::string kModerateLine = "  m1  Moderate  active  demo  Slow\n";
const std::string kResolvedLine = "  r1  high  resolved  demo@0.9.0  Old\n";
const std::string kOtherLine = "  o1  low  dismissed  other-pkg  Noise\n";

TEST(PkgAdvisoriesCommand, ListingFiltersAndFailOn) {
    Scratch s;
    s.write("registry/advisories.json", kListed);
    s.write("empty/advisories.json", "");
    InFolder in(s.root());
    clear_zevo_environment();
    const std::string head = "Security advisories\n";
    expect_cases({
        {{"advisories"}, 0, head + kCriticalLine + kModerateLine + kOtherLine + kResolvedLine, ""},
        {{"advisories", "demo"}, 0, head + kCriticalLine + kModerateLine + kResolvedLine, ""},
        {{"advisories", "demo@1.0.0"}, 0, head + kCriticalLine + kModerateLine, ""},
        {{"advisories", "other_pkg", "--status=Dismissed"}, 0, head + kOtherLine, ""},
        {{"advisories", "--severity", "HIGH"}, 0, head + kResolvedLine, ""},
        {{"advisories", "--fail-on", "high"}, 1, head + kCriticalLine + kModerateLine + kOtherLine + kResolvedLine,
         error_line("advisories --fail-on high matched 1 active advisory/advisories")},
        {{"advisories", "--fail-on=Active", "demo"}, 1, head + kCriticalLine + kModerateLine + kResolvedLine,
         error_line("advisories --fail-on active matched 2 active advisory/advisories")},
        {{"advisories", "--fail-on", "moderate", "--status", "active"}, 1, head + kCriticalLine + kModerateLine,
         error_line("advisories --fail-on moderate matched 2 active advisory/advisories")},
        {{"advisories", "--fail-on", "any", "--status", "resolved"}, 0, head + kResolvedLine, ""},
        {{"advisories", "--fail-on", "none"}, 0, head + kCriticalLine + kModerateLine + kOtherLine + kResolvedLine, ""},
        {{"advisories", "nothing", "--fail-on", "any"}, 0, head + "  none\n", ""},
        {{"advisories", "a", "b"}, 1, "", error_line("advisories accepts at most one package query plus filters and --json")},
        {{"advisories", "--status", "closed"}, 1, "", error_line("advisories --status must be active, resolved, or dismissed")},
        {{"advisories", "--severity", "urgent"}, 1, "",
         error_line("advisories --severity must be low, moderate, high, or critical")},
        {{"advisories", "--fail-on", "all"}, 1, "",
         error_line("advisories --fail-on must be none, active, any, low, moderate, high, or critical")},
        {{"advisories", "--fail-on"}, 1, "", error_line("advisories --fail-on requires a value")},
        {{"advisories", "--status"}, 1, "", error_line("advisories --status requires a value")},
        {{"advisories", "--severity"}, 1, "", error_line("advisories --severity requires a value")},
        {{"advisories", ""}, 1, "", error_line("invalid package name")},
        {{"advisories", "x", "--help", "y"}, 0,
         "Usage: zevopkg advisories [name[@version]] [--severity low|moderate|high|critical] [--status "
         "active|resolved|dismissed] [--fail-on none|active|any|low|moderate|high|critical] [--json]\n",
         ""},
    });
    // A missing or empty file is an empty list, whatever --fail-on says.
    for (const char* folder : {"empty", "missing"}) {
        // Points the command at another registry folder: "empty" holds a file without content,
        // "missing" does not exist at all. Both must give the same result.
        EnvVar registry("ZEVO_REGISTRY", folder);
        expect_cases({{{"advisories", "--fail-on", "any"}, 0, head + "  none\n", ""}});
    }
}

std::string json_head(const std::string& passed, const std::string& query, const std::string& status,
                      const std::string& fail_on, int failing, int count) {
    // The severity filter is fixed as empty, so a case that uses --severity cannot be built with
    // this helper. The text ends after the count with a comma, ready for next_actions and
    // advisories.
    return "{\n  \"schema\": \"zevo.registry.advisories.v1\",\n  \"passed\": " + passed +
           ",\n  \"source\": \"local\",\n  \"registry\": \"registry/advisories.json\",\n  \"query\": \"" + query +
           "\",\n  \"severity\": \"\",\n  \"status\": \"" + status + "\",\n  \"fail_on\": \"" + fail_on +
           "\",\n  \"failing_count\": " + std::to_string(failing) + ",\n  \"count\": " + std::to_string(count) + ",\n";
}

TEST(PkgAdvisoriesCommand, JsonReport) {
    Scratch s;
    s.write("registry/advisories.json", kListed);
    InFolder in(s.root());
    clear_zevo_environment();
    // Keys that the stored record lacks still appear in the report, as empty strings, so a
    // consumer sees the same eleven keys for this record as for a complete one.
    const std::string resolved_object =
        "    {\n      \"id\": \"r1\",\n      \"name\": \"demo\",\n      \"version\": \"0.9.0\",\n"
        "      \"severity\": \"high\",\n      \"status\": \"resolved\",\n      \"title\": \"Old\",\n"
        "      \"description\": \"\",\n      \"url\": \"\",\n      \"created_by\": \"\",\n"
        "      \"created_at\": \"\",\n      \"updated_at\": \"\"\n    }";
    // The description keeps its line break here as a JSON escape; the plain listing turns it into
    // a space.
    const std::string critical_object =
        "    {\n      \"id\": \"c1\",\n      \"name\": \"demo\",\n      \"version\": \"1.0.0\",\n"
        "      \"severity\": \"critical\",\n      \"status\": \"active\",\n      \"title\": \"Bad parser bug\",\n"
        "      \"description\": \"crashes\\non nested input\",\n      \"url\": \"https://x/1\",\n"
        "      \"created_by\": \"\",\n      \"created_at\": \"\",\n      \"updated_at\": \"\"\n    }";
    // The query is reported as typed, with its capital, while the --fail-on value is reported in
    // lower case.
    expect_cases({
        // Failing advisories make the exit status 1 but print no error line.
        // Names compare with case: nothing matches.
        {{"advisories", "--json", "Demo@1.0.0", "--fail-on", "HIGH"}, 0,
         json_head("true", "Demo@1.0.0", "", "high", 0, 0) + "  \"next_actions\": [],\n  \"advisories\": [\n  ]\n}\n",
         ""},
        {{"advisories", "--json", "--status", "resolved"}, 0,
         json_head("true", "", "resolved", "", 0, 1) + "  \"next_actions\": [],\n  \"advisories\": [\n" +
             resolved_object + "\n  ]\n}\n",
         ""},
    });
    // Cuts c1 out of the shared list, from its opening brace up to and including its closing one,
    // and adds r1 and a record e1 with an empty name, an unknown severity and no status.
    s.write("registry/advisories.json",
            "{\"advisories\":[" + kListed.substr(kListed.find("{\"id\":\"c1\""), kListed.find("},\n") + 1 -
                                                                                     kListed.find("{\"id\":\"c1\"")) +
                ",{\"id\":\"r1\",\"name\":\"demo\",\"version\":\"0.9.0\",\"severity\":\"high\",\"status\":\"resolved\","
                "\"title\":\"Old\"},{\"id\":\"e1\",\"name\":\"\",\"severity\":\"x\"}]}");
    // Three records are listed but one fails: c1 scores 4, at or above the 3 of "high", e1 scores
    // 0, and r1 is resolved.
    const PkgRun r = run_entry({"advisories", "--json", "--fail-on", "high"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // e1 comes first because its empty status sorts before "active". In next_actions that status
    // is given as "active" and the id serves as the target, while the advisories list keeps the
    // stored empty strings. r1 is resolved and so has no next action.
    EXPECT_EQ(r.out,
              json_head("false", "", "", "high", 1, 3) +
                  "  \"next_actions\": [\n"
                  "    {\"advisory_id\":\"e1\",\"target\":\"e1\",\"severity\":\"x\",\"status\":\"active\","
                  "\"action\":\"review active advisory e1 for e1\"},\n"
                  "    {\"advisory_id\":\"c1\",\"target\":\"demo@1.0.0\",\"severity\":\"critical\",\"status\":\"active\","
                  "\"action\":\"block installs/updates for demo@1.0.0; yank the affected version or publish a fixed "
                  "release, then run zevopkg audit\"}\n  ],\n  \"advisories\": [\n"
                  "    {\n      \"id\": \"e1\",\n      \"name\": \"\",\n      \"version\": \"\",\n"
                  "      \"severity\": \"x\",\n      \"status\": \"\",\n      \"title\": \"\",\n"
                  "      \"description\": \"\",\n      \"url\": \"\",\n      \"created_by\": \"\",\n"
                  "      \"created_at\": \"\",\n      \"updated_at\": \"\"\n    },\n" +
                  critical_object + ",\n" + resolved_object + "\n  ]\n}\n");
}

TEST(PkgAdvisoryCommands, HttpRegistry) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    InFolder in(s.root());
    // The address ends in an extra slash, yet the request path and the reported registry below
    // have none doubled or left over: it is dropped before use.
    EnvVar url("ZEVO_REGISTRY_URL", registry.url() + "/");
    EnvVar token("ZEVO_REGISTRY_TOKEN", "s3cret");

    // Creation: the answer's advisories win (first in the reader's order);
    // without any, the sent advisory with the answer's raw id.
    const std::string sent_body =
        "{\"name\":\"my_pkg\",\"version\":\"2.0.0\",\"severity\":\"high\",\"status\":\"active\",\"title\":\"Remote "
        "bug\",\"description\":\"found remotely\",\"url\":\"\"}\n";
    struct Post {
        int status;
        std::string answer, out;
    } posts[] = {
        {201, "{\"advisory\": {\"status\": \"active\", \"id\": \"srv-2\", \"name\": \"my_pkg\", \"version\": \"2.0.0\"}}",
         "[OK] created registry advisory srv-2 for my_pkg@2.0.0\n"},
        {200, "{\"id\":\"raw\\u0041\",\"meta\":{}}", "[OK] created registry advisory raw\\u0041 for my_pkg@2.0.0\n"},
    };
    for (const Post& p : posts) {
        registry.route("POST", "/api/advisories", p.status, p.answer);
        const PkgRun r = run_entry({"advisory", "my-pkg@2.0.0", "high", "Remote bug", "found", "remotely"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, p.out);
        // The last recorded request is the creation just made. Its body carries the name as my_pkg
        // although my-pkg was typed, and it has no id, creator or time fields.
        const FakeRequest last = registry.recorded().back();
        EXPECT_EQ(last.method + " " + last.target, "POST /api/advisories");
        EXPECT_EQ(last.body, sent_body);
        EXPECT_EQ(last.header("Authorization"), "Bearer s3cret");
    }
    // The second route is still in place, so the raw id comes back again. Its backslash is escaped
    // for the report and therefore appears doubled. Creator and times stay empty, as the answer
    // gives none and the command does not fill them in.
    PkgRun r = run_entry({"advisory", "--json", "my-pkg@2.0.0", "high", "Remote bug", "found", "remotely"});
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.registry.advisory.v1\",\n  \"passed\": true,\n  \"source\": \"http\",\n"
                     "  \"registry\": \"" + registry.url() + "\",\n  \"advisory\":   {\n"
                     "    \"id\": \"raw\\\\u0041\",\n    \"name\": \"my_pkg\",\n    \"version\": \"2.0.0\",\n"
                     "    \"severity\": \"high\",\n    \"status\": \"active\",\n    \"title\": \"Remote bug\",\n"
                     "    \"description\": \"found remotely\",\n    \"url\": \"\",\n    \"created_by\": \"\",\n"
                     "    \"created_at\": \"\",\n    \"updated_at\": \"\"\n  }\n}\n");
    registry.route("POST", "/api/advisories", 403, "{\"error\":\"admin only\"}");
    r = run_entry({"advisory", "demo", "low", "Title", "long description"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] HTTP registry advisory creation failed at " + registry.url() +
                         "/api/advisories; set ZEVO_REGISTRY_TOKEN to an admin token\n");
    // A refused remote creation must not fall back to writing a local registry folder.
    EXPECT_FALSE(std::filesystem::exists(s.root() / "registry"));

    // Listing: the filters go into the query (escaped), and an answer that
    // ignores them is filtered again here.
    const std::string asked = "/api/advisories?name=my_pkg&version=1.0%2Bb&status=active";
    // The extra record is appended after the end of the list, so the answer as a whole is not one
    // JSON document; the reader collects the flat objects all the same. Of these, p1 alone has the
    // name and version asked for.
    registry.serve(asked, kListed + "{\"id\":\"p1\",\"name\":\"my-pkg\",\"version\":\"1.0+b\",\"severity\":\"low\","
                                    "\"status\":\"active\",\"title\":\"Plus\"}");
    registry.serve("/api/advisories", kListed);
    expect_cases({
        {{"advisories", "my pkg@1.0+b", "--status", "ACTIVE"}, 0, "Security advisories\n  p1  low  active  my-pkg@1.0+b  Plus\n", ""},
        {{"advisories", "--fail-on", "critical"}, 1,
         "Security advisories\n" + kCriticalLine + kModerateLine + kOtherLine + kResolvedLine,
         "[error] advisories --fail-on critical matched 1 active advisory/advisories\n"},
    });
    // The last command used --fail-on critical, yet its request has no query: that option is
    // applied to the answer here and is not sent. The request before it carries the normalized
    // name, the escaped plus sign and the status in lower case.
    EXPECT_EQ(registry.requests().back(), "/api/advisories");
    EXPECT_EQ(registry.requests()[registry.requests().size() - 2], asked);
    // An empty answer is an error for the listing, unlike an empty local file, which is an empty
    // list. The message repeats the address with its query.
    registry.serve("/api/advisories?severity=low", "");
    expect_cases({{{"advisories", "--severity", "low"}, 1, "",
                   "[error] HTTP registry advisories not reachable at " + registry.url() +
                       "/api/advisories?severity=low\n"}});
}

}  // namespace
