// A configured trust anchor (an explicit public key, a trusted key folder,
// or keys stored by trust-key in the user's own store) admits only
// public-key signatures by a trusted key: integrity-only, keyed,
// algorithm-less and unknown-key records are refused by verify and
// verify-policy, and a public-key signature is never replaced by a weaker
// record. Keys shipped by the folder checked or by a registry are never
// anchors. Keys are made at test time by openssl.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pkg_test_support.h"
#include "registry/package_bundles.h"
#include "support/command_harness.h"
#include "support/fake_registry.h"
#include "test_keys.h"
#include "trust/package_hash.h"
#include "trust/package_signature.h"
#include "trust/tool_policy_signature.h"

namespace {

using namespace pkg_test;

class PkgTrustAnchor : public ::testing::Test {
protected:
    void SetUp() override {
        clear_zevo_environment();
        ASSERT_TRUE(test_keys().made());
        s_.write("demo/zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"1.0.0\"}");
        s_.write("demo/src/main.zevo", "print(1)\n");
        s_.write("keys/team.pem", read_file(test_keys().path("pub.pem")));
    }
    // Signs demo afresh (any earlier record removed first).
    void sign(const Env& env) {
        fs::remove(s_.root() / "demo/zevo.pkg.sig");
        ScopedEnv scoped(env);
        ASSERT_TRUE(ZevoPkg::write_package_signature(s_.root() / "demo"));
    }
    Env rsa(const char* key, const char* id) const {
        return {{"ZEVO_SIGNING_PRIVATE_KEY", test_keys().path(key)}, {"ZEVO_SIGNING_KEY_ID", id}};
    }
    // The three ways to configure a trust anchor, each with the team key.
    std::vector<std::pair<const char*, Env>> anchors() const {
        return {{"explicit key", {{"ZEVO_SIGNING_PUBLIC_KEY", test_keys().path("pub.pem")}}},
                {"key folder", {{"ZEVO_SIGNING_PUBLIC_KEY_DIR", (s_.root() / "keys").string()}}},
                {"trust-key store", {}}};
    }
    PkgRun verify(const Env& env) {
        InFolder in(s_.root());
        ScopedEnv scoped(env);
        return run_entry({"verify", "demo"});
    }
    Scratch s_;
    // trust-key's store for this test alone.
    SwappedEnvVar config_{"XDG_CONFIG_HOME", (s_.root() / "config").string()};
};

// The attack of the issue: tamper with a signed package, then sign it again
// with a record anyone can make.
TEST_F(PkgTrustAnchor, VerifyRefusesWeakerRecords) {
    const std::string refused = "[error] public-key signature by a trusted key required for demo@1.0.0: ";
    struct Record {
        const char* label;
        Env env;              // signing environment
        bool drop_algorithm;  // the algorithm line removed afterwards
        std::string why;      // empty: passes under every anchor
    } records[] = {
        {"integrity only", {}, false,
         "the record is not a public-key signature (algorithm sha256-canonical-v1, keyId=unsigned-integrity)"},
        {"keyed", {{"ZEVO_SIGNING_KEY", "shared-secret"}}, false,
         "the record is not a public-key signature (algorithm sha256-canonical-v1, keyId=local)"},
        {"no algorithm line", {}, true, "the signature record names no algorithm"},
        {"unknown key id", rsa("other.pem", "stranger"), false, "no trusted public key for keyId=stranger"},
        {"trusted key", rsa("key.pem", "team"), false, ""},
    };
    for (const Record& rec : records) {
        s_.write("demo/src/main.zevo", std::string("print(\"tampered ") + rec.label + "\")\n");
        sign(rec.env);
        if (rec.drop_algorithm) {
            std::string sig = s_.read("demo/zevo.pkg.sig");
            sig.erase(sig.find("  \"algorithm\""), sig.find("  \"hash\"") - sig.find("  \"algorithm\""));
            s_.write("demo/zevo.pkg.sig", sig);
        }
        const std::string ok = "[OK] verified demo@1.0.0 (" + ZevoPkg::package_hash(s_.root() / "demo") + ")\n";
        // Without an anchor every record passes, as before.
        fs::remove_all(s_.root() / "config");
        PkgRun r = verify({});
        EXPECT_EQ(r.status, 0) << rec.label << ": " << r.err;

        for (const auto& [anchor, env] : anchors()) {
            SCOPED_TRACE(std::string(rec.label) + " under " + anchor);
            fs::remove_all(s_.root() / "config");
            if (env.empty()) {
                InFolder in(s_.root());
                ASSERT_EQ(run_entry({"trust-key", "team", (s_.root() / "keys/team.pem").string()}).status, 0);
            }
            r = verify(env);
            if (rec.why.empty()) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_NE(r.out.find(ok), std::string::npos) << r.out;
                EXPECT_NE(r.out.find("[info] public-key signature verified for keyId=team via "), std::string::npos);
            } else if (std::string(rec.label) == "unknown key id" && std::string(anchor) == "explicit key") {
                // The one explicit key is tried, and does not match.
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err.rfind("[error] public-key signature mismatch for demo@1.0.0", 0), 0u) << r.err;
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, refused + rec.why + "\n");
            }
        }
    }
}

