#pragma once
// The token dataset shard: a 32-byte header (magic "ZEVODAT1", version 1,
// header size 32, the u64 token count N, the u32 vocabulary size V, flags
// 0), N little-endian u32 ids each below V, and the FNV-1a-64 of everything
// before it as an 8-byte footer. The file is exactly 40 + 4N bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace ZevoStd {

inline constexpr std::uint64_t kTokDataShardHeaderBytes = 32;
inline constexpr std::uint64_t kTokDataMaxShardTokens = 4294967295ull;  // 2^32 - 1

struct TokDataDatasetMetadata {
    std::uint64_t token_count = 0;
    std::uint32_t vocab_size = 0;
    std::uint64_t checksum = 0;  // the stored footer
    std::uint64_t file_bytes = 0;
};

// The header bytes for n ids below vocab_size.
std::array<unsigned char, kTokDataShardHeaderBytes> dataset_shard_header(std::uint64_t n, std::uint32_t vocab_size);

// Checks a shard's size and header; with verify, also every id against V
// and the footer against the hash, streaming the payload through one 64 KiB
// buffer. Without verify only the header and the footer are read.
TokDataDatasetMetadata dataset_scan_file(const std::string& path, bool verify, const char* name, int line);

// FNV-1a-64 of the first n bytes of the file ("cannot reopen temporary
// shard", "truncated temporary shard").
std::uint64_t dataset_hash_prefix(const std::string& path, std::uint64_t n, const char* name, int line);

// Writes n bytes as n u32 ids through scratch (reused across calls) and adds
// them to token_count, refusing to pass 2^32 - 1 ids before writing anything.
void dataset_append_bytes(std::ostream& out, const unsigned char* bytes, std::size_t n,
                          std::vector<unsigned char>& scratch, std::uint64_t& token_count, const char* name,
                          int line);

}  // namespace ZevoStd
