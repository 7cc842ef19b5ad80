// Package signature verification: `verify <folder>` and the status check
// registry verification uses, over keyed, unkeyed and RSA signatures, with
// keys from every place the lookup knows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pkg_test_support.h"
#include "registry/curl_environment.h"
#include "test_keys.h"
#include "trust/package_hash.h"
#include "trust/package_signature.h"
#include "trust/public_key_signatures.h"
#include "trust/verify_signature.h"

namespace {

using namespace pkg_test;

class PkgVerifySignature : public ::testing::Test {
protected:
    void SetUp() override {
        clear_zevo_environment();
        ASSERT_TRUE(test_keys().made());
        s_.write("demo/zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"1.0.0\"}");
        s_.write("demo/src/main.zevo", "print(1)\n");
    }
    void sign(const Env& env) {
        ScopedEnv scoped(env);
        ASSERT_TRUE(ZevoPkg::write_package_signature(s_.root() / "demo"));
    }
    std::string hash() const { return ZevoPkg::package_hash(s_.root() / "demo"); }
    void set_sig_field(const std::string& key, const std::string& value) {
        std::string sig = s_.read("demo/zevo.pkg.sig");
        const std::string open = "\"" + key + "\": \"";
        const std::size_t at = sig.find(open) + open.size();
        sig.replace(at, sig.find('"', at) - at, value);
        s_.write("demo/zevo.pkg.sig", sig);
    }

    struct Case {
        const char* label;
        Env env;
        int status;
        std::string out, err;  // out: the lines before the OK line of a pass
    };
    void run_cases(const std::vector<Case>& cases) {
        InFolder in(s_.root());
        for (const Case& c : cases) {
            ScopedEnv scoped(c.env);
            const PkgRun r = run_entry({"verify", "demo"});
            EXPECT_EQ(r.status, c.status) << c.label;
            EXPECT_EQ(r.out, c.out + (c.status == 0 ? "[OK] verified demo@1.0.0 (" + hash() + ")\n" : ""))
                << c.label;
            if (!c.err.empty() && c.err.back() == '*') {
                EXPECT_EQ(r.err.rfind(c.err.substr(0, c.err.size() - 1), 0), 0u) << c.label << ": " << r.err;
            } else {
                EXPECT_EQ(r.err, c.err.empty() ? "" : "[error] " + c.err + "\n") << c.label;
            }
        }
    }

