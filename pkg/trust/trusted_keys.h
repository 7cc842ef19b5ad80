#pragma once
// Trusted public keys: the file a key id maps to, the store `trust-key`
// fills, and the lookup every public-key check uses to find a key.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

// The key id's file name: letters, digits, '-', '.' and '_' kept, every
// other byte '_'; empty, "." and ".." become "local"; at most 96 bytes;
// then ".pem". A key id can therefore never name a path elsewhere.
std::string public_key_filename(std::string_view key_id);

// True when the text holds the opening line of a PEM public key, either
// SubjectPublicKeyInfo ("BEGIN PUBLIC KEY") or PKCS #1 ("BEGIN RSA PUBLIC
// KEY"). The key material itself is not looked at.
bool looks_like_public_key(std::string_view text);

// True when the text holds the opening line of any PEM private-key block
// ("BEGIN ... PRIVATE KEY", encrypted forms included).
bool holds_private_key(std::string_view text);

// ZEVO_SIGNING_PUBLIC_KEY_DIR, or an empty path.
std::filesystem::path trusted_public_key_dir();

// The folder `trust-key` stores keys in when ZEVO_SIGNING_PUBLIC_KEY_DIR
// is not set: the local registry folder's "keys".
std::filesystem::path local_trusted_key_store();

// True when the user has set up a trust anchor: ZEVO_SIGNING_PUBLIC_KEY or
// ZEVO_SIGNING_PUBLIC_KEY_DIR set, or a PEM public key stored by
// `trust-key` in the local store. With one, only a public-key signature by
// a trusted key verifies; no integrity-only or keyed record passes.
bool trust_anchor_configured();

// The public key for a key id, first found of: ZEVO_SIGNING_PUBLIC_KEY (as
// given, unopened), the trusted key folder, `registry_key_dir`, a download
// from `registry_key_url` + "/" + the file name. A folder candidate that is
// not a regular file holding a PEM public key is passed over. A download
// goes to an exclusive 0600 temporary file, appended to `temp_paths` for
// the caller to remove. `source` says where the key came from. Empty (and
// an empty source) when there is none; prints and throws nothing.
std::string resolve_public_key_path(std::string_view key_id, const std::filesystem::path& registry_key_dir,
                                    const std::string& registry_key_url,
                                    std::vector<std::filesystem::path>& temp_paths, std::string& source);

// Removes each path, ignoring every error.
void cleanup_temp_paths(const std::vector<std::filesystem::path>& paths);

}  // namespace ZevoPkg