TEST_F(PkgTrustAnchor, VerifyPolicyRefusesWeakerRecords) {
    s_.write("demo/zevo.tools.json", "{\"tools\": {\"shell\": {\"allowed\": true}}}\n");
    const fs::path policy = s_.root() / "demo/zevo.tools.json";
    const std::string refused = "public-key tool policy signature by a trusted key required: ";
    struct Record {
        const char* label;
        Env env;
        std::string why;
    } records[] = {
        {"integrity only", {},
         "the record is not a public-key signature (algorithm sha256-tool-policy-v1, keyId=unsigned-integrity)"},
        {"unknown key id", rsa("other.pem", "stranger"), "no trusted public key for keyId=stranger"},
        {"trusted key", rsa("key.pem", "team"), ""},
    };
    for (const Record& rec : records) {
        {
            ScopedEnv scoped(rec.env);
            ASSERT_TRUE(ZevoPkg::write_tool_policy_signature(policy));
        }
        std::string message;
        EXPECT_TRUE(ZevoPkg::tool_policy_signature_status(policy, message)) << rec.label << ": " << message;
        ScopedEnv anchor({{"ZEVO_SIGNING_PUBLIC_KEY_DIR", (s_.root() / "keys").string()}});
        const bool passed = ZevoPkg::tool_policy_signature_status(policy, message);
        EXPECT_EQ(passed, rec.why.empty()) << rec.label;
        EXPECT_EQ(message, rec.why.empty() ? "tool policy public-key signature verified via " +
                                                 (s_.root() / "keys/team.pem").generic_string()
                                           : refused + rec.why)
            << rec.label;
        InFolder in(s_.root());
        const PkgRun r = run_entry({"verify-policy", "demo"});
        EXPECT_EQ(r.status, rec.why.empty() ? 0 : 1) << rec.label;
        if (!rec.why.empty()) {
            EXPECT_EQ(r.err, "[error] " + refused + rec.why + "\n");
        }
    }
}

TEST_F(PkgTrustAnchor, PublicKeySignatureIsNeverReplacedByAWeakerOne) {
    sign(rsa("key.pem", "team"));
    const std::string before = s_.read("demo/zevo.pkg.sig");
    const fs::path demo = s_.root() / "demo";
    for (const Env& env : {Env{}, Env{{"ZEVO_SIGNING_KEY", "shared-secret"}}}) {
        ScopedEnv scoped(env);
        const CommandResult r = run_in_process([&] { return ZevoPkg::write_package_signature(demo) ? 0 : 1; });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "[error] refusing to replace the public-key signature in " +
                             (demo / "zevo.pkg.sig").generic_string() +
                             " (keyId=team) by a weaker one; set ZEVO_SIGNING_PRIVATE_KEY to sign it again\n");
        EXPECT_FALSE(ZevoPkg::package_signature_would_write(demo));
    }
    EXPECT_EQ(s_.read("demo/zevo.pkg.sig"), before);
    // With the key it signs again, and a dry run writes nothing.
    ScopedEnv scoped(rsa("key.pem", "team"));
    s_.write("demo/src/main.zevo", "print(2)\n");
    EXPECT_TRUE(ZevoPkg::package_signature_would_write(demo));
    EXPECT_EQ(s_.read("demo/zevo.pkg.sig"), before);
    EXPECT_TRUE(ZevoPkg::write_package_signature(demo));
    EXPECT_NE(s_.read("demo/zevo.pkg.sig"), before);
}

