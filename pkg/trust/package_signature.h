#pragma once
// zevo.pkg.sig: binds a package folder's name and version to its canonical
// hash, signed with a shared key (keyed), with an RSA private key (public
// key), or not at all (an integrity record holding the hash).

#include <filesystem>
#include <string>
#include <string_view>

namespace ZevoPkg {

// ZEVO_SIGNING_KEY, or empty.
std::string signing_key();
// ZEVO_SIGNING_KEY_ID, or "local".
std::string signing_key_id();
// ZEVO_SIGNING_PRIVATE_KEY, or empty.
std::string public_signing_private_key();

// The "sha256-canonical-v1" signature for the current environment: the
// hash itself without a key, else the SHA-256 of
// "zevo-sign-v1\n<key>\n<name>\n<version>\n<hash>\n", digested in memory.
std::string package_signature(std::string_view name, std::string_view version, std::string_view hash);

// The name and version a package folder is signed under: the manifest's
// "name" (else the folder's own name), normalised, and its "version"
// (else "0.1.0").
void package_signature_identity(const std::filesystem::path& folder, const std::string& manifest, std::string& name,
                                std::string& version);

// Writes zevo.pkg.sig into the folder; false, with nothing written, when
// the folder or its manifest is missing or empty, public-key signing fails
// (its error line is printed then), or the folder holds a public-key
// signature and no private key is set (never replaced by a weaker record).
bool write_package_signature(const std::filesystem::path& folder);

// Everything write_package_signature does but the write: true when it
// would succeed. For dry runs, which leave the package as it is.
bool package_signature_would_write(const std::filesystem::path& folder);

}  // namespace ZevoPkg
