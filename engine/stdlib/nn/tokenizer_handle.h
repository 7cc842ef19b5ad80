#pragma once
// The byte tokenizer's handle: a plain script dictionary, rebuilt from
// nothing but its entries and re-validated by every builtin that takes one.
// Ids 0 to 255 are bytes; bos, eos and pad are absent or distinct ids from
// 256 through 16777215, and the vocabulary runs up to the largest of them.

#include <cstdint>
#include <string_view>

#include "vm/value.h"

class GCDict;

namespace ZevoStd {

inline constexpr std::uint32_t kTokDataNoId = 0xFFFFFFFFu;
inline constexpr std::uint32_t kTokDataMinSpecialId = 256;
inline constexpr std::uint32_t kTokDataMaxSpecialId = 16777215;  // 2^24 - 1

struct TokDataTokenizerMetadata {
    std::uint32_t bos_id = kTokDataNoId;
    std::uint32_t eos_id = kTokDataNoId;
    std::uint32_t pad_id = kTokDataNoId;
    std::uint32_t vocab_size = 256;
};

// 1 + the largest of 255 and the present ids.
std::uint32_t tokdata_vocab_size(std::uint32_t bos, std::uint32_t eos, std::uint32_t pad) noexcept;

// "special token IDs must be from 256 through 16777215" or "BOS, EOS, and
// PAD IDs must be distinct"; absent ids pass.
void tokdata_validate_special_ids(const char* name, std::uint32_t bos, std::uint32_t eos, std::uint32_t pad, int line);

// The id under key of a handle or of tokenizer_byte's options: absent or
// nil is no id; anything else must be an integer from 256 to 16777215.
std::uint32_t tokdata_special_id(const char* name, const GCDict* dict, std::string_view key, int line);

// The id as a number, or nil when absent.
Value tokdata_id_value(std::uint32_t id);

// A new handle for already validated ids.
Value tokdata_make_tokenizer(std::uint32_t bos, std::uint32_t eos, std::uint32_t pad);

// Validates a handle: "expected a tokenizer handle", "invalid tokenizer
// handle", the id checks, then "tokenizer handle vocabulary metadata is
// inconsistent".
TokDataTokenizerMetadata tokdata_need_tokenizer(const char* name, const Value& v, int line);

}  // namespace ZevoStd
