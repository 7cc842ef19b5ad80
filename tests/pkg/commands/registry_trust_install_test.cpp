// Install and restore check what they fetch before it lands in packages/:
// the index's hash for the version and the package's signature (required
// under a trust anchor). A refusal leaves the store, the manifest and the
// lock as they were. Keys are made at test time by openssl; the HTTP
// registry is a loopback stand-in serving tampered bundles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/digests.h"
#include "pkg_test_support.h"
#include "registry/http_transport.h"
#include "registry/package_bundles.h"
#include "support/fake_registry.h"
#include "trust/package_hash.h"
#include "trust/package_signature.h"
#include "trust/test_keys.h"

namespace {

using namespace pkg_test;
namespace fs = std::filesystem;

// Install starts from this manifest, which declares nothing, and restore starts from kWithFoo,
// since restore fetches what the manifest lists. Both then aim at the same foo 1.2.0, so one table
// of cases can serve the two commands.
const std::string kProject = "{\n  \"name\": \"app\",\n  \"dependencies\": {}\n}\n";
const std::string kWithFoo = "{\n  \"name\": \"app\",\n  \"dependencies\": {\n    \"foo\": \"registry:foo@1.2.0\"\n  }\n}\n";
const std::string kManifest = "{\"name\": \"foo\", \"version\": \"1.2.0\"}";

// An empty hash is written as "hash":"", which leaves the index with nothing to compare. The case
// with the forged bundle uses this, so that its refusal has to come from the signature check and
// not from the index.
std::string index_with(const std::string& hash) {
    return "{\n  \"packages\": [\n    {\"name\":\"foo\",\"version\":\"1.2.0\",\"bundle\":\"foo/1.2.0/"
           "package.zevobundle.json\",\"hash\":\"" + hash + "\"}\n  ]\n}\n";
}

// A signed copy of foo in `folder`, with its bundle text and canonical hash.
struct Made {
    // The bundle is the text an HTTP registry serves. The hash is package_hash of the folder,
    // which is a different value from the SHA-256 of the bundle text; the cases use both.
    std::string bundle, hash;
};
// Entries of env have the form NAME=value and are put in this process's environment just for the
// signing call. With no entries the signature file written is a plain integrity record, and with
// signed_package false there is no signature file at all.
Made make_foo(const fs::path& folder, const std::string& code, const std::vector<std::string>& env,
             bool signed_package = true) {
    // Files left over from an earlier call would otherwise end up in the new package.
    fs::remove_all(folder);
    fs::create_directories(folder / "src");
    // The stream is a temporary, so it is closed at the end of the statement and the bytes are on
    // file before anything below reads the folder.
    std::ofstream(folder / "zevo.pkg.json", std::ios::binary) << kManifest;
    std::ofstream(folder / "src/foo.zevo", std::ios::binary) << code;
    std::vector<std::string> names;
    for (const std::string& e : env) {
        // The split is at the first '=', so a value may itself hold one. An entry without '=' does
        // not fit this code.
        const std::size_t eq = e.find('=');
        names.push_back(e.substr(0, eq));
        ::setenv(names.back().c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // Signing has to follow the writing of the sources it covers and come before the bundle is
    // built, so that the bundle carries the signature file.
    if (signed_package) {
        EXPECT_TRUE(ZevoPkg::write_package_signature(folder));
    }
    // A key left in the environment would also sign the next package made with an empty env, and
    // the integrity-record cases would then test something else. The variables are removed, not
    // put back to an earlier value.
    for (const std::string& n : names) ::unsetenv(n.c_str());
    Made made;
    EXPECT_TRUE(ZevoPkg::package_bundle_text(folder, made.bundle));
    made.hash = ZevoPkg::package_hash(folder);
    return made;
}

// Tests start from a project that already has foo 1.0.0 in its store and a lock file with made-up
// text, so that a rewrite of either by a refused command shows up in expect_unchanged.
class PkgTrustedInstall : public ::testing::Test {
protected:
    void SetUp() override {
        clear_zevo_environment();
        use_loopback_without_proxy();
        // A fatal failure in SetUp keeps the test body from running, so no case runs without its
        // keys.
        ASSERT_TRUE(test_keys().made());
        s_.write("keys/team.pem", read_file(test_keys().path("pub.pem")));
        s_.write("zevo.pkg.json", kProject);
        s_.write("zevo.lock.json", "{\"lock\": \"as before\"}\n");
        s_.write("packages/foo/zevo.pkg.json", "{\"name\": \"foo\", \"version\": \"1.0.0\"}");
    }
    // The refusal left everything as it was.
    void expect_unchanged(const std::string& manifest, const std::string& label) {
        EXPECT_EQ(s_.read("zevo.pkg.json"), manifest) << label;
        EXPECT_EQ(s_.read("zevo.lock.json"), "{\"lock\": \"as before\"}\n") << label;
        EXPECT_EQ(s_.read("packages/foo/zevo.pkg.json"), "{\"name\": \"foo\", \"version\": \"1.0.0\"}") << label;
        // The old foo has no src folder while the packages from make_foo do, so a src folder here
        // means files of the refused package got in.
        EXPECT_FALSE(fs::exists(s_.root() / "packages/foo/src")) << label;
    }
    Scratch s_;
    FakeRegistry registry_;
};

TEST_F(PkgTrustedInstall, HttpBundlesAreCheckedBeforeTheyLand) {
    const std::vector<std::string> team = {"ZEVO_SIGNING_PRIVATE_KEY=" + test_keys().path("key.pem"),
                                           "ZEVO_SIGNING_KEY_ID=team"};
    const Made good = make_foo(s_.root() / "made/good", "print(\"good\")\n", team);
    const Made evil = make_foo(s_.root() / "made/evil", "print(\"evil\")\n", {});  // integrity record only
    const Made bare = make_foo(s_.root() / "made/bare", "print(\"bare\")\n", {}, false);
    // The good package's signature over the evil bytes: its hash fails.
    s_.write("made/evil/zevo.pkg.sig", s_.read("made/good/zevo.pkg.sig"));
    // The forged bundle is built after the signature file was swapped. evil.bundle was captured
    // before that and still holds its own integrity record, so the two bundles have the same code
    // but different signatures.
    std::string forged;
    ASSERT_TRUE(ZevoPkg::package_bundle_text(s_.root() / "made/evil", forged));

    const std::string anchor = "ZEVO_SIGNING_PUBLIC_KEY_DIR=" + (s_.root() / "keys").string();
    const std::string refused = "[error] refusing to install foo@1.2.0: ";
    // The rows pair what the index records with what the server sends. An index hash may be the
    // package hash or the SHA-256 of the bundle text, as the accepted rows show. The same evil
    // bundle is accepted without an anchor and refused with one, which isolates the effect of the
    // anchor.
    struct Case {
        const char* label;
        std::string index_hash, bundle;
        bool anchored;
        std::string err;  // empty: installed
    } cases[] = {
        {"index hash of another package", good.hash, evil.bundle, false,
         refused + "package hash mismatch (registry index records " + good.hash +
             ", the downloaded package hashes " + evil.hash + ")"},
        {"index records the bundle text's hash", ZevoPkg::sha256_text(good.bundle), good.bundle, true, ""},
        {"signature over other bytes", "", forged, false, refused + "package hash mismatch for foo@1.2.0"},
        {"integrity record, no anchor", evil.hash, evil.bundle, false, ""},
        {"integrity record under an anchor", evil.hash, evil.bundle, true,
         refused + "public-key signature by a trusted key required for foo@1.2.0: the record is not a public-key "
                   "signature (algorithm sha256-canonical-v1, keyId=unsigned-integrity)"},
        {"no signature under an anchor", bare.hash, bare.bundle, true,
         refused + "it carries no zevo.pkg.sig and a trusted public key is configured"},
        {"trusted signature under an anchor", good.hash, good.bundle, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        registry_.serve("/index.json", index_with(c.index_hash));
        registry_.serve("/foo/1.2.0/package.zevobundle.json", c.bundle);
        registry_.serve("/api/advisories", "{\"advisories\": []}");
        std::vector<std::string> env = {"ZEVO_REGISTRY_URL=" + registry_.url()};
        if (c.anchored) env.push_back(anchor);
        for (const char* command : {"install", "restore"}) {
            SCOPED_TRACE(command);
            const std::string manifest = std::string(command) == "install" ? kProject : kWithFoo;
            // An accepted run leaves foo 1.2.0 in the store, so the old version is put back before
            // the next command. The lock is not rewritten here, so a refused row that follows an
            // accepted one also fails if the earlier install touched the lock.
            fs::remove_all(s_.root() / "packages/foo");
            s_.write("packages/foo/zevo.pkg.json", "{\"name\": \"foo\", \"version\": \"1.0.0\"}");
            s_.write("zevo.pkg.json", manifest);
            const PkgRun r = std::string(command) == "install" ? run_zevopkg(s_.root(), {"install", "foo@1.2.0"}, env)
                                                               : run_zevopkg(s_.root(), {"restore"}, env);
            if (c.err.empty()) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(s_.read("packages/foo/zevo.pkg.json"), kManifest);
            } else {
                EXPECT_EQ(r.status, 1);
                // The message is searched for, not compared whole, because restore adds a closing
                // error line of its own after the reason.
                EXPECT_NE(r.err.find(c.err + "\n"), std::string::npos) << r.err;
                expect_unchanged(manifest, c.label);
            }
        }
    }
}

TEST_F(PkgTrustedInstall, LocalRegistryFoldersAreCheckedToo) {
    make_foo(s_.root() / "registry/foo/1.2.0", "print(\"published\")\n", {});
    {
        InFolder in(s_.root());
        ASSERT_EQ(run_entry({"index"}).status, 0);
    }
    // The hash has to be taken before the source is changed below, as it stands for what the index
    // recorded.
    const std::string recorded = ZevoPkg::package_hash(s_.root() / "registry/foo/1.2.0");
    // Changed in the registry after it was indexed (and re-signed, so the
    // signature alone would not notice).
    s_.write("registry/foo/1.2.0/src/foo.zevo", "print(\"swapped\")\n");
    fs::remove(s_.root() / "registry/foo/1.2.0/zevo.pkg.sig");
    ASSERT_TRUE(ZevoPkg::write_package_signature(s_.root() / "registry/foo/1.2.0"));
    const std::string err = "[error] refusing to install foo@1.2.0: package hash mismatch (registry index records " +
                            recorded + ", the downloaded package hashes " +
                            ZevoPkg::package_hash(s_.root() / "registry/foo/1.2.0") + ")\n";
    // No registry URL is passed, so foo comes from the registry folder. No version is given
    // either, and the error shows it was resolved to 1.2.0.
    PkgRun r = run_zevopkg(s_.root(), {"install", "foo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, err);
    expect_unchanged(kProject, "install");
    s_.write("zevo.pkg.json", kWithFoo);
    r = run_zevopkg(s_.root(), {"restore"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(err), std::string::npos) << r.err;
    expect_unchanged(kWithFoo, "restore");

    // Indexed again, it installs.
    s_.write("zevo.pkg.json", kProject);
    // The new index records the hash of the folder as it now stands, which is what lets the same
    // swapped bytes through.
    r = run_zevopkg(s_.root(), {"index"});
    r = run_zevopkg(s_.root(), {"install", "foo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(s_.read("packages/foo/src/foo.zevo"), "print(\"swapped\")\n");
}

// The source alone is 20000 bytes, well past the lowered limit of 4096, and the index hash is
// right, so size is the one reason left to refuse. The error text names 1 GiB whatever limit is
// set.
TEST_F(PkgTrustedInstall, OversizedBundlesAreRefused) {
    const Made good = make_foo(s_.root() / "made/good", std::string(20000, 'x'), {});
    registry_.serve("/index.json", index_with(good.hash));
    registry_.serve("/foo/1.2.0/package.zevobundle.json", good.bundle);
    InFolder in(s_.root());
    EnvVar url("ZEVO_REGISTRY_URL", registry_.url());
    // The limit is set in this process, so the command has to run through run_entry, with InFolder
    // and EnvVar supplying the folder and registry that run_zevopkg would take as arguments.
    ZevoPkg::set_bundle_limit_for_testing(4096);
    PkgRun r = run_entry({"install", "foo@1.2.0"});
    // Zero brings back the normal limit. It is reset before the checks so that the second install
    // below can accept the very same bundle.
    ZevoPkg::set_bundle_limit_for_testing(0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] registry bundle exceeds the 1 GiB package limit: " + registry_.url() +
                         "/foo/1.2.0/package.zevobundle.json\n");
    expect_unchanged(kProject, "oversized");
    r = run_entry({"install", "foo@1.2.0"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
