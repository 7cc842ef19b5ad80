#pragma once
// The dataset loader's handle: a plain script dictionary holding the
// shard's identity, the loader's settings and its read position. Nothing
// lives on the native side between calls, so every builtin checks the whole
// dictionary again before it trusts a field.

#include <cstdint>
#include <string>

#include "stdlib/nn/token_shard.h"
#include "vm/value.h"

class GCDict;

namespace ZevoStd {

struct TokDataDatasetHandle {
    GCDict* dict = nullptr;  // the handle itself, for writing fields back
    std::string path;
    std::uint64_t token_count = 0;
    std::uint32_t vocab_size = 0;
    std::uint64_t checksum = 0;
    std::uint64_t file_bytes = 0;
    std::uint64_t batch_size = 0;
    std::uint64_t sequence_length = 0;
    std::uint64_t stride = 0;
    std::uint64_t seed = 0;
    std::uint64_t rank = 0;
    std::uint64_t world_size = 0;
    std::uint64_t epoch = 0;
    std::uint64_t sample_count = 0;
    std::uint64_t local_sample_count = 0;
    std::uint64_t position = 0;
    bool shuffle = false;
    bool drop_last = false;
    bool closed = false;
};

// The settings dataset_open reads from its options.
struct TokDataLoaderSettings {
    std::uint64_t batch_size = 1;
    std::uint64_t sequence_length = 128;
    std::uint64_t stride = 128;
    bool shuffle = false;
    std::uint64_t seed = 0;
    std::uint64_t rank = 0;
    std::uint64_t world_size = 1;
    std::uint64_t epoch = 0;
    bool drop_last = false;
};

// Windows of L + 1 ids starting every stride ids: 0 when there are fewer
// than L + 1 ids.
std::uint64_t dataset_sample_count(std::uint64_t tokens, std::uint64_t length, std::uint64_t stride) noexcept;
// The slots rank, rank + world_size, ... below the sample count.
std::uint64_t dataset_local_sample_count(std::uint64_t samples, std::uint64_t rank, std::uint64_t world_size) noexcept;

// Stores the fields a handle and its description share: path, shard
// identity (checksum as lower-case hex), settings, counts, position and the
// two flags shuffle and drop_last.
void dataset_put_fields(GCDict* d, const TokDataDatasetHandle& h);

// A new open handle at position 0.
Value dataset_make_handle(const std::string& path, const TokDataDatasetMetadata& shard,
                          const TokDataLoaderSettings& settings);

// Checks every field in a fixed order; see dataset_handle.cpp for the
// messages. With require_open a closed handle is refused.
TokDataDatasetHandle dataset_need_handle(const char* name, const Value& v, bool require_open, int line);

}  // namespace ZevoStd
