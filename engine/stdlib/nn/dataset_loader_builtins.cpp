// The dataset loader: training windows of a token shard, handed out in
// batches as float32 tensors of inputs and next-token targets, optionally
// shuffled per epoch and split among ranks. The handle is plain data; each
// batch re-checks the shard's header and footer, reads just its windows and
// keeps no file open afterwards.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/checkers.h"
#include "stdlib/host/path_text.h"
#include "stdlib/nn/dataset_handle.h"
#include "stdlib/nn/dataset_order.h"
#include "stdlib/nn/nn_errors.h"
#include "stdlib/nn/tokdata_common.h"
#include "stdlib/nn/token_shard.h"
#include "stdlib/tensor/tensor_creation.h"
#include "stdlib/tensor/tensor_memory.h"
#include "vm/objects.h"

namespace ZevoStd {

Value b_dataset_open(const Value* args, int argc, int line);
Value b_dataset_next(const Value* args, int argc, int line);
Value b_dataset_reset(const Value* args, int argc, int line);
Value b_dataset_close(const Value* args, int argc, int line);
Value b_dataset_info(const Value* args, int argc, int line);

namespace {

constexpr BuiltinEntry kEntries[] = {
    {"dataset_open", b_dataset_open},   {"dataset_next", b_dataset_next}, {"dataset_reset", b_dataset_reset},
    {"dataset_close", b_dataset_close}, {"dataset_info", b_dataset_info},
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

// One batch's windows read from the shard into inputs and targets.
void read_windows(const TokDataDatasetHandle& h, std::uint64_t n, std::vector<double>& inputs,
                  std::vector<double>& targets, std::vector<unsigned char>& window,
                  std::vector<std::uint64_t>& sample_ids, int line) {
    static constexpr const char* kName = "dataset_next";
    const std::uint64_t length = h.sequence_length;
    std::ifstream in(fs_path_from_utf8(h.path), std::ios::binary);
    if (!in) nn_fail(kName, "cannot open shard", line);
    const bool permuted = h.shuffle && h.sample_count > 1;
    const DatasetOrder order(h.seed, h.epoch, permuted ? h.sample_count : 2);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t x = (h.position + i) * h.world_size + h.rank;
        if (x >= h.sample_count) nn_fail(kName, "internal distributed sample index overflow", line);
        const std::uint64_t s = !h.shuffle ? x : permuted ? order(x) : 0;
        sample_ids[i] = s;
        const std::uint64_t t = s * h.stride;
        if (t > h.token_count || h.token_count - t < length + 1)
            nn_fail(kName, "internal sample range exceeds the shard", line);
        in.clear();
        in.seekg(static_cast<std::streamoff>(kTokDataShardHeaderBytes + 4 * t));
        if (!in) nn_fail(kName, "failed seeking to sample", line);
        in.read(reinterpret_cast<char*>(window.data()), static_cast<std::streamsize>(window.size()));
        if (static_cast<std::uint64_t>(in.gcount()) != window.size())
            nn_fail(kName, "sample payload is truncated", line);
        const unsigned char* p = window.data();
        double* row_in = inputs.data() + i * length;
        double* row_target = targets.data() + i * length;
        std::uint64_t a = tokdata_get_le(p, 4);
        for (std::uint64_t j = 0; j < length; ++j) {
            const std::uint64_t b = tokdata_get_le(p + 4 * (j + 1), 4);
            if ((a > b ? a : b) >= h.vocab_size)
                nn_fail(kName, "sample contains an out-of-vocabulary token ID", line);
            row_in[j] = static_cast<double>(a);
            row_target[j] = static_cast<double>(b);
            a = b;
        }
    }
}

}  // namespace

std::span<const BuiltinEntry> dataset_loader_builtin_entries() noexcept { return kEntries; }

Value b_dataset_open(const Value* args, int argc, int line) {
    static constexpr const char* kName = "dataset_open";
    need_args(kName, argc, 1, 2, line);
    const std::string& path = need_str_ref(kName, args[0], 0, line);
    const GCDict* options = argc == 2 ? need_dict(kName, args[1], 1, line) : nullptr;
    const TokDataLoaderSettings settings = read_settings(options, line);
    // Both factors are bounded far below 2^64, so the product is exact.
    if (settings.batch_size * settings.sequence_length > ag_max_elements())
        nn_fail(kName, "batch_size * sequence_length exceeds the active Tensor element limit", line);
    const TokDataDatasetMetadata shard = dataset_scan_file(path, true, kName, line);
    return dataset_make_handle(path, shard, settings);
}

Value b_dataset_next(const Value* args, int argc, int line) {
    static constexpr const char* kName = "dataset_next";
    need_args(kName, argc, 1, 1, line);
    const TokDataDatasetHandle h = dataset_need_handle(kName, args[0], true, line);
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
    if (elements > ag_max_elements()) nn_fail(kName, "batch exceeds the active Tensor element limit", line);
    const std::uint64_t window_bytes = 4 * (length + 1);
    const std::uint64_t temporary = window_bytes + 16 * elements;
    ag_preflight_bytes(temporary, kName, line);
    AgTemporaryBytes hold(temporary);

    std::vector<double> inputs(elements), targets(elements);
    std::vector<unsigned char> window(window_bytes);
    std::vector<std::uint64_t> sample_ids(n);
    const TokDataDatasetMetadata now = dataset_scan_file(h.path, false, kName, line);
    if (now.token_count != h.token_count || now.vocab_size != h.vocab_size || now.file_bytes != h.file_bytes ||
        now.checksum != h.checksum)
        nn_fail(kName, "shard changed after it was opened", line);
    read_windows(h, n, inputs, targets, window, sample_ids, line);

    GCDict* batch = GC::allocate<GCDict>();
    GCNativeRoot root(batch);
    auto& e = batch->entries;
    e.emplace("input_ids", ag_make_tensor(kName, std::move(inputs), {n, length}, false, TensorOp::leaf, {}, line,
                                          TensorDType::float32));
    e.emplace("target_ids", ag_make_tensor(kName, std::move(targets), {n, length}, false, TensorOp::leaf, {}, line,
                                           TensorDType::float32));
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

Value b_dataset_reset(const Value* args, int argc, int line) {
    static constexpr const char* kName = "dataset_reset";
    need_args(kName, argc, 1, 2, line);
    const TokDataDatasetHandle h = dataset_need_handle(kName, args[0], true, line);
    const std::uint64_t epoch =
        argc == 2 ? tokdata_safe_integer(kName, args[1], "epoch", 0, kMaxSafeInteger, line) : h.epoch;
    h.dict->entries["epoch"] = number(epoch);
    h.dict->entries["position"] = number(0);
    return args[0];
}

Value b_dataset_close(const Value* args, int argc, int line) {
    static constexpr const char* kName = "dataset_close";
    need_args(kName, argc, 1, 1, line);
    const TokDataDatasetHandle h = dataset_need_handle(kName, args[0], false, line);
    h.dict->entries["closed"] = Value::boolean(true);
    return Value::boolean(!h.closed);
}

Value b_dataset_info(const Value* args, int argc, int line) {
    static constexpr const char* kName = "dataset_info";
    need_args(kName, argc, 1, 1, line);
    const TokDataDatasetHandle h = dataset_need_handle(kName, args[0], false, line);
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
