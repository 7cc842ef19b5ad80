/*
 * Decides whether an unpacked registry package may be installed, and provides the scratch folder
 * type that cleans up after itself. The hash recorded in the index is compared first, then the
 * signature is checked against the configured trust; the first failed check fills `why` and ends
 * the decision. A version without a recorded hash goes straight to the signature step.
 */
#include "trust/fetched_package.h"

#include <system_error>
#include <vector>

#include "core/file_names.h"
#include "core/text.h"
#include "platform/temp_dir.h"
#include "registry/registry_index.h"
#include "trust/package_hash.h"
#include "trust/trusted_keys.h"
#include "trust/verify_signature.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

PrivateScratchFolder::PrivateScratchFolder(const std::string& prefix) {
    int error = 0;
    const std::string made = zevo_make_temp_dir(prefix, error);
    if (!made.empty()) root_ = made;
}

// The error_code form keeps a failed removal from throwing out of the destructor.
PrivateScratchFolder::~PrivateScratchFolder() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
}

namespace {

// The hash the index records for name@version; empty when it has none.
std::string recorded_hash(const std::string& name, const std::string& version) {
    // Names are compared in normalised form but versions as plain text, so "1.0" does not find an
    // entry for "1.0.0". The first match wins.
    const std::string wanted = normalize_name(name);
    for (const RegistryPackage& p : parse_registry_packages(registry_index_text()))
        if (normalize_name(p.name) == wanted && p.version == version) return p.hash;
    return "";
}

}  // namespace

bool check_registry_package(const fs::path& folder, const std::string& name, const std::string& version,
                            const std::string& bundle_hash, std::string& why) {
    const std::string package = name + "@" + version;
    const std::string recorded = recorded_hash(name, version);
    if (!recorded.empty()) {
        const std::string actual = package_hash(folder);
        if (actual != recorded && (bundle_hash.empty() || bundle_hash != recorded)) {
            why = "refusing to install " + package + ": package hash mismatch (registry index records " + recorded +
                  ", the downloaded package hashes " + actual + ")";
            return false;
        }
    }
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling zevo.pkg.sig link counts as a
    // signature and has to verify, rather than passing as unsigned.
    const bool signed_package = fs::exists(fs::symlink_status(folder / kSignature, ec));
    const bool anchored = trust_anchor_configured();
    if (!signed_package && anchored) {
        why = "refusing to install " + package + ": it carries no zevo.pkg.sig and a trusted public key is configured";
        return false;
    }
    if (signed_package) {
        std::string message;
        // Only the user's own keys: none the registry or the package ships.
        if (!package_signature_status(folder, message, {}, "")) {
            why = "refusing to install " + package + ": " + message;
            return false;
        }
    }
    return true;
}

}  // namespace ZevoPkg
