#pragma once
// zevo.tools.sig: binds a package's tool policy file to its content hash
// with a keyed, unkeyed or public-key signature, as zevo.pkg.sig does for
// the package.

#include <filesystem>
#include <string>
#include <string_view>

namespace ZevoPkg {

// The policy file a path stands for: zevo.tools.json itself, the
// zevo.tools.json beside any other regular file, else the one inside the
// folder (the current folder when the text is empty).
std::filesystem::path tool_policy_manifest_path(const std::string& path);

// file_content_hash of the policy under "zevo-tool-policy-sha256-v1".
std::string tool_policy_hash(const std::filesystem::path& policy);

// The "sha256-tool-policy-v1" signature: the hash itself without
// ZEVO_SIGNING_KEY, else the SHA-256 of
// "zevo-tool-policy-sign-v1\n<key>\n<hash>\n", digested in memory.
std::string tool_policy_signature(std::string_view hash);

// Writes zevo.tools.sig beside the policy file; false (after the error
// line of a failed public-key signing) with nothing written.
bool write_tool_policy_signature(const std::filesystem::path& policy);

// The policy checked against its zevo.tools.sig; `message` is always set.
bool tool_policy_signature_status(const std::filesystem::path& policy, std::string& message);

}  // namespace ZevoPkg
