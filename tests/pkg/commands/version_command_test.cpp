// `zevopkg version`: showing, bumping and setting the manifest's version,
// the folder it works on, and its report.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pkg_test_support.h"

namespace {

using pkg_test::PkgRun;
using pkg_test::Scratch;

// Runs the version command on manifests written into scratch folders and checks the exit status,
// both output streams and the exact bytes left on disk. A table covers single runs started from
// inside the package folder, each row with a fresh folder. The other tests pass folders or report
// paths through a small wrapper that puts the command word in front of the arguments. Their runs
// share one scratch folder, so a bump starts from the version the run before it left, and
// reordering the calls changes the expected numbers.
PkgRun run_zevopkg(const std::filesystem::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "version");
    return pkg_test::run_zevopkg(dir, args);
}

// Input and expected manifests come from the same fixed layout, so a byte comparison shows that an
// update touched the version value and nothing else. The name has a hyphen on purpose: the command
// prints it as my_app.
std::string manifest_with(const std::string& version) {
    return "{\n  \"name\": \"my-app\",\n  \"version\": \"" + version + "\",\n  \"main\": \"src/app.zevo\"\n}\n";
}

TEST(PkgVersionCommand, ShowsBumpsAndSets) {
    // Two characters plus 62 zeros make 64, the longest version accepted here; one more digit
    // makes 65, which must be refused.
    const std::string v64 = "1." + std::string(62, '0');
    const std::string v65 = v64 + "1";
    struct Case {
        std::string manifest;
        std::vector<std::string> args;
        int status;
        // out is the complete text expected, while err leaves out the "[error] " prefix and the
        // final newline, which the loop adds.
        std::string out, err;
        std::optional<std::string> written;  // the manifest afterwards, when changed
    } cases[] = {
        {manifest_with("1.4.2"), {}, 0, "[info] my_app version 1.4.2\n", "", {}},
        {manifest_with("1.4.2"), {"minor"}, 0, "[OK] updated my_app 1.4.2 -> 1.5.0\n", "", manifest_with("1.5.0")},
        {manifest_with("1.4.2"), {"MAJOR"}, 0, "[OK] updated my_app 1.4.2 -> 2.0.0\n", "", manifest_with("2.0.0")},
        {manifest_with("1.4.2"), {"Patch"}, 0, "[OK] updated my_app 1.4.2 -> 1.4.3\n", "", manifest_with("1.4.3")},
        {manifest_with("1.4.2"), {"1.4.2"}, 0, "[info] my_app version 1.4.2\n", "", {}},
        {manifest_with("1.4.2"), {"2.0.0-rc.1"}, 0, "[OK] updated my_app 1.4.2 -> 2.0.0-rc.1\n", "", manifest_with("2.0.0-rc.1")},
        {manifest_with("1.4.2"), {"v2"}, 0, "[OK] updated my_app 1.4.2 -> v2\n", "", manifest_with("v2")},
        {manifest_with("1.4.2"), {v64}, 0, "[OK] updated my_app 1.4.2 -> " + v64 + "\n", "", manifest_with(v64)},
        {manifest_with("1.2.3-beta"), {"patch"}, 0, "[OK] updated my_app 1.2.3-beta -> 1.2.4\n", "", manifest_with("1.2.4")},
        {manifest_with("1.2.3.4"), {"patch"}, 0, "[OK] updated my_app 1.2.3.4 -> 1.2.4\n", "", manifest_with("1.2.4")},
        {manifest_with("7"), {"minor"}, 0, "[OK] updated my_app 7 -> 7.1.0\n", "", manifest_with("7.1.0")},
        {manifest_with("3000000000.1.0"), {"major"}, 0, "[OK] updated my_app 3000000000.1.0 -> 1.0.0\n", "", manifest_with("1.0.0")},
        {manifest_with("2147483647.0.0"), {"major"}, 0, "[OK] updated my_app 2147483647.0.0 -> 2147483648.0.0\n", "", manifest_with("2147483648.0.0")},
        {"{\n  \"name\": \"app\"\n}\n", {"1.0.0"}, 0, "[OK] updated app  -> 1.0.0\n", "",
         "{\n  \"name\": \"app\"\n,\n  \"version\": \"1.0.0\"\n}\n"},
        {"{}", {"1.0.0"}, 0, "[OK] updated version_fixture  -> 1.0.0\n", "", "{\n  \"version\": \"1.0.0\"\n}"},
        {"{\"name\": \"app\", }", {"1.0.0"}, 0, "[OK] updated app  -> 1.0.0\n", "", "{\"name\": \"app\", \n  \"version\": \"1.0.0\"\n}"},
        // Only the first version string changes, and a nested one comes first.
        {"{\"dependencies\": {\"x\": {\"version\" : \"0.1\"}}, \"version\": \"1.0\"}", {"2.0"}, 0,
         "[OK] updated version_fixture 0.1 -> 2.0\n", "", "{\"dependencies\": {\"x\": {\"version\" : \"2.0\"}}, \"version\": \"1.0\"}"},
        {manifest_with("1.4.2"), {"beta"}, 1, "", "invalid package version: beta", {}},
        {manifest_with("1.4.2"), {v65}, 1, "", "invalid package version: " + v65, {}},
        {manifest_with("1.4.2"), {"1.0."}, 1, "", "invalid package version: 1.0.", {}},
        {manifest_with("1.4.2"), {"-1"}, 1, "", "invalid package version: -1", {}},
        {manifest_with("1.4.2"), {"^2.0"}, 1, "", "invalid package version: ^2.0", {}},
        {manifest_with("1.4.2"), {"latest"}, 1, "", "invalid package version: latest", {}},
        {manifest_with("1.4.2"), {"1.0 2.0"}, 1, "", "invalid package version: 1.0 2.0", {}},
        {manifest_with("1.4.2"), {"1.0/2"}, 1, "", "invalid package version: 1.0/2", {}},
        {manifest_with("1.x"), {"patch"}, 1, "", "current package version is not numeric enough to bump: 1.x", {}},
        {manifest_with("v1.2.3"), {"minor"}, 1, "", "current package version is not numeric enough to bump: v1.2.3", {}},
        {"{\"name\": \"app\"}", {}, 1, "", "package manifest has no version field", {}},
        {"{\"name\": \"app\"}", {"major"}, 1, "", "package manifest has no version field to bump", {}},
        {"[no braces]", {"1.0"}, 1, "", "failed to update version in ", {}},
        {manifest_with("1.4.2"), {"a", "b", "c"}, 1, "", "version accepts optional path plus major|minor|patch|version", {}},
        {manifest_with("1.4.2"), {"major", "--json"}, 1, "", "version --json requires an output path", {}},
        {manifest_with("1.4.2"), {"--json", "", "major"}, 1, "", "version --json requires an output path", {}},
        {manifest_with("1.4.2"), {"--json="}, 1, "", "version --json requires an output path", {}},
        {manifest_with("1.4.2"), {"major", "--help"}, 0,
         "Usage: zevopkg version [path] [major|minor|patch|version] [--json report.json]\n", "", {}},
    };
    for (const Case& c : cases) {
        Scratch s;
        // The folder name matters: rows whose manifest has no top-level name expect
        // version_fixture in the output.
        const auto dir = s.root() / "version_fixture";
        std::filesystem::create_directories(dir);
        const auto manifest = dir / "zevo.pkg.json";
        // The temporary stream is closed at the end of this statement, so the manifest is complete
        // before the command reads it. Binary mode keeps line endings as written for the byte
        // comparison below.
        std::ofstream(manifest, std::ios::binary) << c.manifest;
        // No row names a folder and run_entry is given none, so the manifest has to be found
        // through the current folder.
        pkg_test::InFolder in(dir);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "version");
        const PkgRun r = pkg_test::run_entry(args);
        // The first row has no arguments, so args[0] may only be read after the empty check.
        const std::string what = c.manifest + " / " + (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out, c.out) << what;
        std::string err = c.err.empty() ? "" : "[error] " + c.err;
        // The scratch path is known only at run time, so this one row gets its manifest path
        // appended here.
        if (c.err == "failed to update version in ") err += manifest.generic_string();
        EXPECT_EQ(r.err, err.empty() ? "" : err + "\n") << what;
        // Rows without a written value must leave the manifest byte for byte as it was, which
        // covers showing, help, errors and setting the version it already has.
        EXPECT_EQ(pkg_test::read_file(manifest), c.written.value_or(c.manifest)) << what;
    }
}

