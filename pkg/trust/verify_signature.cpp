/*
 * Checks a package folder against its signature record and turns the outcome into a message, or
 * into console lines with an exit code. One internal check reads the record and the manifest,
 * compares name, version and content hash in that order, and only then looks at the signature
 * according to its algorithm, stopping at the first failure. Its result is one finding plus the
 * strings needed to word it, and both public entry points switch over that finding. The
 * environment setting that demands public-key signatures and the configured trust anchor decide
 * how strict the check is. The command can also write a report, for which it reads the folder
 * again.
 */
#include "trust/verify_signature.h"

#include <system_error>

#include "core/console_lines.h"
#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "trust/package_hash.h"
#include "trust/package_signature.h"
#include "trust/public_key_signatures.h"
#include "trust/trusted_keys.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

// What one check found; the two callers word it differently.
enum class Finding {
    no_signature,
    no_manifest,
    name_mismatch,
    version_mismatch,
    hash_mismatch,
    public_verified,
    public_mismatch,
    public_key_missing,    // no key, public signatures required
    public_unverified,     // no key, not required
    public_required,       // a keyed or unkeyed file where a public key is required
    untrusted,             // a trust anchor is set and this is no signature by a trusted key
    keyed_mismatch,
    verified,
    // The hash matches, but the signature is not the plain hash and no signing key is set to check
    // it with; this still passes.
    keyed_unverified,
    unsupported,
};

struct Check {
    // The default is a failing finding, so a Check that was never filled in does not pass.
    Finding finding = Finding::no_signature;
    std::string name, version, signed_name, signed_version, algorithm, key_id, actual_hash;
    std::string key_source, error;  // public key checks
    fs::path file;                   // the missing file

    // Two of the four passing findings are unverified ones: the hash matched, no key was at hand,
    // and nothing demanded a public-key signature. A new finding counts as a failure until it is
    // added here.
    bool passed() const {
        return finding == Finding::public_verified || finding == Finding::public_unverified ||
               finding == Finding::verified || finding == Finding::keyed_unverified;
    }
    std::string package() const { return name + "@" + version; }
};

