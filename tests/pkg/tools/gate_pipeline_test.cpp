// zevopkg ci and release: the gate report and its actions, the command
// lines, and whole runs with the real engine over a package made by
// `create` plus one test file.

#include "tools/gate_pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "engine_fixtures.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "trust/test_keys.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::CommandResult;
using pkg_test::run_in_process;
using pkg_test::Scratch;
using ZevoPkg::PackageGateStage;

// Splits on '\n' with getline, so a final newline adds no empty last entry while blank lines in
// the middle are kept: "a\n\nb\n" gives "a", "" and "b". An empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines the pipeline prints itself (its workers print many more).
std::vector<std::string> pipeline_lines(const std::string& out, const std::string& word) {
    // Both prefixes end in the command word and a space, which is what separates pipeline lines
    // from worker lines: with word "ci", "[OK] ci lint passed" stays, while "[OK] quality report
    // written: ..." is dropped. The header lines for package and root and the [error] lines are
    // dropped too, so tests check those on the raw output.
    std::vector<std::string> lines;
    // rfind with start position 0 can match only at the beginning of the line, so a prefix quoted
    // later in a worker's line does not count. Lines keep their printed order, which the callers
    // compare as well.
    for (const std::string& line : lines_of(out))
        if (line.rfind("[OK] " + word + " ", 0) == 0 || line.rfind("[info] " + word + " ", 0) == 0 ||
            line == "Zevo CI" || line == "Zevo release" || line == "mode: dry-run")
            lines.push_back(line);
    return lines;
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The length test has to come first: with a tail longer than the text, the unsigned
    // subtraction would wrap and compare would throw std::out_of_range.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "name status" for each stage line of a gate report.
std::vector<std::string> stage_rows(const std::string& report) {
    std::vector<std::string> rows;
    // Relies on the report putting one stage on one line. Entries of next_actions begin with a
    // "stage" key instead of "name", so they fail the first search and are skipped, as are the
    // header lines.
    for (const std::string& line : lines_of(report)) {
        const std::size_t name = line.find("{\"name\":\"");
        const std::size_t status = line.find("\"status\":\"");
        if (name == std::string::npos || status == std::string::npos) continue;
        // 9 and 10 are the lengths of the two search strings, so n0 and s0 point at the first
        // character of each value. For a line indented by four that starts
        // {"name":"docs","status":"pass", name is 4 and n0 is 13; the next quote is at 17, which
        // gives "docs", and s0 is 29, which gives "pass". Values are cut at the next quote without
        // unescaping.
        const std::size_t n0 = name + 9, s0 = status + 10;
        rows.push_back(line.substr(n0, line.find('"', n0) - n0) + " " + line.substr(s0, line.find('"', s0) - s0));
    }
    return rows;
}

TEST(PkgGateReport, LayoutByteForByte) {
    // A skipped stage sits beside a passed one and the report is still "passed": true. With
    // nothing to act on, next_actions keeps an empty line between its brackets; other tests here
    // search for exactly that shape, so changing it breaks them as well.
    const std::vector<PackageGateStage> passed = {{"docs", "pass", "generated docs at p/docs/index.html"},
                                                  {"verify_tool_policy", "skip", "tool policy not present"}};
    EXPECT_EQ(ZevoPkg::package_gate_report_text("ci", "zevo.package.ci.v1", "p", "demo", "0.1.0", true, passed, false),
              "{\n"
              "  \"schema\": \"zevo.package.ci.v1\",\n"
              "  \"root\": \"p\",\n"
              "  \"package\": \"demo\",\n"
              "  \"version\": \"0.1.0\",\n"
              "  \"passed\": true,\n"
              "  \"dry_run\": false,\n"
              "  \"next_actions\": [\n"
              "\n"
              "  ],\n"
              "  \"stages\": [\n"
              "    {\"name\":\"docs\",\"status\":\"pass\",\"message\":\"generated docs at p/docs/index.html\"},\n"
              "    {\"name\":\"verify_tool_policy\",\"status\":\"skip\",\"message\":\"tool policy not present\"}\n"
              "  ]\n"
              "}\n");
    // The message holds real quotes and one backslash, which must come out escaped, while the root
    // with a space is written as given. Empty package and version stay as empty strings instead of
    // being left out. Only the failed stage gets an action, and its sentence ends in the command
    // passed in, here release.
    const std::vector<PackageGateStage> failed = {{"docs", "pass", "a \"quoted\" path\\x"},
                                                  {"tests", "fail", "release tests failed"}};
    EXPECT_EQ(ZevoPkg::package_gate_report_text("release", "zevo.package.release.v1", "a b/c", "", "", false, failed,
                                                true),
              "{\n"
              "  \"schema\": \"zevo.package.release.v1\",\n"
              "  \"root\": \"a b/c\",\n"
              "  \"package\": \"\",\n"
              "  \"version\": \"\",\n"
              "  \"passed\": false,\n"
              "  \"dry_run\": true,\n"
              "  \"next_actions\": [\n"
              "    {\"stage\":\"tests\",\"message\":\"release tests failed\",\"action\":\"run zevopkg test and fix "
              "failing package tests before zevopkg release\"}\n"
              "  ],\n"
              "  \"stages\": [\n"
              "    {\"name\":\"docs\",\"status\":\"pass\",\"message\":\"a \\\"quoted\\\" path\\\\x\"},\n"
              "    {\"name\":\"tests\",\"status\":\"fail\",\"message\":\"release tests failed\"}\n"
              "  ]\n"
              "}\n");
}

TEST(PkgGateReport, ActionOfEachStage) {
    const std::string docs = "run zevopkg docs and inspect package source, artifacts, and docs output paths";
    const std::string sign = "run zevopkg sign after generated release artifacts are final";
    // Several stages share one sentence: the docs stage with its three refreshes, and sign with
    // sign_refresh. The last two entries pin the fallback: test_report has no advice of its own,
    // and "Lint" differs from "lint" only by its capital, which shows that stage names are matched
    // by exact case.
    const std::map<std::string, std::string> cases = {
        {"manifest", "create or fix zevo.pkg.json with name, version, and main"},
        {"docs", docs},
        {"docs_refresh", docs},
        {"docs_audit_refresh", docs},
        {"docs_quality_refresh", docs},
        {"format", "run zevopkg format and review the formatted source diff"},
        {"check", "run zevopkg check and fix parse or type errors"},
        {"lint", "run zevopkg lint and fix reported warnings or errors"},
        {"tests", "run zevopkg test and fix failing package tests before zevopkg ci"},
        {"bench", "run zevopkg bench and fix benchmark config or performance regressions"},
        {"audit", "run zevopkg audit and fix security, dependency, tool-policy, or plugin findings"},
        {"sign", sign},
        {"sign_refresh", sign},
        {"quality", "run zevopkg quality --json quality-report.json and follow its next_actions"},
        {"publish", "run zevopkg publish --dry-run and fix registry, version, signature, or metadata issues"},
        {"verify_package_signature", "run zevopkg verify and re-sign only after intentional package changes"},
        {"verify_tool_policy", "run zevopkg verify-policy or zevopkg sign-policy after intentional policy changes"},
        {"test_report", "review the failed test_report stage and rerun zevopkg ci"},
        {"Lint", "review the failed Lint stage and rerun zevopkg ci"},
    };
    for (const auto& [stage, action] : cases) EXPECT_EQ(ZevoPkg::package_gate_action(stage, "ci"), action) << stage;
    // An empty command name is worded as ci, so the tests action must equal the one in the table.
    // The fallback sentence, by contrast, takes both the stage and the command it was given.
    EXPECT_EQ(ZevoPkg::package_gate_action("tests", ""), cases.at("tests"));
    EXPECT_EQ(ZevoPkg::package_gate_action("other", "release"), "review the failed other stage and rerun zevopkg release");

    // Only failed entries give an action.
    const std::vector<PackageGateStage> stages = {{"lint", "pass", "x"}, {"tests", "skip", "y"}};
    // Neither a passed nor a skipped stage is something to act on, so the list must stay empty
    // although two stages are present.
    const std::string text =
        ZevoPkg::package_gate_report_text("ci", "zevo.package.ci.v1", ".", "n", "1", true, stages, false);
    EXPECT_NE(text.find("\"next_actions\": [\n\n  ],\n"), std::string::npos) << text;
}

TEST(PkgGateReport, FinishWritesTheReportAndDecidesTheStatus) {
    Scratch s;
    s.write("file", "x");
    const std::vector<PackageGateStage> stages = {{"docs", "pass", "ok"}};
    struct Case {
        const char* label;
        std::string report;
        bool passed;
        int status;
        std::string out, err;
    };
    // "file" was written above as a regular file, so no folder "file/sub" can be made below it and
    // the write has to fail. The other path needs two new folders, which the command is expected
    // to create itself.
    const std::string unwritable = (s.root() / "file/sub/ci.json").generic_string();
    const std::string good = (s.root() / "new/folder/ci.json").generic_string();
    // The status is 0 only when the gate passed and any requested report was written. A failed
    // write turns a passed gate into status 1, and when both go wrong the write error is printed
    // before the gate's own failure. An empty report path means no report and no line about one.
    const std::vector<Case> cases = {
        {"no report, passed", "", true, 0, "", ""},
        {"no report, failed", "", false, 1, "", "[error] ci lint failed\n"},
        {"report written", good, true, 0, "[OK] ci report written: " + good + "\n", ""},
        {"folder cannot be made, passed", unwritable, true, 1, "",
         "[error] failed to write ci JSON report: " + unwritable + "\n"},
        {"folder cannot be made, failed", unwritable, false, 1, "",
         "[error] failed to write ci JSON report: " + unwritable + "\n[error] ci lint failed\n"},
    };
    for (const Case& c : cases) {
        // The table's output columns are compared whole, so an extra line on either stream fails
        // the case as surely as a wrong status.
        const CommandResult r = run_in_process([&] {
            return ZevoPkg::finish_package_gate_command("ci", "zevo.package.ci.v1", c.report, "p", "n", "1", c.passed,
                                                        stages, "ci lint failed", false);
        });
        EXPECT_EQ(r.status, c.status) << c.label;
        EXPECT_EQ(r.out, c.out) << c.label;
        EXPECT_EQ(r.err, c.err) << c.label;
    }
    // Just one case uses this path, and it passed, so the file must equal the text function's
    // result for the same arguments. That ties the written bytes to the layout pinned in the first
    // test.
    EXPECT_EQ(pkg_test::read_file(good),
              ZevoPkg::package_gate_report_text("ci", "zevo.package.ci.v1", "p", "n", "1", true, stages, false));
}

TEST(PkgGateCommand, OptionsAndMissingManifest) {
    Scratch s;
    s.write("loose/notes.txt", "x");
    s.write("empty/zevo.pkg.json", "");
    const std::string ci_usage = "Usage: zevopkg ci [path] [--json report.json]\n";
    const std::string release_usage = "Usage: zevopkg release [path] [--dry-run] [--json report.json]\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // Help wins over other mistakes: "--help a b" prints the usage with status 0 although two
    // paths would be refused. "--json=" with nothing after it counts as having no path. The ci
    // command knows no --dry-run, so it takes the word as a package path, which is why the error
    // names --dry-run/zevo.pkg.json.
    const std::vector<Case> cases = {
        {{"ci", "a", "b"}, 1, "", "[error] ci accepts at most one path\n"},
        {{"ci", "--json"}, 1, "", "[error] ci --json requires an output path\n"},
        {{"ci", "--json="}, 1, "", "[error] ci --json requires an output path\n"},
        {{"ci", "x", "-h"}, 0, ci_usage, ""},
        {{"ci", "--help", "a", "b"}, 0, ci_usage, ""},
        {{"ci", "--dry-run"}, 1, "", "[error] zevo.pkg.json not found for ci: --dry-run/zevo.pkg.json\n"},
        {{"release", "a", "b"}, 1, "", "[error] release accepts at most one path\n"},
        {{"release", "--json"}, 1, "", "[error] release --json requires an output path\n"},
        {{"release", "--dry-run", "-h"}, 0, release_usage, ""},
        {{"release", "nowhere", "--dry-run"}, 1, "",
         "[error] zevo.pkg.json not found for release: nowhere/zevo.pkg.json\n"},
        // A file stands for its folder; an empty manifest counts as none.
        {{"ci", "loose/notes.txt"}, 1, "", "[error] zevo.pkg.json not found for ci: loose/zevo.pkg.json\n"},
        {{"ci", "empty"}, 1, "", "[error] zevo.pkg.json not found for ci: empty/zevo.pkg.json\n"},
    };
    // The cases name their packages by relative paths, and the expected messages repeat those
    // paths, so the commands must run from the scratch folder.
    pkg_test::InFolder in(s.root());
    for (const Case& c : cases) {
        const pkg_test::PkgRun r = pkg_test::run_entry(c.args);
        // The second argument serves as the label, so every row in the table needs at least two
        // arguments; a row with one would read past the end of its vector.
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.out, c.out) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
    }

    // The report of a run that found no manifest; a dry run says so there too.
    const pkg_test::PkgRun r = pkg_test::run_entry({"release", "nowhere", "--dry-run", "--json=out/r.json"});
    // The report is written even though the run stops before its first real stage. Standard output
    // holds only the line about the report: the "Zevo release" header is not printed when there is
    // no manifest.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[OK] release report written: out/r.json\n");
    // Package and version are empty because they come from the manifest that was not found. The
    // same message appears twice, once in the failed manifest stage and once in the action derived
    // from it.
    EXPECT_EQ(s.read("out/r.json"),
              "{\n"
              "  \"schema\": \"zevo.package.release.v1\",\n"
              "  \"root\": \"nowhere\",\n"
              "  \"package\": \"\",\n"
              "  \"version\": \"\",\n"
              "  \"passed\": false,\n"
              "  \"dry_run\": true,\n"
              "  \"next_actions\": [\n"
              "    {\"stage\":\"manifest\",\"message\":\"zevo.pkg.json not found for release: "
              "nowhere/zevo.pkg.json\",\"action\":\"create or fix zevo.pkg.json with name, version, and main\"}\n"
              "  ],\n"
              "  \"stages\": [\n"
              "    {\"name\":\"manifest\",\"status\":\"fail\",\"message\":\"zevo.pkg.json not found for release: "
              "nowhere/zevo.pkg.json\"}\n"
              "  ]\n"
              "}\n");
}

