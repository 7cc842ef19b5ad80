// zevopkg quality over fixture packages: the checks, their points, the
// verdict, the fallback items and the command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/commands.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "tools/quality.h"

namespace {

using pkg_test::InFolder;
using pkg_test::run_in_process;
using pkg_test::Scratch;

// Checks the quality command on packages written to scratch folders, with its output captured in
// process. complete_package writes a package that earns all 100 points, and the fixture cases each
// start from it and then swap the manifest, add files or remove some, so a lost point can be
// traced to that change. Most tests call run_quality_command with a root, while the command line
// test goes through cmd_quality to cover options, usage errors and the choice of root. A check's
// points and its pass, warn or fail status are separate things, and the verdict depends on both.
const std::string kManifest =
    R"({"name": "demo", "version": "1.0.0", "main": "src/main.zevo"})";

// A package every check passes.
void complete_package(const Scratch& s, const std::string& manifest = kManifest) {
    s.write("zevo.pkg.json", manifest);
    s.write("src/main.zevo", "print(\"hi\")\n");
    // This file counts twice: as the one test found and as the second of the two Zevo source
    // files.
    s.write("tests/test_main.zevo", "print(\"ok\")\n");
    s.write("README.md", "# demo\n");
    // Plain text is enough for the presence check, but the file must not be empty: an empty one
    // costs the 5 points.
    s.write("zevo.pkg.sig", "signature\n");
}

TEST(PkgQualityCommand, CompletePackageLines) {
    Scratch s;
    complete_package(s);
    // The empty second argument means that no JSON report is written, so no report line follows
    // the verdict.
    const auto r = run_in_process([&] { return ZevoPkg::run_quality_command(s.root().string(), {}); });
    EXPECT_EQ(r.status, 0);
    // The whole output is compared, so the order and wording of the items are fixed too. The
    // points add up as 4 x 5 for the manifest, then 10 + 5 + 15 + 10 + 15 + 20 + 5, which makes
    // 100.
    EXPECT_EQ(r.out, "Zevo package quality\n"
                     "root: " + s.root().string() + "\n"
                     "package: demo@1.0.0\n"
                     "[pass] +5/5 manifest present\n"
                     "[pass] +5/5 manifest name: demo\n"
                     "[pass] +5/5 manifest version: 1.0.0\n"
                     "[pass] +5/5 manifest main: src/main.zevo\n"
                     "[pass] +10/10 main file exists\n"
                     "[pass] +5/5 Zevo source files: 2\n"
                     "[pass] +15/15 tests found: 1\n"
                     "[pass] +10/10 README.md or docs/index.html present\n"
                     "[pass] +15/15 dependencies: none\n"
                     "[pass] +20/20 security audit passed\n"
                     "[pass] +5/5 package signature present\n"
                     "score: 100/100 grade=A+\n"
                     "quality: PASS\n");
    EXPECT_EQ(r.err, "");
}

TEST(PkgQualityCommand, FixturePackages) {
    // The score line and the verdict are given apart because one does not settle the other: 95
    // points pass with a missing version, which is a warning, and fail with a missing name, which
    // is a failed check.
    struct Case {
        const char* label;
        std::string manifest;                                      // empty: the complete one
        std::vector<std::pair<std::string, std::string>> writes;  // after the complete package
        std::vector<std::string> removes;
        std::string score_line;
        bool passed;
        std::vector<std::string> lines;  // each must appear in the output
    };
    // Declaring a dependency replaces the single 15-point "none" item with two: 5 points for the
    // lock file and 10 for the install state. The total stays 100. The range ^1.0.0 takes the
    // installed 1.2.0 and refuses 2.0.0.
    const std::string deps = R"({"name": "demo", "version": "1.0.0", "main": "src/main.zevo",
        "dependencies": {"dep": "^1.0.0"}})";
    // Each score is 100 less the items lost. Without README and tests it is 100 - 10 - 15 = 75,
    // which fails on points alone, as both are only warnings. Without main it is 100 - 5 - 10 =
    // 85, because the main file cannot be found either. The audit case keeps exactly 80 and still
    // fails, since its item is a failed one; the single plugin_load line counts as two findings.
    const std::vector<Case> cases = {
        {"no signature", "", {}, {"zevo.pkg.sig"}, "score: 95/100 grade=A+", true,
         {"[warn] +0/5 package signature missing; run zevopkg sign"}},
        {"an empty signature", "", {{"zevo.pkg.sig", ""}}, {}, "score: 95/100 grade=A+", true, {}},
        {"no README and no tests", "", {}, {"README.md", "tests"}, "score: 75/100 grade=C", false,
         {"[warn] +0/15 no tests found under tests/ or test_*.zevo",
          "[warn] +0/10 README.md or generated docs/index.html missing"}},
        {"generated docs instead of a README", "", {{"docs/index.html", "<html></html>"}}, {"README.md"},
         "score: 100/100 grade=A+", true, {}},
        {"no name", R"({"version": "1.0.0", "main": "src/main.zevo"})", {}, {}, "score: 95/100 grade=A+", false,
         {"package: <unnamed>@1.0.0", "[fail] +0/5 manifest missing name"}},
        {"no version", R"({"name": "demo", "main": "src/main.zevo"})", {}, {}, "score: 95/100 grade=A+", true,
         {"package: demo@0.0.0", "[warn] +0/5 manifest missing version"}},
        {"no main", R"({"name": "demo", "version": "1.0.0"})", {}, {}, "score: 85/100 grade=B", false,
         {"[fail] +0/5 manifest missing main", "[fail] +0/10 main file missing: "}},
        {"dependencies installed with a lock file", deps,
         {{"zevo.lock.json", "{}"}, {"packages/dep/zevo.pkg.json", R"({"name": "dep", "version": "1.2.0"})"}},
         {}, "score: 100/100 grade=A+", true,
         {"[pass] +5/5 lockfile present",
          "[pass] +10/10 dependency install state: 1 declared, 0 missing, 0 version mismatched"}},
        {"dependencies without a lock file", deps,
         {{"packages/dep/zevo.pkg.json", R"({"name": "dep", "version": "1.2.0"})"}}, {},
         "score: 95/100 grade=A+", true, {"[warn] +0/5 lockfile missing for package with dependencies"}},
        {"a missing install", deps, {{"zevo.lock.json", "{}"}}, {}, "score: 90/100 grade=A", false,
         {"[fail] +0/10 dependency install state: 1 declared, 1 missing, 0 version mismatched"}},
        {"a mismatched install", deps,
         {{"zevo.lock.json", "{}"}, {"packages/dep/zevo.pkg.json", R"({"name": "dep", "version": "2.0.0"})"}},
         {}, "score: 90/100 grade=A", false,
         {"[fail] +0/10 dependency install state: 1 declared, 0 missing, 1 version mismatched"}},
        {"audit findings", "", {{"src/native.zevo", "plugin_load(\"x.so\")\n"}}, {}, "score: 80/100 grade=B", false,
         {"[fail] +0/20 security audit findings: 2"}},
    };
    for (const Case& c : cases) {
        Scratch s;
        // The manifest is chosen here, before the case's own writes, so those can add to the
        // package or replace any of its files.
        complete_package(s, c.manifest.empty() ? kManifest : c.manifest);
        for (const auto& [rel, bytes] : c.writes) s.write(rel, bytes);
        // remove_all takes a whole folder as well as a file, which the "tests" entry needs.
        for (const std::string& rel : c.removes) std::filesystem::remove_all(s.root() / rel);
        const auto r = run_in_process([&] { return ZevoPkg::run_quality_command(s.root().string(), {}); });
        EXPECT_EQ(r.status, c.passed ? 0 : 1) << c.label;
        // Score and verdict are searched for as one text, so the verdict must come directly after
        // the score line.
        EXPECT_NE(r.out.find(c.score_line + "\nquality: " + (c.passed ? "PASS" : "FAIL") + "\n"), std::string::npos)
            << c.label << "\n" << r.out;
        for (const std::string& line : c.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << c.label << ": " << line << "\n" << r.out;
        // A passing package must leave standard error empty, and a failing one prints this single
        // line whether points or a failed check caused it.
        EXPECT_EQ(r.err, c.passed ? "" : "[error] quality score below 80 or required checks failed\n") << c.label;
    }
}