Check check_package(const fs::path& folder, const fs::path& registry_key_dir, const std::string& registry_key_url) {
    Check c;
    const std::string sig = read_all(folder / kSignature);
    // Empty text counts as a missing file, so a zero-length record is also reported as not found.
    // Name, version and hash are still empty on this return.
    if (sig.empty()) {
        c.file = folder / kSignature;
        return c;
    }
    const std::string manifest = read_all(folder / kManifest);
    if (manifest.empty()) {
        c.finding = Finding::no_manifest;
        c.file = folder / kManifest;
        return c;
    }
    package_signature_identity(folder, manifest, c.name, c.version);
    // Only the name is normalized here; the version has to match character for character.
    c.signed_name = normalize_name(manifest_field(sig, "name", ""));
    c.signed_version = manifest_field(sig, "packageVersion", "");
    // Read separately because the next line replaces an absent algorithm with a default, and the
    // trust anchor message further down has to tell an absent one from a named one.
    const bool names_algorithm = !manifest_field(sig, "algorithm", "").empty();
    c.algorithm = manifest_field(sig, "algorithm", "sha256-canonical-v1");
    const std::string signed_hash = manifest_field(sig, "hash", "");
    const std::string signature = manifest_field(sig, "signature", "");
    c.key_id = manifest_field(sig, "keyId", "");
    c.actual_hash = package_hash(folder);
    // With a trust anchor configured only a public-key signature by a
    // trusted key counts: anyone can write an integrity-only record.
    const bool anchored = !require_public_signature() && trust_anchor_configured();

    // The identity and hash comparisons come before the signature, so whichever branch handles the
    // algorithm can rely on the record and the folder agreeing on all three values. When public
    // signatures are required, anchored is false and that setting's own findings are used instead
    // of untrusted.
    if (c.signed_name != c.name) {
        c.finding = Finding::name_mismatch;
    } else if (c.signed_version != c.version) {
        c.finding = Finding::version_mismatch;
    } else if (signed_hash != c.actual_hash) {
        c.finding = Finding::hash_mismatch;
    } else if (c.algorithm == "rsa-sha256-v2") {
        // The key comes back as a path, with temporary paths collected in temp, so the cleanup has
        // to wait until the verification has used the key.
        std::vector<fs::path> temp;
        const std::string key = resolve_public_key_path(c.key_id, registry_key_dir, registry_key_url, temp, c.key_source);
        if (!key.empty()) {
            // The payload is built from the manifest's name and version and the hash just
            // computed, not from the record's own fields.
            const bool good = openssl_verify_payload(
                package_public_signature_payload(c.name, c.version, c.actual_hash), key, signature, c.error);
            cleanup_temp_paths(temp);
            c.finding = good ? Finding::public_verified : Finding::public_mismatch;
        } else if (anchored) {
            c.finding = Finding::untrusted;
            c.error = "no trusted public key for keyId=" + c.key_id;
        } else {
            // With no key and no anchor, the result depends on the setting alone: a failure when
            // public signatures are required, otherwise a pass on the matching hash.
            c.finding = require_public_signature() ? Finding::public_key_missing : Finding::public_unverified;
        }
    } else if (c.algorithm == "sha256-canonical-v1") {
        // The anchor and the requirement must both be tested before the signing key; otherwise a
        // record with a good keyed signature would pass where a public-key one is demanded.
        if (anchored) {
            c.finding = Finding::untrusted;
            c.error = names_algorithm ? "the record is not a public-key signature (algorithm sha256-canonical-v1, keyId=" +
                                            c.key_id + ")"
                                      : "the signature record names no algorithm";
        } else if (require_public_signature()) {
            c.finding = Finding::public_required;
        } else if (!signing_key().empty()) {
            // With a key set, the expected signature is computed again over name, version and
            // current hash, and must be equal to the recorded one.
            const bool good = signature == package_signature(c.name, c.version, c.actual_hash);
            c.finding = good ? Finding::verified : Finding::keyed_mismatch;
        } else {
            // Without a key, a signature that equals the hash is the unkeyed form and counts as
            // verified. Anything else is reported as a keyed signature that could not be checked.
            c.finding = signature == signed_hash ? Finding::verified : Finding::keyed_unverified;
        }
    } else {
        c.finding = Finding::unsupported;
    }
    return c;
}

// The message both callers share for the findings they word alike.
std::string common_message(const Check& c) {
    switch (c.finding) {
        case Finding::no_signature: return "signature file not found: " + path_to_generic_utf8(c.file);
        case Finding::no_manifest: return "zevo.pkg.json not found: " + path_to_generic_utf8(c.file);
        case Finding::name_mismatch: return "signature package name mismatch: " + c.signed_name + " != " + c.name;
        case Finding::version_mismatch:
            return "signature package version mismatch: " + c.signed_version + " != " + c.version;
        case Finding::hash_mismatch: return "package hash mismatch for " + c.package();
        case Finding::public_required: return "public-key signature required for " + c.package();
        case Finding::untrusted:
            return "public-key signature by a trusted key required for " + c.package() + ": " + c.error;
        case Finding::keyed_mismatch: return "keyed signature mismatch for " + c.package();
        case Finding::unsupported: return "unsupported package signature algorithm: " + c.algorithm;
        // Findings that the callers word themselves give "" here, so a new finding needs a case
        // either here or in both callers, or its message will be empty.
        default: return "";
    }
}

// Both helpers return "" for empty input, so callers can append them without a test: detail("bad
// key") gives ": bad key", detail("") adds nothing.
std::string via(const std::string& source) { return source.empty() ? "" : " via " + source; }
std::string detail(const std::string& error) { return error.empty() ? "" : ": " + error; }

}  // namespace

bool require_public_signature() {
    // Just the listed words switch the requirement off, so a value such as "n" or "00" still turns
    // it on.
    const std::string value = lowercase_copy(getenv_utf8("ZEVO_REQUIRE_PUBLIC_SIGNATURE"));
    return !value.empty() && value != "0" && value != "false" && value != "no" && value != "off";
}