// Only the package's own records at its root are left out, and a link to
// a folder counts as a link: both were ways to add content verify missed.
TEST_F(PkgTrustAnchor, HashCountsNestedRecordsAndFolderLinks) {
    const fs::path demo = s_.root() / "demo";
    sign({});
    const std::string signed_hash = ZevoPkg::package_hash(demo);
    s_.write("demo/package.zevobundle.json", "{}");
    EXPECT_EQ(ZevoPkg::package_hash(demo), signed_hash);  // the root's own records stay out

    struct Case {
        const char* label;
        void (*add)(const fs::path& demo);
    } cases[] = {
        {"nested zevo.pkg.sig", [](const fs::path& d) { std::ofstream(d / "src/zevo.pkg.sig") << "payload"; }},
        {"nested bundle", [](const fs::path& d) { std::ofstream(d / "src/package.zevobundle.json") << "payload"; }},
        {"link to a folder", [](const fs::path& d) { fs::create_directory_symlink("src", d / "lib"); }},
        {"link to a folder outside", [](const fs::path& d) { fs::create_directory_symlink("/", d / "root"); }},
    };
    for (const Case& c : cases) {
        c.add(demo);
        EXPECT_NE(ZevoPkg::package_hash(demo), signed_hash) << c.label;
        const PkgRun r = verify({});
        EXPECT_EQ(r.status, 1) << c.label;
        EXPECT_EQ(r.err, "[error] package hash mismatch for demo@1.0.0\n") << c.label;
        ZevoPkg::set_package_sha256_unavailable_for_testing(true);
        const std::string fallback = ZevoPkg::package_hash(demo);
        fs::remove_all(demo / "src/zevo.pkg.sig");
        fs::remove_all(demo / "src/package.zevobundle.json");
        fs::remove(demo / "lib");
        fs::remove(demo / "root");
        EXPECT_NE(ZevoPkg::package_hash(demo), fallback) << c.label;
        ZevoPkg::set_package_sha256_unavailable_for_testing(false);
        EXPECT_EQ(ZevoPkg::package_hash(demo), signed_hash) << c.label;
    }
    // A link's target text is what counts: another target, another hash.
    fs::create_directory_symlink("src", demo / "lib");
    const std::string to_src = ZevoPkg::package_hash(demo);
    fs::remove(demo / "lib");
    fs::create_directory(demo / "other");
    fs::create_directory_symlink("other", demo / "lib");
    EXPECT_NE(ZevoPkg::package_hash(demo), to_src);
}

// Writes a package `name`@1.0.0 into `folder`, signed with key.pem under
// the key id, plus a tool policy signed the same way.
void signed_package(const fs::path& folder, const std::string& name, const char* key, const char* id) {
    fs::remove_all(folder / "zevo.pkg.sig");
    fs::create_directories(folder / "src");
    std::ofstream(folder / "zevo.pkg.json") << "{\"name\": \"" + name + "\", \"version\": \"1.0.0\"}";
    std::ofstream(folder / "src/main.zevo") << "print(1)\n";
    std::ofstream(folder / "zevo.tools.json") << "{\"tools\": {\"shell\": {\"allowed\": true}}}\n";
    ScopedEnv signing({{"ZEVO_SIGNING_PRIVATE_KEY", test_keys().path(key)}, {"ZEVO_SIGNING_KEY_ID", id}});
    ASSERT_TRUE(ZevoPkg::write_tool_policy_signature(folder / "zevo.tools.json"));
    ASSERT_TRUE(ZevoPkg::write_package_signature(folder));
}

