#pragma once
// Digests as text, computed in process: nothing hashed ever goes to a file
// or a child program.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ZevoPkg {

// Exactly 16 lower-case hexadecimal digits.
std::string hex64(std::uint64_t value);
// 64 lower-case hexadecimal digits; empty when the file cannot be read.
std::string sha256_file(const std::filesystem::path& path);
std::string sha256_text(std::string_view text);

}  // namespace ZevoPkg
