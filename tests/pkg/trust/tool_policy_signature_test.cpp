// Tool policy signatures: which file a path stands for, the three kinds of
// zevo.tools.sig, the status messages, and the two commands with reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/digests.h"
#include "pkg_test_support.h"
#include "test_keys.h"
#include "trust/tool_policy_signature.h"

namespace {

using namespace pkg_test;
using ZevoPkg::tool_policy_signature_status;

// The hash tool_policy_hash must give for a policy file holding just `{}`, the text SetUp writes.
// As a literal it fails the tests as soon as the same text hashes differently, a change that would
// also make signature files already on disk mismatch.
const std::string kEmptyPolicyHash = "74425f541a15ecceac3e93bfc67cd1b08b95f4147913d0c804c1ddc3382891e7";

// Builds the exact text of a zevo.tools.sig. Field order, spacing and the closing newline all
// count, because tests compare whole files with it. The arguments go in unescaped, so they must
// hold no quotes or backslashes.
std::string sig_text(const std::string& algorithm, const std::string& hash, const std::string& key_id,
                     const std::string& signature) {
    return "{\n  \"version\": 1,\n  \"source\": \"zevo.tools.json\",\n  \"algorithm\": \"" + algorithm +
           "\",\n  \"hash\": \"" + hash + "\",\n  \"keyId\": \"" + key_id + "\",\n  \"signature\": \"" + signature +
           "\"\n}\n";
}

class PkgToolPolicy : public ::testing::Test {
protected:
    void SetUp() override {
        // The signing variables pick both the kind of signature written and how strictly it is
        // checked, so one left set in the calling shell would change the expected messages.
        clear_zevo_environment();
        s_.write("p/zevo.tools.json", "{}");
    }
    fs::path policy() const { return s_.root() / "p/zevo.tools.json"; }
    // Hands back the result and the message separately because the text alone does not settle the
    // outcome: "tool policy hash matches; keyed signature not verified ..." comes with a pass.
    std::string status(bool& passed) const {
        std::string message;
        passed = tool_policy_signature_status(policy(), message);
        return message;
    }
    Scratch s_;
};

TEST_F(PkgToolPolicy, PathsStandForThePolicyFile) {
    s_.write("p/zevo.tools.sig", "{}");
    s_.write("p/other.txt", "");
    EXPECT_EQ(ZevoPkg::tool_policy_manifest_path((s_.root() / "p").string()), policy());
    EXPECT_EQ(ZevoPkg::tool_policy_manifest_path(policy().string()), policy());
    EXPECT_EQ(ZevoPkg::tool_policy_manifest_path((s_.root() / "p/zevo.tools.sig").string()), policy());
    EXPECT_EQ(ZevoPkg::tool_policy_manifest_path((s_.root() / "p/other.txt").string()), policy());
    // There is no q on disk, so nothing tells whether a folder or a file is meant; the path is
    // taken as a folder and the file name is appended.
    EXPECT_EQ(ZevoPkg::tool_policy_manifest_path((s_.root() / "q").string()), s_.root() / "q/zevo.tools.json");
    // The empty path means the current folder. Path comparison is by text, so the result has to be
    // the full path, not a bare zevo.tools.json.
    InFolder in(s_.root() / "p");
    EXPECT_EQ(ZevoPkg::tool_policy_manifest_path(""), policy());
}

TEST_F(PkgToolPolicy, SignaturesAndTheirChecks) {
    // The rest of the test builds its expected records from this hash, so it stops here when the
    // hash is off.
    ASSERT_EQ(ZevoPkg::tool_policy_hash(policy()), kEmptyPolicyHash);
    ASSERT_TRUE(ZevoPkg::write_tool_policy_signature(policy()));
    // With no key set, the signature field just repeats the hash and keyId says
    // `unsigned-integrity`.
    EXPECT_EQ(s_.read("p/zevo.tools.sig"),
              sig_text("sha256-tool-policy-v1", kEmptyPolicyHash, "unsigned-integrity", kEmptyPolicyHash));
    bool passed = false;
    EXPECT_EQ(status(passed), "tool policy signature verified");
    EXPECT_TRUE(passed);

    // Moved together with its signature it stays valid: only the name counts.
    fs::create_directories(s_.root() / "moved");
    fs::copy(s_.root() / "p", s_.root() / "moved/p", fs::copy_options::recursive);
    std::string message;
    EXPECT_TRUE(tool_policy_signature_status(s_.root() / "moved/p/zevo.tools.json", message)) << message;

    {
        EnvVar key("ZEVO_SIGNING_KEY", "k3y");
        // A keyed signature is the SHA-256 of three lines: a fixed label, the key and the policy
        // hash, each ended by a newline. For the key `k3y` that is the label, `k3y`, then the hash
        // of `{}`.
        const std::string keyed = ZevoPkg::sha256_text("zevo-tool-policy-sign-v1\nk3y\n" + kEmptyPolicyHash + "\n");
        EXPECT_EQ(ZevoPkg::tool_policy_signature(kEmptyPolicyHash), keyed);
        ASSERT_TRUE(ZevoPkg::write_tool_policy_signature(policy()));
        // The algorithm name is the same as without a key; keyId `local` and the signature value
        // are what set a keyed record apart.
        EXPECT_EQ(s_.read("p/zevo.tools.sig"), sig_text("sha256-tool-policy-v1", kEmptyPolicyHash, "local", keyed));
        EXPECT_EQ(status(passed), "tool policy signature verified");
        // Replaces `k3y` for the last two checks of this block. The policy and its record are
        // unchanged, so the mismatch can come only from the key.
        EnvVar other("ZEVO_SIGNING_KEY", "other");
        EXPECT_EQ(status(passed), "tool policy keyed signature mismatch for keyId=local");
        EXPECT_FALSE(passed);
    }
    // With both key variables out of scope the keyed value cannot be recomputed. The hash still
    // matches, so the check passes, and the message says what was left unverified.
    EXPECT_EQ(status(passed), "tool policy hash matches; keyed signature not verified without ZEVO_SIGNING_KEY");
    EXPECT_TRUE(passed);
    {
        // Requiring a public-key signature turns the same keyed record, which passed a moment ago,
        // into a failure.
        EnvVar require("ZEVO_REQUIRE_PUBLIC_SIGNATURE", "1");
        EXPECT_EQ(status(passed), "public-key tool policy signature required");
        EXPECT_FALSE(passed);
    }

    ASSERT_TRUE(test_keys().made());
    {
        // The private key is set for the signing alone. The cases below must verify with what they
        // set themselves.
        EnvVar key("ZEVO_SIGNING_PRIVATE_KEY", test_keys().path("key_rsa.pem"));
        EnvVar id("ZEVO_SIGNING_KEY_ID", "ops");
        ASSERT_TRUE(ZevoPkg::write_tool_policy_signature(policy()));
    }
    const std::string rsa = s_.read("p/zevo.tools.sig");
    // Only the fields up to keyId are compared: the test keys are made at test time, so the
    // signature value that follows cannot be a literal.
    EXPECT_NE(rsa.find("\"algorithm\": \"rsa-sha256-tool-policy-v2\",\n  \"hash\": \"" + kEmptyPolicyHash +
                       "\",\n  \"keyId\": \"ops\""),
              std::string::npos);
    // One variable set while the RSA record is checked, with the result and the start of the
    // message it must give.
    struct Case {
        const char* env;
        std::string value;
        bool passed;
        std::string message;
    } cases[] = {
        {"ZEVO_SIGNING_PUBLIC_KEY", test_keys().path("pub.pem"), true,
         "tool policy public-key signature verified via ZEVO_SIGNING_PUBLIC_KEY"},
        {"ZEVO_SIGNING_PUBLIC_KEY", test_keys().path("other_pub.pem"), false,
         "tool policy public-key signature mismatch for keyId=ops: openssl public-key verification failed"},
        {"ZEVO_REQUIRE_PUBLIC_SIGNATURE", "true", false,
         "public key required to verify public-key tool policy signature; set ZEVO_SIGNING_PUBLIC_KEY or "
         "ZEVO_SIGNING_PUBLIC_KEY_DIR"},
        {"ZEVO_REQUIRE_PUBLIC_SIGNATURE", "no", true,
         "tool policy hash matches; public-key signature not verified without ZEVO_SIGNING_PUBLIC_KEY or "
         "ZEVO_SIGNING_PUBLIC_KEY_DIR"},
    };
    for (const Case& c : cases) {
        // Lives for one round only, so a public key from one case cannot help the next one verify.
        EnvVar env(c.env, c.value);
        const std::string got = status(passed);
        EXPECT_EQ(passed, c.passed) << c.message;
        // Compares only as many characters as the case lists, which lets a message go on with
        // further detail, such as the text after "openssl public-key verification failed".
        EXPECT_EQ(got.substr(0, c.message.size()), c.message);
    }

    // Failures before the signature is looked at.
    s_.write("p/zevo.tools.json", "{}\r\n");
    // The record still holds the hash of `{}`; an added line end is enough to make the policy
    // differ from it.
    EXPECT_EQ(status(passed), "tool policy hash mismatch for " + policy().generic_string());
    // In sig_text the source value starts at offset 31: 2 characters for the brace line, 16 for
    // the version line and 13 up to the opening quote. It is 15 characters long. The hash `h` is
    // wrong as well, yet the source is what gets reported, so it is checked before the hash.
    s_.write("p/zevo.tools.sig", sig_text("sha256-tool-policy-v1", "h", "k", "s").replace(31, 15, "p/zevo.tools.json"));
    EXPECT_EQ(status(passed), "tool policy signature source mismatch: p/zevo.tools.json");
    // Puts the signed text back, so that the hash in the next record is right and the algorithm is
    // the only thing left to refuse.
    s_.write("p/zevo.tools.json", "{}");
    s_.write("p/zevo.tools.sig", sig_text("rot13", kEmptyPolicyHash, "k", "s"));
    EXPECT_EQ(status(passed), "unsupported tool policy signature algorithm: rot13");
    fs::remove(s_.root() / "p/zevo.tools.sig");
    EXPECT_EQ(status(passed), "tool policy signature file not found: " + (s_.root() / "p/zevo.tools.sig").generic_string());
    fs::remove(policy());
    // Policy and signature are both gone by now, and the missing policy is the one reported.
    EXPECT_EQ(status(passed), "tool policy manifest not found: " + policy().generic_string());
    EXPECT_FALSE(passed);
}

TEST_F(PkgToolPolicy, Commands) {
    // Messages and reports repeat paths in the form given, so running from the scratch root keeps
    // the expected text free of its absolute path.
    InFolder in(s_.root());
    PkgRun r = run_entry({"sign-policy", "p", "--json", "sign.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] sign-policy report written: sign.json\n[OK] signed tool policy -> p/zevo.tools.sig\n");
    EXPECT_EQ(s_.read("sign.json"),
              "{\n  \"schema\": \"zevo.package.sign_policy.v1\",\n  \"passed\": true,\n  \"manifest\": "
              "\"p/zevo.tools.json\",\n  \"signature\": \"p/zevo.tools.sig\",\n  \"source\": \"zevo.tools.json\",\n"
              "  \"algorithm\": \"sha256-tool-policy-v1\",\n  \"key_id\": \"unsigned-integrity\",\n  \"hash\": \"" +
                  kEmptyPolicyHash + "\"\n}\n");

    // Names the signature file, yet the report and the message speak of the policy beside it. This
    // run also covers the `--json=` spelling.
    r = run_entry({"verify-policy", "p/zevo.tools.sig", "--json=verify.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] verify-policy report written: verify.json\n"
                     "[OK] tool policy signature verified: p/zevo.tools.json\n");
    EXPECT_EQ(s_.read("verify.json"),
              "{\n  \"schema\": \"zevo.package.verify_policy.v1\",\n  \"passed\": true,\n  \"manifest\": "
              "\"p/zevo.tools.json\",\n  \"signature\": \"p/zevo.tools.sig\",\n  \"source\": \"zevo.tools.json\",\n"
              "  \"algorithm\": \"sha256-tool-policy-v1\",\n  \"key_id\": \"unsigned-integrity\",\n"
              "  \"expected_hash\": \"" + kEmptyPolicyHash + "\",\n  \"actual_hash\": \"" + kEmptyPolicyHash +
                  "\",\n  \"message\": \"tool policy signature verified\"\n}\n");

    // As JSON this equals `{}`, but the hash is taken over the text, so one space breaks the
    // signature.
    s_.write("p/zevo.tools.json", "{ }");
    r = run_entry({"verify-policy", "p"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] tool policy hash mismatch for p/zevo.tools.json\n");

    // A failed check still writes its report, with `passed` false and, as there is no policy to
    // hash, an empty `actual_hash`.
    r = run_entry({"verify-policy", "q", "--json", "missing.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[OK] verify-policy report written: missing.json\n");
    EXPECT_EQ(r.err, "[error] tool policy manifest not found: q/zevo.tools.json\n");
    EXPECT_NE(s_.read("missing.json").find("\"passed\": false"), std::string::npos);
    EXPECT_NE(s_.read("missing.json").find("\"actual_hash\": \"\""), std::string::npos);

    // Help wins even after a path that does not exist, both spellings of an empty `--json` are
    // refused, and a missing policy makes signing fail. None of these runs touches the record in
    // p, which the last part of the test relies on.
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string out, err;
    } cases[] = {
        {{"sign-policy", "a", "-h"}, 0,
         "Usage:\n  zevopkg sign-policy [package-path|zevo.tools.json] [--json report.json]\n", ""},
        {{"verify-policy", "--help"}, 0,
         "Usage:\n  zevopkg verify-policy [package-path|zevo.tools.json|zevo.tools.sig] [--json report.json]\n", ""},
        {{"sign-policy", "--json"}, 1, "", "[error] sign-policy --json requires an output path\n"},
        {{"verify-policy", "--json="}, 1, "", "[error] verify-policy --json requires an output path\n"},
        {{"sign-policy", "a", "b"}, 1, "", "[error] sign-policy accepts at most one path and optional --json\n"},
        {{"verify-policy", "a", "b"}, 1, "", "[error] verify-policy accepts at most one path and optional --json\n"},
        {{"sign-policy", "q"}, 1, "", "[error] failed to write tool policy signature for q/zevo.tools.json\n"},
    };
    for (const Case& c : cases) {
        r = run_entry(c.words);
        EXPECT_EQ(r.status, c.status) << c.words.back();
        EXPECT_EQ(r.out, c.out) << c.words.back();
        EXPECT_EQ(r.err, c.err) << c.words.back();
    }

    // A failed public-key signing keeps the earlier signature file.
    const std::string before = s_.read("p/zevo.tools.sig");
    EnvVar key("ZEVO_SIGNING_PRIVATE_KEY", (s_.root() / "nothing.pem").string());
    r = run_entry({"sign-policy", "p"});
    EXPECT_EQ(r.status, 1);
    // The cause comes first, then the command's own error. With a private key configured but
    // unreadable, signing does not fall back to an integrity-only record.
    EXPECT_EQ(r.err, "[error] openssl public-key signing failed: cannot read key file " +
                         (s_.root() / "nothing.pem").string() + "\n[error] failed to write tool policy signature for "
                         "p/zevo.tools.json\n");
    EXPECT_EQ(s_.read("p/zevo.tools.sig"), before);
}

}  // namespace
