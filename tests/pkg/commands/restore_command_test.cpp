// The restore command: an empty project, registry-folder and file: restores
// run twice, resolution failures, a failing HTTP install among good ones,
// and its options.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dependency_fixtures.h"
#include "pkg_test_support.h"
#include "support/fake_registry.h"

namespace {

using namespace pkg_test;
namespace fs = std::filesystem;

// One package object of the restore report. The tests fill rows by position, so a change in the
// order of fields changes their meaning without a compile error where types match, as with the
// four flags at the end. The fields before and after become installed_before and installed_after.
struct Row {
    std::string name, version, source, action;
    bool direct;
    std::string spec, requirements;
    bool from_registry, from_file, before, after;
};

// Builds the expected report byte for byte, for a root that is always app 0.1.0. Values are pasted
// in without JSON escaping, so rows must not hold quotes or backslashes, and errors must already
// be JSON text. The failed count is passed separately because a failed resolution reports errors
// but no rows.
std::string restore_report(const fs::path& root, bool passed, std::size_t failed, const std::vector<Row>& rows,
                           const std::string& errors = "[]") {
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    std::string out = "{\n  \"schema\": \"zevo.package.restore.v1\",\n  \"passed\": " + flag(passed) +
                      ",\n  \"root\": {\"name\":\"app\",\"version\":\"0.1.0\",\"path\":\"" + root.generic_string() +
                      "\"},\n  \"package_count\": " + std::to_string(rows.size()) +
                      ",\n  \"failed_count\": " + std::to_string(failed) + ",\n  \"packages\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // The separator goes in front of a row: a plain newline for the first and a comma with
        // newline for later ones, so no comma trails the last.
        out += (i ? ",\n" : "\n") + std::string("    {\n      \"name\": \"") + r.name + "\",\n      \"version\": \"" +
               r.version + "\",\n      \"source\": \"" + r.source + "\",\n      \"destination\": \"packages/" + r.name +
               "\",\n      \"action\": \"" + r.action + "\",\n      \"direct\": " + flag(r.direct) +
               ",\n      \"dependency_spec\": \"" + r.spec + "\",\n      \"requirements\": \"" + r.requirements +
               "\",\n      \"from_registry\": " + flag(r.from_registry) + ",\n      \"from_file\": " +
               flag(r.from_file) + ",\n      \"installed_before\": " + flag(r.before) +
               ",\n      \"installed_after\": " + flag(r.after) + "\n    }";
    }
    // Without rows the array is written as [] on one line; with rows the bracket closes on a line
    // of its own.
    out += rows.empty() ? "]" : "\n  ]";
    return out + ",\n  \"errors\": " + errors + "\n}\n";
}

