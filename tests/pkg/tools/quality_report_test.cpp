// The quality verdict on its own: grades at their boundaries, the category
// and action every item message leads to, the report text and the finishing
// lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "tools/quality.h"

namespace {

using pkg_test::run_in_process;
using pkg_test::Scratch;
using ZevoPkg::QualityItem;
using ZevoPkg::QualityReport;

// Checks the scoring functions on hand-made items, with no package on disk. quality_item adds an
// item to a QualityReport, keeps the running totals and prints a line; the grade, the JSON text
// and the finishing lines are then worked out from that report. Category and action are derived
// from the wording of an item's message, so rewording a message can move it to another category or
// change the advice given. report_of builds a filled report for the later tests and keeps the
// printed lines out of their captured output.
TEST(PkgQualityVerdict, GradeBoundaries) {
    // Each limit is tested from both sides: 95 is the lowest A+, 90 the lowest A, 80 the lowest B
    // and 70 the lowest C. A negative score gets F like any other low one.
    const std::vector<std::pair<int, std::string>> cases = {
        {100, "A+"}, {95, "A+"}, {94, "A"}, {90, "A"}, {89, "B"}, {80, "B"},
        {79, "C"},   {70, "C"},  {69, "F"}, {0, "F"},  {-1, "F"}};
    for (const auto& [score, grade] : cases) {
        QualityReport report;
        // Only the score is filled in. The grade is expected from that number alone, not from a
        // share of the possible points.
        report.score = score;
        EXPECT_EQ(ZevoPkg::quality_grade(report), grade) << score;
    }
}

TEST(PkgQualityVerdict, CategoriesAndActions) {
    struct Case {
        std::string message, category, action;  // action when not passing
    };
    // Category and action are matched apart, and one message can hold the words of several.
    // "source layout cannot be checked without a manifest" is filed under manifest but advises
    // adding source files. The path "manifests/main.zevo" likewise moves a main file message from
    // source to manifest, while its action stays the same. Keep this in mind when adding a message
    // or changing the order of the matches.
    const std::vector<Case> cases = {
        {"manifest present", "manifest", "review this quality finding"},
        {"manifest missing name", "manifest", "add name to zevo.pkg.json"},
        {"manifest missing version", "manifest", "add version to zevo.pkg.json"},
        {"manifest missing main", "manifest", "add main to zevo.pkg.json"},
        {"main file missing: p/src/main.zevo", "source", "create the package main source file"},
        // Names and paths inside a message take part.
        {"main file missing: manifests/main.zevo", "manifest", "create the package main source file"},
        {"Zevo source files: 0", "source", "add Zevo source files under src/"},
        {"no tests found under tests/ or test_*.zevo", "tests", "add tests under tests/ or test_*.zevo"},
        {"README.md or generated docs/index.html missing", "docs", "add README.md or run zevopkg docs"},
        {"dependencies: none", "general", "review this quality finding"},
        {"lockfile missing for package with dependencies", "dependencies", "run zevopkg lock"},
        {"dependency install state: 1 declared, 1 missing, 0 version mismatched", "dependencies",
         "run zevopkg restore and resolve dependency versions"},
        {"security audit findings: 2", "security", "run zevopkg audit and add signed tool/plugin policies where needed"},
        {"package signature missing; run zevopkg sign", "signing", "run zevopkg sign"},
        {"package manifest missing: p/zevo.pkg.json", "manifest", "create zevo.pkg.json with name, version, and main"},
        {"source layout cannot be checked without a manifest", "manifest", "add Zevo source files under src/"},
        {"tests not checked", "tests", "add tests under tests/ or test_*.zevo"},
        {"README.md or docs/index.html missing", "docs", "add README.md or run zevopkg docs"},
        {"dependency hygiene not checked", "dependencies", "review this quality finding"},
        {"security audit cannot run without a package root", "security",
         "run zevopkg audit and add signed tool/plugin policies where needed"},
        {"package signature missing", "signing", "run zevopkg sign"},
        {"SECURITY AUDIT FINDINGS: 1", "security", "run zevopkg audit and add signed tool/plugin policies where needed"},
        {"something else", "general", "review this quality finding"},
    };
    for (const Case& c : cases) {
        // A warning and a failure with the same text must get the same category and the same
        // advice, so each message is tried with both.
        for (const char* status : {"warn", "fail"}) {
            const QualityItem item{status, 0, 5, c.message};
            EXPECT_EQ(ZevoPkg::quality_item_category(item), c.category) << c.message;
            EXPECT_EQ(ZevoPkg::quality_item_action(item), c.action) << c.message;
        }
        // A passed item has nothing to be done about it, so its action is empty even where the
        // same message would give advice otherwise.
        EXPECT_EQ(ZevoPkg::quality_item_action(QualityItem{"pass", 5, 5, c.message}), "") << c.message;
    }
    // Upper and lower case are treated alike, which is also why the message in capitals in the
    // table above still lands under security.
    EXPECT_TRUE(ZevoPkg::quality_contains("Zevo Source", "zevo source"));
    // The match is on the exact letters: "dependencies" does not contain "dependency". This agrees
    // with the table, where "dependencies: none" falls under general and "dependency hygiene not
    // checked" under dependencies.
    EXPECT_FALSE(ZevoPkg::quality_contains("dependencies", "dependency"));
}

TEST(PkgQualityVerdict, ItemsAddUpAndPrint) {
    QualityReport report;
    // quality_item prints its line at once, so the calls run under capture. They share this
    // process, so the report filled through the reference is still there afterwards.
    const auto r = run_in_process([&] {
        ZevoPkg::quality_item(report, "pass", 5, 5, "manifest present");
        ZevoPkg::quality_item(report, "warn", 0, 15, "tests not checked");
        ZevoPkg::quality_item(report, "fail", 0, 20, "security audit findings: 1");
        return 0;
    });
    EXPECT_EQ(r.out, "[pass] +5/5 manifest present\n[warn] +0/15 tests not checked\n"
                     "[fail] +0/20 security audit findings: 1\n");
    // The totals are plain sums over all items, whatever their status: 5 + 0 + 0 earned out of 5 +
    // 15 + 20 = 40 possible.
    EXPECT_EQ(report.score, 5);
    EXPECT_EQ(report.possible, 40);
    // A "warn" item counts as a warning and a "fail" item as an error, while a "pass" item adds to
    // neither.
    EXPECT_EQ(report.warnings, 1);
    EXPECT_EQ(report.errors, 1);
    ASSERT_EQ(report.items.size(), 3u);
    EXPECT_EQ(report.items[1].status, "warn");
}

// Fills a report through quality_item, so its totals follow from the items just as in a real run.
// The captured lines are dropped; what the caller gets is the report alone.
QualityReport report_of(const std::vector<QualityItem>& items) {
    QualityReport report;
    run_in_process([&] {
        for (const QualityItem& i : items) ZevoPkg::quality_item(report, i.status, i.earned, i.possible, i.message);
        return 0;
    });
    return report;
}

TEST(PkgQualityVerdict, ReportText) {
    // 80 + 20 points give a full score with no item left to act on, which tests the empty form of
    // next_actions.
    const QualityReport all_pass = report_of({{"pass", 80, 80, "manifest present"}, {"pass", 20, 20, "dependencies: none"}});
    // With no actions the list still has its opening and closing lines, with one blank line
    // between them. The comparison covers the full text, so spacing and field order are fixed too.
    EXPECT_EQ(ZevoPkg::quality_report_json("p/q", "pkg", "1.0.0", all_pass),
              "{\n"
              "  \"schema\": \"zevo.package.quality.v1\",\n"
              "  \"root\": \"p/q\",\n"
              "  \"package\": \"pkg\",\n"
              "  \"version\": \"1.0.0\",\n"
              "  \"score\": 100,\n"
              "  \"possible\": 100,\n"
              "  \"grade\": \"A+\",\n"
              "  \"passed\": true,\n"
              "  \"warnings\": 0,\n"
              "  \"errors\": 0,\n"
              "  \"next_actions\": [\n"
              "\n"
              "  ],\n"
              "  \"items\": [\n"
              "    {\"status\":\"pass\",\"earned\":80,\"possible\":80,\"category\":\"manifest\",\"message\":\"manifest "
              "present\",\"action\":\"\"},\n"
              "    {\"status\":\"pass\",\"earned\":20,\"possible\":20,\"category\":\"general\",\"message\":"
              "\"dependencies: none\",\"action\":\"\"}\n"
              "  ]\n"
              "}\n");
    // The passed item sits between the other two to show that next_actions leaves it out and keeps
    // the order of the rest. The score is 0 + 30 + 0 = 30 out of 100, grade F. The quotes in the
    // last message test the escaping.
    const QualityReport mixed = report_of({{"warn", 0, 50, "no tests found under tests/ or test_*.zevo"},
                                           {"pass", 30, 30, "manifest present"},
                                           {"fail", 0, 20, "main file missing: p/\"m\".zevo"}});
    // The entries of next_actions begin with the category, those of items with the status and the
    // points. An empty package name or version is written as an empty string, not left out.
    EXPECT_EQ(ZevoPkg::quality_report_json("p", "", "", mixed),
              "{\n"
              "  \"schema\": \"zevo.package.quality.v1\",\n"
              "  \"root\": \"p\",\n"
              "  \"package\": \"\",\n"
              "  \"version\": \"\",\n"
              "  \"score\": 30,\n"
              "  \"possible\": 100,\n"
              "  \"grade\": \"F\",\n"
              "  \"passed\": false,\n"
              "  \"warnings\": 1,\n"
              "  \"errors\": 1,\n"
              "  \"next_actions\": [\n"
              "    {\"category\":\"tests\",\"status\":\"warn\",\"message\":\"no tests found under tests/ or "
              "test_*.zevo\",\"action\":\"add tests under tests/ or test_*.zevo\"},\n"
              "    {\"category\":\"source\",\"status\":\"fail\",\"message\":\"main file missing: p/\\\"m\\\".zevo\","
              "\"action\":\"create the package main source file\"}\n"
              "  ],\n"
              "  \"items\": [\n"
              "    {\"status\":\"warn\",\"earned\":0,\"possible\":50,\"category\":\"tests\",\"message\":\"no tests "
              "found under tests/ or test_*.zevo\",\"action\":\"add tests under tests/ or test_*.zevo\"},\n"
              "    {\"status\":\"pass\",\"earned\":30,\"possible\":30,\"category\":\"manifest\",\"message\":"
              "\"manifest present\",\"action\":\"\"},\n"
              "    {\"status\":\"fail\",\"earned\":0,\"possible\":20,\"category\":\"source\",\"message\":\"main file "
              "missing: p/\\\"m\\\".zevo\",\"action\":\"create the package main source file\"}\n"
              "  ]\n"
              "}\n");
}

TEST(PkgQualityVerdict, FinishingLines) {
    Scratch s;
    // A folder already has the name that one case uses for its report file, so writing that report
    // must fail.
    std::filesystem::create_directories(s.root() / "taken");
    struct Case {
        const char* label;
        std::vector<QualityItem> items;
        std::string report;  // below the scratch folder; empty: none
        int status;
        std::string out, err;
    };
    const std::string report_line = "[OK] quality report written: " + (s.root() / "q.json").string() + "\n";
    // Passing takes at least 80 points and no failed item. 80 with a warning passes, 75 with only
    // a warning fails on points, and 95 with one failed item fails in spite of its A+. A report
    // that cannot be written also gives status 1, although the verdict line already says PASS.
    const std::vector<Case> cases = {
        {"pass", {{"pass", 80, 80, "a"}, {"warn", 0, 20, "b"}}, "", 0, "score: 80/100 grade=B\nquality: PASS\n", ""},
        {"a warning alone still fails below 80",
         {{"pass", 75, 75, "a"}, {"warn", 0, 25, "b"}},
         "",
         1,
         "score: 75/100 grade=C\nquality: FAIL\n",
         "[error] quality score below 80 or required checks failed\n"},
        {"a failed item fails a high score",
         {{"pass", 95, 95, "a"}, {"fail", 0, 5, "b"}},
         "q.json",
         1,
         "score: 95/100 grade=A+\nquality: FAIL\n" + report_line,
         "[error] quality score below 80 or required checks failed\n"},
        {"report not written",
         {{"pass", 100, 100, "a"}},
         "taken",
         1,
         "score: 100/100 grade=A+\nquality: PASS\n",
         "[error] failed to write quality JSON report: " + (s.root() / "taken").string() + "\n"},
    };
    for (const Case& c : cases) {
        const QualityReport report = report_of(c.items);
        // An empty path asks for no report. It is made separately because joining an empty name to
        // the scratch root would give that folder's path instead of an empty one.
        const std::filesystem::path path = c.report.empty() ? std::filesystem::path() : s.root() / c.report;
        const auto r = run_in_process([&] { return ZevoPkg::finish_quality_command("p", "n", "1", report, path); });
        EXPECT_EQ(r.status, c.status) << c.label;
        // The item lines were printed and dropped inside report_of, so the output here begins with
        // the score line.
        EXPECT_EQ(r.out, c.out) << c.label;
        EXPECT_EQ(r.err, c.err) << c.label;
    }
    // q.json comes from the case with the failed item, the one case that names it. It shows that a
    // failing verdict is still saved, with passed set to false.
    EXPECT_NE(s.read("q.json").find("  \"passed\": false,\n"), std::string::npos);
}

}  // namespace
