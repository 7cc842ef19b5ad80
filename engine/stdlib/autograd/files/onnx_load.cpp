// autograd_load_onnx_weights: the whole file is read and parsed, and every
// memory need checked, before the first tensor exists. Elements are copied
// once, from the file's bytes into the tensor; a later failure empties every
// tensor already made.

#include <algorithm>
#include <memory>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "platform/regular_file_reader.h"
#include "stdlib/autograd/files/checkpoint_builtins.h"
#include "stdlib/autograd/files/onnx_builtins.h"
#include "stdlib/autograd/files/onnx_model.h"
#include "stdlib/autograd/files/safetensors_builtins.h"
#include "stdlib/autograd/files/safetensors_format.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_load_onnx_weights";

constexpr BuiltinEntry kEntries[] = {
    {"autograd_load_onnx_weights", b_autograd_load_onnx_weights, "autograd_load_onnx_weights(path, [options])",
     "Reads the initializers of an ONNX file as named tensors."},
};

// The message arrives without the function prefix, since "(): " is added here before ag_fail.
[[noreturn]] void fail(std::string_view text, int32_t line) {
    ag_fail(kName, std::string("(): ").append(text), line);
}

// The initializers' bytes together, and beside them the largest list of
// doubles one conversion needs, must fit under the limit.
void check_memory(const std::vector<OnnxWeightRecord>& records, int32_t line) {
    const uint64_t limit = ag_max_external_bytes();
    uint64_t sum = 0;
    uint64_t conversion = 0;
    for (const OnnxWeightRecord& r : records) {
        // Subtracting from the limit cannot wrap, because sum never exceeds limit once this check
        // has passed for each earlier record.
        if (limit - sum < r.raw_size) fail("initializer buffers exceed memory limit", line);
        sum += r.raw_size;
        // Only the largest record counts here, at eight bytes per element whatever its dtype: 1000
        // float16 elements are 2000 raw bytes but need 8000 for the conversion. The product cannot
        // wrap, since the parser tied element_count to bytes that lie inside a file of at most 4
        // GiB.
        conversion = std::max(conversion, r.element_count * 8);
    }
    if (limit - sum < conversion) fail("conversion buffer exceeds memory limit", line);
    ag_preflight_bytes(sum + conversion, kName, line);
}

// Each tensor is handed over through created as well as through the result, so the caller can
// reach the tensors already made when a later record fails.
Value load(const std::string& path, bool requires_grad, std::vector<GCTensor*>& created, int32_t line) {
    ZevoRegularFileReader file;
    switch (file.open(path)) {
    case ZevoRegularOpen::ok: break;
    case ZevoRegularOpen::symlink:
    case ZevoRegularOpen::not_regular: fail("path must be a regular non-symlink file", line);
    case ZevoRegularOpen::cannot_open: fail("cannot open file", line);
    }
    const uint64_t size = file.size();
    // The size is settled before the buffer is allocated, so an oversized file costs no memory;
    // exactly 4 GiB still passes the file limit.
    if (size == 0 || size > kOnnxFileLimit || size > ag_max_external_bytes()) {
        fail("invalid or oversized ONNX file", line);
    }
    ag_preflight_bytes(size, kName, line);
    const AgTemporaryBytes held(size);
    const std::unique_ptr<uint8_t[]> bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    uint8_t extra = 0;
    // The extra one-byte read must return 0. Together the two reads refuse a file that became
    // shorter or longer after its size was taken.
    if (file.read_full(bytes.get(), size) != static_cast<long long>(size) || file.read_full(&extra, 1) != 0) {
        fail("failed reading complete file", line);
    }
    // The records point into bytes, so that buffer has to outlive the loop below.
    const std::vector<OnnxWeightRecord> records = onnx_parse_model(bytes.get(), size, line);
    check_memory(records, line);

    GCDict* out = GC::allocate<GCDict>();
    GCNativeRoot root(out);
    // With the capacity reserved up front, push_back does not have to reallocate between making a
    // tensor and recording it.
    created.reserve(records.size());
    for (const OnnxWeightRecord& r : records) {
        GCTensor* t = GC::allocate<GCTensor>();
        GCNativeRoot tensor_root(t);
        // The tensor is recorded before it gets storage, so a failure in the reservation, the copy
        // or the finite check still leaves it in the list to be emptied.
        created.push_back(t);
        ag_reserve_bytes(t, r.raw_size, kName, line);
        // The stored elements are the tensor's storage as they stand.
        t->host.assign_packed(r.raw_data, r.element_count, r.dtype);
        // A NaN or infinity in a late tensor fails the whole load, even though earlier tensors are
        // already in the dictionary.
        if (!safetensors_all_finite(t->host)) fail("non-finite tensor value is not supported", line);
        t->shape = r.dims;
        t->requires_grad = requires_grad;
        // The parser has refused duplicate names, so no entry replaces another.
        out->entries[r.name] = Value::object(t);
    }
    return Value::object(out);
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_onnx_load_builtin_entries() noexcept { return kEntries; }

Value b_autograd_load_onnx_weights(const Value* args, int argc, int line) {
    const WeightFileLoadArguments a = weight_file_load_arguments(kName, args, argc, line);
    return checkpoint_load_all_or_nothing(kName, "unexpected ONNX failure", line,
                                          [&](std::vector<GCTensor*>& created) {
                                              return load(a.path, a.requires_grad, created, line);
                                          });
}

}  // namespace ZevoStd
