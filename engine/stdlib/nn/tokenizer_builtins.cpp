// The byte tokenizer in memory: making a handle, turning text into ids and
// ids back into bytes, and describing a handle. Every call re-validates the
// handle it gets and builds its result only once all checks have passed.

#include <cstdint>
#include <string>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/tokdata_common.h"
#include "stdlib/nn/tokenizer_handle.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/objects.h"

namespace ZevoStd {

// Declared here because the kEntries table takes these functions as template arguments, while
// their definitions come after it.
Value b_tokenizer_byte(const char* self, const Value* args, int argc, int line);
Value b_tokenizer_encode(const char* self, const Value* args, int argc, int line);
Value b_tokenizer_decode(const char* self, const Value* args, int argc, int line);
Value b_tokenizer_info(const char* self, const Value* args, int argc, int line);

namespace {

// The two numbers after each function are its least and greatest argument counts. The builtins
// read args[0] and args[1] without looking at argc, so they rely on these bounds; only the
// trailing options are tested by position.
constexpr BuiltinEntry kEntries[] = {
    named<"tokenizer_byte", b_tokenizer_byte, 0, 1>("tokenizer_byte([options])",
        "Creates a deterministic UTF-8 byte tokenizer with optional BOS/EOS/PAD IDs."),
    named<"tokenizer_encode", b_tokenizer_encode, 2, 3>("tokenizer_encode(tokenizer, text, [options])",
        "Encodes text into token ids."),
    named<"tokenizer_decode", b_tokenizer_decode, 2, 3>("tokenizer_decode(tokenizer, ids, [options])",
        "Decodes token ids into text."),
    named<"tokenizer_info", b_tokenizer_info, 1, 1>("tokenizer_info(tokenizer)",
        "Describes a tokenizer's vocabulary and special ids."),
};

// Both the direct text limit of encoding and the id limit of decoding.
constexpr std::uint64_t kDirectLimit = 16777216;

// Left-out options and an explicit nil both become a null pointer, so a script may pass nil in
// that place. Anything else has to be a dictionary.
const GCDict* options_at(const char* name, const Value* args, int argc, int index, int line) {
    return argc > index && !args[index].is_nil() ? need_dict(name, args[index], index, line) : nullptr;
}

// Appends the bytes of one id: a byte, a special id's text unless skipped,
// or a refusal.
void decode_id(const char* name, const Value& v, const TokDataTokenizerMetadata& tok, bool skip_special,
               std::string& out, int line) {
    // The bounds are applied before the result is narrowed to 32 bits. They also keep id below
    // kTokDataNoId, so an absent special id can never match in the comparisons below.
    const auto id = static_cast<std::uint32_t>(tokdata_safe_integer(name, v, "token ID", 0, 16777215, line));
    if (id <= 255) {
        // Bytes go out raw and one at a time, so a multi-byte character comes back from successive
        // ids: 195 then 169 gives the two bytes of "é".
        out.push_back(static_cast<char>(id));
    } else if (id == tok.bos_id) {
        // Skipping drops the text but not the check: an id that belongs to no special token still
        // ends in the refusal below, whatever skip_special says.
        if (!skip_special) out += "<bos>";
    } else if (id == tok.eos_id) {
        if (!skip_special) out += "<eos>";
    } else if (id == tok.pad_id) {
        if (!skip_special) out += "<pad>";
    } else {
        // Being below the vocabulary size is not enough. With bos_id 300 as the only special id
        // the size is 301, yet 256 through 299 are refused here.
        nn_fail(name, "token ID is not in this tokenizer vocabulary", line);
    }
}

}  // namespace

// The span points into kEntries, which has static storage, so it stays valid after the call.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> tokenizer_builtin_entries() noexcept { return kEntries; }

// Each id is first read and range-checked alone, then the three are checked together, since only
// that step can see a clash: bos_id 256 with eos_id 256 passes both reads and fails there.
// tokdata_make_tokenizer checks nothing itself, so it has to come last.
Value b_tokenizer_byte(const char* self, const Value* args, int argc, int line) {
    const GCDict* options = options_at(self, args, argc, 0, line);
    tokdata_validate_options(self, options, {"bos_id", "eos_id", "pad_id"}, line);
    const std::uint32_t bos = tokdata_special_id(self, options, "bos_id", line);
    const std::uint32_t eos = tokdata_special_id(self, options, "eos_id", line);
    const std::uint32_t pad = tokdata_special_id(self, options, "pad_id", line);
    tokdata_validate_special_ids(self, bos, eos, pad, line);
    return tokdata_make_tokenizer(bos, eos, pad);
}

// Gives one id per byte, not per character, so a text of 5 bytes with add_bos and add_eos becomes
// 7 ids.
Value b_tokenizer_encode(const char* self, const Value* args, int argc, int line) {
    const TokDataTokenizerMetadata tok = tokdata_need_tokenizer(self, args[0], line);
    const std::string& text = need_str_ref(self, args[1], 1, line);
    // The limit counts bytes and is inclusive: a text of exactly 16777216 bytes passes.
    if (text.size() > kDirectLimit)
        nn_fail(self, "direct text exceeds the 16 MiB safety limit; use dataset.pack_text for large files", line);
    const GCDict* options = options_at(self, args, argc, 2, line);
    tokdata_validate_options(self, options, {"add_bos", "add_eos"}, line);
    const bool add_bos = tokdata_option_bool(self, options, "add_bos", false, line);
    const bool add_eos = tokdata_option_bool(self, options, "add_eos", false, line);
    // Without these two checks the absent marker 4294967295 would be pushed as if it were an id,
    // and decoding would refuse it.
    if (add_bos && tok.bos_id == kTokDataNoId) nn_fail(self, "add_bos requires a configured bos_id", line);
    if (add_eos && tok.eos_id == kTokDataNoId) nn_fail(self, "add_eos requires a configured eos_id", line);

    GCArray* out = GC::allocate<GCArray>();
    ArrayElements& ids = out->elements;
    // Each flag adds 0 or 1, so this is the exact final length: 2 bytes with both flags reserve 4
    // places.
    ids.reserve(text.size() + add_bos + add_eos);
    if (add_bos) ids.push_back(Value::number(tok.bos_id));
    // The cast matters where char is signed: byte 0xC3 would otherwise become -61 instead of 195.
    for (const char c : text) ids.push_back(Value::number(static_cast<unsigned char>(c)));
    if (add_eos) ids.push_back(Value::number(tok.eos_id));
    return Value::object(out);
}

// Tensors and flat arrays both feed decode_id one element at a time. The bytes collect in a C++
// string, so an id refused halfway through leaves no partial script value. Special ids are dropped
// unless skip_special is set to false.
Value b_tokenizer_decode(const char* self, const Value* args, int argc, int line) {
    const TokDataTokenizerMetadata tok = tokdata_need_tokenizer(self, args[0], line);
    const GCDict* options = options_at(self, args, argc, 2, line);
    tokdata_validate_options(self, options, {"skip_special"}, line);
    const bool skip = tokdata_option_bool(self, options, "skip_special", true, line);

    const Value& ids = args[1];
    std::string out;
    if (ids.is_tensor()) {
        GCTensor* t = ids.as_tensor();
        if (t->requires_grad) nn_fail(self, "token ID tensor cannot require gradients", line);
        // Has to run before the count and the elements are read, since the code below looks only
        // at t->host.
        ag_cuda_materialize_host(t, self, line);
        const std::uint64_t n = t->host.count;
        // Checked before the reserve, so an oversized input fails without asking for the memory.
        // The tensor's shape is not looked at: its elements are read as one flat run.
        if (n > kDirectLimit) nn_fail(self, "token input exceeds the 16 MiB safety limit", line);
        // One byte per id is a starting size, not a bound: with skip_special off, a special id
        // adds five characters, and the string grows as needed.
        out.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) decode_id(self, Value::number(t->host[i]), tok, skip, out, line);
    } else if (ids.is_arr()) {
        const ArrayElements& items = ids.as_array()->elements;
        if (items.size() > kDirectLimit) nn_fail(self, "token input exceeds the 16 MiB safety limit", line);
        out.reserve(items.size());
        for (const Value& v : items) {
            // Caught here so that a nested array gets its own message before decode_id tries to
            // read it as an integer.
            if (v.is_arr()) nn_fail(self, "token ID array must be flat", line);
            decode_id(self, v, tok, skip, out, line);
        }
    } else {
        nn_fail(self, "token IDs must be an array or non-gradient tensor", line);
    }
    return Value::string(std::move(out));
}

Value b_tokenizer_info(const char* self, const Value* args, int, int line) {
    const TokDataTokenizerMetadata tok = tokdata_need_tokenizer(self, args[0], line);
    GCDict* d = GC::allocate<GCDict>();
    auto& e = d->entries;
    e.emplace("format", Value::string("zevo.tokenizer.byte.v1"));
    e.emplace("type", Value::string("byte"));
    e.emplace("base_vocab_size", Value::number(256));
    // Taken from the metadata that tokdata_need_tokenizer derived again from the ids, not copied
    // from the handle's entry.
    e.emplace("vocab_size", Value::number(tok.vocab_size));
    e.emplace("bos_id", tokdata_id_value(tok.bos_id));
    e.emplace("eos_id", tokdata_id_value(tok.eos_id));
    e.emplace("pad_id", tokdata_id_value(tok.pad_id));
    e.emplace("max_direct_text_bytes", Value::number(static_cast<double>(kDirectLimit)));
    // A float32 holds every integer up to 16777216 exactly, so the largest possible id, 16777215,
    // fits without rounding.
    e.emplace("dataset_id_dtype", Value::string("float32"));
    return Value::object(d);
}

}  // namespace ZevoStd
