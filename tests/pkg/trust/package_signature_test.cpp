// Package signatures in their three kinds, the Base64 both ways, and the
// sign command. RSA keys are made at test time with the openssl program,
// which also cross-checks every signature in both directions.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/digests.h"
#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "test_keys.h"
#include "trust/package_hash.h"
#include "trust/package_signature.h"
#include "trust/public_key_signatures.h"

namespace {

using namespace pkg_test;
using ZevoPkg::package_hash;

// The first expectations below need an environment without a signing key, so the clearing has to
// come before any test body. Tests that need a key set it themselves with EnvVar.
class PkgSignatures : public ::testing::Test {
protected:
    void SetUp() override {
        clear_zevo_environment();
        // The first call makes the keys and later tests reuse them. A fatal failure here makes
        // gtest skip the test body, so even the Base64 test does not run when key generation
        // fails.
        ASSERT_TRUE(test_keys().made());
    }
    static std::string key(const char* name) { return test_keys().path(name); }
};

// Spells out the expected file byte for byte, including member order, indentation and the final
// newline. Values go in without JSON escaping, so callers must pass text free of quotes and
// backslashes.
std::string sig_file(const std::string& name, const std::string& version, const std::string& algorithm,
                     const std::string& hash, const std::string& key_id, const std::string& signature) {
    return "{\n  \"version\": 1,\n  \"name\": \"" + name + "\",\n  \"packageVersion\": \"" + version +
           "\",\n  \"algorithm\": \"" + algorithm + "\",\n  \"hash\": \"" + hash + "\",\n  \"keyId\": \"" + key_id +
           "\",\n  \"signature\": \"" + signature + "\"\n}\n";
}

// Matches the key in the exact spelling of sig_file, with one space after the colon, and returns
// the text up to the next quote. The key must be present and its value must hold no escaped quote.
std::string field(const std::string& text, const std::string& key) {
    const std::string open = "\"" + key + "\": \"";
    const std::size_t at = text.find(open) + open.size();
    return text.substr(at, text.find('"', at) - at);
}

TEST_F(PkgSignatures, UnkeyedAndKeyedRecords) {
    Scratch s;
    // The space in the name is deliberate: the record must carry my_pkg.
    s.write("p/zevo.pkg.json", "{\"name\": \"my pkg\", \"version\": \"1.2.3\"}");
    s.write("p/src/a.zevo", "print(1)\n");
    const fs::path p = s.root() / "p";
    // Taken before a signature file exists, so the later comparisons also show that zevo.pkg.sig
    // does not count towards the hash.
    const std::string hash = package_hash(p);

    ASSERT_TRUE(ZevoPkg::write_package_signature(p));
    // Without a key the signature member simply repeats the hash, and the key id says so.
    EXPECT_EQ(s.read("p/zevo.pkg.sig"), sig_file("my_pkg", "1.2.3", "sha256-canonical-v1", hash, "unsigned-integrity", hash));
    // Re-signing and a bundle beside it leave the hash alone.
    s.write("p/package.zevobundle.json", "{}");
    ASSERT_TRUE(ZevoPkg::write_package_signature(p));
    EXPECT_EQ(field(s.read("p/zevo.pkg.sig"), "hash"), hash);

    {
        // Keep the package_signature calls below inside this block. They take no key argument, so
        // comparing them with keyed means something only while ZEVO_SIGNING_KEY is set.
        EnvVar key("ZEVO_SIGNING_KEY", "k3y");
        // Rebuilds the keyed signature by hand: SHA-256 over a tag, the key, the name, the version
        // and the hash, one per line. The newline after the hash is part of the digested text.
        const std::string keyed = ZevoPkg::sha256_text("zevo-sign-v1\nk3y\nmy_pkg\n1.2.3\n" + hash + "\n");
        ASSERT_TRUE(ZevoPkg::write_package_signature(p));
        EXPECT_EQ(s.read("p/zevo.pkg.sig"), sig_file("my_pkg", "1.2.3", "sha256-canonical-v1", hash, "local", keyed));
        EXPECT_EQ(s.read("p/zevo.pkg.sig").find("k3y"), std::string::npos);
        // The id is only a label and is not digested: it replaces the default "local" while the
        // signature stays the same.
        EnvVar id("ZEVO_SIGNING_KEY_ID", "team");
        ASSERT_TRUE(ZevoPkg::write_package_signature(p));
        EXPECT_EQ(s.read("p/zevo.pkg.sig"), sig_file("my_pkg", "1.2.3", "sha256-canonical-v1", hash, "team", keyed));
        // Name, version and hash each change the keyed signature.
        EXPECT_NE(ZevoPkg::package_signature("my_pkg", "1.2.4", hash), keyed);
        EXPECT_NE(ZevoPkg::package_signature("other", "1.2.3", hash), keyed);
        EXPECT_NE(ZevoPkg::package_signature("my_pkg", "1.2.3", hash + "0"), keyed);
    }

    // No folder, or no manifest: false, and an earlier file stays.
    const std::string before = s.read("p/zevo.pkg.sig");
    // The manifest is emptied, not removed. Writing has to fail before the signature file is
    // opened, or the "team" record saved in before would be lost.
    s.write("p/zevo.pkg.json", "");
    EXPECT_FALSE(ZevoPkg::write_package_signature(p));
    EXPECT_EQ(s.read("p/zevo.pkg.sig"), before);
    EXPECT_FALSE(ZevoPkg::write_package_signature(s.root() / "missing"));
}

TEST_F(PkgSignatures, RsaSignaturesCrossCheckWithOpenssl) {
    Scratch s;
    s.write("p/zevo.pkg.json", "{\"name\": \"demo\", \"version\": \"1.0.0\"}");
    const fs::path p = s.root() / "p";
    const std::string hash = package_hash(p);
    const std::string payload = "zevo-package-sign-v2\ndemo\n1.0.0\n" + hash + "\n";
    EXPECT_EQ(ZevoPkg::package_public_signature_payload("demo", "1.0.0", hash), payload);
    // openssl verifies this file, so it must hold exactly the payload bytes, final newline
    // included.
    s.write("payload.txt", payload);

    // Both files hold the same key, as PKCS #8 and as PKCS #1, so the one pub.pem verifies either
    // result.
    for (const char* private_key : {"key.pem", "key_rsa.pem"}) {
        EnvVar env("ZEVO_SIGNING_PRIVATE_KEY", key(private_key));
        ASSERT_TRUE(ZevoPkg::write_package_signature(p)) << private_key;
        const std::string first = s.read("p/zevo.pkg.sig");
        const std::string signature = field(first, "signature");
        // A 2048-bit key gives a 256-byte signature. Base64 turns that into 86 groups of four
        // characters, the last one padded: 86 * 4 = 344.
        EXPECT_EQ(signature.size(), 344u);
        // The signature is copied from the file itself, so this fixes only the other members. The
        // openssl run below is what proves the signature.
        EXPECT_EQ(first, sig_file("demo", "1.0.0", "rsa-sha256-v2", hash, "local", signature));
        ASSERT_TRUE(ZevoPkg::write_package_signature(p));
        EXPECT_EQ(s.read("p/zevo.pkg.sig"), first) << "PKCS #1 v1.5 signatures are deterministic";

        // openssl dgst reads raw signature bytes, not Base64.
        std::string raw;
        ASSERT_TRUE(ZevoPkg::base64_decode(signature, raw));
        s.write("sig.bin", raw);
        const CommandResult check = openssl(s.root(), {"dgst", "-sha256", "-verify", key("pub.pem"), "-signature",
                                                       "sig.bin", "payload.txt"});
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_EQ(check.out, "Verified OK\n");
    }

    // What openssl signs, the verifier accepts; a changed payload it refuses.
    ASSERT_EQ(openssl(s.root(), {"dgst", "-sha256", "-sign", key("key.pem"), "-out", "theirs.bin", "payload.txt"}).status, 0);
    const std::string theirs = ZevoPkg::base64_encode(s.read("theirs.bin"));
    // The old text shows that a successful verification clears the message.
    std::string error = "stale";
    EXPECT_TRUE(ZevoPkg::openssl_verify_payload(payload, key("pub.pem"), theirs, error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(ZevoPkg::openssl_verify_payload(payload + "x", key("pub.pem"), theirs, error));
    EXPECT_EQ(error.rfind("openssl public-key verification failed", 0), 0u) << error;
    // This input already fails in decoding, hence a message different from that of a signature
    // that does not match.
    EXPECT_FALSE(ZevoPkg::openssl_verify_payload(payload, key("pub.pem"), "====", error));
    EXPECT_EQ(error, "invalid base64 public-key signature");
}

// The cases share one package folder, and each expects no signature file at all. The one
// successful signing must therefore stay at the end.
TEST_F(PkgSignatures, RsaSigningFailuresWriteNothing) {
    Scratch s;
    s.write("p/zevo.pkg.json", "{\"name\": \"demo\"}");
    const fs::path p = s.root() / "p";
    // An empty openssl_env leaves ZEVO_OPENSSL unset. error_start is compared as a prefix, because
    // the text that follows can come from the crypto library.
    struct Case {
        std::string key;
        std::string openssl_env;
        std::string error_start;
    } cases[] = {
        {key("key_encrypted.pem"), "", "[error] openssl public-key signing failed: "},
        {key("pub.pem"), "", "[error] openssl public-key signing failed: "},
        {(s.root() / "nothing.pem").string(), "",
         "[error] openssl public-key signing failed: cannot read key file " + (s.root() / "nothing.pem").string() + "\n"},
        {key("key.pem") + "\nx", "", "[error] unsafe ZEVO_SIGNING_PRIVATE_KEY path\n"},
        {key("key.pem"), "/opt/open\"ssl", "[error] unsafe ZEVO_OPENSSL path\n"},
    };
    for (const Case& c : cases) {
        EnvVar env("ZEVO_SIGNING_PRIVATE_KEY", c.key);
        // Holds the variable only for cases that need it, and is destroyed with each pass so that
        // it cannot reach the next case.
        std::optional<EnvVar> tool;
        if (!c.openssl_env.empty()) tool.emplace("ZEVO_OPENSSL", c.openssl_env);
        const CommandResult r = run_in_process([&] { return ZevoPkg::write_package_signature(p) ? 0 : 1; });
        EXPECT_EQ(r.status, 1) << c.key;
        EXPECT_EQ(r.err.rfind(c.error_start, 0), 0u) << r.err;
        // The detail after the prefix is cut to 240 characters plus "...", which makes 243, and
        // the newline adds one.
        EXPECT_LE(r.err.size(), std::string("[error] openssl public-key signing failed: ").size() + 243 + 1);
        EXPECT_FALSE(fs::exists(p / "zevo.pkg.sig")) << c.key;
    }
    // ZEVO_OPENSSL names no program any more: a plain path is ignored.
    EnvVar env("ZEVO_SIGNING_PRIVATE_KEY", key("key.pem"));
    // Signing succeeds although no such program exists. The value is still checked, as the case
    // with a quote in the path shows.
    EnvVar tool("ZEVO_OPENSSL", "/no/such/openssl");
    EXPECT_TRUE(ZevoPkg::write_package_signature(p));
}

TEST_F(PkgSignatures, Base64BothWays) {
    // Lengths of one to four bytes cover both paddings and none. The last case needs its explicit
    // length to keep the zero byte: ff fe 00 splits into 63, 63, 56, 0, which is "//4A".
    struct Case {
        std::string bytes;
        const char* text;
    } cases[] = {{"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\0", 3), "//4A"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZevoPkg::base64_encode(c.bytes), c.text);
        std::string back;
        EXPECT_TRUE(ZevoPkg::base64_decode(c.text, back));
        EXPECT_EQ(back, c.bytes);
    }
    // White space is skipped anywhere and missing padding is accepted. Data after padding, foreign
    // characters and input without data are refused, as is a lone character, whose 6 bits cannot
    // fill a byte.
    struct Decode {
        const char* text;
        bool valid;
        const char* bytes;
    } decodes[] = {
        {"Zm9v\nYmFy", true, "foobar"}, {" Zm 9v\r\n ", true, "foo"}, {"Zm8", true, "fo"},
        {"Zg== =\n", true, "f"},        {"====", false, ""},          {"Zg==Zg", false, ""},
        {"Zm9v!", false, ""},           {"", false, ""},              {"Z", false, ""},
    };
    for (const Decode& d : decodes) {
        std::string bytes;
        EXPECT_EQ(ZevoPkg::base64_decode(d.text, bytes), d.valid) << d.text;
        // After a refusal the content of bytes is left open.
        if (d.valid) {
            EXPECT_EQ(bytes, d.bytes) << d.text;
        }
    }
    // The ends are trimmed, then CR and LF each become a space without merging, hence two spaces
    // between a and b.
    EXPECT_EQ(ZevoPkg::compact_command_output("\t a\r\nb \n"), "a  b");
    EXPECT_EQ(ZevoPkg::compact_command_output(std::string(300, 'e')), std::string(240, 'e') + "...");
}

TEST_F(PkgSignatures, SignCommand) {
    Scratch s;
    s.write("p/zevo.pkg.json", "{\"name\": \"my-pkg\", \"version\": \"2.0.0\"}");
    InFolder in(s.root());
    const std::string hash = package_hash(s.root() / "p");

    // The test makes no "out" folder, so the command has to create it. The report line comes
    // before the signed line.
    PkgRun r = run_entry({"sign", "p", "--json", "out/r.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] sign report written: out/r.json\n[OK] signed my_pkg@2.0.0 -> p/zevo.pkg.sig\n");
    EXPECT_EQ(s.read("out/r.json"),
              "{\n  \"schema\": \"zevo.package.sign.v1\",\n  \"package\": \"my_pkg\",\n  \"version\": \"2.0.0\",\n"
              "  \"passed\": true,\n  \"path\": \"p\",\n  \"signature\": \"p/zevo.pkg.sig\",\n"
              "  \"algorithm\": \"sha256-canonical-v1\",\n  \"key_id\": \"unsigned-integrity\",\n  \"hash\": \"" +
                  hash + "\"\n}\n");

    {
        InFolder inner(s.root() / "p");
        // Without a path the current folder is signed, and the full path is printed instead of a
        // relative one.
        r = run_entry({"sign"});
        EXPECT_EQ(r.out, "[OK] signed my_pkg@2.0.0 -> " + (s.root() / "p/zevo.pkg.sig").generic_string() + "\n");
    }
    // Help wins even after a path. In the last case the report's parent is a regular file, so it
    // cannot be written, and the empty out shows that no signed line is printed then.
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out, err;
    } cases[] = {
        {{"sign", "p", "-h"}, 0, "Usage:\n  zevopkg sign [package-path] [--json report.json]\n", ""},
        {{"sign", "--help"}, 0, "Usage:\n  zevopkg sign [package-path] [--json report.json]\n", ""},
        {{"sign", "p", "--json"}, 1, "", "[error] sign --json requires an output path\n"},
        {{"sign", "--json=", "p"}, 1, "", "[error] sign --json requires an output path\n"},
        {{"sign", "p", "q"}, 1, "", "[error] sign accepts at most one path and optional --json\n"},
        {{"sign", "missing"}, 1, "", "[error] failed to write package signature\n"},
        {{"sign", "p", "--json", "p/zevo.pkg.json/r.json"}, 1, "",
         "[error] failed to write sign JSON report: p/zevo.pkg.json/r.json\n"},
    };
    for (const Case& c : cases) {
        r = run_entry(c.words);
        EXPECT_EQ(r.status, c.status) << c.words.back();
        EXPECT_EQ(r.out, c.out) << c.words.back();
        EXPECT_EQ(r.err, c.err) << c.words.back();
    }
}

}  // namespace