TEST(PkgVersionCommand, FolderFromTheCommandLine) {
    Scratch s;
    // Three different versions let the output tell which manifest was picked.
    s.write("some/dir/zevo.pkg.json", manifest_with("1.0.0"));
    s.write("patch/zevo.pkg.json", manifest_with("3.3.3"));
    s.write("zevo.pkg.json", manifest_with("0.0.1"));
    // With two arguments the first is the folder and the second the mode, even though a folder
    // called patch exists here.
    PkgRun r = run_zevopkg(s.root(), {"some/dir", "patch"});
    EXPECT_EQ(r.out, "[OK] updated my_app 1.0.0 -> 1.0.1\n");
    // The path may also name the manifest itself; this run continues from the 1.0.1 written just
    // before.
    r = run_zevopkg(s.root(), {"some/dir/zevo.pkg.json", "patch"});
    EXPECT_EQ(r.out, "[OK] updated my_app 1.0.1 -> 1.0.2\n");
    EXPECT_EQ(s.read("some/dir/zevo.pkg.json"), manifest_with("1.0.2"));
    // A folder named like a mode word is the folder.
    r = run_zevopkg(s.root(), {"patch"});
    EXPECT_EQ(r.out, "[info] my_app version 3.3.3\n");
    // Had the word been taken as a mode, the root manifest would now read 0.0.2.
    EXPECT_EQ(s.read("zevo.pkg.json"), manifest_with("0.0.1"));
    // The name falls back to the folder's, normalised.
    s.write("my pkg/zevo.pkg.json", "{\"version\": \"1.0\"}");
    // The trailing slash must not leave the fallback name empty.
    r = run_zevopkg(s.root(), {"my pkg/"});
    EXPECT_EQ(r.out, "[info] my_pkg version 1.0\n");
    r = run_zevopkg(s.root(), {"missing-dir", "patch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] zevo.pkg.json not found for version: missing-dir/zevo.pkg.json\n");
    // The root above does hold a manifest, so this failure also shows that parent folders are not
    // searched.
    r = run_zevopkg(s.root() / "some", {});
    EXPECT_EQ(r.err, "[error] zevo.pkg.json not found for version: " + (s.root() / "some/zevo.pkg.json").generic_string() + "\n");
}

TEST(PkgVersionCommand, Report) {
    Scratch s;
    s.write("zevo.pkg.json", manifest_with("1.4.2"));
    const std::string root = s.root().generic_string();
    // previous_version is fixed at 1.4.2, so this text only fits runs that start before the major
    // bump is written.
    auto report = [&](const std::string& mode, const std::string& version, bool changed) {
        return "{\n  \"schema\": \"zevo.package.version.v1\",\n  \"passed\": true,\n  \"root\": \"" + root +
               "\",\n  \"manifest\": \"" + root + "/zevo.pkg.json\",\n  \"package\": \"my_app\",\n" +
               "  \"previous_version\": \"1.4.2\",\n  \"version\": \"" + version + "\",\n  \"mode\": \"" + mode +
               "\",\n  \"changed\": " + (changed ? "true" : "false") + "\n}\n";
    };
    PkgRun r = run_zevopkg(s.root(), {"--json", "out/r.json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[OK] version report written: out/r.json\n[info] my_app version 1.4.2\n");
    EXPECT_EQ(s.read("out/r.json"), report("current", "1.4.2", false));
    // Setting the current version is still reported as mode "set", but with changed false.
    r = run_zevopkg(s.root(), {"1.4.2", "--json=r.json"});
    EXPECT_EQ(s.read("r.json"), report("set", "1.4.2", false));
    // The mode is reported in lower case however it was typed, and the r.json of the previous run
    // is replaced.
    r = run_zevopkg(s.root(), {"--json", "r.json", "MAJOR"});
    EXPECT_EQ(r.out, "[OK] version report written: r.json\n[OK] updated my_app 1.4.2 -> 2.0.0\n");
    EXPECT_EQ(s.read("r.json"), report("major", "2.0.0", true));
    // A report that cannot be written fails the run; the bump stays done.
    r = run_zevopkg(s.root(), {"minor", "--json", "/dev/full"});
    // On Linux, /dev/full can be opened but writes to it fail as if the disk were full.
    EXPECT_EQ(r.status, 1);
    // The line announcing the bump is held back too, although the manifest has already changed.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "[error] failed to write version JSON report: /dev/full\n");
    // The major bump above left 2.0.0, so minor gives 2.1.0.
    EXPECT_EQ(s.read("zevo.pkg.json"), manifest_with("2.1.0"));
}

}  // namespace