// Whole runs of the built zevopkg and engine over ./demo, with a private
// temporary folder and registry.
class PkgGateRun : public ::testing::Test {
protected:
    // The temporary folder has to exist before the first command, since TMPDIR points to it, and
    // env_ must be filled before zevopkg() is called because that helper copies it. If create
    // fails, the fatal assertion in SetUp keeps the test body from running on half a package.
    void SetUp() override {
        fs::create_directories(tmp());
        env_ = pkg_test::real_engine_env();
        // Pointing TMPDIR into the scratch folder gives the leftover checks a place that holds
        // only what these runs put there. The registry is moved for the same reason: a test can
        // ask whether publishing touched it by checking that one folder.
        env_.push_back("TMPDIR=" + tmp().string());
        env_.push_back("ZEVO_REGISTRY=" + (s_.root() / "registry").string());
        ASSERT_EQ(zevopkg({"create", "demo"}).status, 0);
        s_.write("demo/tests/test_demo.zevo", "assert(1 + 1 == 2, \"sum\")\nprint(\"ok\")\n");
    }

    fs::path tmp() const { return s_.root() / "tmp"; }
    CommandResult zevopkg(const std::vector<std::string>& args, const std::vector<std::string>& more = {}) {
        // Works on a copy, so a variable passed for one call, such as a signing key, is gone in
        // the next. Commands start in the scratch root, which is why tests write paths like "demo"
        // and "gate/ci.json".
        std::vector<std::string> env = env_;
        env.insert(env.end(), more.begin(), more.end());
        return pkg_test::run_pkg_command(s_.root(), args, env);
    }
    // Whatever a pipeline left in the temporary folder under its prefix.
    std::vector<std::string> ci_leftovers() const {
        std::vector<std::string> names;
        // Looks only at direct children of the temporary folder. The two prefixes cover both
        // commands, so a file or a folder left by either one is reported; entries with other names
        // are ignored.
        for (const auto& e : fs::directory_iterator(tmp())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("zevo_ci_", 0) == 0 || name.rfind("zevo_release_", 0) == 0) names.push_back(name);
        }
        return names;
    }
    // Every entry below demo/ with its bytes (a folder as its name).
    std::map<std::string, std::string> package_tree() const {
        // Keys are relative paths in a sorted map, so two snapshots compare equal whatever order
        // the file system lists entries in. Folders are recorded too, which lets the comparison
        // notice a new empty folder. Times are not part of it: rewriting a file with the same
        // bytes goes unseen here.
        std::map<std::string, std::string> tree;
        const fs::path demo = s_.root() / "demo";
        for (const auto& e : fs::recursive_directory_iterator(demo)) {
            const std::string rel = fs::relative(e.path(), demo).generic_string();
            tree[rel] = e.is_directory() ? "<folder>" : pkg_test::read_file(e.path());
        }
        return tree;
    }
    void manifest(const std::string& extra) {
        // The extra text lands between two existing keys, so it must be empty or end in a comma,
        // as in "bench": false, or the JSON breaks. The whole manifest is replaced on each call,
        // so keys from an earlier call do not carry over and manifest("") goes back to a plain
        // one.
        s_.write("demo/zevo.pkg.json", "{\n  \"name\": \"demo\",\n  \"version\": \"0.1.0\",\n  \"main\": "
                                       "\"src/demo.zevo\",\n" + extra + "\n  \"dependencies\": {}\n}\n");
    }

    // Googletest builds a new fixture for each test, so each one starts with its own package,
    // registry and temporary folder, and no signature or report passes from one test to the next.
    Scratch s_;
    std::vector<std::string> env_;
};

