/*
 * Signs a tool policy file and checks the record kept beside it. Writing hashes the policy, signs
 * that hash with a private key, a shared key or no key, and stores the hash, algorithm, key id and
 * signature as JSON. Checking reads the same fields back, compares the hash first, and then lets
 * the recorded algorithm and the user's key settings decide which proof is enough. The same record
 * can therefore get another verdict under other settings.
 */
#include "trust/tool_policy_signature.h"

#include <system_error>
#include <vector>

#include "core/console_lines.h"
#include "core/digests.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/whole_files.h"
#include "trust/package_hash.h"
#include "trust/package_signature.h"
#include "trust/public_key_signatures.h"
#include "trust/trusted_keys.h"
#include "trust/verify_signature.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

fs::path tool_policy_manifest_path(const std::string& path) {
    const fs::path start = path.empty() ? fs::current_path() : fs::path(path);
    std::error_code ec;
    // A path that is not a regular file, a missing one included, is taken as a folder. So "pkg"
    // gives pkg/zevo.tools.json, and an existing pkg/main.zevo gives the same through its parent.
    if (!fs::is_regular_file(start, ec)) return start / kToolPolicyManifest;
    if (start.filename() == kToolPolicyManifest) return start;
    return start.parent_path() / kToolPolicyManifest;
}

std::string tool_policy_hash(const fs::path& policy) {
    return file_content_hash(policy, "zevo-tool-policy-sha256-v1");
}

std::string tool_policy_signature(std::string_view hash) {
    const std::string key = signing_key();
    if (key.empty()) return std::string(hash);
    // Checking recomputes this digest and compares it as text, so a change to the label, the order
    // or the newlines makes keyed records already written fail.
    std::string payload = "zevo-tool-policy-sign-v1\n" + key + "\n";
    payload.append(hash).append("\n");
    return sha256_text(payload);
}

bool write_tool_policy_signature(const fs::path& policy) {
    std::error_code ec;
    if (!fs::is_regular_file(policy, ec)) return false;
    const std::string hash = tool_policy_hash(policy);
    std::string algorithm = "sha256-tool-policy-v1";
    // These values describe a record made without a private key: keyed when signing_key() gives
    // one, otherwise the bare hash under a fixed key id.
    std::string key_id = signing_key().empty() ? "unsigned-integrity" : signing_key_id();
    std::string signature = tool_policy_signature(hash);
    const std::string private_key = public_signing_private_key();
    // A private key takes precedence over the shared key. The signature made above is replaced,
    // and the algorithm and key id follow only after signing has succeeded.
    if (!private_key.empty()) {
        std::string error;
        if (!openssl_sign_payload(tool_policy_public_signature_payload(hash), private_key, signature, error)) {
            if (!error.empty()) err(error);
            return false;
        }
        algorithm = "rsa-sha256-tool-policy-v2";
        key_id = signing_key_id();
    }
    // tool_policy_signature_status reads these member names back and compares source with the same
    // literal, so both sides must change together.
    const std::string text = "{\n  \"version\": 1,\n  \"source\": \"zevo.tools.json\",\n  \"algorithm\": " +
                             json_quote(algorithm) + ",\n  \"hash\": " + json_quote(hash) + ",\n  \"keyId\": " +
                             json_quote(key_id) + ",\n  \"signature\": " + json_quote(signature) + "\n}\n";
    return try_write_all(policy.parent_path() / kToolPolicySignature, text);
}

