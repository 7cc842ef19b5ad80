// The local registry's index: its exact layout, the index command and its
// report, and selection over what it lists.
#include <string>
#include <vector>

#include "curl_environment.h"
#include "registry/registry_index.h"
#include "trust/package_hash.h"

namespace {

using namespace pkg_test;

// Both values are pasted in unescaped, so callers may pass only text without quotes or
// backslashes; manifest("demo", "1.9.0") gives {"name":"demo","version":"1.9.0"}.
std::string manifest(const std::string& name, const std::string& version) {
    return "{\"name\":\"" + name + "\",\"version\":\"" + version + "\"}";
}

TEST(PkgRegistryIndexFile, LayoutAndCommand) {
    Scratch s;
    InFolder in(s.root());
    clear_zevo_environment();
    // Empty registry: the two opening lines, an empty line, the closing two.
    PkgRun r = run_entry({"index", "--json", "out/r.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] index report written: out/r.json\n[OK] wrote registry/index.json\n");
    EXPECT_EQ(s.read("registry/index.json"), "{\n  \"packages\": [\n\n  ]\n}\n");
    // The report closes its empty list on the very next line, while the index above keeps an empty
    // line between its brackets. Both are compared byte for byte, so the two layouts must stay
    // apart.
    EXPECT_EQ(s.read("out/r.json"),
              "{\n  \"schema\": \"zevo.registry.index.v1\",\n  \"passed\": true,\n  \"registry\": \"registry\",\n"
              "  \"index\": \"registry/index.json\",\n  \"package_count\": 0,\n  \"yanked_count\": 0,\n"
              "  \"packages\": [\n  ]\n}\n");

    s.write("registry/demo/1.9.0/zevo.pkg.json", manifest("demo", "1.9.0"));
    // Text order and number order disagree on this pair: as text 1.10.0 sorts before 1.9.0, as
    // numbers it is the newer one.
    s.write("registry/demo/1.10.0/zevo.pkg.json", manifest("demo", "1.10.0"));
    s.write("registry/demo/1.10.0/src/a.zevo", "print(1)\n");
    // This folder repeats the manifest of 1.10.0 and must add no row of its own; the index below
    // has a single 1.10.0 entry.
    s.write("registry/demo/latest/zevo.pkg.json", manifest("demo", "1.10.0"));
    // The manifest has no name and disagrees with its folder about the version. The row takes the
    // name from the folder, with the dash turned into an underscore, and the version from the
    // manifest, so my-pkg/1.0.0 is listed as my_pkg 2.0.0.
    s.write("registry/my-pkg/1.0.0/zevo.pkg.json", "{\"version\":\"2.0.0\"}");
    s.write("registry/keys/k1.pem", "key");
    s.write("registry/yanks.json",
            "{\n  \"yanked\": {\n    \"my_pkg@2.0.0\": {\"name\":\"my_pkg\",\"version\":\"2.0.0\",\"reason\":\"a {brace}\","
            "\"by\":\"local-admin\",\"at\":\"2026-01-01T00:00:00Z\"}\n  }\n}\n");
    const std::string h1 = ZevoPkg::package_hash(s.root() / "registry/demo/1.10.0");
    const std::string h2 = ZevoPkg::package_hash(s.root() / "registry/demo/1.9.0");
    const std::string h3 = ZevoPkg::package_hash(s.root() / "registry/my-pkg/1.0.0");
    r = run_entry({"index"});
    EXPECT_EQ(r.out, "[OK] wrote registry/index.json\n");
    // Only the yanked row carries yank fields here, and they include the reason and the time.
    EXPECT_EQ(s.read("registry/index.json"),
              "{\n  \"packages\": [\n"
              "    {\"name\":\"demo\",\"version\":\"1.10.0\",\"bundle\":\"demo/1.10.0/package.zevobundle.json\",\"hash\":\"" + h1 + "\"},\n"
              "    {\"name\":\"demo\",\"version\":\"1.9.0\",\"bundle\":\"demo/1.9.0/package.zevobundle.json\",\"hash\":\"" + h2 + "\"},\n"
              "    {\"name\":\"my_pkg\",\"version\":\"2.0.0\",\"bundle\":\"my_pkg/2.0.0/package.zevobundle.json\",\"hash\":\"" + h3 +
              "\",\"yanked\":true,\"yankReason\":\"a {brace}\",\"yankedAt\":\"2026-01-01T00:00:00Z\"}\n"
              "  ]\n}\n");
    r = run_entry({"index", "--json=r.json"});
    const std::string report = s.read("r.json");
    // In the report a row that is not yanked says so with an explicit false, unlike in the index.
    EXPECT_NE(report.find("  \"package_count\": 3,\n  \"yanked_count\": 1,\n  \"packages\": [\n"
                          "    {\"name\":\"demo\",\"version\":\"1.10.0\",\"bundle\":\"demo/1.10.0/package.zevobundle.json\","
                          "\"hash\":\"" + h1 + "\",\"yanked\":false},\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\"yanked\":true}\n  ]\n}\n"), std::string::npos) << report;

    // Argument errors rebuild nothing.
    fs::remove(s.root() / "registry/index.json");
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out, err;
    } cases[] = {
        {{"index", "foo"}, 1, "", "[error] index accepts only optional --json\n"},
        {{"index", "--json"}, 1, "", "[error] index --json requires an output path\n"},
        {{"index", "--json="}, 1, "", "[error] index --json requires an output path\n"},
        {{"index", "--json", "x.json", "--help"}, 0, "Usage: zevopkg index [--json report.json]\n", ""},
    };
    for (const Case& c : cases) {
        r = run_entry(c.words);
        EXPECT_EQ(r.status, c.status) << c.words.back();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(fs::exists(s.root() / "registry/index.json"));
    EXPECT_FALSE(fs::exists(s.root() / "x.json"));

    // Selection rebuilds a missing index first and skips the yanked newest.
    ZevoPkg::RegistryPackage out;
    std::string error;
    ASSERT_TRUE(ZevoPkg::select_registry_package("demo", "", out, error)) << error;
    // Compared as text the largest version would be 1.9.0, so this also pins down that 10 counts
    // as more than 9.
    EXPECT_EQ(out.version, "1.10.0");
    EXPECT_EQ(out.hash, h1);
    // The only version of this package is yanked, which leaves nothing to choose. The message
    // shows the name with an underscore although the call used a dash.
    EXPECT_FALSE(ZevoPkg::select_registry_package("my-pkg", "", out, error));
    EXPECT_EQ(error, "registry package not found for my_pkg");
    // Neither 1.10.0 nor 1.9.0 satisfies ^2.0, and the message then adds the requirement to the
    // name.
    EXPECT_FALSE(ZevoPkg::select_registry_package("demo", "^2.0", out, error));
    EXPECT_EQ(error, "registry package not found for demo satisfying ^2.0");

    // Through the program: the report line before the index line.
    r = run_zevopkg(s.root(), {"index", "--json", "p.json"});
    EXPECT_EQ(r.out, "[OK] index report written: p.json\n[OK] wrote registry/index.json\n");
}

TEST(PkgRegistryIndexFile, EmptyHttpIndexIsNotFound) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    // The variable takes its value from the running fake registry, so the fake must be created
    // first.
    EnvVar url("ZEVO_REGISTRY_URL", registry.url());
    ZevoPkg::RegistryPackage out;
    std::string error;
    EXPECT_FALSE(ZevoPkg::select_registry_package("demo", "", out, error));
    // With nothing served the error speaks of the index, not of the package, so callers can tell
    // the two failures apart.
    EXPECT_EQ(error, "registry index not found; set ZEVO_REGISTRY or ZEVO_REGISTRY_URL");
    // The index is served only after the failed call, and the next call finds it, so a miss must
    // not be remembered. The row has neither a bundle nor a yanked field and is still selectable.
    registry.serve("/index.json", "{\"packages\":[{\"name\":\"demo\",\"version\":\"1.0.0\",\"hash\":\"h\"}]}");
    ASSERT_TRUE(ZevoPkg::select_registry_package("demo", "", out, error));
    EXPECT_EQ(out.hash, "h");
}

}  // namespace