TEST(PkgQualityCommand, MissingOrEmptyManifestGivesTheFallbackItems) {
    // An empty manifest file is treated like an absent one, down to the message that calls it
    // missing, so one expected text serves both rounds.
    for (const bool empty_file : {false, true}) {
        Scratch s;
        if (empty_file) s.write("zevo.pkg.json", "");
        const auto r = run_in_process([&] { return ZevoPkg::run_quality_command(s.root().string(), {}); });
        EXPECT_EQ(r.status, 1);
        // The fallback items stand in for the normal checks and keep the scale: 20 + 15 + 15 + 10
        // + 15 + 20 + 5 = 100 possible points, none of them earned.
        EXPECT_EQ(r.out, "Zevo package quality\n"
                         "root: " + s.root().string() + "\n"
                         "[fail] +0/20 package manifest missing: " + s.root().string() + "/zevo.pkg.json\n"
                         "[fail] +0/15 source layout cannot be checked without a manifest\n"
                         "[warn] +0/15 tests not checked\n"
                         "[warn] +0/10 README.md or docs/index.html missing\n"
                         "[warn] +0/15 dependency hygiene not checked\n"
                         "[fail] +0/20 security audit cannot run without a package root\n"
                         "[warn] +0/5 package signature missing\n"
                         "score: 0/100 grade=F\n"
                         "quality: FAIL\n");
    }
}

