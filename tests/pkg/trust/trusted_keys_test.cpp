// Trusted public keys: key file names, the lookup order with its
// fall-throughs and downloads, and the trust-key command.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/digests.h"
#include "pkg_test_support.h"
#include "registry/curl_environment.h"
#include "test_keys.h"
#include "trust/trusted_keys.h"

namespace {

using namespace pkg_test;
using ZevoPkg::resolve_public_key_path;

TEST(PkgTrustedKeys, FileNames) {
    struct Case {
        std::string id, file;
    } cases[] = {
        {"", "local.pem"},
        {".", "local.pem"},
        {"..", "local.pem"},
        {"...", "....pem"},
        {"a b/c", "a_b_c.pem"},
        {"release-7", "release-7.pem"},
        {"x\\y:z\xc3\xa9", "x_y_z__.pem"},
        {std::string(120, 'k'), std::string(96, 'k') + ".pem"},
        {std::string(96, 'k'), std::string(96, 'k') + ".pem"},
        {std::string(97, 'k'), std::string(96, 'k') + ".pem"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZevoPkg::public_key_filename(c.id), c.file) << c.id;

    EXPECT_TRUE(ZevoPkg::looks_like_public_key("junk -----BEGIN PUBLIC KEY----- junk"));
    EXPECT_TRUE(ZevoPkg::looks_like_public_key("-----BEGIN RSA PUBLIC KEY-----\n"));
    EXPECT_FALSE(ZevoPkg::looks_like_public_key("-----BEGIN PRIVATE KEY-----\n"));
    EXPECT_TRUE(ZevoPkg::holds_private_key("x\n-----BEGIN ENCRYPTED PRIVATE KEY-----\r\n"));
    EXPECT_TRUE(ZevoPkg::holds_private_key("-----BEGIN RSA PRIVATE KEY-----"));
    EXPECT_FALSE(ZevoPkg::holds_private_key("-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n"));
}

TEST(PkgTrustedKeys, LookupOrderAndDownloads) {
    Scratch s;
    CurlEnvironment env(s.root());
    const std::string pem = "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n";
    s.write("trusted/team.pem", "not a key");
    s.write("registry_keys/team.pem", pem);
    s.write("trusted/solo.pem", pem);
    fs::create_directories(s.root() / "registry_keys/dir.pem");
    FakeRegistry registry;
    registry.serve("/r/keys/remote.pem", pem);
    registry.serve("/r/keys/bad.pem", "<html>no</html>");
    std::vector<fs::path> temp;
    std::string source;
    const fs::path reg = s.root() / "registry_keys";

    // Nothing configured: no key.
    EXPECT_EQ(resolve_public_key_path("team", reg / "none", "", temp, source), "");
    EXPECT_EQ(source, "");

    // Without a trust anchor the registry's folder and key URL are looked
    // in; once the user trusts a folder of their own, they are not.
    const std::string url = registry.url() + "/r/keys";
    struct Case {
        std::string id, url;
        bool anchored;
        std::string key, source;
    } cases[] = {
        {"team", "", false, (reg / "team.pem").string(), (reg / "team.pem").generic_string()},
        {"team", "", true, "", ""},
        {"remote", url, true, "", ""},
        // The trusted folder wins; a non-PEM file there falls through.
        {"solo", "", true, (s.root() / "trusted/solo.pem").string(), (s.root() / "trusted/solo.pem").generic_string()},
        // A folder of that name counts as no key; not-a-key answers too.
        {"dir", "", false, "", ""},
        {"bad", url, false, "", ""},
        {"missing", url, false, "", ""},
    };
    for (const Case& c : cases) {
        ScopedEnv dir(c.anchored ? Env{{"ZEVO_SIGNING_PUBLIC_KEY_DIR", (s.root() / "trusted").string()}} : Env{});
        EXPECT_EQ(resolve_public_key_path(c.id, reg, c.url, temp, source), c.key) << c.id << " " << c.anchored;
        EXPECT_EQ(source, c.source) << c.id;
    }
    EXPECT_TRUE(temp.empty());
    EXPECT_TRUE(registry.requests() == std::vector<std::string>({"/r/keys/bad.pem", "/r/keys/missing.pem"}));

    // A download lands in a private temporary file the caller removes;
    // trailing slashes of the key URL do not matter.
    const std::string key = resolve_public_key_path("remote", reg, registry.url() + "/r/keys///", temp, source);
    ASSERT_EQ(temp.size(), 1u);
    EXPECT_EQ(key, temp[0].string());
    EXPECT_EQ(source, registry.url() + "/r/keys/remote.pem");
    EXPECT_EQ(read_file(key), pem);
    EXPECT_EQ(temp[0].filename().string().rfind("zevo_trusted_public_key_", 0), 0u);
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ZevoPkg::cleanup_temp_paths(temp);
    EXPECT_FALSE(fs::exists(key));

    // The explicit key beats everything and is not even opened.
    EnvVar explicit_key("ZEVO_SIGNING_PUBLIC_KEY", "/no/such/key.pem");
    EXPECT_EQ(resolve_public_key_path("solo", reg, registry.url(), temp, source), "/no/such/key.pem");
    EXPECT_EQ(source, "ZEVO_SIGNING_PUBLIC_KEY");
}

TEST(PkgTrustedKeys, TrustKeyCommand) {
    ASSERT_TRUE(test_keys().made());
    Scratch s;
    clear_zevo_environment();
    InFolder in(s.root());
    const std::string pub = read_file(test_keys().path("pub.pem"));
    s.write("pub.pem", pub);
    s.write("private.pem", read_file(test_keys().path("key.pem")));
    s.write("both.pem", read_file(test_keys().path("key_encrypted.pem")) + pub);
    s.write("junk.pem", "hello");

    // Without a key folder the key goes to the user's own store, never to
    // a folder of the current one.
    const fs::path store = s.root() / "config/zevo/keys";
    SwappedEnvVar config("XDG_CONFIG_HOME", (s.root() / "config").string());
    PkgRun r = run_entry({"trust-key", "team/alice", "pub.pem", "--json", "r.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] trust-key report written: r.json\n[OK] trusted public key team/alice -> " +
                         (store / "team_alice.pem").generic_string() + "\n");
    EXPECT_EQ(read_file(store / "team_alice.pem"), pub);
    EXPECT_FALSE(fs::exists(s.root() / "registry"));
    EXPECT_EQ(s.read("r.json"), "{\n  \"schema\": \"zevo.registry.trust_key.v1\",\n  \"key_id\": \"team/alice\",\n"
                                "  \"passed\": true,\n  \"source\": \"pub.pem\",\n  \"destination\": \"" +
                                    (store / "team_alice.pem").generic_string() +
                                    "\",\n  \"store\": \"user\",\n  \"hash\": \"" + ZevoPkg::sha256_text(pub) +
                                    "\"\n}\n");
    {
        // A relative XDG_CONFIG_HOME is not taken; HOME's .config then is.
        SwappedEnvVar relative("XDG_CONFIG_HOME", "config");
        SwappedEnvVar home("HOME", (s.root() / "home").string());
        EXPECT_EQ(ZevoPkg::user_key_store(), s.root() / "home/.config/zevo/keys");
    }
    {
        EnvVar dir("ZEVO_SIGNING_PUBLIC_KEY_DIR", "trusted");
        r = run_entry({"trust-key", "..", "pub.pem"});
        EXPECT_EQ(r.out, "[OK] trusted public key .. -> trusted/local.pem\n");
        EXPECT_EQ(s.read("trusted/local.pem"), pub);
    }

    const std::string usage = "Usage:\n  zevopkg trust-key <key-id> <public-key.pem> [--json report.json]\n";
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out, err;
    } cases[] = {
        {{"a", "b", "--help"}, 0, usage, ""},
        {{"a", "b", "c", "-h"}, 1, "", "trust-key accepts one key id, one public key path, and optional --json"},
        {{"a", "pub.pem", "--json"}, 1, "", "trust-key --json requires an output path"},
        {{"a", "pub.pem", "--json="}, 1, "", "trust-key --json requires an output path"},
        {{"a"}, 1, "", "trust-key requires a key id and public key path"},
        {{"a", "nothing.pem"}, 1, "", "public key file not found or empty: nothing.pem"},
        {{"a", "junk.pem"}, 1, "", "public key file does not look like a PEM public key: junk.pem"},
        {{"a", "private.pem"}, 1, "", "public key file does not look like a PEM public key: private.pem"},
        {{"a", "both.pem"}, 1, "", "public key file also holds a private key; refusing to store it: both.pem"},
        {{"a", "pub.pem", "--json", "pub.pem/r.json"}, 1, "",
         "failed to write trust-key JSON report: pub.pem/r.json"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"trust-key"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        r = run_entry(words);
        const std::string what = c.words.back();
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.err, c.err.empty() ? "" : "[error] " + c.err + "\n") << what;
        EXPECT_EQ(r.out, c.out) << what;
    }
    EXPECT_FALSE(fs::exists(store / "local.pem"));
    EXPECT_TRUE(fs::exists(store / "a.pem"));  // the failed report came after the store
}

}  // namespace
