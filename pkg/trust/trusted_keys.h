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

// The user's own key store, where `trust-key` puts keys when
// ZEVO_SIGNING_PUBLIC_KEY_DIR is not set: "zevo/keys" in $XDG_CONFIG_HOME
// (when absolute), else in $HOME/.config; empty when neither names a
// folder. Never relative: no folder being checked can supply trusted keys.
std::filesystem::path user_key_store();

// The folder trusted keys are looked up in: ZEVO_SIGNING_PUBLIC_KEY_DIR,
// else the user's key store (may be empty).
std::filesystem::path trusted_key_folder();

// True when the user has set up a trust anchor: ZEVO_SIGNING_PUBLIC_KEY or
// ZEVO_SIGNING_PUBLIC_KEY_DIR set, or a PEM public key in the user's key
// store. With one, only a public-key signature by a trusted key verifies;
// no integrity-only or keyed record passes, and no key of a registry.
bool trust_anchor_configured();

// The public key for a key id, first found of: ZEVO_SIGNING_PUBLIC_KEY (as
// given, unopened), the trusted key folder, and, only while no trust
// anchor is configured, `registry_key_dir` and a download from
// `registry_key_url` + "/" + the file name. A folder candidate that is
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
