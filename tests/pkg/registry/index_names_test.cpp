// Names and versions read from a command line or a registry's files reach
// paths only as plain folder names: advisory, verify-registry over a
// hand-edited index, and the local registry's manifest reader (and the
// resolution that uses it) refuse the others with one wording.
#include <string>

#include "command_cases.h"
#include "registry/registry_manifest.h"
#include "support/command_harness.h"

namespace {

using namespace pkg_test;

TEST(PkgIndexNames, AdvisoryRefusesNamesThatLeaveTheRegistry) {
    Scratch s;
    clear_zevo_environment();
    InFolder in(s.root());
    s.write("registry/demo/1.0.0/package.zevobundle.json", "{}");
    // A real bundle stands outside the registry as well, so a refusal cannot be explained by a
    // missing file.
    s.write("outside/1.0.0/package.zevobundle.json", "{}");
    const std::vector<std::string> tail = {"critical", "Remote code", "runs what it downloads"};
    auto words = [&](const std::string& target) {
        std::vector<std::string> w = {"advisory", target};
        w.insert(w.end(), tail.begin(), tail.end());
        return w;
    };
    // The target splits at "@" into name and version, and both are checked. Joined unchecked,
    // registry/../outside/1.0.0 and registry/demo/../../outside/1.0.0 would both reach the outside
    // folder made above. The bare ".." shows that a name without any slash can be refused too.
    expect_cases({
        {words("../outside@1.0.0"), 1, "",
         error_line("refusing to record advisory: package name '../outside' is not one plain folder name")},
        {words(".."), 1, "", error_line("refusing to record advisory: package name '..' is not one plain folder name")},
        {words("demo@../../outside/1.0.0"), 1, "",
         error_line("refusing to record advisory: version '../../outside/1.0.0' is not one plain folder name")},
    });
    EXPECT_FALSE(fs::exists(s.root() / "registry/advisories.json"));
    // The same words with a plain target succeed, which ties the refusals to the target alone.
    // This runs after the check for advisories.json, since a recorded advisory may create that
    // file.
    EXPECT_EQ(run_entry(words("demo@1.0.0")).status, 0);
}

TEST(PkgIndexNames, VerifyRegistryReadsNothingOutsideIt) {
    Scratch s;
    clear_zevo_environment();
    InFolder in(s.root());
    s.write("demo/zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"1.0.0\"}");
    const PkgRun published = run_entry({"publish", "demo"});
    ASSERT_EQ(published.status, 0) << published.err;
    ASSERT_TRUE(fs::is_directory(s.root() / "registry/demo/1.0.0")) << published.out;
    // What a reach outside would find: a whole, signed package.
    fs::create_directories(s.root() / "outside");
    // Copying the published folder gives the outside package everything a genuine one has, so only
    // the path rules can make the entries fail.
    fs::copy(s.root() / "registry/demo/1.0.0", s.root() / "outside/1.0.0", fs::copy_options::recursive);
    // Each entry breaks one rule: the first the name, the second the version, the third the bundle
    // path while its name and version are plain.
    s.write("registry/index.json",
            "{\"packages\": [\n"
            "{\"name\":\"../outside\",\"version\":\"1.0.0\"},\n"
            "{\"name\":\"demo\",\"version\":\"../../outside/1.0.0\"},\n"
            "{\"name\":\"demo\",\"version\":\"1.0.0\",\"bundle\":\"../outside/1.0.0/package.zevobundle.json\"}\n"
            "]}\n");
    const PkgRun r = run_entry({"verify-registry"});
    EXPECT_EQ(r.status, 1);
    // These refusals go to standard output, unlike those of advisory, which go to standard error.
    // Refused entries still count as packages, hence 3 packages and 3 errors.
    for (const char* line :
         {"[error] ../outside@1.0.0 refused: package name '../outside' is not one plain folder name\n",
          "[error] demo@../../outside/1.0.0 refused: version '../../outside/1.0.0' is not one plain folder name\n",
          "[error] demo@1.0.0 refused: bundle path '../outside/1.0.0/package.zevobundle.json' leaves the registry\n",
          "verify-registry: 3 package(s), 0 warning(s), 3 error(s)\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_EQ(r.out.find("outside/1.0.0 signature"), std::string::npos) << r.out;
}

TEST(PkgIndexNames, LocalManifestReaderAndResolution) {
    Scratch s;
    clear_zevo_environment();
    InFolder in(s.root());
    // From registry/demo, the version "../../secret" leads to this manifest. Its dependency
    // "leaked" is a marker that would surface in the output if the file were read.
    s.write("secret/zevo.pkg.json", "{\"name\": \"secret\", \"dependencies\": {\"leaked\": \"*\"}}");
    s.write("registry/demo/1.0.0/zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"1.0.0\"}");
    // The exit status carries the length of the returned text, so status 0 means that the refused
    // read gave back nothing.
    const CommandResult read = run_in_process([] {
        return static_cast<int>(ZevoPkg::registry_package_manifest("demo", "../../secret").size());
    });
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.err, error_line("refusing to read registry manifest: version '../../secret' is not one plain "
                                   "folder name"));
    EXPECT_EQ(ZevoPkg::registry_package_manifest("demo", "1.0.0"), "{\"name\": \"demo\", \"version\": \"1.0.0\"}");

    s.write("registry/index.json", "{\"packages\": [{\"name\":\"demo\",\"version\":\"../../secret\"}]}\n");
    // The "*" accepts any version, so the resolver does come to the index entry whose version is a
    // path.
    s.write("zevo.pkg.json", "{\"name\": \"app\", \"dependencies\": {\"demo\": \"*\"}}");
    const PkgRun r = run_entry({"resolve"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("[resolve] refusing to resolve demo: version '../../secret' is not one plain folder name\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("leaked"), std::string::npos) << r.out;
}

}  // namespace
