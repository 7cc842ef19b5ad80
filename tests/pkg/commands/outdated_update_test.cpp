// The outdated and update commands against a registry folder whose index the
// tests write themselves (for yanked entries and owners), and against an
// unreachable HTTP registry.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dependency_fixtures.h"
#include "pkg_test_support.h"
#include "trust/package_hash.h"
#include "support/fake_registry.h"

namespace {

using namespace pkg_test;
namespace fs = std::filesystem;

// The recorded hash of a version: its folder's real one, since install
// checks it, or a stand-in for a version that has no folder.
std::filesystem::path g_registry;
// Reads the disk at the time of the call, so g_registry must be set and the version published
// beforehand. After SetUp, x 1.3.0 gives its folder's hash, while y 1.0.0, which has no folder,
// gives "h-y1.0.0".
std::string recorded_hash(const std::string& name, const std::string& version) {
    const std::filesystem::path folder = g_registry / name / version;
    return std::filesystem::exists(folder) ? ZevoPkg::package_hash(folder) : "h-" + name + version;
}

// extra is pasted in behind the owner and must bring its own leading comma, as in ,"yanked":true.
std::string index_entry(const std::string& name, const std::string& version, const std::string& extra = "") {
    return "{\"name\":\"" + name + "\",\"version\":\"" + version + "\",\"bundle\":\"" + name + "/" + version +
           "/package.zevobundle.json\",\"hash\":\"" + recorded_hash(name, version) + "\",\"owner\":\"ann\"" +
           extra + "}";
}

// x is held to ^1.2.0 by the manifest; y is newer than the registry; z is
// installed without being named, so any newer version counts.
class PkgOutdated : public ::testing::Test {
protected:
    // The order matters: the registry path is set and the versions are published before
    // write_index, because the index records hashes taken from those folders.
    void SetUp() override {
        clear_zevo_environment();
        s.write("app/zevo.pkg.json", project);
        s.write("app/packages/x/zevo.pkg.json", manifest("x", "1.2.0"));
        s.write("app/packages/y/zevo.pkg.json", manifest("y", "5.0.0"));
        s.write("app/packages/z/zevo.pkg.json", manifest("z", "1.0.0"));
        // A folder without a manifest has no version to compare; it appears in none of the
        // expected outputs.
        s.write("app/packages/no_manifest/a.zevo", "");
        g_registry = s.root() / "app/registry";
        // Of these three, x may move only to 1.3.0: the index marks 1.4.0 as yanked, and 2.0.0
        // lies outside ^1.2.0.
        for (const char* v : {"1.3.0", "1.4.0", "2.0.0"}) publish(s, "x", v);
        publish(s, "z", "3.0.0");
        write_index({});
    }

    // Rewrites the whole index, with the extra entries ahead of the standard ones.
    void write_index(const std::vector<std::string>& more) const {
        std::vector<std::string> entries = more;
        // y is listed without having a folder, which does no harm because the installed 5.0.0 is
        // newer and no test here installs y from the registry.
        for (const std::string& e : {index_entry("x", "1.3.0"), index_entry("x", "1.4.0", ",\"yanked\":true"),
                                     index_entry("x", "2.0.0"), index_entry("y", "1.0.0"), index_entry("z", "3.0.0")})
            entries.push_back(e);
        std::string text = "{\n  \"packages\": [";
        for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? ",\n    " : "\n    ") + entries[i];
        s.write("app/registry/index.json", text + "\n  ]\n}\n");
    }

    // Serves both reports, which differ in their key names: current and latest for outdated,
    // previous and installed for update. The hash is taken when the row is built, so the version's
    // folder must still be there.
    static std::string row(const std::string& name, const std::string& first, const std::string& second,
                           const std::string& first_key, const std::string& second_key, const std::string& version,
                           const std::string& spec) {
        return "    {\n      \"name\": \"" + name + "\",\n      \"" + first_key + "\": \"" + first + "\",\n      \"" +
               second_key + "\": \"" + second + "\",\n      \"dependency_spec\": \"" + spec +
               "\",\n      \"bundle\": \"" + name + "/" + version + "/package.zevobundle.json\",\n      \"hash\": \"" +
               recorded_hash(name, version) + "\",\n      \"owner\": \"ann\"\n    }";
    }