    Scratch s_;
};

TEST_F(PkgVerifySignature, KeyedAndUnkeyed) {
    sign({});
    const std::string required = "public-key signature required for demo@1.0.0";
    run_cases({
        {"unkeyed", {}, 0, "", ""},
        {"not required", {{"ZEVO_REQUIRE_PUBLIC_SIGNATURE", "FALSE"}}, 0, "", ""},
        {"off", {{"ZEVO_REQUIRE_PUBLIC_SIGNATURE", "Off"}}, 0, "", ""},
        {"required", {{"ZEVO_REQUIRE_PUBLIC_SIGNATURE", "1"}}, 1, "", required},
    });
    s_.write("demo/package.zevobundle.json", "{}");
    run_cases({{"bundle beside it", {}, 0, "", ""}});

    sign({{"ZEVO_SIGNING_KEY", "k3y"}, {"ZEVO_SIGNING_KEY_ID", "team"}});
    run_cases({
        {"keyed", {{"ZEVO_SIGNING_KEY", "k3y"}}, 0, "", ""},
        {"other key", {{"ZEVO_SIGNING_KEY", "other"}}, 1, "", "keyed signature mismatch for demo@1.0.0"},
        {"no key", {}, 0, "[info] integrity hash matches; set ZEVO_SIGNING_KEY to verify keyed signature for keyId=team\n", ""},
        {"required over a good key", {{"ZEVO_SIGNING_KEY", "k3y"}, {"ZEVO_REQUIRE_PUBLIC_SIGNATURE", "yes"}}, 1, "",
         required},
    });

    // The signature file itself is not hashed; its names are normalised.
    set_sig_field("name", "de-mo");
    run_cases({{"name", {}, 1, "", "signature package name mismatch: de_mo != demo"}});
    s_.write("demo/zevo.pkg.json", "{\"name\": \"de mo\", \"version\": \"1.0.0\"}");
    sign({});
    set_sig_field("name", "de-mo");
    {
        InFolder in(s_.root());
        EXPECT_EQ(run_entry({"verify", "demo"}).status, 0);
    }
    s_.write("demo/zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"1.0.0\"}");
    sign({});
    set_sig_field("packageVersion", "2.0");
    run_cases({{"version", {}, 1, "", "signature package version mismatch: 2.0 != 1.0.0"}});
    sign({});
    set_sig_field("algorithm", "md5");
    run_cases({{"algorithm", {}, 1, "", "unsupported package signature algorithm: md5"}});
    sign({});
    s_.write("demo/src/main.zevo", "print(2)\n");
    run_cases({{"edited", {}, 1, "", "package hash mismatch for demo@1.0.0"}});
    // A file without "algorithm" is read as a keyed or unkeyed one.
    sign({});
    std::string sig = s_.read("demo/zevo.pkg.sig");
    sig.erase(sig.find("  \"algorithm\""), sig.find("  \"hash\"") - sig.find("  \"algorithm\""));
    s_.write("demo/zevo.pkg.sig", sig);
    run_cases({{"no algorithm", {}, 0, "", ""}});
}

TEST_F(PkgVerifySignature, PublicKey) {
    sign({{"ZEVO_SIGNING_PRIVATE_KEY", test_keys().path("key.pem")}, {"ZEVO_SIGNING_KEY_ID", "rel/1"}});
    s_.write("keys/rel_1.pem", read_file(test_keys().path("pub_rsa.pem")));
    const std::string keys = (s_.root() / "keys").string();
    run_cases({
        {"explicit key", {{"ZEVO_SIGNING_PUBLIC_KEY", test_keys().path("pub.pem")}}, 0,
         "[info] public-key signature verified for keyId=rel/1 via ZEVO_SIGNING_PUBLIC_KEY\n", ""},
        {"PKCS #1 key from the trusted folder", {{"ZEVO_SIGNING_PUBLIC_KEY_DIR", keys}}, 0,
         "[info] public-key signature verified for keyId=rel/1 via " + keys + "/rel_1.pem\n", ""},
        {"another key", {{"ZEVO_SIGNING_PUBLIC_KEY", test_keys().path("other_pub.pem")}}, 1, "",
         "[error] public-key signature mismatch for demo@1.0.0: openssl public-key verification failed*"},
        {"no key", {}, 0,
         "[info] integrity hash matches; set ZEVO_SIGNING_PUBLIC_KEY or ZEVO_SIGNING_PUBLIC_KEY_DIR to verify "
         "public-key signature for keyId=rel/1\n",
         ""},
        {"no key, required", {{"ZEVO_REQUIRE_PUBLIC_SIGNATURE", "on"}}, 1, "",
         "public key required to verify public-key signature for demo@1.0.0; set ZEVO_SIGNING_PUBLIC_KEY or "
         "ZEVO_SIGNING_PUBLIC_KEY_DIR"},
    });
    // What openssl signed over the payload verifies here too.
    s_.write("payload.txt", "zevo-package-sign-v2\ndemo\n1.0.0\n" + hash() + "\n");
    ASSERT_EQ(openssl(s_.root(), {"dgst", "-sha256", "-sign", test_keys().path("other.pem"), "-out", "sig.bin",
                                  "payload.txt"}).status, 0);
    set_sig_field("signature", ZevoPkg::base64_encode(s_.read("sig.bin")));
    run_cases({{"signed by openssl", {{"ZEVO_SIGNING_PUBLIC_KEY", test_keys().path("other_pub.pem")}}, 0,
                "[info] public-key signature verified for keyId=rel/1 via ZEVO_SIGNING_PUBLIC_KEY\n", ""}});
    set_sig_field("signature", "=====");
    run_cases({{"bad base64", {{"ZEVO_SIGNING_PUBLIC_KEY", test_keys().path("other_pub.pem")}}, 1, "",
                "public-key signature mismatch for demo@1.0.0: invalid base64 public-key signature"}});
}

TEST_F(PkgVerifySignature, StatusWithRegistryKeys) {
    sign({{"ZEVO_SIGNING_PRIVATE_KEY", test_keys().path("key.pem")}});
    CurlEnvironment env(s_.root());
    FakeRegistry registry;
    registry.serve("/keys/local.pem", read_file(test_keys().path("pub.pem")));
    s_.write("registry/keys/local.pem", read_file(test_keys().path("other_pub.pem")));
    const fs::path folder = s_.root() / "demo";
    const fs::path reg_keys = s_.root() / "registry/keys";
    fs::create_directories(s_.root() / "tmp");
    EnvVar tmp("TMPDIR", (s_.root() / "tmp").string());
    struct Case {
        const char* label;
        Env env;
        fs::path dir;
        std::string url;
        bool passed;
        std::string message;
    } cases[] = {
        {"downloaded", {}, "", registry.url() + "/keys/", true,
         "public-key signature verified via " + registry.url() + "/keys/local.pem"},
        {"registry folder, wrong key", {}, reg_keys, "", false, "public-key signature mismatch for demo@1.0.0 keyId=local: *"},
        {"no key", {}, "", "", true,
         "integrity hash matches; public-key signature not verified without ZEVO_SIGNING_PUBLIC_KEY, "
         "ZEVO_SIGNING_PUBLIC_KEY_DIR, or registry key"},
        {"no key, required", {{"ZEVO_REQUIRE_PUBLIC_SIGNATURE", "1"}}, "", registry.url() + "/nothing", false,
         "public key required to verify public-key signature for demo@1.0.0; set ZEVO_SIGNING_PUBLIC_KEY, "
         "ZEVO_SIGNING_PUBLIC_KEY_DIR, or registry keys/local.pem"},
    };
    for (const Case& c : cases) {
        ScopedEnv scoped(c.env);
        std::string message;
        EXPECT_EQ(ZevoPkg::package_signature_status(folder, message, c.dir, c.url), c.passed) << c.label;
        if (c.message.back() == '*') {
            EXPECT_EQ(message.rfind(c.message.substr(0, c.message.size() - 1), 0), 0u) << message;
        } else {
            EXPECT_EQ(message, c.message) << c.label;
        }
        EXPECT_TRUE(fs::is_empty(s_.root() / "tmp")) << c.label << ": downloaded keys are removed";
    }
    std::string message;
    fs::remove(folder / "zevo.pkg.sig");  // never replaced by a weaker record in place
    sign({});
    EXPECT_TRUE(ZevoPkg::package_signature_status(folder, message, "", ""));
    EXPECT_EQ(message, "signature verified");
    fs::remove(folder / "zevo.pkg.sig");
    EXPECT_FALSE(ZevoPkg::package_signature_status(folder, message, "", ""));
    EXPECT_EQ(message, "signature file not found: " + (folder / "zevo.pkg.sig").generic_string());
}

TEST_F(PkgVerifySignature, ReportsForEveryOutcome) {
    sign({});
    InFolder in(s_.root());
    PkgRun r = run_entry({"verify", "demo", "--json", "ok.json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[OK] verified demo@1.0.0 (" + hash() + ")\n[OK] verify report written: ok.json\n");
    const std::string row = "      \"name\": \"demo\",\n      \"version\": \"1.0.0\",\n      \"source\": \"demo\",\n"
                            "      \"expected_hash\": \"" + hash() + "\",\n      \"actual_hash\": \"" + hash() + "\",\n";
    EXPECT_NE(s_.read("ok.json").find(row + "      \"status\": \"ok\"\n"), std::string::npos) << s_.read("ok.json");
    EXPECT_NE(s_.read("ok.json").find("\"errors\": []"), std::string::npos);

    r = run_entry({"verify", "demo/zevo.pkg.json", "--json", "file.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] verify requires a package directory\n");
    EXPECT_EQ(r.out, "[OK] verify report written: file.json\n");
    const std::string report = s_.read("file.json");
    EXPECT_NE(report.find("\"passed\": false"), std::string::npos);
    EXPECT_NE(report.find("      \"name\": \"\",\n      \"version\": \"\",\n      \"source\": \"demo/zevo.pkg.json\",\n"
                          "      \"expected_hash\": \"\",\n      \"actual_hash\": \"\",\n      \"status\": \"failed\""),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\"package signature verification failed\""), std::string::npos);

    r = run_entry({"verify", "demo", "--json", "demo/zevo.pkg.json/r.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] failed to write verify JSON report: demo/zevo.pkg.json/r.json\n");
}

}  // namespace