TEST(PkgRestore, EmptyProject) {
    clear_zevo_environment();
    Scratch s;
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0"));
    InFolder in(s.root() / "app");
    const PkgRun r = run_entry({"restore", "--json", "r.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Dependency resolution\nroot: app@0.1.0\nNo dependencies\n[OK] restore report written: r.json\n"
                     "[OK] all manifest and transitive dependencies are present\n");
    // The store folder is created even when there is nothing to put in it.
    EXPECT_TRUE(fs::is_directory("packages"));
    EXPECT_EQ(s.read("app/r.json"), restore_report(fs::current_path(), true, 0, {}));
}

// From the registry folder and a file: folder; a stale install is replaced.
// The second run finds everything in place.
TEST(PkgRestore, RegistryFolderAndFileRunTwice) {
    clear_zevo_environment();
    Scratch s;
    const std::string top = s.root().generic_string();
    // Two routes meet here: a is direct and comes from the registry folder, bringing c in as its
    // own dependency, while util is direct and comes from a folder next to the project.
    const std::string project = manifest("app", "0.1.0", {{"a", "^1.0"}, {"util", "file:../util"}});
    s.write("app/zevo.pkg.json", project);
    publish(s, "a", "1.0.0", {{"c", "^1.0"}});
    publish(s, "c", "1.2.0");
    // This file exists just in the published c. The copy placed in packages/ is 0.9.0, which does
    // not satisfy ^1.0, so finding "fresh" in the store later proves that c was replaced from the
    // registry.
    s.write("app/registry/c/1.2.0/src/c.zevo", "fresh");
    s.write("app/packages/c/zevo.pkg.json", manifest("c", "0.9.0"));
    s.write("util/zevo.pkg.json", manifest("util", "1.0.0"));
    InFolder in(s.root() / "app");
    const fs::path root = fs::current_path();

    PkgRun r = run_entry({"restore", "--json", "r.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string listing = "Dependency resolution\nroot: app@0.1.0\n";
    const std::string requirements = "  required by app@0.1.0: ^1.0\n";
    const std::string c_requirements = "  required by a@1.0.0: ^1.0\n";
    const std::string util_line = "util  1.0.0  " + top + "/util (file)\n  required by app@0.1.0: file:../util\n";
    // The whole resolution is listed before the first install line. Both parts go in the order a,
    // c, util, with the indirect c among the direct ones.
    EXPECT_EQ(r.out, listing + "a  1.0.0  registry/a/1.0.0 (registry)\n" + requirements +
                         "c  1.2.0  registry/c/1.2.0 (registry)\n" + c_requirements + util_line +
                         "[install] a@1.0.0 from a@1.0.0\n[OK] installed a -> packages/a\n"
                         "[install] c@1.2.0 from c@1.2.0\n[OK] installed c -> packages/c\n"
                         "[install] util@1.0.0 from " + top + "/util\n[OK] installed util -> packages/util\n"
                         "[OK] restore report written: r.json\n"
                         "[OK] all manifest and transitive dependencies are present\n");
    EXPECT_EQ(s.read("app/packages/c/src/c.zevo"), "fresh");
    // For c, installed_before is false although version 0.9.0 was in the store: a copy that does
    // not meet the demand does not count as installed. Its dependency_spec is empty because the
    // root manifest does not name it, and the demand from a appears under requirements instead.
    EXPECT_EQ(s.read("app/r.json"),
              restore_report(root, true, 0,
                             {{"a", "1.0.0", "a@1.0.0", "installed", true, "^1.0", "app@0.1.0 -> ^1.0", true, false,
                               false, true},
                              {"c", "1.2.0", "c@1.2.0", "installed", false, "", "a@1.0.0 -> ^1.0", true, false, false,
                               true},
                              {"util", "1.0.0", top + "/util", "installed", true, "file:../util",
                               "app@0.1.0 -> file:../util", false, true, false, true}}));
    // Installs do not record; the direct dependencies are written back as they were.
    EXPECT_EQ(s.read("app/zevo.pkg.json"), project);

    // With the store filled, a and c resolve to their installed copies, so from_registry turns
    // false and the action becomes ok. A file: dependency still resolves to its own folder, so
    // util keeps from_file true and its source, while installed_before turns true.
    r = run_entry({"restore", "--json", "r.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, listing + "a  1.0.0  packages/a (installed)\n" + requirements + "c  1.2.0  packages/c (installed)\n" +
                         c_requirements + util_line +
                         "[ok] a@1.0.0\n[ok] c@1.2.0\n[ok] util@1.0.0\n[OK] restore report written: r.json\n"
                         "[OK] all manifest and transitive dependencies are present\n");
    EXPECT_EQ(s.read("app/r.json"),
              restore_report(root, true, 0,
                             {{"a", "1.0.0", "packages/a (installed)", "ok", true, "^1.0", "app@0.1.0 -> ^1.0", false,
                               false, true, true},
                              {"c", "1.2.0", "packages/c (installed)", "ok", false, "", "a@1.0.0 -> ^1.0", false, false,
                               true, true},
                              {"util", "1.0.0", top + "/util (file)", "ok", true, "file:../util",
                               "app@0.1.0 -> file:../util", false, true, true, true}}));
    EXPECT_EQ(s.read("app/zevo.pkg.json"), project);
}

// Nothing is installed when resolution fails, and a published manifest's
// file: demand never gets a local folder copied into the store.
TEST(PkgRestore, ResolutionFailureInstallsNothing) {
    clear_zevo_environment();
    Scratch s;
    const std::string top = s.root().generic_string();
    // The folder really holds a package named loot, so the demand from evil is refused by rule and
    // not because the target is missing.
    s.write("secret/zevo.pkg.json", manifest("loot", "1.0.0"));
    publish(s, "evil", "1.0.0", {{"loot", "file:" + top + "/secret"}});
    publish(s, "good", "1.0.0");
    // good could be installed by itself. It stands beside two dependencies that fail in different
    // ways, to show that one failure holds back the whole set.
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"good", "*"}, {"evil", "*"}, {"x", "^9"}}));
    InFolder in(s.root() / "app");

    const PkgRun r = run_entry({"restore", "--json=r.json"});
    EXPECT_EQ(r.status, 1);
    const std::string refused = "loot file dependency not allowed from registry package evil@1.0.0";
    const std::string unmet =
        "x cannot be resolved for ^9 required by app@0.1.0 -> ^9 (registry package not found for x satisfying ^9)";
    // The reasons go to standard output, one [resolve] line for each failure, and the report is
    // still written. Standard error gets just the closing summary. The search allows for the
    // listing that comes before these lines.
    EXPECT_NE(r.out.find("[resolve] " + refused + "\n[resolve] " + unmet + "\n[OK] restore report written: r.json\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "[error] dependency resolution failed\n");
    EXPECT_TRUE(fs::is_directory("packages"));
    // The folder is made before the outcome is known, so it exists but holds nothing, not even
    // good.
    EXPECT_TRUE(fs::is_empty("packages"));
    // failed_count is 2, one for the refused loot and one for the unmet x. The packages array is
    // empty although good was resolvable.
    EXPECT_EQ(s.read("app/r.json"),
              restore_report(fs::current_path(), false, 2, {}, "[\n    \"" + refused + "\",\n    \"" + unmet + "\"\n  ]"));
}

TEST(PkgRestore, FailingHttpInstallAmongGoodOnes) {
    clear_zevo_environment();
    use_loopback_without_proxy();
    FakeRegistry registry;
    // The index lists b but no bundle is served for it. Resolution therefore succeeds for all
    // three packages and the failure comes later, at the download, which is a different path from
    // the resolution failures tested above.
    registry.serve("/index.json", "{\"packages\": [{\"name\":\"a\",\"version\":\"1.0.0\"},"
                                  "{\"name\":\"b\",\"version\":\"1.0.0\"},{\"name\":\"c\",\"version\":\"1.0.0\"}]}");
    registry.serve("/a/1.0.0/package.zevobundle.json", bundle({{"zevo.pkg.json", manifest("a", "1.0.0")}}));
    registry.serve("/c/1.0.0/package.zevobundle.json",
                   bundle({{"zevo.pkg.json", manifest("c", "1.0.0")}, {"src/c.zevo", "c"}}));
    Scratch s;
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0", {{"a", "*"}, {"b", "*"}, {"c", "*"}}));
    InFolder in(s.root() / "app");
    EnvVar url("ZEVO_REGISTRY_URL", registry.url());
    const std::string b_url = registry.url() + "/b/1.0.0/package.zevobundle.json";

    const PkgRun r = run_entry({"restore"});
    EXPECT_EQ(r.status, 1);
    // After b fails the loop goes on to c, so a failed download does not hold back the others as a
    // failed resolution does. The text stops at "from " because the rest is the bundle address.
    EXPECT_NE(r.out.find("[install] a@1.0.0 from a@1.0.0\n[OK] installed a@1.0.0 -> packages/a from " + registry.url() +
                         "/a/1.0.0/package.zevobundle.json\n[install] b@1.0.0 from b@1.0.0\n[install] c@1.0.0 from "
                         "c@1.0.0\n[OK] installed c@1.0.0 -> packages/c from "),
              std::string::npos)
        << r.out;
    // The error for the single package comes first and the summary for the whole run second; the
    // exit status is 1 even though two packages landed.
    EXPECT_EQ(r.err, "[error] registry package not found: " + b_url + "\n[error] restore failed to install dependencies\n");
    EXPECT_EQ(s.read("app/packages/c/src/c.zevo"), "c");
    // A failed download must not leave a folder behind for b.
    EXPECT_FALSE(fs::exists("packages/b"));
}

TEST(PkgRestore, OptionsAndReports) {
    clear_zevo_environment();
    Scratch s;
    // The manifest is broken on purpose. The cases below get option errors or the usage text and
    // not a manifest error, so options are checked before the manifest is read.
    s.write("app/zevo.pkg.json", "{");
    // A plain file under this name means blocker/r.json can't be created, as its parent is not a
    // folder.
    s.write("app/blocker", "x");
    InFolder in(s.root() / "app");
    // Rows hold the error without its "[error] " prefix and newline, which the loop adds; an empty
    // err means nothing may be printed there. The first argument labels a failure, so a row needs
    // at least one.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--json"}, 1, "", "restore --json requires an output path"},
        {{"--json="}, 1, "", "restore --json requires an output path"},
        // An empty path would quietly write no report at all.
        {{"--json", ""}, 1, "", "restore --json requires an output path"},
        {{"-x"}, 1, "", "restore accepts only optional --json"},
        {{"--json", "r.json", "--help"}, 0, "Usage: zevopkg restore [--json report.json]\n", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"restore"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const PkgRun r = run_entry(args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err.empty() ? "" : "[error] " + c.err + "\n") << c.args[0];
    }
    // None of the runs above may get as far as creating the store.
    EXPECT_FALSE(fs::exists("packages"));

    s.write("app/zevo.pkg.json", manifest("app", "0.1.0"));
    // Resolution succeeds here, but a report that can't be written turns the run into a failure,
    // and the closing [OK] line is not printed.
    PkgRun r = run_entry({"restore", "--json", "blocker/r.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Dependency resolution\nroot: app@0.1.0\nNo dependencies\n");
    EXPECT_EQ(r.err, "[error] failed to write restore JSON report: blocker/r.json\n");

    fs::remove("zevo.pkg.json");
    r = run_entry({"restore"});
    EXPECT_EQ(r.err, "[error] zevo.pkg.json not found\n");
}

}  // namespace