bool package_signature_status(const fs::path& folder, std::string& message, const fs::path& registry_key_dir,
                              const std::string& registry_key_url) {
    const Check c = check_package(folder, registry_key_dir, registry_key_url);
    switch (c.finding) {
        case Finding::public_verified: message = "public-key signature verified" + via(c.key_source); break;
        case Finding::public_mismatch:
            message = "public-key signature mismatch for " + c.package() + " keyId=" + c.key_id + detail(c.error);
            break;
        case Finding::public_key_missing:
            message = "public key required to verify public-key signature for " + c.package() +
                      "; set ZEVO_SIGNING_PUBLIC_KEY, ZEVO_SIGNING_PUBLIC_KEY_DIR, or registry keys/" +
                      public_key_filename(c.key_id);
            break;
        case Finding::public_unverified:
            message = "integrity hash matches; public-key signature not verified without ZEVO_SIGNING_PUBLIC_KEY, "
                      "ZEVO_SIGNING_PUBLIC_KEY_DIR, or registry key";
            break;
        case Finding::verified: message = "signature verified"; break;
        case Finding::keyed_unverified:
            message = "integrity hash matches; keyed signature not verified without ZEVO_SIGNING_KEY";
            break;
        // Only failing findings get here, since the four passing ones each have a case above.
        default: message = common_message(c);
    }
    return c.passed();
}

int run_verify_signature_command(const fs::path& folder, const fs::path& report) {
    std::error_code ec;
    // The error_code overload keeps a path that is missing or cannot be examined from throwing; it
    // simply counts as no folder.
    const bool is_folder = fs::is_directory(folder, ec);
    Check c;
    if (!is_folder) {
        err("verify requires a package directory");
    } else {
        // No registry folder or URL is passed, which is why the messages below name only the
        // environment variables as key sources.
        c = check_package(folder, {}, "");
        switch (c.finding) {
            case Finding::public_verified:
                info("public-key signature verified for keyId=" + c.key_id + via(c.key_source));
                break;
            case Finding::public_mismatch:
                err("public-key signature mismatch for " + c.package() + detail(c.error));
                break;
            case Finding::public_key_missing:
                err("public key required to verify public-key signature for " + c.package() +
                    "; set ZEVO_SIGNING_PUBLIC_KEY or ZEVO_SIGNING_PUBLIC_KEY_DIR");
                break;
            case Finding::public_unverified:
                info("integrity hash matches; set ZEVO_SIGNING_PUBLIC_KEY or ZEVO_SIGNING_PUBLIC_KEY_DIR to verify "
                     "public-key signature for keyId=" + c.key_id);
                break;
            // Prints nothing of its own; the ok line after the switch covers it.
            case Finding::verified: break;
            case Finding::keyed_unverified:
                info("integrity hash matches; set ZEVO_SIGNING_KEY to verify keyed signature for keyId=" + c.key_id);
                break;
            default: err(common_message(c));
        }
        if (c.passed()) ok("verified " + c.package() + " (" + c.actual_hash + ")");
    }
    const bool passed = is_folder && c.passed();
    if (report.empty()) return passed ? 0 : 1;

    VerifyPackageReport row;
    row.source = path_to_generic_utf8(folder);
    row.status = passed ? "ok" : "failed";
    if (is_folder) {
        // The report is filled from the folder rather than from the check, which returns early
        // when a file is missing. With a manifest but no signature file, the row still gets its
        // name, version and actual hash, and the expected hash stays empty.
        const std::string manifest = read_all(folder / kManifest);
        package_signature_identity(folder, manifest, row.name, row.version);
        row.expected_hash = manifest_field(read_all(folder / kSignature), "hash", "");
        if (!manifest.empty()) row.actual_hash = package_hash(folder);
    }
    std::vector<std::string> errors;
    if (!passed) errors.emplace_back("package signature verification failed");
    const std::string shown = path_to_generic_utf8(report);
    // A report that cannot be written makes the command return 1 even when the package itself
    // passed.
    if (!write_verify_json_report(report, "signature", row.source, passed, {row}, errors)) {
        err("failed to write verify JSON report: " + shown);
        return 1;
    }
    ok("verify report written: " + shown);
    return passed ? 0 : 1;
}

}  // namespace ZevoPkg
