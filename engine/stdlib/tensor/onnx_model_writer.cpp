// Building the ONNX model of a state dictionary. Every sub-message is
// serialised once into a writer reserved to its final size, so its copy
// into the parent is the only one.

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/tensor/onnx_model.h"
#include "stdlib/tensor/onnx_proto_writer.h"
#include "stdlib/tensor/safetensors_format.h"
#include "stdlib/tensor/tensor_memory.h"
#include "stdlib/tensor/tensor_values.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Encodes a state dictionary as an ONNX graph in which each tensor is an initializer led through
// an Identity node to a graph output. onnx_collect_state validates and sorts the entries first;
// onnx_build_model then works out the sizes and writes nodes, initializers and outputs from that
// one sorted list. Messages are built from the inside out, a child being complete before it is
// copied into its parent. Failures are reported through ag_fail under a single name.
constexpr const char* kName = "autograd_save_onnx_weights";
// Used by both add_nodes and add_output; the two must form the same name, or a graph output would
// match no node.
constexpr std::string_view kOutputSuffix = "__zevo_output";
constexpr std::string_view kIdentitySuffix = "__zevo_identity";

using State = std::vector<std::pair<std::string, GCTensor*>>;

void check_shape(const GCTensor* t, int32_t line) {
    const TensorBuffer& host = t->host;
    if (t->shape.size() > 8) ag_fail(kName, "(): invalid tensor shape", line);
    const uint64_t count = ag_numel(kName, t->shape, line);
    const auto code = static_cast<uint8_t>(host.dtype);
    uint64_t bytes = 0;
    // The order matters: the dtype code is bounded before its element size is looked up, and the
    // product is checked for overflow before it is compared. A float32 tensor of shape {2, 3}
    // needs a count of 6 and exactly 24 bytes.
    if (count != host.count || code > 3 || !host.host_valid ||
        __builtin_mul_overflow(count, tensor_dtype_size(host.dtype), &bytes) || bytes != host.bytes.size()) {
        ag_fail(kName, "(): invalid tensor shape", line);
    }
}

void add_nodes(OnnxProtoWriter& graph, const State& state) {
    OnnxProtoWriter node;
    for (const auto& [name, t] : state) {
        // One writer serves all nodes to reuse its memory; without the clear, each node would also
        // contain the fields of those before it.
        node.buffer.clear();
        // For a tensor named w, the node reads w, produces w__zevo_output and is itself called
        // w__zevo_identity.
        node.bytes(1, name);
        node.bytes(2, name + std::string(kOutputSuffix));
        node.bytes(3, name + std::string(kIdentitySuffix));
        node.bytes(4, "Identity");
        graph.bytes(1, node);
    }
}

// Dimensions are packed as varints of seven bits per byte, so shape {3, 300} takes 1 + 2 = 3
// bytes.
uint64_t packed_dims_size(const std::vector<uint64_t>& shape) noexcept {
    uint64_t n = 0;
    for (const uint64_t d : shape) n += onnx_varint_size(d);
    return n;
}

// The TensorProto payload size of a tensor whose raw data is raw bytes.
uint64_t initializer_size(const std::string& name, const GCTensor* t, uint64_t raw) noexcept {
    const auto code = static_cast<uint64_t>(onnx_data_type(t->host.dtype));
    // Must list the same fields as add_initializer writes. The lone 1 is the tag byte of the data
    // type field, whose value is a plain varint without a length.
    return onnx_bytes_field_size(1, packed_dims_size(t->shape)) + 1 + onnx_varint_size(code) +
           onnx_bytes_field_size(8, name.size()) + onnx_bytes_field_size(9, raw);
}

void add_initializer(OnnxProtoWriter& graph, const std::string& name, const GCTensor* t, uint64_t raw,
                     int32_t line) {
    // The stored elements are exactly what re-encoding each value would
    // give, once every one is known to be finite.
    if (!safetensors_all_finite(t->host)) ag_fail(kName, "(): tensor data must be finite", line);
    OnnxProtoWriter dims;
    dims.buffer.reserve(packed_dims_size(t->shape));
    for (const uint64_t d : t->shape) dims.varint(d);
    OnnxProtoWriter tensor;
    tensor.buffer.reserve(initializer_size(name, t, raw));
    tensor.bytes(1, dims);
    tensor.varint_field(2, static_cast<uint64_t>(onnx_data_type(t->host.dtype)));
    tensor.bytes(8, name);
    // raw equals host.bytes.size(), as check_shape has established, so the copy stays inside the
    // buffer.
    tensor.bytes(9, t->host.bytes.data(), raw);
    graph.bytes(5, tensor);
}