// The order is the order of the run. Tests below use positions in this list, both as fixed indexes
// (5 is test_report, 11 is verify_tool_policy) and as stage counts, so adding or moving a stage
// here means adjusting those numbers.
const std::vector<std::string> kCiStages = {
    "docs", "format", "check", "lint", "tests", "test_report", "bench", "docs_refresh", "audit",
    "docs_audit_refresh", "verify_package_signature", "verify_tool_policy", "quality", "docs_quality_refresh"};

TEST_F(PkgGateRun, CiPassesThenVerifiesTheSignedPackageWithoutWritingIntoIt) {
    const CommandResult first = zevopkg({"ci", "demo", "--json", "gate/ci.json"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    // pipeline_lines drops the package and root lines, so the start of the raw output is checked
    // here to pin them and their place before the first stage.
    EXPECT_EQ(first.out.rfind("Zevo CI\npackage: demo@0.1.0\nroot: demo\n[OK] ci docs generated: ", 0), 0u);
    // Unsigned, the run keeps its test, audit and quality reports in demo/artifacts and refreshes
    // the docs after bench, audit and quality. No line mentions the tool policy: when the package
    // has none, the stage is visible only as a skip in the JSON report.
    EXPECT_EQ(pipeline_lines(first.out, "ci"),
              (std::vector<std::string>{"Zevo CI", "[OK] ci docs generated: demo/docs/index.html",
                                        "[OK] ci format check passed", "[OK] ci check passed", "[OK] ci lint passed",
                                        "[OK] ci test report: demo/artifacts/ci-test.json",
                                        "[info] ci bench not configured; skipping",
                                        "[OK] ci docs refreshed after bench: demo/docs/index.html",
                                        "[OK] ci audit report: demo/artifacts/ci-audit.json",
                                        "[OK] ci docs refreshed after audit: demo/docs/index.html",
                                        "[info] ci package signature not present; skipping verify",
                                        "[OK] ci quality report: demo/artifacts/ci-quality.json",
                                        "[OK] ci docs refreshed after quality: demo/docs/index.html",
                                        "[OK] ci completed demo@0.1.0", "[OK] ci report written: gate/ci.json"}));
    // A bench that is not configured counts as "pass" here, while an absent signature or tool
    // policy counts as "skip"; the screen output says "skipping" for bench and signature alike.
    // Scripts reading the report see this difference, so the whole text is compared.
    EXPECT_EQ(s_.read("gate/ci.json"),
              "{\n"
              "  \"schema\": \"zevo.package.ci.v1\",\n"
              "  \"root\": \"demo\",\n"
              "  \"package\": \"demo\",\n"
              "  \"version\": \"0.1.0\",\n"
              "  \"passed\": true,\n"
              "  \"dry_run\": false,\n"
              "  \"next_actions\": [\n"
              "\n"
              "  ],\n"
              "  \"stages\": [\n"
              "    {\"name\":\"docs\",\"status\":\"pass\",\"message\":\"generated docs at demo/docs/index.html\"},\n"
              "    {\"name\":\"format\",\"status\":\"pass\",\"message\":\"format check passed\"},\n"
              "    {\"name\":\"check\",\"status\":\"pass\",\"message\":\"parse/typecheck passed\"},\n"
              "    {\"name\":\"lint\",\"status\":\"pass\",\"message\":\"lint passed\"},\n"
              "    {\"name\":\"tests\",\"status\":\"pass\",\"message\":\"package tests passed\"},\n"
              "    {\"name\":\"test_report\",\"status\":\"pass\",\"message\":\"test report written at "
              "demo/artifacts/ci-test.json\"},\n"
              "    {\"name\":\"bench\",\"status\":\"pass\",\"message\":\"benchmark gate passed or was not "
              "configured\"},\n"
              "    {\"name\":\"docs_refresh\",\"status\":\"pass\",\"message\":\"refreshed docs at "
              "demo/docs/index.html\"},\n"
              "    {\"name\":\"audit\",\"status\":\"pass\",\"message\":\"audit passed\"},\n"
              "    {\"name\":\"docs_audit_refresh\",\"status\":\"pass\",\"message\":\"refreshed docs with audit "
              "summary at demo/docs/index.html\"},\n"
              "    {\"name\":\"verify_package_signature\",\"status\":\"skip\",\"message\":\"package signature not "
              "present\"},\n"
              "    {\"name\":\"verify_tool_policy\",\"status\":\"skip\",\"message\":\"tool policy not present\"},\n"
              "    {\"name\":\"quality\",\"status\":\"pass\",\"message\":\"quality gate passed\"},\n"
              "    {\"name\":\"docs_quality_refresh\",\"status\":\"pass\",\"message\":\"refreshed docs with quality "
              "summary at demo/docs/index.html\"}\n"
              "  ]\n"
              "}\n");
    // The last refresh documents all three reports.
    const std::string page = s_.read("demo/docs/index.html");
    for (const char* report : {"artifacts/ci-test.json", "artifacts/ci-audit.json", "artifacts/ci-quality.json"})
        EXPECT_NE(page.find(report), std::string::npos) << report;
    EXPECT_NE(s_.read("demo/artifacts/ci-test.json").find("\"passed\": 1"), std::string::npos);
    EXPECT_TRUE(ci_leftovers().empty());
    // The ci command must not sign on its own; the signature used in the next part comes from the
    // explicit sign command.
    EXPECT_FALSE(fs::exists(s_.root() / "demo/zevo.pkg.sig"));

    // Signed now: the reports go to private temporaries, the docs are
    // regenerated identically, so the signature still verifies.
    ASSERT_EQ(zevopkg({"sign", "demo"}).status, 0);
    // Keeps the bytes and the write time of each report. The time is needed because a run that
    // rewrote a report with identical content would pass a comparison of bytes alone.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> before;
    for (const char* f : {"ci-test.json", "ci-audit.json", "ci-quality.json"}) {
        const fs::path p = s_.root() / "demo/artifacts" / f;
        before[f] = {pkg_test::read_file(p), fs::last_write_time(p)};
    }
    const CommandResult second = zevopkg({"ci", "demo", "--json", "gate/ci.json"});
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    // Compared with the unsigned run, the lines naming the three kept reports are gone, and so are
    // the refreshes after audit and quality. The docs are still generated at the start and
    // refreshed after bench, and the signature step now verifies instead of skipping.
    EXPECT_EQ(pipeline_lines(second.out, "ci"),
              (std::vector<std::string>{
                  "Zevo CI", "[OK] ci docs generated: demo/docs/index.html",
                  "[info] ci package signature present; writing test report to a temporary path",
                  "[OK] ci format check passed", "[OK] ci check passed", "[OK] ci lint passed",
                  "[info] ci bench not configured; skipping", "[OK] ci docs refreshed after bench: demo/docs/index.html",
                  "[info] ci package signature present; writing audit report to a temporary path",
                  "[OK] ci package signature verified",
                  "[info] ci package signature present; writing quality report to a temporary path",
                  "[OK] ci completed demo@0.1.0", "[OK] ci report written: gate/ci.json"}));
    // These lines come from the workers and show where the reports really went. The file names
    // start with zevo_ci_, the prefix that ci_leftovers() looks for, so the later check for an
    // empty list does cover these files.
    EXPECT_NE(second.out.find("[OK] wrote " + tmp().string() + "/zevo_ci_test_"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("[OK] quality report written: " + tmp().generic_string() + "/zevo_ci_quality_"),
              std::string::npos);
    std::vector<std::string> rows;
    // Begins with every stage passing and then overwrites the four that a signed package without a
    // tool policy skips. Index 10, verify_package_signature, was a skip in the first run and stays
    // a pass here.
    for (const std::string& name : kCiStages) rows.push_back(name + " pass");
    rows[5] = "test_report skip";
    rows[9] = "docs_audit_refresh skip";
    rows[11] = "verify_tool_policy skip";
    rows[13] = "docs_quality_refresh skip";
    const std::string report = s_.read("gate/ci.json");
    EXPECT_EQ(stage_rows(report), rows);
    for (const char* message :
         {"package signature present; skipped persisted test report",
          "package signature present; skipped persisted audit docs refresh", "package signature verified",
          "package signature present; skipped persisted quality docs refresh"})
        EXPECT_NE(report.find(message), std::string::npos) << message;
    for (const auto& [f, kept] : before) {
        const fs::path p = s_.root() / "demo/artifacts" / f;
        EXPECT_EQ(pkg_test::read_file(p), kept.first) << f;
        EXPECT_EQ(fs::last_write_time(p), kept.second) << f;
    }
    EXPECT_TRUE(ci_leftovers().empty());
    EXPECT_EQ(zevopkg({"verify", "demo"}).status, 0);

    // No temporary report outlives a failing worker either.
    struct Failure {
        const char* file;
        const char* text;
        std::string last_stage;
    };
    // The package is still signed, so both runs use temporary reports. They stop at different
    // depths: the failing test ends the run at its fifth stage, and the extra source file gets
    // past the tests and ends it at the audit, after more temporaries have been needed.
    for (const Failure& f : {Failure{"demo/tests/test_fail.zevo", "assert(1 == 2, \"one is not two\")\n", "tests fail"},
                             Failure{"demo/src/extra.zevo", "note is \"python_\"\nprint(note)\n", "audit fail"}}) {
        s_.write(f.file, f.text);
        const CommandResult r = zevopkg({"ci", "demo", "--json", "gate/ci.json"});
        EXPECT_EQ(r.status, 1) << f.file;
        EXPECT_EQ(stage_rows(s_.read("gate/ci.json")).back(), f.last_stage) << f.file;
        EXPECT_TRUE(ci_leftovers().empty()) << f.file;
        // Takes the added file away again so that the next case starts from the package as it was
        // signed and fails for its own reason only.
        fs::remove(s_.root() / f.file);
    }
    // Failing runs must leave the kept reports alone as well; the times recorded before the second
    // run still have to match.
    for (const auto& [f, kept] : before)
        EXPECT_EQ(fs::last_write_time(s_.root() / "demo/artifacts" / f), kept.second) << f;
}

TEST_F(PkgGateRun, ToolPolicyStage) {
    s_.write("demo/zevo.tools.json",
             "{\n  \"version\": 1,\n  \"tools\": [\"http_get\"],\n  \"url_prefixes\": [\"https://example.com/\"]\n}\n");
    const CommandResult unsigned_policy = zevopkg({"ci", "demo", "--json", "gate/ci.json"});
    // An unsigned policy does not fail the gate. Its skip message names the policy's signature,
    // unlike the message for a package with no policy at all, so a report tells the two situations
    // apart.
    ASSERT_EQ(unsigned_policy.status, 0) << unsigned_policy.out << unsigned_policy.err;
    EXPECT_NE(unsigned_policy.out.find(
                  "[info] ci package signature not present; skipping verify\n"
                  "[info] ci tool policy signature not present; skipping verify-policy\n"),
              std::string::npos)
        << unsigned_policy.out;
    EXPECT_NE(s_.read("gate/ci.json")
                  .find("{\"name\":\"verify_tool_policy\",\"status\":\"skip\",\"message\":\"tool policy signature not "
                        "present\"}"),
              std::string::npos);

    // Signs only the policy, not the package. The next run therefore still has no package
    // signature to verify but does have one for the policy, which exercises the second
    // verification by itself.
    ASSERT_EQ(zevopkg({"sign-policy", "demo"}).status, 0);
    const CommandResult verified = zevopkg({"ci", "demo"});
    ASSERT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("[OK] tool policy signature verified: demo/zevo.tools.json\n"
                                "[OK] ci tool policy verified\n"),
              std::string::npos)
        << verified.out;

    // A policy changed after signing is the audit's finding; a signature
    // left without its policy is this stage's.
    fs::remove(s_.root() / "demo/zevo.tools.json");
    const CommandResult changed = zevopkg({"ci", "demo", "--json", "gate/ci.json"});
    EXPECT_EQ(changed.status, 1);
    EXPECT_TRUE(ends_with(changed.err, "[error] ci tool policy verification failed\n")) << changed.err;
    EXPECT_NE(changed.err.find("[error] tool policy manifest not found: demo/zevo.tools.json\n"), std::string::npos)
        << changed.err;
    const std::vector<std::string> rows = stage_rows(s_.read("gate/ci.json"));
    // Twelve rows put verify_tool_policy, index 11 in kCiStages, last: the audit before it passed,
    // and quality and the final docs refresh never ran. The assertion is fatal because back()
    // below needs a row to read.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows.back(), "verify_tool_policy fail");
    EXPECT_NE(s_.read("gate/ci.json")
                  .find("\"action\":\"run zevopkg verify-policy or zevopkg sign-policy after intentional policy "
                        "changes\""),
              std::string::npos);
}

TEST_F(PkgGateRun, FirstFailingStageEndsTheRun) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> writes;
        std::string manifest_keys;  // empty: create's manifest
        std::size_t stages;         // the failed one last
        std::string failure, action, worker_line;
    };
    // The engine accepts this call; the linter cannot finish scanning its line.
    std::string crafted = "p is tool_call_policy(a";
    // Adds 20000 pieces of four characters, so the call becomes a single line of about 80,000
    // characters. The format and check stages accept it, which leaves lint as the first stage to
    // fail; the case pins that a line the linter gives up on counts as an error and not as a clean
    // result.
    for (int i = 0; i < 20000; ++i) crafted += ", {}";
    crafted += ", x)\n";
    // The stage counts follow kCiStages: 4 ends at lint, 5 at tests and 7 at bench. The bench case
    // changes only the manifest, and its negative minimum is reported at the bench stage, after
    // six stages have passed.
    const std::vector<Case> cases = {
        {"lint", {{"demo/src/crafted.zevo", crafted}}, "", 4, "ci lint failed",
         "run zevopkg lint and fix reported warnings or errors",
         "[lint] error line too complex to scan at demo/src/crafted.zevo:1"},
        {"tests", {{"demo/tests/test_fail.zevo", "assert(1 == 2, \"one is not two\")\n"}}, "", 5, "ci tests failed",
         "run zevopkg test and fix failing package tests before zevopkg ci", "[FAIL] tests/test_fail.zevo"},
        {"bench", {}, "  \"bench_min_speedup\": -0.5,", 7, "ci bench gate failed",
         "run zevopkg bench and fix benchmark config or performance regressions",
         "[error] ci bench_min_speedup must be non-negative"},
    };
    for (const Case& c : cases) {
        for (const auto& [path, text] : c.writes) s_.write(path, text);
        if (!c.manifest_keys.empty()) manifest(c.manifest_keys);
        const CommandResult r = zevopkg({"ci", "demo", "--json", "gate/ci.json"});
        EXPECT_EQ(r.status, 1) << c.label;
        // The pipeline's own failure must be the last thing on the error stream, after whatever
        // the worker said. The worker's line is searched in both streams joined, so the test does
        // not depend on which one the worker uses.
        EXPECT_TRUE(ends_with(r.err, "[error] " + c.failure + "\n")) << c.label << ": " << r.err;
        EXPECT_NE((r.out + r.err).find(c.worker_line), std::string::npos) << c.label << ": " << r.out << r.err;
        const std::string report = s_.read("gate/ci.json");
        std::vector<std::string> rows;
        // Gives one pass fewer than the count and then adds the failure. With stages at 5 the rows
        // are docs, format, check and lint passing, then "tests fail". Comparing the whole list
        // also proves that nothing ran after the failed stage.
        for (std::size_t i = 0; i + 1 < c.stages; ++i) rows.push_back(kCiStages[i] + " pass");
        rows.push_back(kCiStages[c.stages - 1] + " fail");
        EXPECT_EQ(stage_rows(report), rows) << c.label;
        EXPECT_NE(report.find("  \"passed\": false,\n"), std::string::npos) << c.label;
        // The searched text runs from the opening bracket to the closing one, so it matches only
        // if the failed stage is the single entry in next_actions.
        EXPECT_NE(report.find("  \"next_actions\": [\n    {\"stage\":\"" + kCiStages[c.stages - 1] +
                              "\",\"message\":\"" + c.failure + "\",\"action\":\"" + c.action + "\"}\n  ],\n"),
                  std::string::npos)
            << c.label << ": " << report;
        // Undoes both kinds of change, so that an earlier fault cannot end the next run before the
        // stage it is meant to reach.
        for (const auto& w : c.writes) fs::remove(s_.root() / w.first);
        manifest("");
    }
    EXPECT_TRUE(ci_leftovers().empty());
}

