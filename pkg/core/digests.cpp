/*
 * Renders numbers and SHA-256 digests as hexadecimal text, feeding a file to the hash piece by
 * piece.
 */
#include "core/digests.h"

#include "base/sha256.h"
#include "core/whole_files.h"

namespace ZevoPkg {

std::string hex64(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the last digit backwards, so 0xAB becomes fourteen zeros followed by "ab".
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return out;
}

std::string sha256_file(const std::filesystem::path& path) {
    ZevoStd::CheckpointSha256 digest;
    if (!stream_regular_file(path, [&](std::string_view piece) { digest.update(piece); })) return "";
    return ZevoStd::sha256_to_hex(digest.finish());
}

std::string sha256_text(std::string_view text) { return ZevoStd::sha256_to_hex(ZevoStd::sha256_digest(text)); }

}  // namespace ZevoPkg
