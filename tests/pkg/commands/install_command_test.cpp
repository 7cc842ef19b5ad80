// `zevopkg install` from local folders and files: the store, the recorded
// dependency, the report, and the refusals that come before any change.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docs/default_manifest.h"
#include "pkg_test_support.h"

namespace {

using pkg_test::InFolder;
using pkg_test::PkgRun;
using pkg_test::run_entry;
using pkg_test::Scratch;
namespace fs = std::filesystem;

// Installs local files and folders into scratch projects and compares the copy under packages, the
// project's manifest, the printed lines and the JSON report with exact text. A successful install
// has to use one name throughout, for the store folder, the report line and the recorded
// "file:packages/" entry. A refused one has to leave the project as it was. The manifest built
// here is the one expected for a lone file, whose main is the file itself at the package root and
// not under src.
std::string single_file_manifest(const std::string& name) {
    return "{\n  \"name\": \"" + name + "\",\n  \"version\": \"0.1.0\",\n  \"main\": \"" + name +
           ".zevo\",\n  \"dependencies\": {}\n}\n";
}

// The package name is the file's name without folder or extension, with a dash turned into an
// underscore: lib/my-tool.zevo becomes my_tool. The second case leaves out .zevo and still finds
// the file.
TEST(PkgInstall, SingleFiles) {
    struct Case {
        std::string file, spec, name;
    } cases[] = {
        {"lib/util.zevo", "lib/util.zevo", "util"},
        {"lib/util.zevo", "lib/util", "util"},
        {"notes.txt", "notes.txt", "notes"},
        {"lib/my-tool.zevo", "lib/my-tool.zevo", "my_tool"},
    };
    for (const Case& c : cases) {
        // A new scratch folder for each case keeps the project without a manifest, which the last
        // check relies on.
        Scratch s;
        fs::create_directories(s.root() / "my-app");
        s.write("my-app/" + c.file, "print(1)\n");
        InFolder in(s.root() / "my-app");
        const PkgRun r = pkg_test::run_zevopkg(s.root() / "my-app", {"install", c.spec});
        EXPECT_EQ(r.status, 0) << c.spec;
        EXPECT_EQ(r.err, "") << c.spec;
        EXPECT_EQ(r.out, "[OK] installed " + c.name + " -> packages/" + c.name + "\n");
        // The stored file is renamed after the package but keeps its content, so notes.txt ends up
        // as packages/notes/notes.zevo.
        EXPECT_EQ(s.read("my-app/packages/" + c.name + "/" + c.name + ".zevo"), "print(1)\n");
        EXPECT_EQ(s.read("my-app/packages/" + c.name + "/zevo.pkg.json"), single_file_manifest(c.name));
        // The project had no manifest: it gets the default one, named
        // after its folder, with the new entry.
        EXPECT_EQ(s.read("my-app/zevo.pkg.json"),
                  "{\n  \"name\": \"my_app\",\n  \"version\": \"0.1.0\",\n  \"main\": \"src/my_app.zevo\",\n"
                  "  \"dependencies\": {\n    \"" + c.name + "\": \"file:packages/" + c.name + "\"\n  }\n}\n");
    }
}

TEST(PkgInstall, FoldersReplaceTheStoreCopyWhole) {
    Scratch s;
    s.write("zevo.pkg.json", "{\n  \"name\": \"app\",\n  \"dependencies\": {\n    \"other\": \"1.0\"\n  }\n}\n");
    s.write("src/plain/src/plain.zevo", "a");
    // The manifest's name differs from the folder's, which shows that the manifest decides: the
    // package is stored as my_lib and not as named. The plain folder has no manifest, so its own
    // name is used and a default manifest is added.
    s.write("src/named/zevo.pkg.json", "{\"name\": \"my-lib\", \"version\": \"2.1.0\"}");
    s.write("src/named/src/lib.zevo", "b");
    s.write("src/named/extra.txt", "c");
    InFolder in(s.root());
    // The trailing slash must not leave the package with an empty name.
    PkgRun r = run_entry({"install", "src/plain/"});
    EXPECT_EQ(r.out, "[OK] installed plain -> packages/plain\n") << r.err;
    EXPECT_EQ(s.read("packages/plain/zevo.pkg.json"), ZevoPkg::default_manifest("plain"));
    EXPECT_EQ(s.read("packages/plain/src/plain.zevo"), "a");

    // Nothing has created the reports folder, so the command has to make it.
    r = run_entry({"install", "src/named", "--json", "reports/install.json"});
    EXPECT_EQ(r.out, "[OK] install report written: reports/install.json\n[OK] installed my_lib -> packages/my_lib\n");
    EXPECT_EQ(s.read("reports/install.json"),
              "{\n  \"schema\": \"zevo.package.install.v1\",\n  \"requested\": \"src/named\",\n"
              "  \"package\": \"my_lib\",\n  \"version\": \"2.1.0\",\n  \"passed\": true,\n"
              "  \"source\": \"src/named\",\n  \"destination\": \"packages/my_lib\",\n"
              "  \"from_registry\": false,\n  \"remote\": false,\n  \"dependency_recorded\": true\n}\n");
    // New entries are inserted into the existing text and the file is not rewritten, so the line
    // for other keeps its form, the commas stand on lines of their own and entries follow the
    // order of installation.
    EXPECT_EQ(s.read("zevo.pkg.json"),
              "{\n  \"name\": \"app\",\n  \"dependencies\": {\n    \"other\": \"1.0\"\n  ,\n"
              "    \"plain\": \"file:packages/plain\"\n  ,\n    \"my_lib\": \"file:packages/my_lib\"\n  }\n}\n");

    // Copying over the old store folder would leave extra.txt behind; its absence shows that the
    // folder is replaced.
    fs::remove(s.root() / "src/named/extra.txt");
    r = run_entry({"install", "src/named"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(s.root() / "packages/my_lib/extra.txt"));
    EXPECT_EQ(s.read("packages/my_lib/src/lib.zevo"), "b");
}

TEST(PkgInstall, FailuresAndRefusals) {
    Scratch s;
    s.write("zevo.pkg.json", "{\"name\": \"app\", \"dependencies\": {}}");
    s.write("packages/app/keep.txt", "k");
    s.write("packages/foo/zevo.pkg.json", "{\"name\": \"foo\"}");
    // Joined to packages unchanged, this name would point outside the store.
    s.write("evil/zevo.pkg.json", "{\"name\": \"../app\"}");
    s.write("lib/util.zevo", "");
    InFolder in(s.root());
    // Among the refused sources, "." contains the store it would be copied into, and packages/foo
    // is its own destination, so clearing the destination first would delete the source.
    struct Case {
        std::vector<std::string> args;
        std::string err;  // "refusing" : any refusal
    } cases[] = {
        {{"install"}, "install requires a local file or directory"},
        {{"install", "a", "b"}, "install accepts one package spec and optional --json"},
        {{"install", "a", "--json"}, "install --json requires an output path"},
        {{"install", "--json=", "a"}, "install --json requires an output path"},
        {{"install", "foo@^1.0"}, "package source not found: foo@^1.0 (set ZEVO_REGISTRY or ZEVO_REGISTRY_URL)"},
        {{"install", "file:../x"}, "package source not found: file:../x (set ZEVO_REGISTRY or ZEVO_REGISTRY_URL)"},
        {{"install", "."}, "refusing"},
        {{"install", "packages/foo"}, "refusing"},
        {{"install", "packages"}, "refusing"},
        {{"install", "evil"}, "refusing"},
    };
    const std::string manifest = s.read("zevo.pkg.json");
    // The cases share one project, so each must leave the manifest and both stored packages
    // untouched for the next.
    for (const Case& c : cases) {
        const PkgRun r = run_entry(c.args);
        const std::string what = c.args.size() > 1 ? c.args[1] : "";
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.out, "") << what;
        if (c.err == "refusing") {
            // Only the start of a refusal is compared, so the reason after it may be worded
            // differently for each source.
            EXPECT_EQ(r.err.rfind("[error] refusing to install", 0), 0u) << what << ": " << r.err;
        } else {
            EXPECT_EQ(r.err, "[error] " + c.err + "\n") << what;
        }
        EXPECT_EQ(s.read("zevo.pkg.json"), manifest) << what;
        EXPECT_EQ(s.read("packages/app/keep.txt"), "k") << what;
        EXPECT_EQ(s.read("packages/foo/zevo.pkg.json"), "{\"name\": \"foo\"}") << what;
    }
    // Help is answered before the arguments are counted; otherwise x and y would be rejected as
    // two specs.
    EXPECT_EQ(run_entry({"install", "-h", "x", "y"}).out,
              "Usage: zevopkg install <path|file|name[@version|range]> [--json report.json]\n");
    // A report that cannot be written fails the run after the install.
    const PkgRun r = run_entry({"install", "lib/util.zevo", "--json", "/dev/full"});
    // On Linux /dev/full can be opened but every write to it fails for lack of space, which
    // reaches the report error without a bad path.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] failed to write install JSON report: /dev/full\n");
    // The install is not undone: the stored package and its manifest entry both remain despite
    // status 1.
    EXPECT_TRUE(fs::exists(s.root() / "packages/util/util.zevo"));
    EXPECT_NE(s.read("zevo.pkg.json").find("\"util\": \"file:packages/util\""), std::string::npos);
}

}  // namespace