TEST_F(PkgGateRun, ManifestBenchKeys) {
    struct Case {
        const char* label;
        std::string keys;
        std::string line;
    };
    // The first row sets both keys, so the "disabled by manifest" line shows that false beats a
    // minimum of 2. The second gives "yes" as a string instead of true and expects the bench to
    // run and pass.
    const std::vector<Case> cases = {
        {"off wins over a minimum", "  \"bench\": false,\n  \"bench_min_speedup\": 2,",
         "[info] ci bench disabled by manifest\n"},
        {"on as a word, temporary report", "  \"bench\": \"yes\",", "[OK] ci bench passed\n"},
    };
    for (const Case& c : cases) {
        manifest(c.keys);
        const CommandResult r = zevopkg({"ci", "demo", "--json", "gate/ci.json"});
        EXPECT_EQ(r.status, 0) << c.label << ": " << r.out << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.label << ": " << r.out;
        // No line may announce a kept bench report, since neither manifest asks for one. The two
        // checks after it show that a disabled bench still has its row among the 14 stages and
        // that a temporary report is cleaned up.
        EXPECT_EQ(r.out.find("ci bench report:"), std::string::npos) << c.label;
        EXPECT_EQ(stage_rows(s_.read("gate/ci.json")).size(), kCiStages.size()) << c.label;
        EXPECT_TRUE(ci_leftovers().empty()) << c.label;
    }
}

