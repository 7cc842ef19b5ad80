// The dataset loader: training windows of a token shard, handed out in
// batches as float32 tensors of inputs and next-token targets, optionally
// shuffled per epoch and split among ranks. The handle is plain data; each
// batch re-checks the shard's header and footer, reads just its windows
// (positioned reads, one per run of adjacent windows) into the tensors'
// storage and keeps no file open afterwards.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_reader.h"
#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "base/path_text.h"
#include "stdlib/nn/dataset_handle.h"
#include "stdlib/nn/dataset_order.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/tokdata_common.h"
#include "stdlib/nn/token_shard.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "vm/objects.h"

namespace ZevoStd {

Value b_dataset_open(const char* self, const Value* args, int argc, int line);
Value b_dataset_next(const char* self, const Value* args, int argc, int line);
Value b_dataset_reset(const char* self, const Value* args, int argc, int line);
Value b_dataset_close(const char* self, const Value* args, int argc, int line);
Value b_dataset_info(const char* self, const Value* args, int argc, int line);

namespace {

constexpr BuiltinEntry kEntries[] = {
    named<"dataset_open", b_dataset_open, 1, 2>("dataset_open(path, [options])",
        "Opens a packed token dataset for batched reading."),
    named<"dataset_next", b_dataset_next, 1, 1>("dataset_next(loader)",
        "Returns the next batch of input and target tensors, or nil after the last one."),
    named<"dataset_reset", b_dataset_reset, 1, 2>("dataset_reset(loader, [epoch])",
        "Rewinds a dataset loader to the start of an epoch."),
    named<"dataset_close", b_dataset_close, 1, 1>("dataset_close(loader)",
        "Closes a dataset loader."),
    named<"dataset_info", b_dataset_info, 1, 1>("dataset_info(loader)",
        "Describes a dataset loader and its position."),
};

constexpr std::uint64_t kMaxSafeInteger = 9007199254740991ull;  // 2^53 - 1

Value number(std::uint64_t n) { return Value::number(static_cast<double>(n)); }

std::uint64_t integer_option(const char* name, const GCDict* options, std::string_view key, std::uint64_t fallback,
                             std::uint64_t min, std::uint64_t max, int line) {
    const Value* v = tokdata_dict_find(options, key);
    return v ? tokdata_safe_integer(name, *v, key, min, max, line) : fallback;
}

TokDataLoaderSettings read_settings(const GCDict* options, int line) {
    static constexpr const char* kName = "dataset_open";
    tokdata_validate_options(kName, options,
                             {"batch_size", "sequence_length", "stride", "shuffle", "seed", "rank", "world_size",
                              "epoch", "drop_last"},
                             line);
    TokDataLoaderSettings s;
    s.batch_size = integer_option(kName, options, "batch_size", 1, 1, 1000000, line);
    s.sequence_length = integer_option(kName, options, "sequence_length", 128, 1, 10000000, line);
    s.stride = integer_option(kName, options, "stride", s.sequence_length, 1, 4294967295ull, line);
    s.shuffle = tokdata_option_bool(kName, options, "shuffle", false, line);
    s.seed = integer_option(kName, options, "seed", 0, 0, kMaxSafeInteger, line);
    s.world_size = integer_option(kName, options, "world_size", 1, 1, 1000000, line);
    s.rank = integer_option(kName, options, "rank", 0, 0, 999999, line);
    if (s.rank >= s.world_size) nn_fail(kName, "rank must be less than world_size", line);
    s.epoch = integer_option(kName, options, "epoch", 0, 0, kMaxSafeInteger, line);
    s.drop_last = tokdata_option_bool(kName, options, "drop_last", false, line);
    return s;
}

// A training loop drops each batch soon after it gets it, but the
// collector's own trigger waits for a quarter of the tensor memory limit
// of growth (128 MiB by default); until then every new batch lands on
// fresh pages, and faulting them in costs more than reading the windows
// (the first epoch's extra time). Collecting once a few batches' worth has
// piled up lets the next batches reuse the memory of dropped ones.
void collect_dropped_batches(std::uint64_t batch_bytes) {
    thread_local std::uint64_t mark = 0;
    const std::uint64_t live = tensor_external_bytes_storage().load();
    if (live < mark) mark = live;
    const std::uint64_t step = std::max<std::uint64_t>(std::uint64_t{4} << 20, 8 * batch_bytes);
    if (live - mark < step) return;
    if (AgGcCallback collect = ag_gc_callback_storage()) collect(ag_gc_callback_context_storage());
    mark = tensor_external_bytes_storage().load();
}

static_assert(std::endian::native == std::endian::little, "shard ids are read in place");

// A new [n, L] float32 leaf whose storage the caller fills.
GCTensor* new_id_tensor(std::uint64_t n, std::uint64_t length, int line) {
    static constexpr const char* kName = "dataset_next";
    const std::uint64_t count = n * length;
    const std::uint64_t bytes = 4 * count;
    ag_preflight_bytes(bytes, kName, line);
    GCTensor* t = GC::allocate<GCTensor>();
    ag_reserve_bytes(t, bytes, kName, line);
    try {
        t->host.bytes.resize(bytes);
    } catch (...) {
        ag_release_bytes(t, bytes);
        throw;
    }
    t->host.count = count;
    t->host.dtype = TensorDType::float32;
    t->shape = {n, length};
    return t;
}

// A failed batch gives its tensors' bytes back at once, not at the next
// collection, so a retry under a tight memory limit still fits.
void discard_id_tensor(GCTensor* t) noexcept {
    const std::uint64_t bytes = t->host.bytes.size();
    t->host.clear_and_release();
    ag_release_bytes(t, bytes);
}

// One batch's windows read from the shard straight into the float32
// storage of inputs and targets (ids below 2^24 are exact in float32).
// Windows of consecutive samples touch or overlap when the stride is at
// most L + 1, so a run of them (every sequential batch) is one read.
void read_windows(const TokDataDatasetHandle& h, ZevoFileReader& in, std::uint64_t n, float* inputs,
                  float* targets, std::vector<std::uint32_t>& buffer, std::vector<std::uint64_t>& sample_ids,
                  int line) {
    static constexpr const char* kName = "dataset_next";
    static constexpr std::uint64_t kRunIds = std::uint64_t{1} << 20;  // at most 4 MiB a read
    const std::uint64_t length = h.sequence_length;
    const std::uint64_t stride = h.stride;
    const bool permuted = h.shuffle && h.sample_count > 1;
    const DatasetOrder order(h.seed, h.epoch, permuted ? h.sample_count : 2);
    const auto sample = [&](std::uint64_t i) {
        const std::uint64_t x = (h.position + i) * h.world_size + h.rank;
        if (x >= h.sample_count) nn_fail(kName, "internal distributed sample index overflow", line);
        const std::uint64_t s = !h.shuffle ? x : permuted ? order(x) : 0;
        const std::uint64_t t = s * stride;
        if (t > h.token_count || h.token_count - t < length + 1)
            nn_fail(kName, "internal sample range exceeds the shard", line);
        sample_ids[i] = s;
        return s;
    };
    const bool touching = stride <= length + 1;
    for (std::uint64_t i = 0; i < n;) {
        const std::uint64_t first = sample(i);
        std::uint64_t run = 1;
        while (touching && i + run < n && run * stride + length + 1 <= kRunIds && sample(i + run) == first + run)
            ++run;
        const std::uint64_t span = (run - 1) * stride + length + 1;
        if (buffer.size() < span) buffer.resize(span);
        const std::size_t bytes = static_cast<std::size_t>(4 * span);
        if (in.read_at(kTokDataShardHeaderBytes + 4 * first * stride, buffer.data(), bytes) !=
            static_cast<long long>(bytes))
            nn_fail(kName, "sample payload is truncated", line);
        const std::uint32_t* ids = buffer.data();
        for (std::uint64_t w = 0; w < run; ++w) {
            const std::uint32_t* window = ids + w * stride;
            std::uint32_t largest = 0;
            for (std::uint64_t j = 0; j <= length; ++j) largest = window[j] > largest ? window[j] : largest;
            if (largest >= h.vocab_size) nn_fail(kName, "sample contains an out-of-vocabulary token ID", line);
            float* row_in = inputs + (i + w) * length;
            float* row_target = targets + (i + w) * length;
            for (std::uint64_t j = 0; j < length; ++j) {
                row_in[j] = static_cast<float>(window[j]);
                row_target[j] = static_cast<float>(window[j + 1]);
            }
        }
        i += run;
    }
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> dataset_loader_builtin_entries() noexcept { return kEntries; }

Value b_dataset_open(const char* self, const Value* args, int argc, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    const GCDict* options = argc == 2 ? need_dict(self, args[1], 1, line) : nullptr;
    const TokDataLoaderSettings settings = read_settings(options, line);
    // Both factors are bounded far below 2^64, so the product is exact.
    if (settings.batch_size * settings.sequence_length > ag_max_elements())
        nn_fail(self, "batch_size * sequence_length exceeds the active Tensor element limit", line);
    const TokDataDatasetMetadata shard = dataset_scan_file(path, true, self, line);
    return dataset_make_handle(path, shard, settings);
}

Value b_dataset_next(const char* self, const Value* args, int, int line) {
    const TokDataDatasetHandle h = dataset_need_handle(self, args[0], true, line);
    if (h.position >= h.local_sample_count) return Value::nil();
    const std::uint64_t remaining = h.local_sample_count - h.position;
    if (h.drop_last && remaining < h.batch_size) {
        h.dict->entries["position"] = number(h.local_sample_count);
        return Value::nil();
    }
    const std::uint64_t n = remaining < h.batch_size ? remaining : h.batch_size;
    const std::uint64_t length = h.sequence_length;
    // n is at most 10^6 and L at most 10^7, so none of these products can
    // wrap; the limits below are what bound them.
    const std::uint64_t elements = n * length;
    if (elements > ag_max_elements()) nn_fail(self, "batch exceeds the active Tensor element limit", line);
    collect_dropped_batches(8 * elements);
    const std::uint64_t window_bytes = 4 * (length + 1);
    const std::uint64_t temporary = window_bytes + 16 * elements;
    ag_preflight_bytes(temporary, self, line);
    AgTemporaryBytes hold(temporary);

    // The read buffer lives as long as the thread: every batch reuses it.
    thread_local std::vector<std::uint32_t> window;
    std::vector<std::uint64_t> sample_ids(n);
    const TokDataDatasetMetadata now = dataset_scan_file(h.path, false, self, line);
    if (now.token_count != h.token_count || now.vocab_size != h.vocab_size || now.file_bytes != h.file_bytes ||
        now.checksum != h.checksum)
        nn_fail(self, "shard changed after it was opened", line);
    ZevoFileReader in;
    if (!in.open(fs_path_from_utf8(h.path).string())) nn_fail(self, "cannot open shard", line);

    GCDict* batch = GC::allocate<GCDict>();
    GCNativeRoot root(batch);
    auto& e = batch->entries;
    GCTensor* inputs = new_id_tensor(n, length, line);
    e.emplace("input_ids", Value::object(inputs));
    GCTensor* targets = new_id_tensor(n, length, line);
    e.emplace("target_ids", Value::object(targets));
    try {
        read_windows(h, in, n, reinterpret_cast<float*>(inputs->host.bytes.data()),
                     reinterpret_cast<float*>(targets->host.bytes.data()), window, sample_ids, line);
    } catch (...) {
        discard_id_tensor(inputs);
        discard_id_tensor(targets);
        throw;
    }
    // A window longer than a run's cap is not kept for the next batch.
    if (window.size() > (std::size_t{1} << 20)) std::vector<std::uint32_t>().swap(window);
    GCArray* ids = GC::allocate<GCArray>();
    e.emplace("sample_ids", Value::object(ids));
    ids->elements.reserve(n);
    for (const std::uint64_t s : sample_ids) ids->elements.push_back(number(s));
    e.emplace("batch_size", number(n));
    e.emplace("sequence_length", number(length));
    e.emplace("epoch", number(h.epoch));
    h.dict->entries["position"] = number(h.position + n);
    return Value::object(batch);
}

Value b_dataset_reset(const char* self, const Value* args, int argc, int line) {
    const TokDataDatasetHandle h = dataset_need_handle(self, args[0], true, line);
    const std::uint64_t epoch =
        argc == 2 ? tokdata_safe_integer(self, args[1], "epoch", 0, kMaxSafeInteger, line) : h.epoch;
    h.dict->entries["epoch"] = number(epoch);
    h.dict->entries["position"] = number(0);
    return args[0];
}

Value b_dataset_close(const char* self, const Value* args, int, int line) {
    const TokDataDatasetHandle h = dataset_need_handle(self, args[0], false, line);
    h.dict->entries["closed"] = Value::boolean(true);
    return Value::boolean(!h.closed);
}

Value b_dataset_info(const char* self, const Value* args, int, int line) {
    const TokDataDatasetHandle h = dataset_need_handle(self, args[0], false, line);
    GCDict* d = GC::allocate<GCDict>();
    auto& e = d->entries;
    e.emplace("format", Value::string("zevo.dataset.uint32.v1"));
    dataset_put_fields(d, h);
    e.emplace("remaining", number(h.local_sample_count - h.position));
    e.emplace("closed", Value::boolean(h.closed));
    e.emplace("id_dtype", Value::string("float32"));
    e.emplace("io", Value::string("seek"));
    return Value::object(d);
}

}  // namespace ZevoStd