void add_output(OnnxProtoWriter& graph, const std::string& name, const GCTensor* t) {
    OnnxProtoWriter shape, dim, tensor_type, type, info;
    for (const uint64_t d : t->shape) {
        dim.buffer.clear();
        // Each dimension is a message of its own here, unlike the packed list in an initializer,
        // so dim is cleared for every one.
        dim.varint_field(1, d);
        shape.bytes(1, dim);
    }
    tensor_type.varint_field(1, static_cast<uint64_t>(onnx_data_type(t->host.dtype)));
    tensor_type.bytes(2, shape);
    type.bytes(1, tensor_type);
    info.bytes(1, name + std::string(kOutputSuffix));
    info.bytes(2, type);
    graph.bytes(12, info);
}

}  // namespace

int32_t onnx_data_type(TensorDType dtype) noexcept {
    switch (dtype) {
    case TensorDType::float64: return 11;
    case TensorDType::float32: return 1;
    case TensorDType::float16: return 10;
    case TensorDType::bfloat16: return 16;
    }
    // Reached only for a value outside the four cases; 0 is ONNX's undefined element type.
    return 0;
}

State onnx_collect_state(const Value& state_dict, int32_t line) {
    const GCDict* dict = need_dict(kName, state_dict, 0, line);
    const std::size_t count = dict->entries.size();
    // The message spells out the range as text, so it has to change together with kOnnxMaxTensors.
    if (count == 0 || count > kOnnxMaxTensors) ag_fail(kName, "(): state_dict must contain 1..100000 tensors", line);
    State state;
    state.reserve(count);
    std::unordered_set<const GCTensor*> seen;
    seen.reserve(count);
    for (const auto& [key, value] : dict->entries) {
        safetensors_validate_name(kName, key, line);
        if (!value.is_tensor()) ag_fail(kName, "(): state_dict values must be tensors", line);
        GCTensor* t = value.as_tensor();
        // Compares pointers, not contents: one tensor stored under two keys is refused, while two
        // equal but separate tensors pass.
        if (!seen.insert(t).second) ag_fail(kName, "(): duplicate tensor identity", line);
        // Has to come before check_shape, which refuses a tensor whose host copy is not valid.
        ag_cuda_materialize_host(t, kName, line);
        check_shape(t, line);
        // The pointer is borrowed, so the tensors must outlive the returned state.
        state.emplace_back(key, t);
    }
    // Makes the written order independent of the order in which the dictionary yields its entries.
    std::sort(state.begin(), state.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return state;
}

std::vector<uint8_t> onnx_build_model(const Value& state_dict, int32_t line) {
    const State state = onnx_collect_state(state_dict, line);
    std::vector<uint64_t> raw_sizes;
    raw_sizes.reserve(state.size());
    uint64_t initializers = 0;
    for (const auto& [name, t] : state) {
        uint64_t raw = 0;
        if (__builtin_mul_overflow(t->host.count, tensor_dtype_size(t->host.dtype), &raw)) {
            ag_fail(kName, "(): tensor byte size overflow", line);
        }
        // Filled in the order of state, so the index loop below can pair both lists.
        raw_sizes.push_back(raw);
        initializers += onnx_bytes_field_size(5, initializer_size(name, t, raw));
    }

    OnnxProtoWriter graph;
    add_nodes(graph, state);
    graph.bytes(2, "Zevo weights");
    // The outputs are small; a rough share for them keeps the graph from
    // growing again after its large part.
    graph.buffer.reserve(graph.buffer.size() + initializers + graph.buffer.size() + 64 * state.size());
    for (std::size_t i = 0; i < state.size(); ++i) {
        add_initializer(graph, state[i].first, state[i].second, raw_sizes[i], line);
    }
    for (const auto& [name, t] : state) add_output(graph, name, t);

    OnnxProtoWriter opset;
    opset.varint_field(2, 18);
    OnnxProtoWriter model;
    // The extra 64 bytes are room for the small fields around the graph. It is only a reservation:
    // too little would cost a reallocation, not a wrong model.
    model.buffer.reserve(onnx_bytes_field_size(7, graph.buffer.size()) + 64);
    model.varint_field(1, 9);
    model.bytes(2, "Zevo Language");
    model.bytes(3, "1.10.0");
    model.bytes(4, "dev.zevo");
    model.varint_field(5, 1);
    // Copies the whole graph, so the tensor data is briefly held in both buffers.
    model.bytes(7, graph);
    model.bytes(8, opset);
    // buffer is a member of a local object, so without the move the return would copy it.
    return std::move(model.buffer);
}

}  // namespace ZevoStd