// A package or project that ships registry/keys/evil.pem: its key is no
// anchor and verifies nothing, whether the user set up keys or not.
TEST_F(PkgTrustAnchor, KeysShippedByTheCheckedFolderAreNotTrusted) {
    const fs::path evil = s_.root() / "evil";
    fs::create_directories(evil / "registry/keys");
    fs::copy_file(test_keys().path("other_pub.pem"), evil / "registry/keys/evil.pem");
    signed_package(evil / "registry/evilpkg/1.0.0", "evilpkg", "other.pem", "evil");
    signed_package(evil, "evil", "other.pem", "evil");
    const std::string mine = "ZEVO_SIGNING_PUBLIC_KEY_DIR=" + (s_.root() / "keys").string();
    const std::string untrusted = "public-key signature by a trusted key required for ";

    CommandResult r = run_pkg_command(evil, {"verify", "."}, {mine});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] " + untrusted + "evil@1.0.0: no trusted public key for keyId=evil\n");
    r = run_pkg_command(evil, {"verify-policy", "."}, {mine});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] public-key tool policy signature by a trusted key required: no trusted public key for "
                     "keyId=evil\n");

    // Without keys of the user's own, the shipped key neither verifies nor
    // makes an anchor: only the integrity hash is checked.
    r = run_pkg_command(evil, {"verify", "."});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("via"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[info] integrity hash matches; set ZEVO_SIGNING_PUBLIC_KEY or ZEVO_SIGNING_PUBLIC_KEY_DIR "
                         "to verify public-key signature for keyId=evil\n"),
              std::string::npos)
        << r.out;
    r = run_pkg_command(evil, {"verify-policy", "."});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("via"), std::string::npos) << r.out;

    r = run_pkg_command(evil, {"install", "evilpkg@1.0.0"}, {mine});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] refusing to install evilpkg@1.0.0: " + untrusted +
                         "evilpkg@1.0.0: no trusted public key for keyId=evil\n");
    EXPECT_FALSE(fs::exists(evil / "packages/evilpkg"));
}

// A key removed from the user's trusted folder stays untrusted although a
// registry keeps a copy in its keys/, and a folder registry and an HTTP one
// give the same verdict.
TEST_F(PkgTrustAnchor, RegistryKeysAreNotTrustedOnceTheUserHasKeys) {
    use_loopback_without_proxy();
    FakeRegistry http;
    const fs::path folder = s_.root() / "reg";
    signed_package(folder / "demo/1.0.0", "demo", "key.pem", "team");
    fs::create_directories(folder / "keys");
    fs::copy_file(test_keys().path("pub.pem"), folder / "keys/team.pem");
    std::string bundle;
    ASSERT_TRUE(ZevoPkg::package_bundle_text(folder / "demo/1.0.0", bundle));
    http.serve("/index.json", "{\"packages\": [{\"name\":\"demo\",\"version\":\"1.0.0\"}]}");
    http.serve("/demo/1.0.0/package.zevobundle.json", bundle);
    http.serve("/keys/team.pem", read_file(test_keys().path("pub.pem")));
    s_.write("app/zevo.pkg.json", "{\"name\": \"app\", \"dependencies\": {}}");
    fs::create_directories(s_.root() / "mine");
    const std::string mine = "ZEVO_SIGNING_PUBLIC_KEY_DIR=" + (s_.root() / "mine").string();

    for (const std::string& registry : {"ZEVO_REGISTRY=" + folder.string(), "ZEVO_REGISTRY_URL=" + http.url()}) {
        SCOPED_TRACE(registry);
        fs::remove(s_.root() / "mine/team.pem");
        PkgRun r = run_zevopkg(s_.root() / "app", {"install", "demo@1.0.0"}, {registry, mine});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "[error] refusing to install demo@1.0.0: public-key signature by a trusted key required for "
                         "demo@1.0.0: no trusted public key for keyId=team\n");
        EXPECT_FALSE(fs::exists(s_.root() / "app/packages/demo"));
        // The user trusts the key: now it installs, over either transport.
        fs::copy_file(test_keys().path("pub.pem"), s_.root() / "mine/team.pem");
        r = run_zevopkg(s_.root() / "app", {"install", "demo@1.0.0"}, {registry, mine});
        EXPECT_EQ(r.status, 0) << r.err;
        fs::remove_all(s_.root() / "app/packages");
    }
    for (const std::string& target : http.requests()) EXPECT_EQ(target.rfind("/keys/", 0), std::string::npos);
    // verify-registry of the folder does not take its own keys/ either.
    fs::remove(s_.root() / "mine/team.pem");
    const PkgRun r = run_zevopkg(s_.root(), {"verify-registry", folder.string()}, {mine});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ((r.out + r.err).find("verified via"), std::string::npos) << r.out << r.err;
}

}  // namespace
