#pragma once
// Public-key signatures over the package and tool-policy payloads, made and
// checked in process with OpenSSL: SHA-256 with the key's own scheme
// (PKCS #1 v1.5 for RSA, the bytes `openssl dgst -sha256 -sign` writes),
// carried as one line of standard Base64. No payload, key or signature
// goes to a file or a child program.

#include <string>
#include <string_view>

namespace ZevoPkg {

// "zevo-package-sign-v2\n<name>\n<version>\n<hash>\n"
std::string package_public_signature_payload(std::string_view name, std::string_view version, std::string_view hash);
// "zevo-tool-policy-sign-v2\n<hash>\n"
std::string tool_policy_public_signature_payload(std::string_view hash);

// False with "unsafe ZEVO_OPENSSL path" when ZEVO_OPENSSL holds a double
// quote, CR or LF; it names no program any more, but a value that would
// have changed a command line is still refused.
bool openssl_command_token(std::string& error);

// Tabs, LF and CR as blanks, trimmed, and past 240 bytes the first 240
// plus "...".
std::string compact_command_output(std::string_view text);

// Standard alphabet, '=' padding, no line breaks.
std::string base64_encode(std::string_view bytes);
// White space is skipped anywhere; '=' ends the data, after which only '='
// and white space may follow; leftover bits are dropped. False for any
// other byte, data after '=', or no bytes at all.
bool base64_decode(std::string_view text, std::string& bytes);

// Signs the payload with the PEM private key (PKCS #8 or PKCS #1) at
// `key_path`. An encrypted key fails: nothing ever prompts. Both out texts
// are emptied first.
bool openssl_sign_payload(std::string_view payload, const std::string& key_path, std::string& signature,
                          std::string& error);

// Checks the Base64 signature text over the payload with the PEM public
// key at `key_path`. `error` is emptied first.
bool openssl_verify_payload(std::string_view payload, const std::string& key_path, std::string_view signature,
                            std::string& error);

}  // namespace ZevoPkg
