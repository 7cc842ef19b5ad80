// zevopkg init and create: their option handling, the files and reports
// they write (golden files below golden/), and checked writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json_text.h"
#include "docs/template_test_support.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "tools/engine_fixtures.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::files_below;
using pkg_test::golden;
using pkg_test::InFolder;
using pkg_test::PkgRun;
using pkg_test::read_file;
using pkg_test::run_entry;
using pkg_test::Scratch;

// Drives init and create in this process through run_entry and compares the exit status, both
// streams and the files left behind. Each such test builds a Scratch first and an InFolder second,
// so destruction restores the old working directory before the folder is deleted. Relative paths
// in the arguments and messages therefore resolve inside the scratch folder. Expected contents
// come from golden files, inline text and manifest_of. The last test uses run_pkg_command instead
// and hands the generated projects to the real engine.
const std::string kInitUsage = "Usage: zevopkg init [name] [--json report.json]\n";
const std::string kCreateUsage = "Usage: zevopkg create <name> [--json report.json]\n";

// The name goes in as given, so a name that needs JSON escaping must arrive escaped. For "demo"
// the main entry becomes "src/demo.zevo".
std::string manifest_of(const std::string& escaped) {
    return "{\n  \"name\": \"" + escaped + "\",\n  \"version\": \"0.1.0\",\n  \"main\": \"src/" + escaped +
           ".zevo\",\n  \"dependencies\": {}\n}\n";
}

