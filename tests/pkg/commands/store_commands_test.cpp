// The root manifest's dependency entries, and the remove and list commands
// over the package store.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/dependency_specs.h"
#include "core/folder_names.h"
#include "core/package_store.h"
#include "docs/builtin_modules.h"
#include "docs/default_manifest.h"
#include "pkg_test_support.h"

namespace {

using namespace ZevoPkg;
using pkg_test::InFolder;
using pkg_test::PkgRun;
using pkg_test::run_entry;
using pkg_test::Scratch;

TEST(PkgStore, StoreNames) {
    // A good name is a single path component. Just the exact names "." and ".." are special, so
    // "..x" passes, and so does the last entry, a UTF-8 sequence whose bytes lie above the ASCII
    // range.
    for (const char* good : {"util", "my_lib", "a.b", "..x", "\xED\x95\x9C"})
        EXPECT_TRUE(is_plain_folder_name(good)) << good;
    // Both kinds of slash, the colon and control characters are refused, along with the empty
    // name. Either slash counts on every platform, so a name can't be plain on one system and a
    // path on another.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x", "/", "a\nb", "\x7f"})
        EXPECT_FALSE(is_plain_folder_name(bad)) << bad;
    // Hyphens and spaces both turn into underscores, so "my-lib" and "my lib" share one folder.
    // Code that compares store names has to compare the converted form.
    EXPECT_EQ(package_dir("my-lib").generic_string(), "packages/my_lib");
    EXPECT_EQ(package_dir("my lib").generic_string(), "packages/my_lib");
}

TEST(PkgStore, SetDependencyEditsTheManifestAsText) {
    // The default manifest for app up to the opening brace of its dependencies, which the first
    // two cases continue.
    const std::string deps_of_app = "{\n  \"name\": \"app\",\n  \"version\": \"0.1.0\",\n  \"main\": \"src/app.zevo\",\n  \"dependencies\": {";
    struct Step {
        std::string name, spec;
    };
    // The edit keeps the surrounding text, so the expected layout can look odd. After foo is
    // added, the object ends in a newline and two spaces; adding bar puts the comma after that
    // white space, which gives the line "  ,". Setting foo again replaces its value in place and
    // keeps it ahead of bar. A name entered twice has both entries set, a missing dependencies
    // object is added before the closing brace, and text without an object is left alone.
    struct Case {
        std::string before;  // "" : no manifest
        std::vector<Step> steps;
        std::string after;
    } cases[] = {
        {default_manifest("app"), {{"foo", "file:packages/foo"}, {"bar", "registry:bar@1.2.0"}},
         deps_of_app + "\n    \"foo\": \"file:packages/foo\"\n  ,\n    \"bar\": \"registry:bar@1.2.0\"\n  }\n}\n"},
        {default_manifest("app"), {{"foo", "file:packages/foo"}, {"bar", "x"}, {"foo", "registry:foo@2"}},
         deps_of_app + "\n    \"foo\": \"registry:foo@2\"\n  ,\n    \"bar\": \"x\"\n  }\n}\n"},
        // A name holding a pattern character matches only itself.
        {"{\"dependencies\": {\"myxlib\": \"1\"}}", {{"my.lib", "2"}},
         "{\"dependencies\": {\"myxlib\": \"1\",\n    \"my.lib\": \"2\"\n  }}"},
        {"{\"dependencies\": {\"a\": \"1\", \"a\" : \"2\"}}", {{"a", "3"}}, "{\"dependencies\": {\"a\": \"3\", \"a\": \"3\"}}"},
        {"{\"dependencies\": {  }}", {{"q\"x", "v"}}, "{\"dependencies\": {\n    \"q\\\"x\": \"v\"\n  }}"},
        {"{\n  \"name\": \"app\"\n}\n", {{"lib", "file:packages/lib"}},
         "{\n  \"name\": \"app\"\n,\n  \"dependencies\": {\n    \"lib\": \"file:packages/lib\"\n  }\n}\n"},
        {"{}", {{"lib", "file:packages/lib"}}, "{\n  \"dependencies\": {\n    \"lib\": \"file:packages/lib\"\n  }\n}"},
        {"not json", {{"lib", "x"}}, "not json"},
        {"", {{"lib", "x"}}, "{\n  \"name\": \"proj_dir\",\n  \"version\": \"0.1.0\",\n  \"main\": \"src/proj_dir.zevo\",\n"
                              "  \"dependencies\": {\n    \"lib\": \"x\"\n  }\n}\n"},
    };
    for (const Case& c : cases) {
        Scratch s;
        // The folder name has a hyphen so that the case with no manifest shows the conversion: the
        // new manifest is named proj_dir, after the current folder.
        std::filesystem::create_directories(s.root() / "proj-dir");
        if (!c.before.empty()) s.write("proj-dir/zevo.pkg.json", c.before);
        InFolder in(s.root() / "proj-dir");
        // Steps run in order on the same file, so a later one edits the result of the one before.
        for (const Step& step : c.steps) set_dependency(step.name, step.spec);
        EXPECT_EQ(s.read("proj-dir/zevo.pkg.json"), c.after) << c.before;
    }
}

// What set_dependency writes, the manifest reader reads back: braces (the
// reader's object ends at the first '}') and escaped quotes in a value
// already there (an edit must not cut it in two).
TEST(PkgStore, DependencyEntriesReadBack) {
    using Specs = std::vector<std::pair<std::string, std::string>>;
    // Returns name and spec pairs in the order the reader gives them, so comparing two lists also
    // catches reordered, lost or doubled entries.
    auto specs = [](const std::string& text) {
        Specs out;
        for (const DependencySpec& d : manifest_dependency_specs(text)) out.emplace_back(d.name, d.spec);
        return out;
    };
    // These cases check the values read back and not how the text spells them. In the last row the
    // old value ends in a backslash, so its closing quote comes right after an escaped backslash;
    // taking that quote as escaped too would run the value on into the entry for b.
    struct Case {
        std::string before, name, spec;
        Specs after;
    } cases[] = {
        {"{}", "lib", "file:../a}b", {{"lib", "file:../a}b"}}},
        {"{\"dependencies\": {\"x\": \"1\"}}", "lib", "{^1.0}", {{"x", "1"}, {"lib", "{^1.0}"}}},
        {"{\"dependencies\": {\"lib\": \"say \\\"hi\\\"\", \"b\": \"1\"}}", "lib", "2", {{"lib", "2"}, {"b", "1"}}},
        {"{\"dependencies\": {\"lib\": \"ends in \\\\\", \"b\": \"1\"}}", "lib", "q\"}", {{"lib", "q\"}"}, {"b", "1"}}},
    };
    for (const Case& c : cases) {
        Scratch s;
        s.write("zevo.pkg.json", c.before);
        InFolder in(s.root());
        set_dependency(c.name, c.spec);
        const std::string after = s.read("zevo.pkg.json");
        EXPECT_EQ(specs(after), c.after) << after;
        // Taking it out again leaves the others as they were.
        std::string edited = after;
        // The function edits the string it is given, without touching the file, and returns
        // whether it took an entry out.
        ASSERT_TRUE(remove_dependency_entries(edited, c.name)) << after;
        Specs rest = c.after;
        std::erase_if(rest, [&](const auto& p) { return p.first == c.name; });
        EXPECT_EQ(specs(edited), rest) << edited;
    }
}

TEST(PkgStore, RemoveTakesOutEntriesAndTheFolder) {
    const std::string three = "{\n  \"dependencies\": {\n    \"a\": \"1\",\n    \"b\": \"2\",\n    \"c\": \"3\"\n  }\n}\n";
    // Removing an entry must leave valid commas whatever its position. Taking out b leaves the
    // comma that now separates a from c, taking out a leaves no comma in front of b, and taking
    // out c also drops the comma after b. The name my-lib matches the entry and folder my_lib,
    // while my.lib must not match myxlib through its dot.
    struct Case {
        std::string manifest, name, out, after;
    } cases[] = {
        {three, "b", "[info] b was not installed\n",
         "{\n  \"dependencies\": {\n    \"a\": \"1\"\n  ,\n    \"c\": \"3\"\n  }\n}\n"},
        {three, "a", "[info] a was not installed\n",
         "{\n  \"dependencies\": {\n  \n    \"b\": \"2\",\n    \"c\": \"3\"\n  }\n}\n"},
        {three, "c", "[info] c was not installed\n", "{\n  \"dependencies\": {\n    \"a\": \"1\",\n    \"b\": \"2\"\n  }\n}\n"},
        {"{\n  \"dependencies\": {\n    \"my_lib\": \"file:packages/my_lib\"\n  }\n}\n", "my-lib", "[OK] removed my_lib\n",
         "{\n  \"dependencies\": {\n  }\n}\n"},
        {"{\"dependencies\": {\"myxlib\": \"1\", \"my.lib\": \"2\"}}", "my.lib", "[info] my.lib was not installed\n",
         "{\"dependencies\": {\"myxlib\": \"1\"\n  }}"},
        {"{\"name\": \"x\"}", "a", "[info] a was not installed\n", "{\"name\": \"x\"}"},
        {"", "a", "[info] a was not installed\n", ""},
    };
    for (const Case& c : cases) {
        Scratch s;
        // An empty manifest text stands for no file at all.
        if (!c.manifest.empty()) s.write("zevo.pkg.json", c.manifest);
        // The my_lib folder is present in all cases, so those that remove another name also show
        // that it is left alone.
        s.write("packages/my_lib/zevo.pkg.json", "{}");
        s.write("packages/my_lib/src/x.zevo", "");
        InFolder in(s.root());
        const PkgRun r = run_entry({"remove", c.name});
        // Removing a package that is not installed is reported as information and still exits with
        // 0.
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(s.read("zevo.pkg.json"), c.after) << c.name;
        EXPECT_EQ(std::filesystem::exists(s.root() / "packages/my_lib"), c.out != "[OK] removed my_lib\n");
        // Remove must not create a manifest where there was none.
        EXPECT_EQ(std::filesystem::exists(s.root() / "zevo.pkg.json"), !c.manifest.empty());
    }
}

TEST(PkgStore, RemoveReportAndRefusals) {
    Scratch s;
    s.write("zevo.pkg.json", "{\"dependencies\": {\"gone\": \"1\"}}");
    s.write("packages/lib/zevo.pkg.json", "{}");
    s.write("packages/lib/src/a.zevo", "");
    s.write("packages/keep/zevo.pkg.json", "{}");
    InFolder in(s.root());
    // gone is declared but has no folder, so the report says installed false and
    // dependency_removed true: the two parts of a removal are reported apart. The out folder does
    // not exist yet and is created for the report.
    PkgRun r = run_entry({"remove", "gone", "--json", "out/r.json"});
    EXPECT_EQ(r.out, "[OK] remove report written: out/r.json\n[info] gone was not installed\n");
    EXPECT_EQ(s.read("out/r.json"),
              "{\n  \"schema\": \"zevo.package.remove.v1\",\n  \"package\": \"gone\",\n  \"passed\": true,\n"
              "  \"path\": \"packages/gone\",\n  \"installed\": false,\n  \"removed_entries\": 0,\n"
              "  \"dependency_removed\": true\n}\n");
    r = run_entry({"remove", "--json=r.json", "lib"});
    EXPECT_EQ(r.out, "[OK] remove report written: r.json\n[OK] removed lib\n");
    // The 4 counts files and folders alike: packages/lib itself, its zevo.pkg.json, src, and
    // src/a.zevo. lib was not in the manifest, so dependency_removed is false.
    EXPECT_NE(s.read("r.json").find("  \"installed\": true,\n  \"removed_entries\": 4,\n  \"dependency_removed\": false\n"),
              std::string::npos);

    struct Case {
        std::vector<std::string> args;
        std::string err;
    } refusals[] = {
        {{"remove"}, "remove requires a package name"},
        {{"remove", "a", "b"}, "remove accepts one package name and optional --json"},
        {{"remove", "a", "--json"}, "remove --json requires an output path"},
        {{"remove", "--json=", "a"}, "remove --json requires an output path"},
    };
    for (const Case& c : refusals) {
        r = run_entry(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "[error] " + c.err + "\n");
    }
    // These names must not reach a delete: below packages/, "keep/.." means the store itself and
    // ".." means the project folder. An empty name that was given as an argument is refused here
    // too, unlike a missing one, which gets the usage error above.
    for (const char* unsafe : {"..", ".", "../keep", "keep/..", "", "a:b"}) {
        r = run_entry({"remove", unsafe});
        EXPECT_EQ(r.status, 1) << unsafe;
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test that leaves the rest of the message open.
        EXPECT_EQ(r.err.rfind("[error] refusing to remove", 0), 0u) << unsafe;
    }
    EXPECT_TRUE(std::filesystem::exists(s.root() / "packages/keep/zevo.pkg.json"));
    // Help is answered before the arguments are counted, or the two names would be an error.
    EXPECT_EQ(run_entry({"remove", "-h", "a", "b"}).out, "Usage: zevopkg remove <name> [--json report.json]\n");
    // On Linux /dev/full opens normally and fails on writing with a full-disk error. The command
    // therefore has to check the result of the write itself, not just that the file opened.
    r = run_entry({"remove", "x", "--json", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] failed to write remove JSON report: /dev/full\n");
}

TEST(PkgStore, ListRowsAndDependencies) {
    Scratch s;
    std::filesystem::create_directories(s.root() / "empty");
    // Even an empty folder lists the builtin modules, so the expected text is built from
    // kBuiltinStdlibModules and needs no change when a module is added.
    const PkgRun empty = pkg_test::run_zevopkg(s.root() / "empty", {"list"});
    std::vector<std::string> modules(kBuiltinStdlibModules.begin(), kBuiltinStdlibModules.end());
    // The listing is in name order, whatever the order of the builtin table.
    std::sort(modules.begin(), modules.end());
    std::string expected = "Installed packages\n";
    for (const std::string& m : modules) expected += "  " + m + "  stdlib\n";
    EXPECT_EQ(empty.out, expected);
    EXPECT_EQ(empty.status, 0);

    // json is put in the local stdlib folder as well, to show which source is reported for a
    // module, and extra is a module found just there.
    s.write("stdlib/json.zevo", "");
    s.write("stdlib/extra.zevo", "");
    s.write("stdlib/notes.md", "");
    s.write("packages/foo/zevo.pkg.json", "{\"version\": \"1.2.0\"}");
    // A folder with no manifest still counts as a package, with an empty version. A .zevo file
    // placed directly in packages/ is listed as a package-file, and other files there are skipped.
    std::filesystem::create_directories(s.root() / "packages/bare");
    s.write("packages/tool.zevo", "");
    s.write("packages/readme.txt", "");
    s.write("zevo.pkg.json", "{\"dependencies\": {\"foo\": \"file:packages/foo\", \"b-ar\": \"^1\"}}");
    InFolder in(s.root());
    PkgRun r = run_entry({"list"});
    // Packages come first in name order and the stdlib modules start after them, which is why
    // array follows tool.
    EXPECT_EQ(r.out.rfind("Installed packages\n  bare  package\n  foo  package@1.2.0\n  tool  package-file\n"
                          "  array  stdlib\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("  extra  stdlib\n"), std::string::npos);
    EXPECT_NE(r.out.find("  http  stdlib\n  json  stdlib\n  llm  stdlib\n"), std::string::npos);
    EXPECT_EQ(r.out.find("readme"), std::string::npos);
    // Dependencies keep the order of the manifest and are not sorted, so foo comes before b_ar.
    // The declared name b-ar is shown in its converted form.
    EXPECT_NE(r.out.find("  vector  stdlib\n\nManifest dependencies\n  foo  file:packages/foo\n  b_ar  ^1\n"),
              std::string::npos);

    // A repeated --json is accepted, and here it takes no path: the report goes to standard output
    // in place of the listing.
    r = run_entry({"list", "--json", "--json"});
    const std::string& j = r.out;
    // The count of 35 covers builtin and local stdlib modules together, with json counted once and
    // extra included, so it has to be changed here when a builtin module is added. The two
    // packages are bare and foo, and the one package file is tool.
    EXPECT_EQ(j.rfind("{\n  \"schema\": \"zevo.package.list.v1\",\n  \"passed\": true,\n  \"cwd\": \"" +
                          s.root().generic_string() + "\",\n  \"stdlib_count\": 35,\n  \"package_count\": 2,\n"
                          "  \"package_file_count\": 1,\n  \"dependency_count\": 2,\n  \"entries\": [\n"
                          "    {\"name\":\"bare\",\"kind\":\"package\",\"version\":\"\",\"path\":\"packages/bare\"},\n",
                      0),
              0u)
        << j;
    EXPECT_NE(j.find("    {\"name\":\"json\",\"kind\":\"stdlib\",\"version\":\"\",\"path\":\"stdlib/json.zevo\"},\n"),
              std::string::npos);
    EXPECT_NE(j.find("\"path\":\"builtin:http\"},\n"), std::string::npos);
    // The local json file takes the place of a builtin one, so a second entry for the same name
    // must not appear.
    EXPECT_EQ(j.find("builtin:json"), std::string::npos);
    EXPECT_NE(j.find("\"path\":\"builtin:vector\"}\n  ],\n  \"dependencies\": [\n"
                     "    {\"name\":\"foo\",\"spec\":\"file:packages/foo\"},\n    {\"name\":\"b_ar\",\"spec\":\"^1\"}\n  ]\n}\n"),
              std::string::npos)
        << j;
}

// With no manifest the report still has its dependencies array, with the closing bracket on a line
// of its own, so a reader of the JSON finds the same keys in both cases.
TEST(PkgStore, ListJsonWithNothingDeclared) {
    Scratch s;
    InFolder in(s.root());
    const std::string j = run_entry({"list", "--json"}).out;
    EXPECT_NE(j.find("  \"dependency_count\": 0,\n"), std::string::npos);
    EXPECT_NE(j.find("\"path\":\"builtin:vector\"}\n  ],\n  \"dependencies\": [\n  ]\n}\n"), std::string::npos) << j;
}

}  // namespace
