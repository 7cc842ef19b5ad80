/*
 * Builds and writes the signature file that ties a package's name and version to its hash. The
 * environment picks the kind: a private key gives an RSA signature, otherwise a shared key gives a
 * keyed digest, and with neither the record just holds the hash. Writing and the dry run share one
 * function that makes the text, so they accept and refuse the same folders up to the write itself.
 */
#include "trust/package_signature.h"

#include <system_error>

#include "core/console_lines.h"
#include "core/digests.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/json_text.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "trust/package_hash.h"
#include "trust/public_key_signatures.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

std::string signing_key() { return getenv_utf8("ZEVO_SIGNING_KEY"); }

std::string signing_key_id() {
    const std::string id = getenv_utf8("ZEVO_SIGNING_KEY_ID");
    return id.empty() ? "local" : id;
}

std::string public_signing_private_key() { return getenv_utf8("ZEVO_SIGNING_PRIVATE_KEY"); }

// The line feed after each field keeps the boundaries in the digest: name "ab" with version "c"
// does not give the same payload as "a" with "bc".
std::string package_signature(std::string_view name, std::string_view version, std::string_view hash) {
    const std::string key = signing_key();
    if (key.empty()) return std::string(hash);
    std::string payload = "zevo-sign-v1\n" + key + "\n";
    payload.append(name).append("\n").append(version).append("\n").append(hash).append("\n");
    return sha256_text(payload);
}

void package_signature_identity(const fs::path& folder, const std::string& manifest, std::string& name,
                                std::string& version) {
    name = normalize_name(manifest_field(manifest, "name", folder_own_name(folder)));
    version = manifest_field(manifest, "version", "0.1.0");
}

namespace {

// The signature file text for the folder as it is now, or false (after the
// error line) when the folder or its manifest is missing or signing fails.
// A public-key signature already there is never replaced by a weaker
// record: re-signing without the private key would silently drop it.
bool package_signature_text(const fs::path& folder, std::string& text) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    const std::string manifest = read_all(folder / kManifest);
    if (manifest.empty()) return false;
    std::string name, version;
    package_signature_identity(folder, manifest, name, version);
    const std::string private_key = public_signing_private_key();
    // The existing file matters only when no private key is set; with one, the old signature is
    // replaced by a new one of the same kind.
    if (private_key.empty()) {
        const std::string existing = read_all(folder / kSignature);
        if (manifest_field(existing, "algorithm", "") == "rsa-sha256-v2") {
            err("refusing to replace the public-key signature in " + path_to_generic_utf8(folder / kSignature) +
                " (keyId=" + manifest_field(existing, "keyId", "") +
                ") by a weaker one; set ZEVO_SIGNING_PRIVATE_KEY to sign it again");
            return false;
        }
    }
    // The hash leaves out zevo.pkg.sig at the root, so signing again does not change the hash
    // being signed.
    const std::string hash = package_hash(folder);

    const bool keyed = !signing_key().empty();
    std::string algorithm = "sha256-canonical-v1";
    std::string key_id = keyed ? signing_key_id() : "unsigned-integrity";
    // This value stands when no private key is set; otherwise the RSA signature below takes its
    // place, along with the algorithm and key id.
    std::string signature = package_signature(name, version, hash);
    if (!private_key.empty()) {
        std::string error;
        // A failed RSA signing ends here and does not fall back to the keyed or unsigned record.
        if (!openssl_sign_payload(package_public_signature_payload(name, version, hash), private_key, signature,
                                  error)) {
            if (!error.empty()) err(error);
            return false;
        }
        algorithm = "rsa-sha256-v2";
        key_id = signing_key_id();
    }
    text = "{\n  \"version\": 1,\n  \"name\": " + json_quote(name) + ",\n  \"packageVersion\": " + json_quote(version) +
           ",\n  \"algorithm\": " + json_quote(algorithm) + ",\n  \"hash\": " + json_quote(hash) +
           ",\n  \"keyId\": " + json_quote(key_id) + ",\n  \"signature\": " + json_quote(signature) + "\n}\n";
    return true;
}

}  // namespace

bool write_package_signature(const fs::path& folder) {
    std::string text;
    // The text is complete before the file is touched, so a refusal or a signing failure leaves an
    // existing signature as it was.
    return package_signature_text(folder, text) && try_write_all(folder / kSignature, text);
}

// Does the real hashing and signing and discards the text, so it takes as long as a real run and
// prints the same error lines.
bool package_signature_would_write(const fs::path& folder) {
    std::string text;
    return package_signature_text(folder, text);
}

}  // namespace ZevoPkg
