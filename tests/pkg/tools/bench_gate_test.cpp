// The manifest's benchmark stage of ci and release: when it runs, the
// argument vector bench receives, and where its report goes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixtures.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "tools/bench_gate.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::CommandResult;
using pkg_test::run_in_process;
using pkg_test::Scratch;
using ZevoPkg::Args;

struct GateRun {
    CommandResult result;
    std::vector<Args> calls;  // each vector bench was given
    bool report_existed = false;  // the report path was a file while bench ran
};

GateRun gate(const fs::path& root, const std::string& manifest, const std::string& stage, int bench_status = 0) {
    GateRun run;
    run.result = run_in_process([&] {
        return ZevoPkg::run_manifest_bench_gate_with(root, manifest, stage, [&](const Args& args) {
            run.calls.push_back(args);
            // Index 4 is the report path, after program name, command, root and --json. The file
            // has to be looked at here because a temporary report is gone once the gate returns.
            // The size guard keeps a short vector from being read past its end, so the caller's
            // own size check can report it.
            if (args.size() > 4) run.report_existed = fs::is_regular_file(args[4]);
            return bench_status;
        });
    });
    return run;
}

TEST(PkgBenchGate, ManifestDecidesAndBuildsTheVector) {
    Scratch s;
    const fs::path root = s.root() / "pkg";
    const std::string r = root.string();
    // The temporary folder must exist before the gate makes its report, and pointing TMPDIR at it
    // lets the loop below compare the report's parent folder exactly.
    fs::create_directories(s.root() / "tmp");
    pkg_test::EnvVar tmp("TMPDIR", (s.root() / "tmp").string());
    struct Case {
        std::string label, manifest, stage;
        int status;
        std::string out, err;
        std::vector<std::string> tail;  // after the report path; empty with no call
        bool called;
    };
    // A stage counts as configured through bench, a usable minimum or the mere presence of
    // bench_python or bench_report, and a false bench overrides the rest. Numbers are accepted
    // bare or as text and passed on with three decimals: 1.25 becomes 1.250 and " 2e0" becomes
    // 2.000. An empty bench_python switches the stage on but adds no --python.
    const std::vector<Case> cases = {
        {"nothing", "{\"name\": \"x\"}", "ci", 0, "[info] ci bench not configured; skipping\n", "", {}, false},
        {"false wins", "{\"bench\": false, \"bench_min_speedup\": 2, \"bench_report\": \"r.json\"}", "release", 0,
         "[info] release bench disabled by manifest\n", "", {}, false},
        {"string false", "{\"bench\": \"no\", \"bench_python\": \"b.py\"}", "ci", 0,
         "[info] ci bench disabled by manifest\n", "", {}, false},
        {"minimum not a number", "{\"bench_min_speedup\": \"fast\"}", "ci", 0,
         "[info] ci bench not configured; skipping\n", "", {}, false},
        {"nan is no minimum", "{\"bench_min_speedup\": \"nan\"}", "ci", 0,
         "[info] ci bench not configured; skipping\n", "", {}, false},
        {"negative", "{\"bench_min_speedup\": -0.5}", "release", 1, "",
         "[error] release bench_min_speedup must be non-negative\n", {}, false},
        {"yes alone", "{\"bench\": \" YES \"}", "ci", 0, "[OK] ci bench passed\n", "", {}, true},
        {"bare TRUE", "{\"bench\": TRUE}", "ci", 0, "[OK] ci bench passed\n", "", {}, true},
        {"bare minimum", "{\"bench_min_speedup\": 1.25}", "ci", 0, "[OK] ci bench passed\n", "",
         {"--min-speedup", "1.250"}, true},
        {"string minimum", "{\"bench_min_speedup\": \" 2e0\"}", "release", 0, "[OK] release bench passed\n", "",
         {"--min-speedup", "2.000"}, true},
        {"python", "{\"bench\": 1, \"bench_python\": \"py/b.py\", \"bench_min_speedup\": \"0\"}", "ci", 0,
         "[OK] ci bench passed\n", "", {"--min-speedup", "0.000", "--python", "py/b.py"}, true},
        {"empty python", "{\"bench\": true, \"bench_python\": \"\"}", "ci", 0, "[OK] ci bench passed\n", "", {},
         true},
        {"empty python alone still configures", "{\"bench_python\": \"\"}", "ci", 0, "[OK] ci bench passed\n", "",
         {}, true},
        {"runner fails", "{\"bench\": \"on\"}", "release", 1, "", "", {}, true},
    };
    for (const Case& c : cases) {
        const GateRun run = gate(root, c.manifest, c.stage, c.status);
        EXPECT_EQ(run.result.status, c.status) << c.label;
        EXPECT_EQ(run.result.out, c.out) << c.label;
        EXPECT_EQ(run.result.err, c.err) << c.label;
        // An assertion that leaves the test, because calls[0] is read below and would not exist
        // without a call.
        ASSERT_EQ(run.calls.size(), c.called ? 1u : 0u) << c.label;
        if (!c.called) continue;
        const Args& args = run.calls[0];
        // The slices at 4 and 5 below need five elements, so a shorter vector has to end the test
        // here.
        ASSERT_GE(args.size(), 5u) << c.label;
        EXPECT_EQ(Args(args.begin(), args.begin() + 4), (Args{"zevopkg", "bench", r, "--json"})) << c.label;
        // A temporary report, made before the run and gone after it.
        const fs::path report = args[4];
        EXPECT_EQ(report.parent_path(), s.root() / "tmp") << c.label;
        EXPECT_TRUE(report.filename().string().starts_with("zevo_" + c.stage + "_bench_")) << report;
        EXPECT_EQ(report.extension(), ".json") << report;
        EXPECT_TRUE(run.report_existed) << c.label;
        EXPECT_FALSE(fs::exists(report)) << c.label;
        // Whatever follows the report path must be the optional arguments in this order, minimum
        // before python; an empty tail proves that nothing extra was passed.
        EXPECT_EQ(Args(args.begin() + 5, args.end()), c.tail) << c.label;
    }
}

