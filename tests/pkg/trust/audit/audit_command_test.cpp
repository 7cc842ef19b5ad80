// zevopkg audit: its command line, what a run prints, the JSON report and
// the SARIF log (validated against the SARIF 2.1.0 schema), rule ids and
// report paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "trust/audit/audit.h"
#include "trust/audit/audit_reports.h"

namespace {

using namespace pkg_test;

const std::string kUsage = "Usage: zevopkg audit [path] [--json report.json] [--sarif report.sarif]\n";

// Empty when the log is valid SARIF 2.1.0, else the validator's account.
std::string sarif_errors(const fs::path& log) {
    // The validator's output goes to a file beside the log, which must therefore be in a writable
    // folder.
    const fs::path out = log.parent_path() / ".sarif_check";
    // The command passes through a shell, so each path is quoted. 2>&1 has to come after the
    // redirection to the file; the other way round, error text would miss the file.
    const std::string command = "/usr/bin/python3 " + single_quoted(ZEVOPKG_TEST_DIR "/trust/audit/validate_sarif.py") +
                                " " + single_quoted(ZEVO_SARIF_SCHEMA) + " " + single_quoted(log.string()) + " >" +
                                single_quoted(out.string()) + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = read_file(out);
    fs::remove(out);
    // The number is what std::system returns, which on POSIX is a wait status: an exit code of 1
    // shows up as 256.
    return status == 0 ? "" : "status " + std::to_string(status) + ": " + text;
}

TEST(PkgAuditCommand, ArgumentsAreReadInOrder) {
    Scratch s;
    s.write("x/f.zevo", "os.run(\"ls\")\n");
    s.write("clean/f.zevo", "x = 1\n");
    clear_zevo_environment();
    InFolder in(s.root());
    // An option takes the next word as its value whatever it looks like. In the last case --json
    // consumes "--sarif" as its file name, which leaves x as the path to audit. Help ends the
    // command with status 0 even after a valid --json and a path.
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out, err;
    } cases[] = {
        {{"audit", "--json"}, 1, "", "[error] audit --json requires an output path\n"},
        {{"audit", "--json="}, 1, "", "[error] audit --json requires an output path\n"},
        {{"audit", "clean", "--sarif"}, 1, "", "[error] audit --sarif requires an output path\n"},
        {{"audit", "--sarif="}, 1, "", "[error] audit --sarif requires an output path\n"},
        {{"audit", "a", "b"}, 1, "", "[error] audit accepts at most one path\n"},
        {{"audit", "--json", "r.json", "x", "-h"}, 0, kUsage, ""},
        {{"audit", "--help"}, 0, kUsage, ""},
        {{"audit", "clean"}, 0, "[OK] audit passed\n", ""},
        {{"audit", "--json", "--sarif", "x"},
         1,
         "[audit] shell execution at x/f.zevo:1\n[OK] audit report written: --sarif\n",
         "[error] audit found 1 risky pattern(s)\n"},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the last word of the command line.
        SCOPED_TRACE(c.words.back());
        const PkgRun run = run_entry(c.words);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    // Help came after --json r.json, and still no report was written.
    EXPECT_FALSE(fs::exists(s.root() / "r.json"));
    // The JSON report really is in a file called --sarif, and its root is x as typed.
    EXPECT_NE(read_file(s.root() / "--sarif").find("\"root\": \"x\""), std::string::npos);
}

TEST(PkgAuditCommand, CleanPackageReports) {
    Scratch s;
    s.write("p/src/main.zevo", "print(1)\n");
    // Covers both ways to give a value, joined by = and as a separate word. The out folder is not
    // there yet and has to be made.
    const PkgRun run = run_zevopkg(s.root() / "p", {"audit", "--json=out/a.json", "--sarif", "out/a.sarif"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "[OK] audit report written: out/a.json\n[OK] audit SARIF report written: out/a.sarif\n"
                       "[OK] audit passed\n");
    // With no path argument the report names the package by its absolute folder, whereas a path
    // given on the command line is kept as typed.
    const std::string root = (s.root() / "p").generic_string();
    EXPECT_EQ(s.read("p/out/a.json"), "{\n  \"version\": 1,\n  \"root\": \"" + root +
                                          "\",\n  \"passed\": true,\n  \"finding_count\": 0,\n  \"findings\": [\n  ]\n}\n");
    const std::string sarif = s.read("p/out/a.sarif");
    // With no findings both arrays are still written, empty, so that a reader finds the same keys
    // as in a full log.
    EXPECT_NE(sarif.find("\"rules\": [\n          ]"), std::string::npos) << sarif;
    EXPECT_NE(sarif.find("\"results\": [\n      ]"), std::string::npos) << sarif;
    EXPECT_EQ(sarif_errors(s.root() / "p/out/a.sarif"), "");
}

// The values are joined in without escaping, so they must not contain quotes or backslashes. Name,
// version and status are fixed to match the dep package installed below.
std::string advisory(const std::string& id, const std::string& severity, const std::string& title) {
    return "{\"id\":\"" + id + "\",\"name\":\"dep\",\"version\":\"1.0.0\",\"severity\":\"" + severity +
           "\",\"status\":\"active\",\"title\":\"" + title + "\"}";
}

TEST(PkgAuditCommand, FindingsAdvisoriesAndReports) {
    Scratch s;
    s.write("registry/advisories.json",
            "{\"advisories\": [" + advisory("A1", "CRITICAL", "Worm") + "," + advisory("A2", "High", "") + "]}");
    // dep is installed at the version the advisories name. gone has no folder under packages and
    // the manifest of nover has no version; neither adds a finding or stops the audit.
    s.write("pkg/zevo.pkg.json",
            R"({"name": "p", "version": "1.0.0", "dependencies": {"dep": "^1.0.0", "gone": "1.0.0", "nover": "1"}})");
    s.write("pkg/packages/dep/zevo.pkg.json", R"({"name": "dep", "version": "1.0.0"})");
    s.write("pkg/packages/nover/zevo.pkg.json", R"({"name": "nover"})");
    s.write("pkg/src/f.zevo", "plugin_load(p)\n\ntool(\"x\") # C:\\tmp \"quote\"\n");
    s.write("pkg/plugins/a.zevo-plugin.json", R"({"name": "a", "version": "1", "path": "a.so", "exports": ["run"], "sha256": ")" +
                                                  std::string(64, 'f') + "\"}");
    clear_zevo_environment();
    InFolder in(s.root());
    const PkgRun run = run_entry({"audit", "pkg", "--sarif", "r/audit.sarif", "--json", "r/audit.json"});
    const std::string r = s.root().generic_string();
    EXPECT_EQ(run.status, 1);
    // Eight [audit] lines are printed but only seven are counted: the high advisory is shown
    // without becoming a finding, while the critical one does become one. Severities are printed
    // in lower case, and an advisory with an empty title is shown by its id, A2.
    EXPECT_EQ(run.out, "[audit] package plugin policy manifest missing: pkg/zevo.plugins.json\n"
                       "[audit] direct plugin_load requires a manifest and zevo.plugins.json at pkg/src/f.zevo:1\n"
                       "[audit] native ffi/plugin at pkg/src/f.zevo:1\n"
                       "[audit] absolute Windows path at pkg/src/f.zevo:3\n"
                       "[audit] direct tool call without package policy at pkg/src/f.zevo:3\n"
                       "[audit] plugin manifest library not found: pkg/plugins/a.so at pkg/plugins/a.zevo-plugin.json\n"
                       "[audit] dependency advisory critical dep@1.0.0: Worm\n"
                       "[audit] dependency advisory high dep@1.0.0: A2\n"
                       "[OK] audit report written: r/audit.json\n"
                       "[OK] audit SARIF report written: r/audit.sarif\n");
    EXPECT_EQ(run.err, "[error] audit found 7 risky pattern(s)\n");
    EXPECT_EQ(s.read("r/audit.json"),
              "{\n  \"version\": 1,\n  \"root\": \"pkg\",\n  \"passed\": false,\n  \"finding_count\": 7,\n  \"findings\": [\n"
              "    {\"kind\":\"plugin_policy\",\"message\":\"[audit] package plugin policy manifest missing: "
              "pkg/zevo.plugins.json\",\"file\":\"zevo.plugins.json\",\"line\":0},\n"
              "    {\"kind\":\"plugin_policy\",\"message\":\"[audit] direct plugin_load requires a manifest and "
              "zevo.plugins.json at pkg/src/f.zevo:1\",\"file\":\"src/f.zevo\",\"line\":1},\n"
              "    {\"kind\":\"native ffi/plugin\",\"message\":\"[audit] native ffi/plugin at pkg/src/f.zevo:1\","
              "\"file\":\"src/f.zevo\",\"line\":1},\n"
              "    {\"kind\":\"absolute Windows path\",\"message\":\"[audit] absolute Windows path at pkg/src/f.zevo:3\","
              "\"file\":\"src/f.zevo\",\"line\":3},\n"
              "    {\"kind\":\"direct tool call\",\"message\":\"[audit] direct tool call without package policy at "
              "pkg/src/f.zevo:3\",\"file\":\"src/f.zevo\",\"line\":3},\n"
              "    {\"kind\":\"plugin_manifest\",\"message\":\"[audit] plugin manifest library not found: pkg/plugins/a.so "
              "at pkg/plugins/a.zevo-plugin.json\",\"file\":\"plugins/a.zevo-plugin.json\",\"line\":0},\n"
              "    {\"kind\":\"registry_advisory\",\"message\":\"[audit] dependency advisory critical dep@1.0.0: Worm\","
              "\"file\":\"packages/dep/zevo.pkg.json\",\"line\":0}\n"
              "  ]\n}\n");
    const std::string sarif = s.read("r/audit.sarif");
    EXPECT_EQ(sarif_errors(s.root() / "r/audit.sarif"), "");
    // Six rules for seven findings, since the two plugin_policy findings share one. The list is in
    // alphabetical order.
    const std::string rules[] = {"absolute-windows-path", "direct-tool-call", "native-ffi-plugin", "plugin-manifest",
                                 "plugin-policy", "registry-advisory"};
    std::size_t at = 0;
    for (const std::string& rule : rules) {
        // Each search starts where the previous rule was found, so a rule that is present but out
        // of order fails too.
        const std::size_t next = sarif.find("            {\"id\":\"zevo.audit." + rule + "\"", at);
        ASSERT_NE(next, std::string::npos) << rule << " after " << at << " in\n" << sarif;
        at = next;
    }
    EXPECT_NE(sarif.find("        {\"ruleId\":\"zevo.audit.registry-advisory\",\"level\":\"error\",\"message\":{\"text\":"
                         "\"[audit] dependency advisory critical dep@1.0.0: Worm\"},\"locations\":[{\"physicalLocation\":"
                         "{\"artifactLocation\":{\"uri\":\"packages/dep/zevo.pkg.json\",\"uriBaseId\":\"SRCROOT\"}}}]}\n"),
              std::string::npos)
        << sarif;
    EXPECT_NE(sarif.find("\"uri\":\"src/f.zevo\",\"uriBaseId\":\"SRCROOT\"},\"region\":{\"startLine\":3}}}]}"),
              std::string::npos);
    // The closing slash matters: without it, resolving src/f.zevo against the base would replace
    // "pkg" instead of going below it.
    EXPECT_NE(sarif.find("        \"SRCROOT\": {\"uri\":\"pkg/\"}\n"), std::string::npos);
}

TEST(PkgAuditCommand, UnwritableReportStopsTheRun) {
    Scratch s;
    s.write("p/f.zevo", "python_x\n");
    // A folder in the report's place makes the write fail.
    fs::create_directories(s.root() / "p/taken.json");
    const PkgRun run = run_zevopkg(s.root() / "p", {"audit", "--json", "taken.json", "--sarif", "a.sarif"});
    EXPECT_EQ(run.status, 1);
    // Findings are printed before the reports are written, so they are seen even though the run
    // fails. The JSON report comes first, and its failure ends the run: no SARIF file is made and
    // the usual count of risky patterns is not printed.
    EXPECT_EQ(run.out, "[audit] python bridge at " + (s.root() / "p/f.zevo").generic_string() + ":1\n");
    EXPECT_EQ(run.err, "[error] failed to write audit JSON report: taken.json\n");
    EXPECT_FALSE(fs::exists(s.root() / "p/a.sarif"));
}

TEST(PkgAuditReports, RuleIds) {
    // Letters are lowered, each run of other characters becomes one dash, and dashes at the ends
    // are dropped. In the last case the two bytes of the accented letter and the space form a
    // single run, which gives caf-2. When nothing remains, as with "-/-", the id falls back to
    // "finding".
    const std::pair<std::string, std::string> cases[] = {
        {"shell execution", "zevo.audit.shell-execution"}, {"native ffi/plugin", "zevo.audit.native-ffi-plugin"},
        {"plugin_policy", "zevo.audit.plugin-policy"},     {"registry_advisory", "zevo.audit.registry-advisory"},
        {"--x--", "zevo.audit.x"},                         {"A B", "zevo.audit.a-b"},
        {"", "zevo.audit.finding"},                        {"-/-", "zevo.audit.finding"},
        {"caf\xc3\xa9 2", "zevo.audit.caf-2"},
    };
    for (const auto& [kind, id] : cases) EXPECT_EQ(ZevoPkg::audit_sarif_rule_id(kind), id) << kind;
}

TEST(PkgAuditReports, FilePathsAndLayouts) {
    Scratch s;
    const fs::path p = s.root() / "p";
    s.write("p/a.zevo", "");
    EXPECT_EQ(ZevoPkg::audit_report_file_path(p, ""), "");
    EXPECT_EQ(ZevoPkg::audit_report_file_path(p, p / "src/x.zevo"), "src/x.zevo");
    // A file outside the root keeps its full path and is not written with "..".
    EXPECT_EQ(ZevoPkg::audit_report_file_path(p, s.root() / "q/x.zevo"), (s.root() / "q/x.zevo").generic_string());
    // When the audited root is itself the file, its relative path is a dot.
    EXPECT_EQ(ZevoPkg::audit_report_file_path(p / "a.zevo", p / "a.zevo"), ".");

    // The quote and the tab test escaping, the shared kind tests that rules are not repeated, and
    // the first finding has no file.
    const ZevoPkg::AuditFindings findings = {{"k\"1", "[audit] a\tb", "", 0}, {"k\"1", "[audit] c", p / "a.zevo", 2}};
    // The count passed in is 3 although the list has two entries: finding_count comes from the
    // argument, not from the list size.
    EXPECT_EQ(ZevoPkg::audit_json_report(p, findings, 3),
              "{\n  \"version\": 1,\n  \"root\": \"" + p.generic_string() +
                  "\",\n  \"passed\": false,\n  \"finding_count\": 3,\n  \"findings\": [\n"
                  "    {\"kind\":\"k\\\"1\",\"message\":\"[audit] a\\tb\",\"file\":\"\",\"line\":0},\n"
                  "    {\"kind\":\"k\\\"1\",\"message\":\"[audit] c\",\"file\":\"a.zevo\",\"line\":2}\n  ]\n}\n");
    const std::string sarif = ZevoPkg::audit_sarif_log(p, findings);
    EXPECT_EQ(sarif,
              "{\n  \"$schema\": \"https://docs.oasis-open.org/sarif/sarif/v2.1.0/os/schemas/sarif-schema-2.1.0.json\",\n"
              "  \"version\": \"2.1.0\",\n  \"runs\": [\n    {\n      \"tool\": {\n        \"driver\": {\n"
              "          \"name\": \"zevopkg audit\",\n          \"semanticVersion\": \"1.0.0\",\n          \"rules\": [\n"
              "            {\"id\":\"zevo.audit.k-1\",\"name\":\"k\\\"1\",\"shortDescription\":{\"text\":\"Zevo audit: "
              "k\\\"1\"},\"defaultConfiguration\":{\"level\":\"error\"}}\n"
              "          ]\n        }\n      },\n      \"originalUriBaseIds\": {\n"
              "        \"SRCROOT\": {\"uri\":\"" + p.generic_string() + "/\"}\n      },\n      \"results\": [\n"
              "        {\"ruleId\":\"zevo.audit.k-1\",\"level\":\"error\",\"message\":{\"text\":\"[audit] a\\tb\"}},\n"
              "        {\"ruleId\":\"zevo.audit.k-1\",\"level\":\"error\",\"message\":{\"text\":\"[audit] c\"},"
              "\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":\"a.zevo\",\"uriBaseId\":\"SRCROOT\"},"
              "\"region\":{\"startLine\":2}}}]}\n      ]\n    }\n  ]\n}\n");
    s.write("l.sarif", sarif);
    // The exact text above could match and still break the schema, so it is validated as well.
    EXPECT_EQ(sarif_errors(s.root() / "l.sarif"), "");
}

}  // namespace