bool tool_policy_signature_status(const fs::path& policy, std::string& message) {
    std::error_code ec;
    if (!fs::is_regular_file(policy, ec)) {
        message = "tool policy manifest not found: " + path_to_generic_utf8(policy);
        return false;
    }
    const fs::path sig_path = policy.parent_path() / kToolPolicySignature;
    const std::string sig = read_all(sig_path);
    if (sig.empty()) {
        message = "tool policy signature file not found: " + path_to_generic_utf8(sig_path);
        return false;
    }
    const std::string source = manifest_field(sig, "source", "");
    // The next line fills in a default, which hides that the field was absent. This flag keeps the
    // difference for the message of the anchored case.
    const bool names_algorithm = !manifest_field(sig, "algorithm", "").empty();
    const std::string algorithm = manifest_field(sig, "algorithm", "sha256-tool-policy-v1");
    const std::string signed_hash = manifest_field(sig, "hash", "");
    const std::string signature = manifest_field(sig, "signature", "");
    const std::string key_id = manifest_field(sig, "keyId", "");
    if (source != "zevo.tools.json") {
        message = "tool policy signature source mismatch: " + source;
        return false;
    }
    const std::string hash = tool_policy_hash(policy);
    // Past this test hash and signed_hash are equal, so a signature checked over hash speaks for
    // the policy's present content.
    if (hash != signed_hash) {
        message = "tool policy hash mismatch for " + path_to_generic_utf8(policy);
        return false;
    }
    // With a trust anchor configured only a public-key signature by a
    // trusted key counts: anyone can write an integrity-only record.
    const bool anchored = !require_public_signature() && trust_anchor_configured();
    // anchored is false when require_public_signature() holds, so that setting gives its own
    // messages below. Under either one, only a verified public-key signature returns true.
    const std::string untrusted = "public-key tool policy signature by a trusted key required: ";
    if (algorithm == "rsa-sha256-tool-policy-v2") {
        std::vector<fs::path> temp;
        std::string key_source;
        // The empty folder and URL limit the lookup to the user's own keys, so nothing is
        // downloaded here.
        const std::string key = resolve_public_key_path(key_id, {}, "", temp, key_source);
        if (key.empty() && anchored) {
            message = untrusted + "no trusted public key for keyId=" + key_id;
            return false;
        }
        if (key.empty()) {
            if (require_public_signature()) {
                message = "public key required to verify public-key tool policy signature; set "
                          "ZEVO_SIGNING_PUBLIC_KEY or ZEVO_SIGNING_PUBLIC_KEY_DIR";
                return false;
            }
            // True stands for the hash match alone here; the message is what tells the caller that
            // the signature was not checked.
            message = "tool policy hash matches; public-key signature not verified without ZEVO_SIGNING_PUBLIC_KEY "
                      "or ZEVO_SIGNING_PUBLIC_KEY_DIR";
            return true;
        }
        std::string error;
        const bool good = openssl_verify_payload(tool_policy_public_signature_payload(hash), key, signature, error);
        cleanup_temp_paths(temp);
        if (good) {
            message = "tool policy public-key signature verified" + (key_source.empty() ? "" : " via " + key_source);
            return true;
        }
        message = "tool policy public-key signature mismatch for keyId=" + key_id + (error.empty() ? "" : ": " + error);
        return false;
    }
    // From here on the algorithm is sha256-tool-policy-v1, either named by the record or filled in
    // as the default.
    if (algorithm != "sha256-tool-policy-v1") {
        message = "unsupported tool policy signature algorithm: " + algorithm;
        return false;
    }
    if (anchored) {
        message = untrusted + (names_algorithm ? "the record is not a public-key signature (algorithm "
                                                 "sha256-tool-policy-v1, keyId=" + key_id + ")"
                                               : "the signature record names no algorithm");
        return false;
    }
    if (require_public_signature()) {
        message = "public-key tool policy signature required";
        return false;
    }
    // With a key set the signature must equal the recomputed digest. An unkeyed record carries the
    // bare hash instead, so it is reported as a mismatch.
    if (!signing_key().empty()) {
        if (signature == tool_policy_signature(hash)) {
            message = "tool policy signature verified";
            return true;
        }
        message = "tool policy keyed signature mismatch for keyId=" + key_id;
        return false;
    }
    // No key is set here. A signature equal to the hash is the unkeyed form; any other value
    // cannot be recomputed, so the message says it was not verified.
    message = signature == signed_hash ? "tool policy signature verified"
                                       : "tool policy hash matches; keyed signature not verified without ZEVO_SIGNING_KEY";
    return true;
}

}  // namespace ZevoPkg