TEST(PkgBenchGate, KeptReportAndTheSignedCiPackage) {
    Scratch s;
    fs::create_directories(s.root() / "pkg");
    // The root is given as the relative "pkg" below, so the working folder has to be the scratch
    // root for it to be found.
    pkg_test::InFolder in(s.root());
    const std::string manifest = "{\"bench_report\": \"reports/bench.json\"}";
    const std::string kept = (s.root() / "pkg/reports/bench.json").string();

    // Each literal is turned into a std::string so that the expected text can be joined with +.
    // The package has no signature file yet, which is why ci writes to the kept path just as
    // release does.
    for (const std::string stage : {"release", "ci"}) {
        const GateRun run = gate("pkg", manifest, stage);
        EXPECT_EQ(run.result.out, "[OK] " + stage + " bench passed\n[OK] " + stage + " bench report: " + kept + "\n");
        ASSERT_EQ(run.calls.size(), 1u);
        // The root goes on as the pipeline gave it; the report absolute.
        EXPECT_EQ(run.calls[0], (Args{"zevopkg", "bench", "pkg", "--json", kept}));
    }
    // A failed run keeps its report path but prints nothing of its own.
    const GateRun failed = gate("pkg", manifest, "release", 1);
    EXPECT_EQ(failed.result.status, 1);
    EXPECT_EQ(failed.result.out, "");

    // An absolute report stays where it is; a root that begins with a dash
    // is still bench's package path.
    const std::string absolute = (s.root() / "elsewhere/b.json").string();
    fs::create_directories(s.root() / "-odd");
    const GateRun odd = gate("-odd", "{\"bench_report\": \"" + absolute + "\"}", "ci");
    ASSERT_EQ(odd.calls.size(), 1u);
    // The "./" in front keeps bench from reading "-odd" as an option while still naming the same
    // folder.
    EXPECT_EQ(odd.calls[0], (Args{"zevopkg", "bench", "./-odd", "--json", absolute}));

    // Written only now, since the ci run in the loop above depends on the package being unsigned.
    s.write("pkg/zevo.pkg.sig", "signature");
    const GateRun ci = gate("pkg", manifest, "ci");
    EXPECT_EQ(ci.result.out, "[info] ci package signature present; writing bench report to a temporary path\n"
                             "[OK] ci bench passed\n");
    ASSERT_EQ(ci.calls.size(), 1u);
    // The manifest still names a kept report, but with the signature present ci uses a temporary
    // file instead, so a new file does not land in the signed package.
    EXPECT_TRUE(fs::path(ci.calls[0][4]).filename().string().starts_with("zevo_ci_bench_"));
    EXPECT_TRUE(ci.report_existed);
    EXPECT_FALSE(fs::exists(ci.calls[0][4]));
    // release writes the report in a signed package as well.
    EXPECT_EQ(gate("pkg", manifest, "release").calls[0][4], kept);
}

// With bench itself and the real engine: a kept report lands under the
// package root, a temporary one is gone, and a minimum of 1000 fails.
TEST(PkgBenchGate, RealBenchRuns) {
    Scratch s;
    s.write("pkg/zevo.pkg.json", "{\"main\": \"m.zevo\"}\n");
    s.write("pkg/m.zevo", "print(\"gate\")\n");
    // ZEVO_ENGINE is set after the clearing, so that it is still in place when bench looks for the
    // engine.
    pkg_test::clear_zevo_environment();
    pkg_test::EnvVar engine("ZEVO_ENGINE", ZEVO_ENGINE_BINARY);
    fs::create_directories(s.root() / "tmp");
    pkg_test::EnvVar tmp("TMPDIR", (s.root() / "tmp").string());
    const fs::path root = s.root() / "pkg";

    const CommandResult kept = run_in_process([&] {
        // A minimum of 0 is met by any measured speedup, so uneven timings cannot fail this run.
        return ZevoPkg::run_manifest_bench_gate(root, "{\"bench_report\": \"out/b.json\", \"bench_min_speedup\": 0}", "release");
    });
    EXPECT_EQ(kept.status, 0) << kept.err;
    // Only the end is compared, because bench prints its own lines with measured times before the
    // gate adds these two.
    EXPECT_TRUE(kept.out.ends_with("[OK] release bench passed\n[OK] release bench report: " +
                                   (root / "out/b.json").string() + "\n"))
        << kept.out;
    EXPECT_NE(s.read("pkg/out/b.json").find("\"schema\": \"zevo.package.bench.v1\""), std::string::npos);

    const CommandResult high = run_in_process(
        [&] { return ZevoPkg::run_manifest_bench_gate(root, "{\"bench_min_speedup\": \"1000\"}", "ci"); });
    EXPECT_EQ(high.status, 1);
    // The measured speedup differs from run to run, so the check starts after it. The minimum was
    // given as the text "1000" and is printed with three decimals.
    EXPECT_TRUE(high.err.ends_with("x is below minimum 1000.000x\n")) << high.err;
    EXPECT_EQ(high.out.find("ci bench passed"), std::string::npos) << high.out;
    // Covers the failed run as well: a temporary report is removed even when bench returns an
    // error.
    EXPECT_TRUE(fs::is_empty(s.root() / "tmp"));
}

}  // namespace
