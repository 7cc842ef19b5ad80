// The install gate: warnings for every active advisory of the version, a
// refusal for a critical one unless the override allows it, and installs
// from the loopback registry whose answers ignore the query.
#include <filesystem>
#include <string>
#include <vector>

#include "curl_environment.h"
#include "registry/advisories.h"
#include "support/command_harness.h"

namespace {

using namespace pkg_test;

// Nothing is escaped, so titles and names given here must hold no quotes or backslashes. No comma
// is added either; a caller that wants a proper array puts it in.
std::string advisory(const std::string& id, const std::string& name, const std::string& version,
                     const std::string& severity, const std::string& status, const std::string& title) {
    return "{\"id\":\"" + id + "\",\"name\":\"" + name + "\",\"version\":\"" + version + "\",\"severity\":\"" +
           severity + "\",\"status\":\"" + status + "\",\"title\":\"" + title + "\"}";
}

// The command prints the requested name and version between these two parts.
const std::string kBlock = "[error] install blocked by active critical registry advisory for ";
const std::string kOverride = "; set ZEVO_ALLOW_CRITICAL_ADVISORY_INSTALL=1 to override\n";

TEST(PkgAdvisoryGate, WarnsAndBlocks) {
    Scratch s;
    InFolder in(s.root());
    clear_zevo_environment();
    const std::string unsafe = "[warning] registry advisory high demo@1.0.0: Unsafe parser\n";
    // The name has no "@" part because the advisory has no version, and the severity is printed in
    // lower case though some rows store "Critical".
    const std::string worm = "[warning] registry advisory critical my_pkg: Worm\n";
    struct Case {
        std::string file, name, version;
        const char* allow;  // nullptr: unset
        bool refused;
        std::string out, err;
    } cases[] = {
        {"", "demo", "1.0.0", nullptr, false, "", ""},
        {advisory("1", "demo", "1.0.0", "High", "active", "Unsafe parser"), "demo", "1.0.0", nullptr, false, unsafe, ""},
        {advisory("1", "demo", "1.0.0", "high", "resolved", "x") + advisory("2", "demo", "", "critical", "dismissed", "x") +
             advisory("3", "demo", "", "critical", "", "x") + advisory("4", "demo", "1.2.0", "critical", "active", "x"),
         "demo", "1.2.1", nullptr, false, "", ""},
        {advisory("w", "my_pkg", "", "Critical", "Active", "Worm"), "my-pkg", "2.0", nullptr, true, worm,
         kBlock + "my-pkg@2.0" + kOverride},
        {advisory("w", "my_pkg", "", "Critical", "Active", "Worm"), "my_pkg", "", nullptr, true, worm,
         kBlock + "my_pkg@" + kOverride},
        // Every warning comes before the refusal.
        {advisory("1", "demo", "1.0.0", "High", "active", "Unsafe parser") +
             advisory("w", "demo", "", "critical", "active", ""),
         "demo", "1.0.0", nullptr, true, "[warning] registry advisory critical demo\n" + unsafe,
         kBlock + "demo@1.0.0" + kOverride},
    };
    // Copied into a vector so that the two loops can append a row for each override value.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Being set is not enough: the empty text and these words, in whatever case, leave the refusal
    // in place.
    for (const char* refusing : {"", "0", "false", "NO", "Off"})
        all.push_back({advisory("w", "my_pkg", "", "critical", "active", "Worm"), "my_pkg", "1.0", refusing, true, worm,
                       kBlock + "my_pkg@1.0" + kOverride});
    // Other values lift the refusal, but the warning is still printed.
    for (const char* allowing : {"1", "yes", "true", "anything"})
        all.push_back({advisory("w", "my_pkg", "", "critical", "active", "Worm"), "my_pkg", "1.0", allowing, false,
                       worm, ""});
    for (const Case& c : all) {
        SCOPED_TRACE(c.file + " " + c.name + "@" + c.version + " allow=" + (c.allow ? c.allow : "(unset)"));
        // Rows with several records place them side by side without commas; the reader accepts
        // that, since it looks for flat objects. An empty text gives an empty list.
        s.write("registry/advisories.json", "{\"advisories\": [" + c.file + "]}");
        if (c.allow) ::setenv("ZEVO_ALLOW_CRITICAL_ADVISORY_INSTALL", c.allow, 1);
        // A true result means the install is refused; it is turned into status 1. The override is
        // unset right after the run, so it cannot leak into the next row.
        const CommandResult r =
            run_in_process([&] { return ZevoPkg::check_install_advisories(c.name, c.version) ? 1 : 0; });
        ::unsetenv("ZEVO_ALLOW_CRITICAL_ADVISORY_INSTALL");
        EXPECT_EQ(r.status, c.refused ? 1 : 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(PkgAdvisoryGate, InstallFromTheLoopbackRegistry) {
    Scratch s;
    CurlEnvironment env(s.root());
    FakeRegistry registry;
    registry.serve("/demo/1.0.0/package.zevobundle.json",
                   bundle({{"zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"1.0.0\"}"}}));
    // Kept as text because the file is put back before later runs and compared after the refused
    // one.
    const std::string project = "{\n  \"name\": \"app\",\n  \"dependencies\": {}\n}\n";
    s.write("zevo.pkg.json", project);
    InFolder in(s.root());
    EnvVar url("ZEVO_REGISTRY_URL", registry.url());
    const std::string asked = "/api/advisories?name=demo&version=1.0.0&status=active";
    const std::string installed = "[OK] installed demo@1.0.0 -> packages/demo from " + registry.url() +
                                  "/demo/1.0.0/package.zevobundle.json\n";

    // An answer that ignores the query is filtered again here.
    registry.serve(asked, "{\"advisories\": [" + advisory("1", "demo", "1.0.0", "high", "active", "Unsafe parser") + "," +
                              advisory("2", "other", "", "critical", "active", "Not ours") + "," +
                              advisory("3", "demo", "0.9.0", "critical", "active", "Older") + "," +
                              advisory("4", "demo", "", "critical", "resolved", "Fixed") + "]}");
    // Just the first of the four records applies: the others are for another package, for version
    // 0.9.0, or resolved. Had the critical ones not been filtered out, this install would be
    // refused.
    PkgRun r = run_entry({"install", "demo@1.0.0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[warning] registry advisory high demo@1.0.0: Unsafe parser\n" + installed);
    // The advisory lookup is the last request, so the bundle was fetched before the gate was
    // asked.
    EXPECT_EQ(registry.requests().back(), asked);

    // No answer at all is no advisory.
    for (const std::string& answer : {std::string(""), std::string("not json")}) {
        // The gate lets the install go on here, while the advisories command reports an empty
        // answer as an error.
        registry.serve(asked, answer);
        s.write("zevo.pkg.json", project);
        r = run_entry({"install", "demo@1.0.0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, installed);
    }

    registry.serve(asked, "{\"advisories\": [" + advisory("c", "demo", "", "CRITICAL", "active", "Worm") + "]}");
    s.write("zevo.pkg.json", project);
    // The earlier installs left packages/demo behind; without this removal the check below could
    // not tell whether the refused install had written it.
    std::filesystem::remove_all(s.root() / "packages");
    r = run_entry({"install", "demo@1.0.0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[warning] registry advisory critical demo: Worm\n");
    EXPECT_EQ(r.err, kBlock + "demo@1.0.0" + kOverride);
    EXPECT_FALSE(std::filesystem::exists(s.root() / "packages/demo"));
    // The refusal must come before the project file is touched, so no dependency is recorded for a
    // package that was not installed.
    EXPECT_EQ(s.read("zevo.pkg.json"), project);
}

}  // namespace
