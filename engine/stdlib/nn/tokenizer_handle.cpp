/*
 * Builds the byte tokenizer's handle and turns a handle back into checked metadata. Building goes
 * from three ids, through the vocabulary size derived from them, to a dictionary marked with a
 * kind string. Reading goes the other way: it checks the marks, reads each id, checks the ids as a
 * set and derives the size again to compare it with the stored one. An absent id is kTokDataNoId
 * in C++ and nil in the dictionary. Building does no checks, so its callers validate the ids
 * first.
 */
#include "stdlib/nn/tokenizer_handle.h"

#include <algorithm>
#include <string_view>

#include "vm/gc.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/tokdata_common.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// A dictionary counts as a handle only if this key holds exactly the kind string below, so
// changing either one makes handles built with the old pair invalid.
constexpr std::string_view kHandleKey = "__zevo_handle";
constexpr std::string_view kHandleKind = "tokenizer.byte.v1";

bool present(std::uint32_t id) noexcept { return id != kTokDataNoId; }

bool in_range(std::uint32_t id) noexcept { return id >= kTokDataMinSpecialId && id <= kTokDataMaxSpecialId; }

// A missing entry or one of another type gives false instead of failing, which lets the caller
// report every such case with one message. The type test must come before as_string.
bool string_entry_is(const GCDict* d, std::string_view key, std::string_view expected) {
    const Value* v = tokdata_dict_find(d, key);
    return v && v->is_str() && v->as_string()->str == expected;
}

}  // namespace

std::uint32_t tokdata_special_id(const char* name, const GCDict* dict, std::string_view key, int line) {
    const Value* v = tokdata_dict_find(dict, key);
    if (!v || v->is_nil()) return kTokDataNoId;
    return static_cast<std::uint32_t>(
        tokdata_safe_integer(name, *v, key, kTokDataMinSpecialId, kTokDataMaxSpecialId, line));
}

Value tokdata_id_value(std::uint32_t id) {
    return present(id) ? Value::number(static_cast<double>(id)) : Value::nil();
}

// Absent ids have to be skipped: kTokDataNoId is the largest 32-bit value, so counting it would
// make top + 1 wrap to 0. With bos 300, eos 256 and no pad the result is 301.
std::uint32_t tokdata_vocab_size(std::uint32_t bos, std::uint32_t eos, std::uint32_t pad) noexcept {
    std::uint32_t top = 255;
    for (std::uint32_t id : {bos, eos, pad})
        if (present(id)) top = std::max(top, id);
    return top + 1;
}

// The three comparisons cover each pair once. They need no test for an absent partner, since an id
// already found in range cannot equal kTokDataNoId; two absent ids are never compared.
void tokdata_validate_special_ids(const char* name, std::uint32_t bos, std::uint32_t eos, std::uint32_t pad,
                                  int line) {
    static constexpr std::string_view kRange = "special token IDs must be from 256 through 16777215";
    static constexpr std::string_view kDistinct = "BOS, EOS, and PAD IDs must be distinct";
    if (present(bos)) {
        if (!in_range(bos)) nn_fail(name, kRange, line);
        if (bos == eos || bos == pad) nn_fail(name, kDistinct, line);
    }
    if (present(eos)) {
        if (!in_range(eos)) nn_fail(name, kRange, line);
        if (eos == pad) nn_fail(name, kDistinct, line);
    }
    if (present(pad) && !in_range(pad)) nn_fail(name, kRange, line);
}

Value tokdata_make_tokenizer(std::uint32_t bos, std::uint32_t eos, std::uint32_t pad) {
    GCDict* d = GC::allocate<GCDict>();
    auto& e = d->entries;
    e.emplace(std::string(kHandleKey), Value::string(std::string(kHandleKind)));
    e.emplace("type", Value::string("byte"));
    e.emplace("bos_id", tokdata_id_value(bos));
    e.emplace("eos_id", tokdata_id_value(eos));
    e.emplace("pad_id", tokdata_id_value(pad));
    e.emplace("vocab_size", Value::number(static_cast<double>(tokdata_vocab_size(bos, eos, pad))));
    return Value::object(d);
}

TokDataTokenizerMetadata tokdata_need_tokenizer(const char* name, const Value& v, int line) {
    if (!v.is_dict()) nn_fail(name, "expected a tokenizer handle", line);
    const GCDict* d = v.as_dict();
    if (!string_entry_is(d, kHandleKey, kHandleKind) || !string_entry_is(d, "type", "byte"))
        nn_fail(name, "invalid tokenizer handle", line);
    TokDataTokenizerMetadata meta;
    // An id entry missing from the dictionary reads the same as nil, so it counts as absent.
    meta.bos_id = tokdata_special_id(name, d, "bos_id", line);
    meta.eos_id = tokdata_special_id(name, d, "eos_id", line);
    meta.pad_id = tokdata_special_id(name, d, "pad_id", line);
    tokdata_validate_special_ids(name, meta.bos_id, meta.eos_id, meta.pad_id, line);
    meta.vocab_size = tokdata_vocab_size(meta.bos_id, meta.eos_id, meta.pad_id);
    const Value* size = tokdata_dict_find(d, "vocab_size");
    // Catches a handle whose ids were edited without its size: adding bos_id 256 while vocab_size
    // stays 256 fails, because the ids now give 257. The upper bound is the largest id plus one.
    if (!size || tokdata_safe_integer(name, *size, "vocab_size", 256, 16777216, line) != meta.vocab_size)
        nn_fail(name, "tokenizer handle vocabulary metadata is inconsistent", line);
    return meta;
}

}  // namespace ZevoStd
