#pragma once
// SHA-256 and HMAC-SHA-256 as 64 lower-case hex digits, for every builtin
// that signs or checks data. Computed in process: no byte of the input or
// the key goes to a file or another program.

#include <string>
#include <string_view>

namespace ZevoStd {

// `line` is kept for callers that report at a script line; nothing here
// can fail.
std::string sha256_hex_bytes(std::string_view bytes, int line);
// `name` is the calling builtin's, kept for the same reason.
std::string hmac_sha256_hex_bytes(std::string_view key, std::string_view message, int line, const char* name);

}  // namespace ZevoStd
