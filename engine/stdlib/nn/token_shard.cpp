/*
 * Defines the shard's byte layout and both sides of its use: making headers and payload for a
 * writer, and checking a finished file for a reader. A shard is a fixed header, four bytes per
 * token id, and an 8-byte checksum over everything before it. dataset_scan_file tests size, header
 * and dimensions before it touches the payload, so later steps can rely on the earlier ones. A
 * writer appends ids, completes the header, and only then hashes the prefix for the footer.
 */
#include "stdlib/nn/token_shard.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/path_text.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/tokdata_common.h"

namespace ZevoStd {

namespace {

constexpr char kMagic[8] = {'Z', 'E', 'V', 'O', 'D', 'A', 'T', '1'};
constexpr std::uint64_t kFooterBytes = 8;
constexpr std::uint64_t kMaxShardBytes = kTokDataShardHeaderBytes + 4 * kTokDataMaxShardTokens + kFooterBytes;
constexpr std::uint64_t kChunkIds = 16384;
constexpr std::size_t kHashBlock = 65536;

// A short read counts as failure; gcount tells how many bytes really arrived.
bool read_exact(std::istream& in, void* out, std::uint64_t n) {
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::uint64_t>(in.gcount()) == n;
}

}  // namespace

// Fields are little-endian: the magic at 0, the constant 1 at 8, the header length at 12, the
// token count at 16, the vocabulary size at 24 and zero at 28. dataset_scan_file reads the same
// offsets, so the two must change together.
std::array<unsigned char, kTokDataShardHeaderBytes> dataset_shard_header(std::uint64_t n, std::uint32_t vocab_size) {
    std::array<unsigned char, kTokDataShardHeaderBytes> h{};
    std::memcpy(h.data(), kMagic, sizeof kMagic);
    tokdata_put_le(h.data() + 8, 1, 4);
    tokdata_put_le(h.data() + 12, kTokDataShardHeaderBytes, 4);
    tokdata_put_le(h.data() + 16, n, 8);
    tokdata_put_le(h.data() + 24, vocab_size, 4);
    tokdata_put_le(h.data() + 28, 0, 4);
    return h;
}

TokDataDatasetMetadata dataset_scan_file(const std::string& path, bool verify, const char* name, int line) {
    tokdata_validate_path(name, path, line);
    const std::filesystem::path file = fs_path_from_utf8(path);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) nn_fail(name, "cannot inspect shard: " + ec.message(), line);
    if (size < kTokDataShardHeaderBytes + kFooterBytes) nn_fail(name, "shard is truncated", line);
    if (size > kMaxShardBytes) nn_fail(name, "shard exceeds the supported size", line);

