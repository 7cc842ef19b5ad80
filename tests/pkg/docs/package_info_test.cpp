// zevopkg info: its options, the lookup order (store, stdlib folder,
// built-in catalogue, registry), the source scanner and both report forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "docs/package_info.h"
#include "pkg_test_support.h"
#include "registry/curl_environment.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::CurlEnvironment;
using pkg_test::EnvVar;
using pkg_test::FakeRegistry;
using pkg_test::InFolder;
using pkg_test::PkgRun;
using pkg_test::run_entry;
using pkg_test::Scratch;

// The part of the JSON report between "bundle" and "symbol_count" when neither benchmark nor audit
// data is known. It is compared as text, so indentation and trailing commas count. Absent values
// are null, not 0, and only "present" is a plain false.
const std::string kNoBenchmarkNoAudit =
    "  \"benchmark\": {\n    \"speedup\": null,\n    \"zevo_faster_by_python\": null\n  },\n"
    "  \"audit\": {\n    \"present\": false,\n    \"passed\": null,\n    \"finding_count\": null\n  },\n";

TEST(PkgInfo, OptionsAndNamesNotFound) {
    Scratch s;
    // A registry address left in the caller's environment would make the unknown names go out to
    // that registry and end in a different error text, so it is cleared before the commands run.
    pkg_test::clear_zevo_environment();
    InFolder in(s.root());
    const std::string usage = "Usage: zevopkg info <name> [--json]\n";
    // "--json" alone does not count as a name, and the form with "=" is refused here although the
    // docs command accepts it. Help wins over surplus names. In the last case my-thing@2 is
    // reported as my_thing: the hyphen becomes an underscore and the version is dropped from the
    // message.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"info"}, 1, "", "[error] info requires a package name\n"},
        {{"info", ""}, 1, "", "[error] info requires a package name\n"},
        {{"info", "--json"}, 1, "", "[error] info requires a package name\n"},
        {{"info", "a", "b"}, 1, "", "[error] info accepts one package name and optional --json\n"},
        {{"info", "a", "--json=out.json"}, 1, "", "[error] info accepts one package name and optional --json\n"},
        {{"info", "a", "--help"}, 0, usage, ""},
        {{"info", "-h", "a", "b"}, 0, usage, ""},
        // Without a registry address nothing else is asked.
        {{"info", "console"}, 1, "", "[error] package not found: console\n"},
        {{"info", "JSON"}, 1, "", "[error] package not found: JSON\n"},
        {{"info", "my-thing@2"}, 1, "", "[error] package not found: my_thing\n"},
    };
    for (const Case& c : cases) {
        const PkgRun r = run_entry(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.size();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// The scanner's rules line by line: declarations at any depth, constants
// bound to a literal only at the top level.
TEST(PkgInfo, SourceScanner) {
    Scratch s;
    const fs::path file = s.write("lib.zevo",
                                  "func main() do\n"            // 1
                                  "  retries is 3\n"            // 2: inside a block
                                  "end\n"                       // 3
                                  "retries is 3\n"              // 4
                                  "limit is other_name\n"       // 5: not a literal
                                  "n is 1e5\n"                  // 6: not a literal
                                  "function foo\n"              // 7: not func
                                  "class Point do\n"            // 8
                                  "  func area() do\n"          // 9
                                  "  end\n"                     // 10
                                  "end\n"                       // 11
                                  "end\n"                       // 12: depth stays 0
                                  "name is \"a \\\"b\\\"\"\n"   // 13
                                  "  flag is true\r\n"          // 14
                                  "neg is -2.5\n"               // 15
                                  "struct S\n"                  // 16
                                  "enum E do\n"                 // 17
                                  "end\n"                       // 18
                                  "redo\n"                      // 19: not the word do
                                  "late is nil");               // 20: no final line feed
    // The second path does not exist. It must add no symbol and must not stop the scan of the
    // first.
    const std::vector<ZevoPkg::PackageInfoSymbol> got =
        ZevoPkg::collect_local_info_symbols({file, s.root() / "missing.zevo"});
    const std::string src = file.generic_string();
    // Symbols come in source order. The signature is the line without its surrounding blanks and
    // carriage return, so the indented flag line ending in CRLF gives "flag is true".
    const std::vector<ZevoPkg::PackageInfoSymbol> want = {
        {"function", "main", "func main() do", src, 1},
        {"constant", "retries", "retries is 3", src, 4},
        {"class", "Point", "class Point do", src, 8},
        {"function", "area", "func area() do", src, 9},
        {"constant", "name", "name is \"a \\\"b\\\"\"", src, 13},
        {"constant", "flag", "flag is true", src, 14},
        {"constant", "neg", "neg is -2.5", src, 15},
        {"struct", "S", "struct S", src, 16},
        {"enum", "E", "enum E do", src, 17},
        {"constant", "late", "late is nil", src, 20},
    };
    // The loop indexes got by the size of want, so a shorter result has to stop the test here.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].name, want[i].name) << i;
        EXPECT_EQ(got[i].signature, want[i].signature) << i;
        EXPECT_EQ(got[i].source, want[i].source) << i;
        EXPECT_EQ(got[i].line, want[i].line) << i;
    }
}

TEST(PkgInfo, InstalledPackage) {
    Scratch s;
    pkg_test::clear_zevo_environment();
    // The manifest has no final line feed. The text report repeats it word for word and adds the
    // line feed itself.
    const std::string manifest = "{\n  \"name\": \"my_lib\",\n  \"version\": \"1.2.3\"\n}";
    s.write("packages/my_lib/zevo.pkg.json", manifest);
    s.write("packages/my_lib/src/lib.zevo", "func greet(name) do\n  print name\nend\nmax_len is 80\nclass Box\n");
    // Holds a line that looks like a function, to show that a file without the .zevo ending is not
    // scanned.
    s.write("packages/my_lib/notes.txt", "func not_scanned\n");
    // A folder in the store is enough to be found as a package, even without a manifest or
    // sources.
    s.write("packages/empty/readme.txt", "");
    InFolder in(s.root());
    // The hyphen is turned into an underscore for the lookup, so my-lib finds packages/my_lib.
    PkgRun r = run_entry({"info", "my-lib"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "my_lib (package)\n" + manifest + "\nFunctions\n  greet  (packages/my_lib/src/lib.zevo)\n");
    r = run_entry({"info", "--json", "my-lib"});
    // "query" keeps the name as typed, while "package" gives the name of what was found.
    EXPECT_EQ(r.out,
              "{\n  \"schema\": \"zevo.package.info.v1\",\n  \"passed\": true,\n  \"query\": \"my-lib\",\n"
              "  \"source\": \"package\",\n  \"package\": \"my_lib\",\n  \"version\": \"1.2.3\",\n"
              "  \"path\": \"packages/my_lib\",\n  \"owner\": \"\",\n  \"bundle\": \"\",\n" +
                  kNoBenchmarkNoAudit +
                  "  \"symbol_count\": 3,\n  \"symbols\": [\n"
                  "    {\"kind\":\"function\",\"name\":\"greet\",\"signature\":\"func greet(name) do\","
                  "\"source\":\"packages/my_lib/src/lib.zevo\",\"line\":1},\n"
                  "    {\"kind\":\"constant\",\"name\":\"max_len\",\"signature\":\"max_len is 80\","
                  "\"source\":\"packages/my_lib/src/lib.zevo\",\"line\":4},\n"
                  "    {\"kind\":\"class\",\"name\":\"Box\",\"signature\":\"class Box\","
                  "\"source\":\"packages/my_lib/src/lib.zevo\",\"line\":5}\n  ]\n}\n");
    // No manifest and no functions: the header and the heading alone.
    r = run_entry({"info", "empty"});
    EXPECT_EQ(r.out, "empty (package)\nFunctions\n");
    r = run_entry({"info", "empty", "--json"});
    // A missing manifest leaves the version as an empty string, and a report without symbols still
    // writes the list's brackets on separate lines.
    EXPECT_NE(r.out.find("  \"version\": \"\",\n"), std::string::npos);
    EXPECT_NE(r.out.find("  \"symbol_count\": 0,\n  \"symbols\": [\n  ]\n}\n"), std::string::npos) << r.out;
}

TEST(PkgInfo, BuiltInModulesAndStdlibFiles) {
    Scratch s;
    pkg_test::clear_zevo_environment();
    InFolder in(s.root());
    // The name logging leads to the built-in module log. The heading keeps the typed name, and the
    // source column shows builtin:log.
    PkgRun r = run_entry({"info", "logging"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("  set_json")),
              "logging (stdlib)\nFunctions\n  set_file  (builtin:log)\n");
    // Twelve lines are the two headings plus ten functions, which agrees with the symbol_count of
    // 10 in the JSON form.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 12);
    EXPECT_NE(r.out.find("  error  (builtin:log)\n"), std::string::npos);

    r = run_entry({"info", "logging", "--json"});
    // Only the part before the symbol list is compared in full; a single entry is checked after
    // it, so the whole catalogue need not be repeated here.
    EXPECT_EQ(r.out.substr(0, r.out.find("  \"symbols\"")),
              "{\n  \"schema\": \"zevo.package.info.v1\",\n  \"passed\": true,\n  \"query\": \"logging\",\n"
              "  \"source\": \"stdlib\",\n  \"package\": \"log\",\n  \"version\": \"\",\n  \"path\": \"builtin:log\",\n"
              "  \"owner\": \"\",\n  \"bundle\": \"\",\n" +
                  kNoBenchmarkNoAudit + "  \"symbol_count\": 10,\n");
    EXPECT_NE(r.out.find("    {\"kind\":\"function\",\"name\":\"set_file\",\"signature\":\"log.set_file(path, [append])\","
                         "\"source\":\"builtin:log\",\"line\":1},\n"),
              std::string::npos);

    // A library source of the project's own stands before the catalogue.
    s.write("stdlib/json.zevo", "func parse_it(text) do\nend\n");
    r = run_entry({"info", "json", "--json"});
    // For a library file the package name has no .zevo ending, and the path points at the file
    // itself.
    EXPECT_NE(r.out.find("  \"package\": \"json\",\n  \"version\": \"\",\n  \"path\": \"stdlib/json.zevo\",\n"),
              std::string::npos)
        << r.out;
    r = run_entry({"info", "json"});
    // The whole output is compared, so functions of the built-in json module mixed in with the
    // file's own would fail here.
    EXPECT_EQ(r.out, "json (stdlib)\nFunctions\n  parse_it  (stdlib/json.zevo)\n");
}

TEST(PkgInfo, RegistryAnswer) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    // The address ends in a slash on purpose: the request paths checked at the end have a single
    // slash before api, so the extra one must be removed.
    EnvVar url("ZEVO_REGISTRY_URL", registry.url() + "/");
    InFolder in(s.root());
    registry.serve("/api/package/web_kit/latest",
                   "{\"name\": \"web_kit\", \"version\": \"2.1.0\", \"owner\": \"bo\\\"b\", \"bundle\": \"b/web_kit.json\",\n"
                   " \"benchmark\": {\"speedup\": 3.5, \"zevoFasterByPython\": 12},\n"
                   " \"audit\": {\"passed\": false, \"finding_count\": 2},\n"
                   " \"symbols\": [\n"
                   "  {\"kind\": \"function\", \"name\": \"get\", \"signature\": \"get(url)\", \"source\": \"src/a.zevo\", \"line\": 12.5},\n"
                   "  {\"kind\": \"function\", \"name\": \"\", \"signature\": \"skipped()\", \"line\": 3},\n"
                   "  {\"kind\": \"class\", \"name\": \"Client\", \"line\": \"7\"},\n"
                   "  {\"kind\": \"function\", \"name\": \"post\", \"line\": 99999999999}\n ]}\n");
    PkgRun r = run_entry({"info", "web-kit"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The owner's escaped quote is decoded for the text form. The class Client is not listed under
    // Functions, and post, which has no source, gets empty brackets.
    EXPECT_EQ(r.out,
              "web_kit@2.1.0 (registry)\nowner: bo\"b\nbundle: b/web_kit.json\n"
              "Benchmark\n  JIT speedup: 3.5x\n  Zevo faster than Python: 12x\n"
              "Security Audit\n  passed: false\n  findings: 2\n"
              "Functions\n  get  (src/a.zevo)\n  post  ()\n");
    r = run_entry({"info", "web-kit", "--json"});
    // Unlike the answer for an installed package, "query" shows the normalised name with the
    // version asked for, web_kit@latest. The owner's quote is escaped again on the way out.
    EXPECT_EQ(r.out,
              "{\n  \"schema\": \"zevo.package.info.v1\",\n  \"passed\": true,\n  \"query\": \"web_kit@latest\",\n"
              "  \"source\": \"registry\",\n  \"package\": \"web_kit\",\n  \"version\": \"2.1.0\",\n  \"path\": \"\",\n"
              "  \"owner\": \"bo\\\"b\",\n  \"bundle\": \"b/web_kit.json\",\n"
              "  \"benchmark\": {\n    \"speedup\": 3.5,\n    \"zevo_faster_by_python\": 12\n  },\n"
              "  \"audit\": {\n    \"present\": true,\n    \"passed\": false,\n    \"finding_count\": 2\n  },\n"
              "  \"symbol_count\": 3,\n  \"symbols\": [\n"
              "    {\"kind\":\"function\",\"name\":\"get\",\"signature\":\"get(url)\",\"source\":\"src/a.zevo\",\"line\":12},\n"
              "    {\"kind\":\"class\",\"name\":\"Client\",\"signature\":\"\",\"source\":\"\",\"line\":0},\n"
              "    {\"kind\":\"function\",\"name\":\"post\",\"signature\":\"\",\"source\":\"\",\"line\":0}\n  ]\n}\n");

    // A bare answer: the requested version stands in, nothing reported.
    registry.serve("/api/package/bare/1.0", "{\"audit\": {}}");
    r = run_entry({"info", "bare@1.0"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The text form says that nothing was reported, where an installed package without functions
    // prints the heading alone.
    EXPECT_EQ(r.out, "bare@1.0 (registry)\nFunctions\n  <none reported>\n");
    r = run_entry({"info", "bare@1.0", "--json"});
    EXPECT_NE(r.out.find("  \"query\": \"bare@1.0\",\n  \"source\": \"registry\",\n  \"package\": \"bare\",\n"
                         "  \"version\": \"1.0\",\n"),
              std::string::npos)
        << r.out;
    // An empty audit object counts the same as no audit: "present" stays false and its values
    // null.
    EXPECT_NE(r.out.find(kNoBenchmarkNoAudit), std::string::npos) << r.out;

    // Nothing there: the addresses asked and the names shown.
    struct Missing {
        // arg is what the user types, target the path the registry must be asked for, and shown
        // the name in the error. They can differ: "foo@" asks for latest, yet the message says
        // plain foo.
        std::string arg, target, shown;
    } missing[] = {{"foo", "/api/package/foo/latest", "foo@latest"},
                   {"foo@2", "/api/package/foo/2", "foo@2"},
                   {"foo@", "/api/package/foo/latest", "foo"},
                   {"console", "/api/package/console/latest", "console@latest"}};
    for (const Missing& m : missing) {
        // The registry keeps the requests of earlier lookups, so the count is taken before the run
        // and compared afterwards.
        const std::size_t before = registry.requests().size();
        r = run_entry({"info", m.arg});
        EXPECT_EQ(r.status, 1) << m.arg;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "[error] package not found locally or in registry: " + m.shown + "\n");
        const std::vector<std::string> seen = registry.requests();
        // Exactly one request may be added, so a failed lookup is neither repeated nor tried under
        // another address. The assertion also makes sure that there is a last element to read.
        ASSERT_EQ(seen.size(), before + 1) << m.arg;
        EXPECT_EQ(seen.back(), m.target);
    }
}

}  // namespace
