// Reading the raw initializers of an ONNX model. Only the graph's
// initializers are examined; every other field of the model, the graph and
// the tensors is skipped by its wire type. raw_data stays in the file's
// bytes where it lies.

#include <string_view>
#include <unordered_set>

#include "stdlib/autograd/files/onnx_model.h"
#include "stdlib/autograd/files/onnx_proto_reader.h"
#include "stdlib/autograd/files/safetensors_format.h"
#include "stdlib/autograd/tensor_memory.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_load_onnx_weights";
constexpr std::size_t kMaxRank = 8;

// The end pointer confines the reader to this payload, so a nested message cannot read on into its
// parent's bytes.
OnnxProtoReader reader_of(const uint8_t* data, uint64_t size, int32_t line) noexcept {
    return OnnxProtoReader{data, data + size, kName, line};
}

// For an unsupported code dtype is left as it was and the result is false; the caller turns that
// into an error that names the code.
bool dtype_of(int32_t code, TensorDType& dtype) noexcept {
    switch (code) {
    case 1: dtype = TensorDType::float32; return true;
    case 10: dtype = TensorDType::float16; return true;
    case 11: dtype = TensorDType::float64; return true;
    case 16: dtype = TensorDType::bfloat16; return true;
    default: return false;
    }
}

}  // namespace

// Walks the top-level fields and hands the payload of field 7 to onnx_parse_graph. Exactly one
// graph is required: none and a second one are both errors.
std::vector<OnnxWeightRecord> onnx_parse_model(const uint8_t* data, uint64_t size, int32_t line) {
    OnnxProtoReader r = reader_of(data, size, line);
    std::vector<OnnxWeightRecord> records;
    bool graph = false;
    while (!r.at_end()) {
        const OnnxProtoField f = r.key();
        // Number and wire type must both match. Key byte 0x3A is 58, that is field 7 with wire
        // type 2; a field 7 of another wire type is skipped like an unknown field.
        if (f.number != 7 || f.wire_type != 2) {
            r.skip(f.wire_type);
            continue;
        }
        if (graph) r.fail("model contains multiple graph fields");
        const OnnxProtoSpan payload = r.bytes();
        records = onnx_parse_graph(payload.data, payload.size, line);
        graph = true;
    }
    if (!graph) r.fail("model has no graph");
    return records;
}

// Collects each field 5 payload as one record, in file order. A single bad initializer fails the
// whole parse instead of being left out.
std::vector<OnnxWeightRecord> onnx_parse_graph(const uint8_t* data, uint64_t size, int32_t line) {
    OnnxProtoReader r = reader_of(data, size, line);
    std::vector<OnnxWeightRecord> records;
    std::unordered_set<std::string> names;
    while (!r.at_end()) {
        const OnnxProtoField f = r.key();
        if (f.number != 5 || f.wire_type != 2) {
            r.skip(f.wire_type);
            continue;
        }
        const OnnxProtoSpan payload = r.bytes();
        OnnxWeightRecord record = onnx_parse_tensor(payload.data, payload.size, line);
        // The name is copied into the set before the record is moved from on the next line, so
        // this order matters.
        if (!names.insert(record.name).second) r.fail("duplicate initializer name");
        records.push_back(std::move(record));
        // The check follows the push, so 100000 initializers pass and the next one fails.
        if (records.size() > kOnnxMaxTensors) r.fail("too many initializers");
    }
    if (records.empty()) r.fail("graph contains no supported initializers");
    return records;
}

// Fields may come in any order, so they are only gathered in the loop; the checks that need
// several of them wait until the payload is used up. If name, data_type or raw_data is repeated,
// the last one counts.
OnnxWeightRecord onnx_parse_tensor(const uint8_t* data, uint64_t size, int32_t line) {
    OnnxProtoReader r = reader_of(data, size, line);
    OnnxWeightRecord record;
    const uint64_t limit = ag_max_elements();
    // Past the rank limit only the count is kept: the refusal comes after
    // the name check, and a flood of dims should not grow a vector.
    uint64_t rank = 0;
    const auto add_dim = [&](uint64_t d) {
        // A zero dimension is refused, so no record describes an empty tensor; a scalar has no
        // dims at all.
        if (d == 0 || d > limit) r.fail("invalid initializer dimension");
        if (++rank <= kMaxRank) record.dims.push_back(d);
    };
    int32_t data_type = 0;
    bool has_type = false, has_name = false, has_raw = false;
    while (!r.at_end()) {
        const OnnxProtoField f = r.key();
        // Dims may be packed into one payload or stored as single varints. Both forms append to
        // the same list, so they can even be mixed within one tensor.
        if (f.number == 1 && f.wire_type == 2) {
            const OnnxProtoSpan packed = r.bytes();
            OnnxProtoReader dims = reader_of(packed.data, packed.size, line);
            while (!dims.at_end()) add_dim(dims.varint());
        } else if (f.number == 1 && f.wire_type == 0) {
            add_dim(r.varint());
        } else if (f.number == 2 && f.wire_type == 0) {
            // Only the low 32 bits of the varint are kept, read as a signed number.
            data_type = static_cast<int32_t>(static_cast<uint32_t>(r.varint()));
            has_type = true;
        } else if (f.number == 8 && f.wire_type == 2) {
            const OnnxProtoSpan name = r.bytes();
            record.name.assign(reinterpret_cast<const char*>(name.data), name.size);
            has_name = true;
        } else if (f.number == 9 && f.wire_type == 2) {
            const OnnxProtoSpan raw = r.bytes();
            record.raw_data = raw.data;
            record.raw_size = raw.size;
            has_raw = true;
        } else {
            r.skip(f.wire_type);
        }
    }
    if (!has_name || !has_type || !has_raw) r.fail("initializer must contain name, data_type, and raw_data");
    safetensors_validate_name(kName, record.name, line);
    if (rank > kMaxRank) r.fail("initializer rank exceeds limit");
    if (!dtype_of(data_type, record.dtype)) {
        r.fail("initializer dtype " + std::to_string(data_type) +
               " is not supported; expected FLOAT, DOUBLE, FLOAT16, or BFLOAT16");
    }
    record.element_count = ag_numel(kName, record.dims, line);
    uint64_t bytes = 0;
    // The declared shape must account for the raw bytes exactly: dims 2 and 3 as FLOAT give 6
    // elements and 24 bytes, so 23 or 25 stored bytes are refused. The loader relies on this when
    // it copies element_count elements from raw_data.
    if (__builtin_mul_overflow(record.element_count, tensor_dtype_size(record.dtype), &bytes) ||
        bytes != record.raw_size) {
        r.fail("initializer raw_data size mismatch");
    }
    return record;
}

}  // namespace ZevoStd