    std::ifstream in(file, std::ios::binary);
    if (!in) nn_fail(name, "cannot open shard", line);
    unsigned char header[kTokDataShardHeaderBytes];
    if (!read_exact(in, header, sizeof header)) nn_fail(name, "shard header is truncated", line);
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) nn_fail(name, "invalid shard magic", line);
    if (tokdata_get_le(header + 8, 4) != 1 || tokdata_get_le(header + 12, 4) != kTokDataShardHeaderBytes ||
        tokdata_get_le(header + 28, 4) != 0)
        nn_fail(name, "unsupported shard version or flags", line);
    TokDataDatasetMetadata meta;
    meta.token_count = tokdata_get_le(header + 16, 8);
    const std::uint64_t vocab = tokdata_get_le(header + 24, 4);
    // The count is bounded before the size test below multiplies it by 4; a count of 2^62 would
    // otherwise wrap to 0 there and match the size of an empty shard.
    if (vocab < 256 || vocab > 16777216 || meta.token_count > kTokDataMaxShardTokens)
        nn_fail(name, "invalid shard dimensions or vocabulary", line);
    meta.vocab_size = static_cast<std::uint32_t>(vocab);
    meta.file_bytes = size;
    if (size != kTokDataShardHeaderBytes + 4 * meta.token_count + kFooterBytes)
        nn_fail(name, "shard size does not match its token count", line);

    unsigned char footer[kFooterBytes];
    if (verify) {
        std::uint64_t hash = tokdata_fnv1a64(header, sizeof header);
        std::vector<unsigned char> buffer(4 * kChunkIds);
        for (std::uint64_t left = meta.token_count; left > 0;) {
            const std::uint64_t ids = left < kChunkIds ? left : kChunkIds;
            if (!read_exact(in, buffer.data(), 4 * ids)) nn_fail(name, "shard payload is truncated", line);
            const unsigned char* p = buffer.data();
            for (std::uint64_t i = 0; i < ids; ++i, p += 4) {
                // FNV-1a takes one byte at a time, so hashing id by id, continuing from the
                // header, gives the same value as dataset_hash_prefix gets in 65536-byte blocks.
                hash = tokdata_fnv1a64(p, 4, hash);
                if (tokdata_get_le(p, 4) >= vocab) nn_fail(name, "shard contains an out-of-vocabulary token ID", line);
            }
            left -= ids;
        }
        if (!read_exact(in, footer, sizeof footer)) nn_fail(name, "shard checksum footer is truncated", line);
        meta.checksum = tokdata_get_le(footer, 8);
        if (meta.checksum != hash) nn_fail(name, "shard checksum mismatch", line);
    } else {
        // Jumps over the payload: on this path the stored checksum is returned uncompared and the
        // ids are not checked against the vocabulary.
        in.seekg(static_cast<std::streamoff>(size - kFooterBytes));
        if (!in || !read_exact(in, footer, sizeof footer)) nn_fail(name, "shard checksum footer is truncated", line);
        meta.checksum = tokdata_get_le(footer, 8);
    }
    return meta;
}

// Hashes the first n bytes as they stand in the file, so a writer must flush before the call, and
// a file shorter than n is an error. With n at 0 the result is the starting basis.
std::uint64_t dataset_hash_prefix(const std::string& path, std::uint64_t n, const char* name, int line) {
    std::ifstream in(fs_path_from_utf8(path), std::ios::binary);
    if (!in) nn_fail(name, "cannot reopen temporary shard", line);
    std::vector<unsigned char> buffer(kHashBlock);
    std::uint64_t hash = kTokDataFnvBasis;
    for (std::uint64_t left = n; left > 0;) {
        const std::uint64_t step = left < kHashBlock ? left : kHashBlock;
        if (!read_exact(in, buffer.data(), step)) nn_fail(name, "truncated temporary shard", line);
        hash = tokdata_fnv1a64(buffer.data(), step, hash);
        left -= step;
    }
    return hash;
}

void dataset_append_bytes(std::ostream& out, const unsigned char* bytes, std::size_t n,
                          std::vector<unsigned char>& scratch, std::uint64_t& token_count, const char* name,
                          int line) {
    // Written as a subtraction because token_count + n could wrap; it relies on token_count not
    // being above the limit on entry.
    if (kTokDataMaxShardTokens - token_count < n) nn_fail(name, "token count exceeds the uint32 shard limit", line);
    if (n > (std::uint64_t{1} << 62) - 1) nn_fail(name, "encoded chunk size overflow", line);
    // The buffer only grows, so a short last chunk reuses the larger one; that is why the write
    // below takes 4 * n and not scratch.size().
    if (scratch.size() < 4 * n) scratch.resize(4 * n);
    unsigned char* p = scratch.data();
    for (std::size_t i = 0; i < n; ++i) {
        // The byte becomes the low part of a little-endian id: 0x41 is stored as 41 00 00 00.
        p[4 * i] = bytes[i];
        p[4 * i + 1] = p[4 * i + 2] = p[4 * i + 3] = 0;
    }
    out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(4 * n));
    if (!out) nn_fail(name, "failed writing token payload", line);
    token_count += n;
}

}  // namespace ZevoStd