    const std::string project = manifest("app", "0.1.0", {{"x", "^1.2.0"}, {"y", "*"}});
    Scratch s;
};

// Runs outdated as text and as JSON, with and without a name, and then the refusals of both
// commands.
TEST_F(PkgOutdated, TextJsonAndFilters) {
    InFolder in(s.root() / "app");
    PkgRun r = run_entry({"outdated"});
    EXPECT_EQ(r.status, 0) << r.err;
    // y is left out although its versions differ, since an older registry version is no update.
    EXPECT_EQ(r.out, "Package  Current  Latest\nx  1.2.0  1.3.0\nz  1.0.0  3.0.0\n");

    r = run_entry({"outdated", "--json"});
    EXPECT_EQ(r.status, 0);
    // For outdated, --json takes no path and prints to standard output. z has an empty
    // dependency_spec because the manifest does not name it.
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.package.outdated.v1\",\n  \"query\": \"\",\n  \"up_to_date\": false,\n"
                     "  \"count\": 2,\n  \"packages\": [\n" +
                         row("x", "1.2.0", "1.3.0", "current", "latest", "1.3.0", "^1.2.0") + ",\n" +
                         row("z", "1.0.0", "3.0.0", "current", "latest", "3.0.0", "") + "\n  ]\n}\n");

    r = run_entry({"outdated", "y"});
    EXPECT_EQ(r.out, "All packages are up to date for y\n");
    // The word after --json is read as the package name here, not as a report path.
    r = run_entry({"outdated", "--json", "y"});
    EXPECT_EQ(r.out, "{\n  \"schema\": \"zevo.package.outdated.v1\",\n  \"query\": \"y\",\n  \"up_to_date\": true,\n"
                     "  \"count\": 0,\n  \"packages\": []\n}\n");

    // Names are normalised before the lookup, so the message for no-such says no_such. The two
    // commands part over "-v", which outdated refuses as an argument.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"outdated", "no-such"}, 1, "", "installed package not found: no_such"},
        {{"outdated", "-v"}, 1, "", "outdated accepts one optional package name and optional --json"},
        {{"outdated", "x", "y"}, 1, "", "outdated accepts one optional package name and optional --json"},
        {{"outdated", "x", "--help"}, 0, "Usage: zevopkg outdated [name] [--json]\n", ""},
        {{"update", "no-such"}, 1, "", "installed package not found: no_such"},
        {{"update", "--json"}, 1, "", "update --json requires an output path"},
        {{"update", "x", "y"}, 1, "", "update accepts one optional package name and optional --json"},
        {{"update", "--json="}, 1, "", "update --json requires an output path"},
        {{"update", "--json", ""}, 1, "", "update --json requires an output path"},
        {{"update", "-h"}, 0, "Usage: zevopkg update [name] [--json report.json]\n", ""},
        // update takes a word beginning with "-" as the name.
        {{"update", "-v"}, 1, "", "installed package not found: _v"},
    };
    for (const Case& c : cases) {
        r = run_entry(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.out, c.out) << c.args[1];
        EXPECT_EQ(r.err, c.err.empty() ? "" : "[error] " + c.err + "\n") << c.args[1];
    }
    // x had an update waiting all along, so an unchanged manifest shows that none of these runs
    // performed one.
    EXPECT_EQ(s.read("app/zevo.pkg.json"), project);
}

