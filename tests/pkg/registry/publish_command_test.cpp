// zevopkg publish: the local registry's version and latest folders, the
// index and report, the dry run, the upload to the loopback registry, and
// the refusals that keep a publish from reaching outside its own folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/child_programs.h"
#include "core/digests.h"
#include "curl_environment.h"
#include "pkg_test_support.h"
#include "registry/http_transport.h"
#include "trust/package_hash.h"

namespace {

using namespace pkg_test;

// The expected folder registry/demo/1.0.0 comes from the name and version here, so changing either
// breaks the literal paths and messages below.
const std::string kDemo = "{\"name\": \"demo\", \"version\": \"1.0.0\"}";

// Shared between recording_runner, which appends to it, and RecordCurl, which empties it. The
// entries outlive the recorder that caused them, so a test reads this list only after creating its
// own RecordCurl.
std::vector<std::vector<std::string>> g_curl_runs;

// Notes the arguments first and then really runs the command, passing its status and output back
// unchanged. A recorded upload therefore still reaches the loopback registry.
int recording_runner(const std::vector<std::string>& argv, std::string& output) {
    g_curl_runs.push_back(argv);
    return ZevoPkg::run_capture_command_status(argv, output);
}

// Records every curl argument vector while it lives.
class RecordCurl {
public:
    // Clearing comes before installing the hook, so that runs left over from an earlier test are
    // not counted in this one.
    RecordCurl() {
        g_curl_runs.clear();
        ZevoPkg::set_http_command_runner_for_testing(recording_runner);
    }
    // Takes recording_runner out of the hook again, so that later tests in the same process do not
    // go on appending.
    ~RecordCurl() { ZevoPkg::set_http_command_runner_for_testing(nullptr); }
};

// The steps share one scratch tree and build on each other: the second publish needs the registry
// left by the first, so their order matters.
TEST(PkgPublish, LocalRegistryVersionLatestIndexAndReport) {
    Scratch s;
    // The output and report below hold only without a registry URL: with one set, publish prints a
    // further info line, and remote_url would not be empty.
    clear_zevo_environment();
    s.write("demo/zevo.pkg.json", kDemo);
    s.write("demo/src/main.zevo", "print(1)\n");
    // Copied by the first publish and deleted before the second. A publish that merely wrote over
    // existing files would leave it behind in the registry.
    s.write("demo/stale.txt", "old");
    // Publish places its registry folder under the current folder, which is why the expected paths
    // are relative. Being declared after Scratch, this object is destroyed before it.
    InFolder in(s.root());

    PkgRun r = run_entry({"publish", "demo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] published demo@1.0.0 -> registry/demo/1.0.0\n");
    EXPECT_EQ(s.read("registry/demo/1.0.0/src/main.zevo"), "print(1)\n");
    // Taken from the source folder, not from the registry copy, so the signature must carry the
    // hash of what the user asked to publish.
    const std::string hash = ZevoPkg::package_hash(s.root() / "demo");
    EXPECT_NE(s.read("registry/demo/1.0.0/zevo.pkg.sig").find("\"hash\": \"" + hash + "\""), std::string::npos);
    const std::string bundle = s.read("registry/demo/1.0.0/package.zevobundle.json");
    // The signature is itself an entry of the bundle, so it has to be written before the bundle is
    // put together.
    EXPECT_NE(bundle.find("{\"path\":\"zevo.pkg.sig\",\"content\":\""), std::string::npos);
    EXPECT_EQ(s.read("registry/demo/latest/package.zevobundle.json"), bundle);
    EXPECT_NE(s.read("registry/index.json").find("\"version\":\"1.0.0\""), std::string::npos);

    // Again, with a file gone: the version folder is replaced whole and
    // listed once; "--json" twice takes the later path.
    fs::remove(s.root() / "demo/stale.txt");
    // Uses both spellings of the option in one run, the separate word and the "=" form, so the two
    // must feed the same setting.
    r = run_entry({"publish", "demo", "--json", "first.json", "--json=report.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] publish report written: report.json\n[OK] published demo@1.0.0 -> registry/demo/1.0.0\n");
    EXPECT_FALSE(fs::exists(s.root() / "registry/demo/1.0.0/stale.txt"));
    EXPECT_FALSE(fs::exists(s.root() / "registry/demo/latest/stale.txt"));
    EXPECT_FALSE(fs::exists(s.root() / "first.json"));
    const std::string index = s.read("registry/index.json");
    // The first and the last match being at one position means that the second publish did not add
    // another entry for the same version.
    EXPECT_EQ(index.find("\"name\":\"demo\""), index.rfind("\"name\":\"demo\""));
    // Compares the whole text, so key order, spacing and the final newline count. The hash here is
    // the SHA-256 of the bundle file, not the package hash that the signature carries.
    EXPECT_EQ(s.read("report.json"),
              "{\n  \"schema\": \"zevo.package.publish.v1\",\n  \"package\": \"demo\",\n  \"version\": \"1.0.0\",\n"
              "  \"passed\": true,\n  \"source\": \"demo\",\n  \"registry_dir\": \"registry/demo/1.0.0\",\n"
              "  \"bundle\": \"registry/demo/1.0.0/package.zevobundle.json\",\n  \"hash\": \"" +
                  ZevoPkg::sha256_text(s.read("registry/demo/1.0.0/package.zevobundle.json")) +
                  "\",\n  \"remote_url\": \"\",\n  \"dry_run\": false,\n  \"remote_uploaded\": false\n}\n");

    // Defaults: a folder named my-app without name or version; a single file
    // takes the current folder's manifest.
    s.write("my-app/zevo.pkg.json", "{}");
    // With an empty manifest the name comes from the folder, its dash turned into an underscore
    // (my-app becomes my_app), and the version falls back to 0.1.0.
    r = run_entry({"publish", "my-app"});
    EXPECT_EQ(r.out, "[OK] published my_app@0.1.0 -> registry/my_app/0.1.0\n");
    // The manifest on disk is just {}, so the name found here shows that the filled-in default
    // also goes into the bundle.
    EXPECT_NE(s.read("registry/my_app/0.1.0/package.zevobundle.json").find("\"name\": \"my_app\""), std::string::npos);
    // This manifest lies in the current folder, beside tool.zevo. Its version "3" shows that a
    // version need not have three parts.
    s.write("zevo.pkg.json", "{\"name\": \"single\", \"version\": \"3\"}");
    s.write("tool.zevo", "print(3)\n");
    r = run_entry({"publish", "tool.zevo"});
    EXPECT_EQ(r.out, "[OK] published single@3 -> registry/single/3\n");
    EXPECT_EQ(s.read("registry/single/3/tool.zevo"), "print(3)\n");
    // The borrowed manifest is stored next to the tool with its text unchanged.
    EXPECT_EQ(s.read("registry/single/3/zevo.pkg.json"), "{\"name\": \"single\", \"version\": \"3\"}");
}

// The scratch folder stays empty, so the paths x and a do not exist. The expected results
// therefore come from reading the command line, and the last case from finding no manifest.
TEST(PkgPublish, CommandLineAndManifestErrors) {
    Scratch s;
    clear_zevo_environment();
    InFolder in(s.root());
    // Help wins over the path before it and exits with 0. An empty value after "--json=" is
    // treated like a missing one, and "-b" counts as a second path, not as an unknown option.
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out, err;
    } cases[] = {
        {{"publish", "x", "-h"}, 0, "Usage: zevopkg publish [path] [--dry-run] [--json report.json]\n", ""},
        {{"publish", "--json"}, 1, "", "[error] publish --json requires an output path\n"},
        {{"publish", "--json="}, 1, "", "[error] publish --json requires an output path\n"},
        {{"publish", "a", "-b"}, 1, "", "[error] publish accepts at most one path\n"},
        {{"publish"}, 1, "", "[error] zevo.pkg.json not found for publish\n"},
    };
    // Output and errors are both compared in full, so a message on the wrong stream fails too. The
    // last word labels the case, which requires a non-empty word list.
    for (const Case& c : cases) {
        const PkgRun r = run_entry(c.words);
        EXPECT_EQ(r.status, c.status) << c.words.back();
        EXPECT_EQ(r.out, c.out) << c.words.back();
        EXPECT_EQ(r.err, c.err) << c.words.back();
    }
}

// The name and version become folders that are removed before they are
// written: a value that is not one plain folder name is refused first.
TEST(PkgPublish, NamesThatWouldLeaveTheRegistryAreRefused) {
    Scratch s;
    clear_zevo_environment();
    // Two markers at different depths: a version of "." would resolve to registry/demo and take
    // the first, while ".." would resolve to registry and take both.
    s.write("registry/demo/keep.txt", "kept");
    s.write("registry/keep.txt", "kept");
    InFolder in(s.root());
    struct Case {
        // Name and version are pasted into the JSON without escaping, and the refusal must show
        // the same characters. The backslash case has two backslashes in the manifest and two in
        // the message. A version "latest" would collide with the latest folder beside the
        // versions.
        std::string name, version, refused;
    } cases[] = {
        {"demo", "..", "version '..'"},         {"demo", ".", "version '.'"},
        {"demo", "latest", "version 'latest'"}, {"demo", "../../x", "version '../../x'"},
        {"demo", "1\\\\2", "version '1\\\\2'"},   {"demo", "C:1", "version 'C:1'"},
        {"demo", "1\t2", "version '1\t2'"},    {"..", "1.0", "package name '..'"},
        {"a/b", "1.0", "package name 'a/b'"},   {"latest", "1.0", "package name 'latest'"},
    };
    for (const Case& c : cases) {
        s.write("p/zevo.pkg.json", "{\"name\": \"" + c.name + "\", \"version\": \"" + c.version + "\"}");
        const PkgRun r = run_entry({"publish", "p"});
        EXPECT_EQ(r.status, 1) << c.refused;
        EXPECT_EQ(r.err, "[error] refusing to publish: " + c.refused + " is not one plain folder name\n");
        // Checked after each case rather than once at the end, so that a failure names the value
        // that caused the deletion.
        EXPECT_EQ(s.read("registry/demo/keep.txt"), "kept") << c.refused;
        EXPECT_EQ(s.read("registry/keep.txt"), "kept") << c.refused;
    }
    // Publishing a registry version folder onto itself would remove it first.
    s.write("registry/demo/1.0.0/zevo.pkg.json", kDemo);
    // The manifest gives demo and 1.0.0, so the target folder is exactly the path passed as the
    // source.
    const PkgRun r = run_entry({"publish", "registry/demo/1.0.0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] refusing to publish registry/demo/1.0.0: it lies inside its own registry folder "
                     "registry/demo/1.0.0\n");
    EXPECT_EQ(s.read("registry/demo/1.0.0/zevo.pkg.json"), kDemo);
}

// A package may not take a name the registry keeps its own files under:
// one called yanks.json would break every later yank, one called
// index.json the index for good.
TEST(PkgPublish, NamesOfTheRegistrysOwnFilesAreRefused) {
    Scratch s;
    clear_zevo_environment();
    InFolder in(s.root());
    s.write("demo/zevo.pkg.json", kDemo);
    // A real publish first, so that there is an index to compare against and a version to yank at
    // the end.
    ASSERT_EQ(run_entry({"publish", "demo"}).status, 0);
    const std::string index = s.read("registry/index.json");
    // The name keys is the registry's key folder, and api and health are the first parts of HTTP
    // endpoints. "Index.JSON" requires a comparison that ignores case, since on some file systems
    // it would be the same file as index.json.
    for (const char* name : {"index.json", "yanks.json", "advisories.json", "reports.json", "stats.json",
                             "owners.json", "keys", "api", "health", "Index.JSON"}) {
        s.write("p/zevo.pkg.json", "{\"name\": \"" + std::string(name) + "\", \"version\": \"1.0.0\"}");
        const PkgRun r = run_entry({"publish", "p"});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, "[error] refusing to publish: package name '" + std::string(name) +
                             "' is not one plain folder name\n");
        // For index.json this path runs through a regular file; fs::exists answers false there
        // instead of throwing.
        EXPECT_FALSE(fs::exists(s.root() / "registry" / name / "1.0.0")) << name;
    }
    // Refused publishes must leave the index byte for byte as it was.
    EXPECT_EQ(s.read("registry/index.json"), index);
    const PkgRun yanked = run_entry({"yank", "demo@1.0.0", "broken build"});
    EXPECT_EQ(yanked.status, 0) << yanked.err;
}

TEST(PkgPublish, CopySkipsTheRegistryAndGuardsLinks) {
    Scratch s;
    clear_zevo_environment();
    s.write("demo/zevo.pkg.json", kDemo);
    s.write("demo/real.txt", "inside");
    s.write("outside/secret.txt", "secret");
    // A relative target is resolved from the folder of the link, so this one stays inside the
    // package.
    fs::create_symlink("real.txt", s.root() / "demo/alias.txt");
    fs::create_directories(s.root() / "demo/sub");
    // Seen from demo/sub, ".." is demo, so following this link while copying would enter the same
    // tree again and again.
    fs::create_directory_symlink("..", s.root() / "demo/sub/up");
    {
        // The inner scope ends the stay in demo before the last part moves to the scratch root.
        // While it lasts, the registry is demo/registry, inside the folder being published.
        InFolder in(s.root() / "demo");
        // The loop first: a link back to a folder it lies in.
        PkgRun r = run_entry({"publish"});
        EXPECT_EQ(r.status, 1);
        // Without a path argument the link is named by its absolute path; with "demo" given,
        // further down, it is named by the relative one.
        EXPECT_EQ(r.err, "[error] publish copy failed: symbolic link " + (s.root() / "demo/sub/up").generic_string() +
                             " loops back into its own folder\n");
        // Removes the link itself; fs::remove does not follow it to demo.
        fs::remove(s.root() / "demo/sub/up");

        // The default registry folder inside the published folder.
        r = run_entry({"publish"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "[OK] published demo@1.0.0 -> registry/demo/1.0.0\n");
        EXPECT_FALSE(fs::exists(s.root() / "demo/registry/demo/1.0.0/registry"));
        EXPECT_EQ(s.read("demo/registry/demo/1.0.0/alias.txt"), "inside");
        // Reading alone would also succeed through a link, so this check is what shows that the
        // target's content was copied as a regular file.
        EXPECT_FALSE(fs::is_symlink(s.root() / "demo/registry/demo/1.0.0/alias.txt"));
        // The first successful run began without a registry; this one begins with a filled one
        // inside the source, which must be left out as well.
        r = run_entry({"publish"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(fs::exists(s.root() / "demo/registry/demo/1.0.0/registry"));
    }
    // The target is still in the scratch tree but outside demo: the boundary is the package
    // folder, not the current folder.
    fs::create_symlink(s.root() / "outside/secret.txt", s.root() / "demo/leak.txt");
    InFolder in(s.root());
    const PkgRun r = run_entry({"publish", "demo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] publish copy failed: symbolic link demo/leak.txt points outside the package\n");
    EXPECT_FALSE(fs::exists(s.root() / "registry/demo/1.0.0/leak.txt"));
}

TEST(PkgPublish, DryRunTouchesNeitherRegistryNorNetwork) {
    Scratch s;
    clear_zevo_environment();
    s.write("demo/zevo.pkg.json", kDemo);
    fs::create_directories(s.root() / "tmp");
    // The dry run builds its files under the temporary folder. Pointing TMPDIR at an empty folder
    // lets the test list exactly what the run left there.
    EnvVar tmp("TMPDIR", (s.root() / "tmp").string());
    // URL and token are both set, the state in which a normal publish uploads, so the absence of
    // curl runs below is due to --dry-run.
    EnvVar url("ZEVO_REGISTRY_URL", unreachable_registry_url());
    EnvVar token("ZEVO_REGISTRY_TOKEN", "t0ken");
    InFolder in(s.root());
    RecordCurl curl;

    const PkgRun r = run_entry({"publish", "demo", "--dry-run", "--json", "r.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[info] dry-run publish validated demo@1.0.0 without writing registry or uploading\n"
                     "[OK] publish report written: r.json\n"
                     "[OK] dry-run publish passed demo@1.0.0 -> registry/demo/1.0.0\n");
    EXPECT_TRUE(g_curl_runs.empty());
    EXPECT_FALSE(fs::exists(s.root() / "registry"));
    std::vector<fs::path> scratch;
    for (const auto& e : fs::directory_iterator(s.root() / "tmp")) scratch.push_back(e.path());
    // Must stop the test on failure, because scratch[0] is read next.
    ASSERT_EQ(scratch.size(), 1u);
    // A match at position 0 is a starts-with test; the rest of the folder name is left open.
    EXPECT_EQ(scratch[0].filename().string().rfind("zevo_publish_dry_run_demo_1.0.0_", 0), 0u);
    const fs::path bundle = scratch[0] / "package.zevobundle.json";
    EXPECT_TRUE(fs::exists(scratch[0] / "zevo.pkg.sig"));
    const std::string report = s.read("r.json");
    // The report's bundle path points into the temporary folder, which outlives the command, while
    // registry_dir names the folder a normal publish would write.
    EXPECT_NE(report.find("\"bundle\": \"" + bundle.generic_string() + "\""), std::string::npos);
    EXPECT_NE(report.find("\"registry_dir\": \"registry/demo/1.0.0\""), std::string::npos);
    EXPECT_NE(report.find("\"dry_run\": true,\n  \"remote_uploaded\": false\n"), std::string::npos);
}

TEST(PkgPublish, UploadsTheBundleToTheHttpRegistry) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    registry.route("POST", "/api/publish", 200, "{\"ok\":true}");
    s.write("demo/zevo.pkg.json", kDemo);
    InFolder in(s.root());
    // The extra slash must be dropped: the messages below show the bare URL, and the request
    // target is /api/publish with a single leading slash.
    EnvVar url("ZEVO_REGISTRY_URL", registry.url() + "/");

    // A URL without a token: local publish only.
    PkgRun r = run_entry({"publish", "demo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[info] ZEVO_REGISTRY_URL is set; set ZEVO_REGISTRY_TOKEN to upload during publish\n"
                     "[OK] published demo@1.0.0 -> registry/demo/1.0.0\n");
    EXPECT_TRUE(registry.recorded().empty());

    const std::string token = "s3cret-token";
    // Set only now, so the run above had the URL without a token and this one has both, which is
    // what turns the upload on.
    EnvVar tok("ZEVO_REGISTRY_TOKEN", token);
    RecordCurl curl;
    r = run_entry({"publish", "demo", "--json", "r.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[info] uploaded demo@1.0.0 to HTTP registry " + registry.url() +
                         "\n[OK] publish report written: r.json\n[OK] published demo@1.0.0 -> registry/demo/1.0.0\n");
    const std::vector<FakeRequest> seen = registry.recorded();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/publish");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer " + token);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    // The body is the local bundle file unchanged, so the upload can be compared with what the
    // registry folder holds.
    EXPECT_EQ(seen[0].body, s.read("registry/demo/1.0.0/package.zevobundle.json"));
    ASSERT_EQ(g_curl_runs.size(), 1u);
    // Command lines can be seen by other processes on the machine, so the token may not be in any
    // argument, although the server did receive it in the header.
    for (const std::string& word : g_curl_runs[0]) EXPECT_EQ(word.find(token), std::string::npos) << word;
    EXPECT_NE(s.read("r.json").find("\"remote_url\": \"" + registry.url() +
                                    "\",\n  \"dry_run\": false,\n  \"remote_uploaded\": true\n"),
              std::string::npos);

    // Refused: exit 1, no report, but the local version is there.
    registry.route("POST", "/api/publish", 401, "{\"error\":\"unauthorized\"}");
    // Without this, the files checked below could be left over from the successful run.
    fs::remove_all(s.root() / "registry");
    r = run_entry({"publish", "demo", "--json", "again.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] HTTP registry publish failed at " + registry.url() + "/api/publish\n");
    EXPECT_FALSE(fs::exists(s.root() / "again.json"));
    // A refused upload does not roll back the local publish: version folder, latest folder and
    // index entry are all in place despite exit status 1.
    EXPECT_TRUE(fs::exists(s.root() / "registry/demo/1.0.0/package.zevobundle.json"));
    EXPECT_TRUE(fs::exists(s.root() / "registry/demo/latest/zevo.pkg.json"));
    EXPECT_NE(s.read("registry/index.json").find("\"name\":\"demo\""), std::string::npos);
}

}  // namespace