TEST_F(PkgGateRun, ReleaseDryRunThenPublish) {
    // Release has no verify stages; it signs instead. It signs once before quality and again as
    // sign_refresh after the last docs refresh, because that refresh rewrites docs in the package
    // after the first signature. Publish comes last. The same 15 rows are expected of the dry and
    // the real run.
    const std::vector<std::string> stages = {"docs",          "format",     "check",        "lint",
                                             "tests",         "test_report", "bench",       "docs_refresh",
                                             "audit",         "docs_audit_refresh", "sign", "quality",
                                             "docs_quality_refresh", "sign_refresh", "publish"};
    std::vector<std::string> rows;
    for (const std::string& name : stages) rows.push_back(name + " pass");

    // A dry run leaves the package byte for byte as it was, a signed one
    // too: its documentation and reports go to a private folder outside.
    const std::map<std::string, std::string> tree = package_tree();
    const CommandResult dry = zevopkg({"release", "demo", "--dry-run", "--json", "gate/release.json"});
    ASSERT_EQ(dry.status, 0) << dry.out << dry.err;
    EXPECT_EQ(package_tree(), tree);
    EXPECT_EQ(dry.out.rfind("Zevo release\npackage: demo@0.1.0\nroot: demo\nmode: dry-run\n[OK] release docs", 0), 0u);
    const std::string docs_line = "[OK] release docs generated: ";
    // The private folder's name is not known beforehand, so it is read from the output: the text
    // after the docs prefix up to the line's end is the index path. Going up two levels from
    // <folder>/docs/index.html gives the folder that the expected lines below are built from.
    const std::size_t at = dry.out.find(docs_line);
    ASSERT_NE(at, std::string::npos);
    const std::string index = dry.out.substr(at + docs_line.size(), dry.out.find('\n', at) - at - docs_line.size());
    const fs::path out = fs::path(index).parent_path().parent_path();
    ASSERT_TRUE(ends_with(index, "/docs/index.html")) << index;
    // The folder must lie directly in the test's temporary folder and be gone once the command has
    // ended, so the paths it printed no longer lead anywhere.
    EXPECT_EQ(out.parent_path(), tmp());
    EXPECT_FALSE(fs::exists(out));  // removed with the run
    const std::string o = out.generic_string();
    // Docs and reports share the one private folder, but the signature line names the path inside
    // the package, since that is where a real run would write it. The line appears twice, for sign
    // and for sign_refresh.
    EXPECT_EQ(pipeline_lines(dry.out, "release"),
              (std::vector<std::string>{
                  "Zevo release", "mode: dry-run", "[OK] release docs generated: " + o + "/docs/index.html",
                  "[OK] release format check passed", "[OK] release check passed", "[OK] release lint passed",
                  "[OK] release test report: " + o + "/artifacts/release-test.json",
                  "[info] release bench not configured; skipping",
                  "[OK] release docs refreshed after bench: " + o + "/docs/index.html",
                  "[OK] release audit report: " + o + "/artifacts/release-audit.json",
                  "[OK] release docs refreshed after audit: " + o + "/docs/index.html",
                  "[OK] release dry run would sign: demo/zevo.pkg.sig",
                  "[OK] release quality report: " + o + "/artifacts/release-quality.json",
                  "[OK] release docs refreshed after quality: " + o + "/docs/index.html",
                  "[OK] release dry run would sign: demo/zevo.pkg.sig", "[OK] release dry-run completed demo@0.1.0",
                  "[OK] release report written: gate/release.json"}));
    std::string report = s_.read("gate/release.json");
    EXPECT_EQ(stage_rows(report), rows);
    EXPECT_NE(report.find("  \"schema\": \"zevo.package.release.v1\",\n"), std::string::npos);
    EXPECT_NE(report.find("  \"dry_run\": true,\n  \"next_actions\": [\n\n  ],\n"), std::string::npos) << report;
    EXPECT_NE(report.find("{\"name\":\"publish\",\"status\":\"pass\",\"message\":\"dry-run publish validation passed\"}"),
              std::string::npos);
    // The publish stage passed, yet no registry folder exists: a dry run validates the upload
    // without creating anything there.
    EXPECT_FALSE(fs::exists(s_.root() / "registry"));
    // A dry run only checks that the package could be signed: a signature
    // it wrote would be what a later publish sends.
    EXPECT_FALSE(fs::exists(s_.root() / "demo/zevo.pkg.sig"));
    EXPECT_FALSE(fs::exists(s_.root() / "demo/artifacts"));

    const CommandResult real = zevopkg({"release", "demo", "--json", "gate/release.json"});
    ASSERT_EQ(real.status, 0) << real.out << real.err;
    EXPECT_NE(real.out.find("[OK] release completed demo@0.1.0\n"), std::string::npos);
    EXPECT_EQ(real.out.find("mode: dry-run"), std::string::npos);
    report = s_.read("gate/release.json");
    // The rows are the same as in the dry run, so a reader of the report has to use dry_run or the
    // publish message to tell whether a package really went out.
    EXPECT_EQ(stage_rows(report), rows);
    EXPECT_NE(report.find("  \"dry_run\": false,\n"), std::string::npos);
    EXPECT_NE(report.find("{\"name\":\"publish\",\"status\":\"pass\",\"message\":\"package published\"}"),
              std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(s_.root() / "registry/demo/0.1.0/zevo.pkg.sig"));
    // What the pipeline wrote into the package is not published.
    EXPECT_TRUE(fs::is_regular_file(s_.root() / "demo/docs/index.html"));
    // The docs exist in the package but not in the registry copy, while the signature does.
    // Publishing therefore copies a selection, and the verify below shows that the signature still
    // fits the package with its generated files present.
    EXPECT_FALSE(fs::exists(s_.root() / "registry/demo/0.1.0/docs/index.html"));
    EXPECT_FALSE(fs::exists(s_.root() / "registry/demo/0.1.0/artifacts"));
    // The signature was written after the last documentation refresh.
    EXPECT_EQ(zevopkg({"verify", "demo"}).status, 0);
    EXPECT_TRUE(ci_leftovers().empty());

    // Over a signed package a dry run still changes nothing, so the
    // signature verifies and ci passes afterwards.
    const std::map<std::string, std::string> released = package_tree();
    ASSERT_EQ(zevopkg({"release", "demo", "--dry-run"}).status, 0);
    EXPECT_EQ(package_tree(), released);
    EXPECT_EQ(zevopkg({"verify", "demo"}).status, 0);
    const CommandResult ci = zevopkg({"ci", "demo"});
    EXPECT_EQ(ci.status, 0) << ci.out << ci.err;
    EXPECT_TRUE(ci_leftovers().empty());
}