TEST(PkgQualityCommand, CommandLine) {
    Scratch s;
    complete_package(s);
    // Makes the scratch package the current folder, which the cases with ".", with a bare file
    // name and with no path at all rely on.
    InFolder here(s.root());
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out_start, err;
    };
    // A bare manifest name leaves no folder part, so the root is shown as ".", while no path at
    // all gives the full current folder. Both spellings of --json without a value lead to the same
    // error.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: zevopkg quality [path] [--json report.json]\n", ""},
        {{".", "-h"}, 0, "Usage: zevopkg quality [path] [--json report.json]\n", ""},
        {{"--json"}, 1, "", "[error] quality --json requires an output path\n"},
        {{"--json="}, 1, "", "[error] quality --json requires an output path\n"},
        {{"a", "b"}, 1, "", "[error] quality accepts at most one path\n"},
        // The manifest's own file names the package root.
        {{"zevo.pkg.json"}, 0, "Zevo package quality\nroot: .\n", ""},
        {{}, 0, "Zevo package quality\nroot: " + s.root().string() + "\n", ""},
    };
    for (const Case& c : cases) {
        // cmd_quality gets the full word list, program and command names included, so the words of
        // a case start at the third place.
        ZevoPkg::Args args = {"zevopkg", "quality"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const auto r = run_in_process([&] { return ZevoPkg::cmd_quality(args); });
        EXPECT_EQ(r.status, c.status) << args.back();
        // Only the start of the output is compared, since the items are covered above. For the
        // error cases the expected start is empty, and they are judged by status and error text.
        EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start) << args.back();
        EXPECT_EQ(r.err, c.err) << args.back();
    }
    // The report path is relative, so the file lands in the current folder, which is the scratch
    // root, and the message repeats the path as it was typed.
    const auto r = run_in_process([&] { return ZevoPkg::cmd_quality({"zevopkg", "quality", "--json=q.json"}); });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("[OK] quality report written: q.json\n"), std::string::npos) << r.out;
    EXPECT_NE(s.read("q.json").find("\"schema\": \"zevo.package.quality.v1\""), std::string::npos);
}

}  // namespace