// One failing package must not stop the others, and an update within a range must not narrow that
// range in the manifest.
TEST_F(PkgOutdated, UpdateKeepsTheRangeAndGoesOnAfterAFailure) {
    InFolder in(s.root() / "app");
    // a is listed in the index but has no version folder: its install
    // fails, and x after it is still updated.
    s.write("app/packages/a/zevo.pkg.json", manifest("a", "0.1.0"));
    write_index({index_entry("a", "0.2.0")});
    // Without z, just a and x have something newer in the index.
    fs::remove_all("packages/z");

    PkgRun r = run_entry({"update", "--json", "u.json"});
    EXPECT_EQ(r.status, 1);
    // The "Updating" line is printed before the install is tried, so a has one without an [OK]
    // line after it. The report is still written.
    EXPECT_EQ(r.out, "Updating a 0.1.0 -> 0.2.0\nUpdating x 1.2.0 -> 1.3.0\n[OK] installed x -> packages/x\n"
                     "[OK] update report written: u.json\n");
    EXPECT_EQ(r.err, "[error] package source not found: a@0.2.0 (set ZEVO_REGISTRY or ZEVO_REGISTRY_URL)\n"
                     "[error] package update failed\n");
    // A failed package is counted but gets no row, so the list holds x alone.
    EXPECT_EQ(s.read("app/u.json"), "{\n  \"schema\": \"zevo.package.update.v1\",\n  \"query\": \"\",\n"
                                    "  \"passed\": false,\n  \"updated_count\": 1,\n  \"failed_count\": 1,\n"
                                    "  \"packages\": [\n" +
                                        row("x", "1.2.0", "1.3.0", "previous", "installed", "1.3.0", "^1.2.0") +
                                        "\n  ]\n}\n");
    // x keeps "^1.2.0" and is not pinned to the version that was installed.
    EXPECT_EQ(s.read("app/zevo.pkg.json"), project);
    EXPECT_NE(s.read("app/packages/x/zevo.pkg.json").find("1.3.0"), std::string::npos);

    // Nothing left to do.
    fs::remove_all("packages/a");
    // With a gone, which would have failed again, x now stands at 1.3.0, the highest version it
    // may take.
    r = run_entry({"update", "--json", "u.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] update report written: u.json\nNo package updates available\n");
    EXPECT_EQ(s.read("app/u.json"), "{\n  \"schema\": \"zevo.package.update.v1\",\n  \"query\": \"\",\n"
                                    "  \"passed\": true,\n  \"updated_count\": 0,\n  \"failed_count\": 0,\n"
                                    "  \"packages\": []\n}\n");
    s.write("app/blocker", "x");
    r = run_entry({"update", "x", "--json", "blocker/u.json"});
    EXPECT_EQ(r.status, 1);
    // Even with nothing to update, an unwritable report fails the run, and the usual "No package
    // updates available" is not printed.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "[error] failed to write update JSON report: blocker/u.json\n");
}

// Naming z limits the run to it: x is outdated as well but has no line in the output.
TEST_F(PkgOutdated, UpdateRecordsAnUnnamedPackage) {
    InFolder in(s.root() / "app");
    const PkgRun r = run_entry({"update", "z"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Updating z 1.0.0 -> 3.0.0\n[OK] installed z -> packages/z\n[OK] updated 1 package(s)\n");
    // A package the manifest does not name is added with its exact version. The entry is spliced
    // into the existing text, which is why the comma stands on a line of its own and the x and y
    // lines keep their form.
    EXPECT_EQ(s.read("app/zevo.pkg.json"),
              "{\n  \"name\": \"app\",\n  \"version\": \"0.1.0\",\n  \"dependencies\": {\n    \"x\": \"^1.2.0\",\n"
              "    \"y\": \"*\"\n  ,\n    \"z\": \"registry:z@3.0.0\"\n  }\n}\n");
}

// With nothing installed both commands succeed without an index, but once a registry URL is set an
// unreachable index is an error even then.
TEST(PkgOutdatedEmpty, NoStoreAndNoIndex) {
    clear_zevo_environment();
    Scratch s;
    s.write("app/zevo.pkg.json", manifest("app", "0.1.0"));
    InFolder in(s.root() / "app");
    EXPECT_EQ(run_entry({"outdated"}).out, "All packages are up to date\n");
    EXPECT_EQ(run_entry({"update"}).out, "No package updates available\n");

    // A port that was bound and closed again answers nobody.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port is left at zero by the initialisation above, so bind lets the system pick a free
    // one.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Reads back the port that was picked; it is in network byte order, hence the ntohs in the
    // URL.
    ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(sock);
    use_loopback_without_proxy();
    // Set after the first two runs, which therefore go without a URL.
    EnvVar url("ZEVO_REGISTRY_URL", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    for (const char* word : {"outdated", "update"}) {
        const PkgRun r = run_entry({word});
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.err, "[error] registry index not found; set ZEVO_REGISTRY or ZEVO_REGISTRY_URL\n") << word;
    }
}

}  // namespace