// Signed with a public key, then a release run without it: a dry run says
// so and leaves the signature alone, and a real one refuses to replace it
// by a weaker record, so nothing unsigned gets published.
TEST_F(PkgGateRun, ReleaseWithoutTheKeyKeepsAPublicKeySignature) {
    // Stops the test here if the test keys could not be made; the signing below would otherwise
    // fail for a reason unrelated to the rule being tested.
    ASSERT_TRUE(pkg_test::test_keys().made());
    const std::string key = pkg_test::test_keys().path("key.pem");
    // The key goes in through the extra environment of this one call, so the release runs in the
    // loop start without it. The algorithm name is then checked to be sure that the record really
    // is a public-key signature before anything tries to replace it.
    ASSERT_EQ(zevopkg({"sign", "demo"}, {"ZEVO_SIGNING_PRIVATE_KEY=" + key, "ZEVO_SIGNING_KEY_ID=team"}).status, 0);
    const std::string signed_record = s_.read("demo/zevo.pkg.sig");
    ASSERT_NE(signed_record.find("\"rsa-sha256-v2\""), std::string::npos);
    const std::string refused = "[error] refusing to replace the public-key signature in demo/zevo.pkg.sig "
                                "(keyId=team) by a weaker one; set ZEVO_SIGNING_PRIVATE_KEY to sign it again\n";
    // Both modes must give the same refusal, so a dry run predicts what the real one will do. The
    // dry run goes first, and comparing the record after each shows that neither touched it.
    for (const bool dry_run : {true, false}) {
        SCOPED_TRACE(dry_run ? "dry run" : "real run");
        std::vector<std::string> words = {"release", "demo"};
        if (dry_run) words.push_back("--dry-run");
        const CommandResult r = zevopkg(words);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(refused), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[error] release signing failed\n"), std::string::npos) << r.err;
        EXPECT_EQ(s_.read("demo/zevo.pkg.sig"), signed_record);
        // The signing stage comes before publish, so the refusal ends the run before the registry
        // folder is ever created.
        EXPECT_FALSE(fs::exists(s_.root() / "registry"));
    }
    // With the key, the dry run passes and still leaves the file as it was.
    const CommandResult dry =
        zevopkg({"release", "demo", "--dry-run"}, {"ZEVO_SIGNING_PRIVATE_KEY=" + key, "ZEVO_SIGNING_KEY_ID=team"});
    // The earlier refusals were due to the key alone: the same package passes once it is supplied.
    // The record is still compared, because being able to sign must not make a dry run write a new
    // signature.
    EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
    EXPECT_EQ(s_.read("demo/zevo.pkg.sig"), signed_record);
}

}  // namespace
