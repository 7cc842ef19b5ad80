// zevopkg verify-registry over local registries made by publish and then
// altered, and over the loopback registry: the per-entry checks, the
// metadata cross-checks, the report, and scratch folders that never
// outlive a run, a hostile bundle included.
#include <string>
#include <vector>

#include "command_cases.h"
#include "core/digests.h"
#include "core/json_readers.h"
#include "curl_environment.h"
#include "registry/registry_verify.h"
#include "trust/test_keys.h"

namespace {

using namespace pkg_test;

// TMPDIR is a folder of the test's own while it lives, so what a run
// leaves in the temporary folder can be seen.
class OwnTmp {
public:
    // The comma expression creates the folder before TMPDIR points to it, so a run never sees a
    // temporary folder that does not exist.
    explicit OwnTmp(const fs::path& dir) : dir_(dir), var_("TMPDIR", (fs::create_directories(dir), dir.string())) {}
    // Anything left counts, files and folders alike. fs::is_empty throws when the folder itself is
    // gone, so a run that removed it would not pass as a tidy one.
    bool empty() const { return fs::is_empty(dir_); }

private:
    fs::path dir_;
    EnvVar var_;
};

// The paths are relative because the runs start in the scratch root. Naming the folder as
// "registry" or leaving the path out gives this same header.
const std::string kHead = "Zevo registry verification\nroot: registry\nindex: registry/index.json\n";
const std::string kFailed = "[error] registry verification failed\n";

// The counts are given by each test and not derived from its expected lines, so adding an expected
// warning or error line means changing the number here too.
std::string summary(int packages, int warnings, int errors) {
    return "verify-registry: " + std::to_string(packages) + " package(s), " + std::to_string(warnings) +
           " warning(s), " + std::to_string(errors) + " error(s)\n";
}

// The publish command gets a relative path, so the caller must already be in the root of s. The
// registry folder then appears beside demo.
void publish_demo(const Scratch& s, const std::string& version = "1.0.0") {
    s.write("demo/zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"" + version + "\"}");
    s.write("demo/src/main.zevo", "print(1)\n");
    const PkgRun r = run_entry({"publish", "demo"});
    // A fatal assertion leaves only this helper. The calling test carries on after a failed
    // publish, and its later checks then fail as well.
    ASSERT_EQ(r.status, 0) << r.err;
}

TEST(PkgVerifyRegistry, PackageSetAndMetadataKeys) {
    // The set holds names in their underscore form, and lookups with a hyphen or a space are
    // brought to that form first. An empty version asks for the package in whatever version. The
    // two similar names show that a lookup must match the whole name: "web" is a prefix of both
    // and still finds nothing, and 2.0.0 belongs to web_kitten, not to web_kit.
    const ZevoPkg::RegistryPackageSet set = {"web_kit@1.0.0", "web_kitten@2.0.0"};
    EXPECT_TRUE(ZevoPkg::package_set_contains(set, "web-kit", "1.0.0"));
    EXPECT_TRUE(ZevoPkg::package_set_contains(set, "web kit", ""));
    EXPECT_FALSE(ZevoPkg::package_set_contains(set, "web_kit", "2.0.0"));
    EXPECT_FALSE(ZevoPkg::package_set_contains(set, "web", ""));
    EXPECT_TRUE(ZevoPkg::package_set_contains(set, "web_kitten", ""));
    EXPECT_FALSE(ZevoPkg::package_set_contains({}, "a", ""));
    EXPECT_EQ(ZevoPkg::metadata_object_keys(
                  "{\"packages\": {\"a\\u0062\": {\"x\": {}}, \"s\": \"t\", \"q\\\"\" :\n{}}, \"n\": 1}"),
              (std::vector<std::string>{"packages", "ab", "x", "q\""}));
}

TEST(PkgVerifyRegistry, LocalRegistry) {
    Scratch s;
    InFolder in(s.root());
    clear_zevo_environment();
    // TMPDIR moves before the package is published, so leftovers of publish count in the final
    // check along with those of verify-registry.
    OwnTmp tmp(s.root() / "tmp");
    publish_demo(s);
    const std::string ok = "[OK] demo@1.0.0 signature verified\n";
    // The second case gives --json twice, in both spellings. The last one decides where the report
    // goes, as the printed path shows.
    expect_cases({
        {{"verify-registry"}, 0, kHead + ok + summary(1, 0, 0), ""},
        {{"verify-registry", "registry", "--json", "first.json", "--json=report.json"}, 0,
         kHead + ok + summary(1, 0, 0) + "[OK] verify-registry report written: report.json\n", ""},
    });
    // The whole report is compared. A verified signature is printed as an [OK] line but is not a
    // finding, so the list stays empty for a passing registry.
    EXPECT_EQ(s.read("report.json"),
              "{\n  \"schema\": \"zevo.registry.verify.v1\",\n  \"source\": \"local\",\n  \"root\": \"registry\",\n"
              "  \"url\": \"\",\n  \"index\": \"registry/index.json\",\n  \"passed\": true,\n  \"package_count\": 1,\n"
              "  \"warning_count\": 0,\n  \"error_count\": 0,\n  \"findings\": [\n  ]\n}\n");

    // A source file of the version folder changed after publishing.
    const std::string source = s.read("registry/demo/1.0.0/src/main.zevo");
    s.write("registry/demo/1.0.0/src/main.zevo", "print(2)\n");
    // One changed file breaks three separate checks: the index hash no longer fits the folder, the
    // bundle still holds print(1), and the package hash checked with the signature differs. The
    // run reports all three instead of stopping at the first, and no [OK] line for demo appears.
    expect_cases({{{"verify-registry", "--json", "report.json"}, 1,
                   kHead +
                       "[error] demo@1.0.0 index hash mismatch\n"
                       "[error] demo@1.0.0 bundle content does not match package directory\n"
                       "[error] demo@1.0.0 package hash mismatch for demo@1.0.0\n" +
                       summary(1, 0, 3) + "[OK] verify-registry report written: report.json\n",
                   kFailed}});
    EXPECT_NE(s.read("report.json").find("  \"passed\": false,\n  \"package_count\": 1,\n  \"warning_count\": 0,\n"
                                         "  \"error_count\": 3,\n  \"findings\": [\n"
                                         "    {\"severity\":\"error\",\"message\":\"demo@1.0.0 index hash mismatch\"},\n"),
              std::string::npos);
    // The folder must be intact again, or the hand-written index entries below would each draw
    // these three errors on top of their own.
    s.write("registry/demo/1.0.0/src/main.zevo", source);

    // Index entries written by hand; the demo folder stays as published.
    const std::string published = s.read("registry/index.json");
    // The published index lists one package at this point, so the hash read here is that of demo.
    const std::string hash = ZevoPkg::manifest_field(published, "hash", "");
    const std::string bundle_hash = ZevoPkg::sha256_text(s.read("registry/demo/1.0.0/package.zevobundle.json"));
    const std::string demo = "{\"name\":\"demo\",\"version\":\"1.0.0\",\"hash\":\"" + hash + "\"}";
    fs::create_directories(s.root() / "registry/other");
    fs::copy(s.root() / "registry/demo/1.0.0", s.root() / "registry/other/2.0.0", fs::copy_options::recursive);
    // An existing but empty version folder sets "manifest missing" apart from "directory missing",
    // which the ghost entry gets for having no folder at all.
    fs::create_directories(s.root() / "registry/bare/1.0.0");
    // This bundle can be found and read but lists no files, so it reaches the extraction step and
    // fails there rather than counting as missing.
    s.write("registry/bad.json", "{\"files\": []}");
    struct Case {
        std::string entries;
        int status;
        std::string out;
    } cases[] = {
        {demo + "," + demo, 1, ok + "[error] duplicate registry package entry: demo@1.0.0\n" + summary(1, 0, 1)},
        // Either the canonical hash or the bundle text's hash may stand in the index.
        {"{\"name\":\"demo\",\"version\":\"1.0.0\",\"hash\":\"" + bundle_hash + "\"}", 0, ok + summary(1, 0, 0)},
        {"{\"name\":\"demo\",\"version\":\"1.0.0\"}", 1, "[error] demo@1.0.0 index hash missing\n" + ok + summary(1, 0, 1)},
        {"{\"name\":\"demo\",\"version\":\"1.0.0\",\"hash\":\"beef\"}", 1,
         "[error] demo@1.0.0 index hash mismatch\n" + ok + summary(1, 0, 1)},
        {"{\"name\":\"demo\",\"version\":\"1.0.0\",\"bundle\":\"demo/../gone.json\",\"hash\":\"" + hash + "\"}", 1,
         "[error] demo@1.0.0 bundle missing: registry/gone.json\n" + ok + summary(1, 0, 1)},
        {"{\"name\":\"demo\",\"version\":\"1.0.0\",\"bundle\":\"bad.json\",\"hash\":\"" + hash + "\"}", 1,
         "[error] demo@1.0.0 bundle extraction failed\n" + ok + summary(1, 0, 1)},
        {"{\"name\":\"ghost\",\"version\":\"1.0.0\",\"hash\":\"x\"}", 1,
         "[error] ghost@1.0.0 directory missing: registry/ghost/1.0.0\n" + summary(1, 0, 1)},
        {"{\"name\":\"bare\",\"version\":\"1.0.0\",\"hash\":\"x\"}", 1,
         "[error] bare@1.0.0 manifest missing\n" + summary(1, 0, 1)},
        {"{\"name\":\"other\",\"version\":\"2.0.0\",\"hash\":\"" + hash + "\"}", 1,
         "[error] other@2.0.0 manifest/index mismatch\n[OK] other@2.0.0 signature verified\n" + summary(1, 0, 1)},
        {"", 0, "[warn] registry index contains no packages\n" + summary(0, 1, 0)},
    };
    // The cases show which faults end the checks of an entry. A missing folder or manifest does,
    // so no [OK] line follows. A hash or bundle error does not, and the signature is still
    // verified after it. A repeated entry is reported but neither checked nor counted again: demo
    // listed twice gives one [OK] line and a total of one package. The path demo/../gone.json is
    // shown in its reduced form, registry/gone.json.
    for (const Case& c : cases) {
        s.write("registry/index.json", "{\"packages\": [" + c.entries + "]}");
        // The closing line on stderr is expected only with exit status 1. An empty index draws a
        // warning alone, so it exits with 0 and nothing on stderr.
        expect_cases({{{"verify-registry"}, c.status, kHead + c.out, c.status ? kFailed : ""}});
    }

    // Metadata that names what the index lacks; a yank key for a missing
    // version is an error, an owner key for a missing package a warning.
    s.write("registry/index.json", published);
    // The finding repeats the owner key as written, Gho-st, whereas the missing package in
    // reports.json is printed in its underscore form, lost_pkg.
    s.write("registry/owners.json",
            "{\"packages\": {\"demo\": {\"owner\": \"ann\"}, \"Gho-st\": {\"owner\": \"bob\"}}}");
    s.write("registry/yanks.json",
            "{\"yanked\": {\"demo@1.0.0\": {\"reason\": \"r\"}, \"demo@9.9.9\": {}, \"no-version\": {}}}");
    // An empty version, as in r2, leaves only the package name to look up. The r3 entry, with its
    // version ahead of its name, adds no line to the output.
    s.write("registry/reports.json",
            "[{\"id\":\"r1\",\"name\":\"demo\",\"version\":\"1.0.0\"},{\"id\":\"r2\",\"name\":\"lost-pkg\",\"version\":\"\"},"
            "{\"id\":\"r3\",\"version\":\"7\",\"name\":\"unmatched\"}]");
    // An advisory without a version needs only its package to exist, so a1 passes. a2 has no name
    // and is identified by its id. a3 names a known package in an unknown version, which is an
    // error and not a warning.
    s.write("registry/advisories.json",
            "[{\"id\":\"a1\",\"name\":\"demo\"},{\"id\":\"a2\"},{\"id\":\"a3\",\"name\":\"demo\",\"version\":\"2.0.0\"}]");
    // Owner, report and nameless advisory make three warnings; the yank and the a3 advisory make
    // two errors. The errors alone turn the exit status to 1, since demo itself still verifies.
    expect_cases({{{"verify-registry"}, 1,
                   kHead + ok +
                       "[warn] owner metadata references missing package: Gho-st\n"
                       "[error] yank metadata references missing package version: demo@9.9.9\n"
                       "[warn] report references package not in registry index: lost_pkg\n"
                       "[warn] advisory metadata missing package name: a2\n"
                       "[error] advisory metadata references missing package version: demo@2.0.0\n" +
                       summary(1, 3, 2),
                   kFailed}});

    // No index text: one error line, no header and no summary.
    fs::remove(s.root() / "registry/index.json");
    // With --json the report is still written, and its confirmation is then the only text on
    // stdout.
    expect_cases({
        {{"verify-registry"}, 1, "", error_line("registry index not found: registry/index.json")},
        {{"verify-registry", "--json=missing.json"}, 1, "[OK] verify-registry report written: missing.json\n",
         error_line("registry index not found: registry/index.json")},
    });
    // The failure to find the index becomes a finding of its own, so a reader of the report sees
    // passed false and one error even though no package was looked at.
    EXPECT_EQ(s.read("missing.json"),
              "{\n  \"schema\": \"zevo.registry.verify.v1\",\n  \"source\": \"local\",\n  \"root\": \"registry\",\n"
              "  \"url\": \"\",\n  \"index\": \"registry/index.json\",\n  \"passed\": false,\n  \"package_count\": 0,\n"
              "  \"warning_count\": 0,\n  \"error_count\": 1,\n  \"findings\": [\n"
              "    {\"severity\":\"error\",\"message\":\"registry index not found: registry/index.json\"}\n  ]\n}\n");
    // Checked once at the end, this covers the runs above together, including those that broke off
    // at a bad bundle or a missing index.
    EXPECT_TRUE(tmp.empty());
}

TEST(PkgVerifyRegistry, CommandWords) {
    Scratch s;
    InFolder in(s.root());
    clear_zevo_environment();
    // The index is valid and empty, so a failing status in these cases comes from the command
    // words or the report path, not from the registry.
    s.write("registry/index.json", "{\"packages\": []}");
    // A regular file where a folder would be needed: file/report.json cannot be created below it.
    s.write("file", "x");
    const std::string usage = "Usage: zevopkg verify-registry [path] [--json report.json]\n";
    // Help wins over the limit of one path, so "x --help y" prints the usage and exits with 0. In
    // the last case the verification itself passes with a warning, yet the unwritten report makes
    // the status 1, with its own message in place of the usual closing line.
    expect_cases({
        {{"verify-registry", "--json"}, 1, "", error_line("verify-registry --json requires an output path")},
        {{"verify-registry", "--json="}, 1, "", error_line("verify-registry --json requires an output path")},
        {{"verify-registry", "a", "b"}, 1, "", error_line("verify-registry accepts at most one path")},
        {{"verify-registry", "x", "--help", "y"}, 0, usage, ""},
        {{"verify-registry", "-h"}, 0, usage, ""},
        // A report path that cannot be written.
        {{"verify-registry", "--json", "file/report.json"}, 1,
         kHead + "[warn] registry index contains no packages\n" + summary(0, 1, 0),
         error_line("failed to write verify-registry JSON report: file/report.json")},
    });
}

TEST(PkgVerifyRegistry, HttpRegistry) {
    const TestKeys& keys = test_keys();  // made before TMPDIR moves
    ASSERT_TRUE(keys.made());
    Scratch s;
    CurlEnvironment env(s.root());
    InFolder in(s.root());
    OwnTmp tmp(s.root() / "tmp");
    FakeRegistry registry;
    const std::string u = registry.url();
    {
        // The private key is set for publishing only. The bundle gets a public-key signature,
        // while the checks below start with no signing key configured.
        EnvVar key("ZEVO_SIGNING_PRIVATE_KEY", keys.path("key.pem"));
        publish_demo(s);
    }
    const std::string bundle = s.read("registry/demo/1.0.0/package.zevobundle.json");
    const std::string hash = ZevoPkg::manifest_field(s.read("registry/index.json"), "hash", "");
    // The registry offers the matching public key, so the test can prove from the request list
    // that nobody asks for it.
    registry.serve("/keys/local.pem", read_file(keys.path("pub.pem")));
    registry.serve("/bundles/demo.json", bundle);
    // Unpacked, this entry would land beside the scratch folder.
    registry.serve("/evil/1.0.0/package.zevobundle.json",
                   pkg_test::bundle({{"zevo.pkg.json", "{\"name\": \"evil\", \"version\": \"1.0.0\"}"},
                                     {"../../x", "escaped"}}));
    // The five entries take different routes. The first bundle is an absolute URL, the second a
    // path with a doubled slash that is requested as /bundles/demo.json. That second one is the
    // 1.0.0 bundle again, so neither its manifest nor the hash "h" fits 2.0.0. The entries for
    // evil and gone name no bundle and fall back to name/version/package.zevobundle.json, and old
    // is marked as yanked.
    registry.serve("/index.json",
                   "{\"packages\":[{\"name\":\"demo\",\"version\":\"1.0.0\",\"bundle\":\"" + u +
                       "/bundles/demo.json\",\"hash\":\"" + hash + "\"},"
                       "{\"name\":\"demo\",\"version\":\"2.0.0\",\"bundle\":\"//bundles/demo.json\",\"hash\":\"h\"},"
                       "{\"name\":\"evil\",\"version\":\"1.0.0\",\"hash\":\"h\"},"
                       "{\"name\":\"gone\",\"version\":\"1.0.0\",\"hash\":\"h\"},"
                       "{\"name\":\"old\",\"version\":\"0.1.0\",\"hash\":\"h\",\"yanked\":true}]}");
    // One owner key matches the index and one does not.
    registry.serve("/api/owners", "{\"packages\":{\"demo\":{\"owner\":\"ann\"},\"ghost\":{\"owner\":\"x\"}}}");
    registry.serve("/api/yanks", "{\"yanked\":{\"old@0.1.0\":{},\"demo@3.0.0\":{}}}");
    // The package nope is unknown altogether, but because the advisory gives a version the finding
    // is an error.
    registry.serve("/api/advisories", "[{\"id\":\"a1\",\"name\":\"demo\"},{\"id\":\"a2\",\"name\":\"nope\",\"version\":\"1\"}]");
    EnvVar url("ZEVO_REGISTRY_URL", u);
    // The key the registry serves itself vouches for nothing: it is never
    // fetched, and the signature stays unverified.
    const std::string verified = " integrity hash matches; public-key signature not verified without "
                                 "ZEVO_SIGNING_PUBLIC_KEY, ZEVO_SIGNING_PUBLIC_KEY_DIR, or registry key\n";
    expect_cases({{{"verify-registry"}, 1,
                   "Zevo registry verification\nurl: " + u + "\nindex: " + u + "/index.json\n"
                   "[OK] demo@1.0.0" + verified +
                   "[error] demo@2.0.0 remote manifest/index mismatch\n"
                   "[error] demo@2.0.0 remote index hash mismatch\n"
                   "[OK] demo@2.0.0" + verified +
                   "[error] evil@1.0.0 remote bundle extraction failed\n"
                   "[error] gone@1.0.0 remote bundle missing: " + u + "/gone/1.0.0/package.zevobundle.json\n"
                   "[warn] old@0.1.0 is yanked; skipping bundle download because remote registry blocks yanked versions\n"
                   "[warn] owner metadata references missing package: ghost\n"
                   "[error] yank metadata references missing package version: demo@3.0.0\n"
                   "[error] advisory metadata references missing package version: nope@1\n" +
                   summary(5, 2, 6),
                   kFailed}});
    // The shared demo bundle is fetched once per entry, so it appears twice. There is no request
    // for the yanked version, and the metadata comes after the packages.
    EXPECT_EQ(registry.requests(),
              (std::vector<std::string>{"/index.json", "/bundles/demo.json", "/bundles/demo.json",
                                        "/evil/1.0.0/package.zevobundle.json", "/gone/1.0.0/package.zevobundle.json",
                                        "/api/owners", "/api/yanks", "/api/advisories"}));
    {
        // Public signatures required: the served key does not satisfy it;
        // a key the user trusts locally does.
        EnvVar required("ZEVO_REQUIRE_PUBLIC_SIGNATURE", "1");
        PkgRun r = run_entry({"verify-registry"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("[error] demo@1.0.0 public key required to verify public-key signature for demo@1.0.0; "
                             "set ZEVO_SIGNING_PUBLIC_KEY, ZEVO_SIGNING_PUBLIC_KEY_DIR, or registry keys/local.pem\n"),
                  std::string::npos)
            << r.out;
        // Absence of "verified via" shows that no key at all was accepted in this run, not merely
        // that the expected error was printed.
        EXPECT_EQ(r.out.find("verified via"), std::string::npos) << r.out;
        s.write("trusted/local.pem", read_file(keys.path("pub.pem")));
        // Declared in the same block, so the requirement for a public signature still holds in the
        // next run and the local key is what meets it.
        EnvVar dir("ZEVO_SIGNING_PUBLIC_KEY_DIR", (s.root() / "trusted").string());
        // Only the line for demo is checked. The status says nothing here, since the evil and gone
        // entries fail with or without a trusted key.
        r = run_entry({"verify-registry"});
        EXPECT_NE(r.out.find("[OK] demo@1.0.0 public-key signature verified via " +
                             (s.root() / "trusted/local.pem").generic_string() + "\n"),
                  std::string::npos)
            << r.out;
    }
    // The request list covers the three HTTP runs so far, including the one that required a public
    // signature.
    for (const std::string& target : registry.requests()) EXPECT_EQ(target.rfind("/keys/", 0), std::string::npos);
    // Neither scratch folders, downloaded keys nor the hostile entry remain.
    EXPECT_TRUE(tmp.empty());
    // From a scratch folder such as tmp/a, the entry ../../x climbs to the root of the test, so
    // that is where an escaped file would show.
    EXPECT_FALSE(fs::exists(s.root() / "x"));

    // A path on the command line checks that folder instead, with the
    // key from the folder's own key store.
    s.write("registry/keys/local.pem", read_file(keys.path("pub.pem")));
    expect_cases({{{"verify-registry", "registry"}, 0,
                   kHead + "[OK] demo@1.0.0 public-key signature verified via registry/keys/local.pem\n" +
                       summary(1, 0, 0),
                   ""}});
    const std::string nobody = unreachable_registry_url();
    // Replaces the address of the fake registry for the rest of the test. As with a missing local
    // index, the run then prints one error line, with no header and no summary.
    EnvVar unreachable("ZEVO_REGISTRY_URL", nobody);
    expect_cases({{{"verify-registry"}, 1, "",
                   error_line("remote registry index not reachable: " + nobody + "/index.json")}});
    // Asked again because the runs over the local folder and the unreachable address came after
    // the first check.
    EXPECT_TRUE(tmp.empty());
}

}  // namespace
