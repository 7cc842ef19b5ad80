#include "core/digests.h"

#include "platform/file_io.h"
#include "stdlib/formats/sha256.h"

namespace ZevoPkg {

std::string hex64(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return out;
}

std::string sha256_file(const std::filesystem::path& path) {
    ZevoStd::CheckpointSha256 digest;
    const bool read = zevo_read_file_chunks(
        path.string(),
        [](void* context, const char* data, std::size_t size) {
            static_cast<ZevoStd::CheckpointSha256*>(context)->update(data, size);
        },
        &digest);
    if (!read) return "";
    return ZevoStd::sha256_to_hex(digest.finish());
}

std::string sha256_text(std::string_view text) { return ZevoStd::sha256_to_hex(ZevoStd::sha256_digest(text)); }

}  // namespace ZevoPkg