TEST(PkgTemplates, InitWritesManifestSourceAndReport) {
    Scratch s;
    // With no name argument, init takes the package name from the folder. The space and the hyphen
    // each become an underscore, which gives my_app_2.
    const fs::path dir = s.root() / "my app-2";
    fs::create_directories(dir);
    InFolder in(dir);
    // The folder out does not exist yet, so writing the report has to create it.
    const PkgRun r = run_entry({"init", "--json=out/r.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] init report written: out/r.json\n[OK] initialized package my_app_2\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "zevo.pkg.json"), golden("init_manifest.json"));
    EXPECT_EQ(read_file(dir / "src/my_app_2.zevo"), "print(\"hello from my_app_2\")\n");
    std::string report = golden("init_report.json");
    // The scratch path changes with the process id, so the golden file holds a marker of 6
    // characters instead. The path is escaped because it lands inside a JSON string. Each pass
    // searches from the start and the loop ends when no marker is left.
    for (std::size_t at; (at = report.find("<ROOT>")) != std::string::npos;)
        report.replace(at, 6, ZevoPkg::json_escape(dir.generic_string()));
    EXPECT_EQ(read_file(dir / "out/r.json"), report);

    // A second run refuses and changes nothing.
    const PkgRun again = run_entry({"init", "other"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "[error] zevo.pkg.json already exists\n");
    // There is no src/other.zevo, so the refusal comes before any source file is written.
    EXPECT_EQ(files_below(dir), (std::vector<std::string>{"out/r.json", "src/my_app_2.zevo", "zevo.pkg.json"}));
}

TEST(PkgTemplates, CreateWithAQuotedNameEscapesOnlyInsideJson) {
    Scratch s;
    InFolder in(s.root());
    const PkgRun r = run_entry({"create", "de\"mo", "--json", "out/r.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] create report written: out/r.json\n[OK] created package skeleton de\"mo\n");
    // The quote stays raw in the folder name, the file name and the messages; inside the manifest
    // it has to be escaped to keep the JSON valid.
    EXPECT_EQ(read_file(s.root() / "de\"mo/zevo.pkg.json"), golden("create_quoted_manifest.json"));
    EXPECT_EQ(read_file(s.root() / "de\"mo/src/de\"mo.zevo"), golden("create_quoted_main.zevo"));
    EXPECT_EQ(read_file(s.root() / "out/r.json"), golden("create_quoted_report.json"));
}

// Options and names: what each command line prints, its status and every
// file it leaves in a fresh folder.
TEST(PkgTemplates, OptionsAndNames) {
    // One command line without the program name, and its exact results. The files must be listed
    // in sorted order, because files_below sorts; an empty list means nothing was written.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
        std::vector<std::string> files;  // below the folder "proj"
    };
    const std::string demo_ok = "[OK] created package skeleton demo\n";
    const std::vector<std::string> demo = {"demo/src/demo.zevo", "demo/zevo.pkg.json"};
    // Arguments take effect from left to right: "x --help y" prints the usage before y can count
    // as a second name, while "a b --help" already fails at b. An empty value in "--json=" is an
    // error, but a separate empty word after --json means no report. When --json is repeated, the
    // last path wins. An empty name counts as none, so init falls back to the folder name and
    // create goes on to the next word. An unknown option such as --verbose is taken as a name.
    const std::vector<Case> cases = {
        {{"init", "a", "b"}, 1, "", "[error] init accepts at most one package name and optional --json\n", {}},
        {{"init", "--json"}, 1, "", "[error] init --json requires an output path\n", {}},
        {{"init", "x", "--json="}, 1, "", "[error] init --json requires an output path\n", {}},
        {{"init", "x", "--help", "y"}, 0, kInitUsage, "", {}},
        {{"init", "-h"}, 0, kInitUsage, "", {}},
        {{"init", "--verbose"}, 0, "[OK] initialized package __verbose\n", "", {"src/__verbose.zevo", "zevo.pkg.json"}},
        {{"init", ""}, 0, "[OK] initialized package proj\n", "", {"src/proj.zevo", "zevo.pkg.json"}},
        {{"init", "Web-Tool"}, 0, "[OK] initialized package Web_Tool\n", "", {"src/Web_Tool.zevo", "zevo.pkg.json"}},
        {{"init", "my tool", "--json", ""}, 0, "[OK] initialized package my_tool\n", "", {"src/my_tool.zevo", "zevo.pkg.json"}},
        {{"create"}, 1, "", "[error] create requires a package name\n", {}},
        {{"create", ""}, 1, "", "[error] create requires a package name\n", {}},
        {{"create", "--json", "r.json"}, 1, "", "[error] create requires a package name\n", {}},
        {{"create", "", "demo"}, 0, demo_ok, "", demo},
        {{"create", "demo", "--help"}, 0, kCreateUsage, "", {}},
        {{"create", "a", "b", "--help"}, 1, "", "[error] create accepts one package name and optional --json\n", {}},
        {{"create", "--json=", "demo"}, 1, "", "[error] create --json requires an output path\n", {}},
        {{"create", "demo", "--json", ""}, 0, demo_ok, "", demo},
        {{"create", "demo", "--json", "a.json", "--json=b.json"},
         0,
         "[OK] create report written: b.json\n" + demo_ok,
         "",
         {"b.json", "demo/src/demo.zevo", "demo/zevo.pkg.json"}},
        {{"create", "--json", "deep/er/r.json", "my-lib"},
         0,
         "[OK] create report written: deep/er/r.json\n[OK] created package skeleton my_lib\n",
         "",
         {"deep/er/r.json", "my_lib/src/my_lib.zevo", "my_lib/zevo.pkg.json"}},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output, for example [init][--json].
        std::string label;
        for (const std::string& a : c.args) label += "[" + a + "]";
        SCOPED_TRACE(label);
        // All rows share one scratch path, since it is built from the process id and the test
        // name. Each row's folder is gone before the next row starts.
        Scratch s;
        // The fixed folder name matters: the row with an empty init name expects the package to be
        // called proj.
        const fs::path dir = s.root() / "proj";
        fs::create_directories(dir);
        InFolder in(dir);
        const PkgRun r = run_entry(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // files_below skips directories, so an empty folder left behind would not show here.
        EXPECT_EQ(files_below(dir), c.files);
    }
}

TEST(PkgTemplates, CreateReportListsTwoFiles) {
    Scratch s;
    InFolder in(s.root());
    ASSERT_EQ(run_entry({"create", "demo", "--json", "r.json"}).status, 0);
    // The paths are relative to the working folder, and the report does not count itself among the
    // files.
    EXPECT_EQ(read_file(s.root() / "r.json"),
              "{\n  \"schema\": \"zevo.package.create.v1\",\n  \"passed\": true,\n  \"package\": \"demo\",\n"
              "  \"root\": \"demo\",\n  \"manifest\": \"demo/zevo.pkg.json\",\n  \"main\": \"demo/src/demo.zevo\",\n"
              "  \"file_count\": 2,\n  \"files\": [\n    {\"path\":\"demo/zevo.pkg.json\",\"kind\":\"manifest\"},\n"
              "    {\"path\":\"demo/src/demo.zevo\",\"kind\":\"main\"}\n  ]\n}\n");
    EXPECT_EQ(read_file(s.root() / "demo/zevo.pkg.json"), manifest_of("demo"));
    EXPECT_EQ(read_file(s.root() / "demo/src/demo.zevo"), "func demo_hello do\n  print(\"hello from demo\")\nend\n");
}

TEST(PkgTemplates, WhatIsAlreadyThere) {
    Scratch s;
    // Held in an optional so that the test can move to another folder halfway through.
    std::optional<InFolder> in(std::in_place, s.root());
    // A plain file in create's way.
    s.write("demo", "x");
    PkgRun r = run_entry({"create", "demo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] demo already exists\n");
    EXPECT_EQ(s.read("demo"), "x");
    // init keeps a source file that is already there, and still lists it.
    s.write("src/app.zevo", "print \"mine\"\n");
    // The existing source differs from what init would write, so an overwrite would show.
    r = run_entry({"init", "app", "--json", "r.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s.read("src/app.zevo"), "print \"mine\"\n");
    EXPECT_EQ(s.read("zevo.pkg.json"), manifest_of("app"));
    // No comma follows the entry, so it must be the last one in the list.
    EXPECT_NE(s.read("r.json").find("    {\"path\":\"src/app.zevo\",\"kind\":\"main\"}\n"), std::string::npos);
    // A dangling link where the manifest would go counts as there.
    const fs::path other = s.root() / "other";
    fs::create_directories(other);
    // emplace destroys the old guard before it builds the new one, so the new guard remembers the
    // folder the test started in, not the scratch root.
    in.emplace(other);
    // fs::exists follows links and reports false for this one, so a plain existence check would
    // miss it.
    fs::create_symlink("nowhere.json", other / "zevo.pkg.json");
    r = run_entry({"init", "app"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] zevo.pkg.json already exists\n");
    // Opening the link for writing would have created its target.
    EXPECT_FALSE(fs::exists(other / "nowhere.json"));
}

// Writes that fail are errors, never a reported success; what was written
// before stays.
TEST(PkgTemplates, FailedWritesAreReported) {
    // The folder name fits the 255-byte limit; "<name>.zevo" does not.
    const std::string name(252, 'n');
    {
        Scratch s;
        InFolder in(s.root());
        // The name takes 252 bytes as a folder, but 257 with ".zevo" added.
        const PkgRun r = run_entry({"create", name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "[error] failed to write " + name + "/src/" + name + ".zevo\n");
        // The manifest is written before the source file, so it survives the failure.
        EXPECT_EQ(s.read(name + "/zevo.pkg.json"), manifest_of(name));
    }
    {
        Scratch s;
        InFolder in(s.root());
        const PkgRun r = run_entry({"init", name, "--json", "r.json"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "[error] failed to write src/" + name + ".zevo\n");
        EXPECT_EQ(s.read("zevo.pkg.json"), manifest_of(name));
        // The report comes last, so a failed source write means there is none.
        EXPECT_FALSE(fs::exists(s.root() / "r.json"));
    }
    {
        // A report path that names a folder: the package files stay.
        Scratch s;
        InFolder in(s.root());
        fs::create_directories(s.root() / "taken");
        const PkgRun r = run_entry({"create", "demo", "--json", "taken"});
        EXPECT_EQ(r.status, 1);
        // Even the line about the created package is held back when the report fails.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "[error] failed to write create JSON report: taken\n");
        EXPECT_EQ(s.read("demo/zevo.pkg.json"), manifest_of("demo"));
        // create wrote its manifest below demo, so init finds none in this folder and gets as far
        // as the report.
        const PkgRun i = run_entry({"init", "--json=taken"});
        EXPECT_EQ(i.status, 1);
        EXPECT_EQ(i.err, "[error] failed to write init JSON report: taken\n");
        // Without a name the package is called after the scratch folder, which varies, so only the
        // manifest's existence is checked.
        EXPECT_TRUE(fs::exists(s.root() / "zevo.pkg.json"));
    }
}

// Projects from the templates on the real engine.
TEST(PkgTemplates, TemplatesRunAndCheckOnTheEngine) {
    Scratch s;
    const fs::path dir = s.root() / "hello-app";
    fs::create_directories(dir);
    ASSERT_EQ(pkg_test::run_pkg_command(dir, {"init"}).status, 0);
    // The project folder is the working directory here, and run is given no file name.
    const pkg_test::CommandResult run = pkg_test::run_pkg_command(dir, {"run", "--no-jit"}, pkg_test::real_engine_env());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("hello from hello_app\n"), std::string::npos) << run.out;

    // The hyphen becomes an underscore in the folder name too, so the check below runs in lib_one.
    ASSERT_EQ(pkg_test::run_pkg_command(s.root(), {"create", "lib-one"}).status, 0);
    const pkg_test::CommandResult check =
        pkg_test::run_pkg_command(s.root() / "lib_one", {"check"}, pkg_test::real_engine_env());
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("Zevo check: 1 passed, 0 failed"), std::string::npos) << check.out;
}

}  // namespace
