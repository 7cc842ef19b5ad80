#pragma once
// Hex and Base64 decoding rules shared by the encoding builtins and the
// hashing builtins. Failures throw JitThrow("<name>(): ...", line).

#include <string>
#include <string_view>

namespace ZevoStd {

// Two lower-case hex digits per byte, high nibble first.
std::string hex_encode_bytes(std::string_view bytes);
// Even length; digits 0-9, a-f, A-F only.
std::string bytes_from_hex(std::string_view hex, int line, const char* name);
// Standard alphabet with '=' padding, no line breaks.
std::string base64_encode_bytes(std::string_view bytes);
// Standard alphabet, whitespace ignored, optional padding checked strictly.
std::string base64_decode_text(std::string_view text, int line, const char* name);

}  // namespace ZevoStd
