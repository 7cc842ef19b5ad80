// Building the ONNX model of a state dictionary. The small sub-messages are
// serialised bottom-up; the tensors' raw bytes are not copied at all but
// referenced between the encoded pieces, whose lengths are known up front.

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "stdlib/core/checkers.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/files/onnx_model.h"
#include "stdlib/autograd/files/onnx_proto_writer.h"
#include "stdlib/autograd/files/safetensors_format.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_save_onnx_weights";
constexpr std::string_view kOutputSuffix = "__zevo_output";
constexpr std::string_view kIdentitySuffix = "__zevo_identity";

using State = std::vector<std::pair<std::string, GCTensor*>>;

// The shape, the element count and the byte length of the host buffer must agree before the pieces
// are built, because the raw bytes are later written from the buffer with a length computed from
// the count.
void check_shape(const GCTensor* t, int32_t line) {
    const TensorBuffer& host = t->host;
    if (t->shape.size() > 8) ag_fail(kName, "(): invalid tensor shape", line);
    const uint64_t count = ag_numel(kName, t->shape, line);
    const auto code = static_cast<uint8_t>(host.dtype);
    uint64_t bytes = 0;
    // The code is compared as a plain number, so a dtype value above 3 is refused before its
    // element size is looked up.
    if (count != host.count || code > 3 || !host.host_valid ||
        __builtin_mul_overflow(count, tensor_dtype_size(host.dtype), &bytes) || bytes != host.bytes.size()) {
        ag_fail(kName, "(): invalid tensor shape", line);
    }
}

// Each tensor gets a node with its name as input, the name plus kOutputSuffix as output and the
// name plus kIdentitySuffix as node name. For a tensor "w" the output is "w__zevo_output", the
// same text add_output declares.
void add_nodes(OnnxProtoWriter& graph, const State& state) {
    OnnxProtoWriter node;
    for (const auto& [name, t] : state) {
        // One writer serves all nodes; clearing it keeps its capacity, but forgetting to clear
        // would repeat the earlier nodes in each message.
        node.buffer.clear();
        node.bytes(1, name);
        node.bytes(2, name + std::string(kOutputSuffix));
        node.bytes(3, name + std::string(kIdentitySuffix));
        node.bytes(4, "Identity");
        graph.bytes(1, node);
    }
}

uint64_t packed_dims_size(const std::vector<uint64_t>& shape) noexcept {
    uint64_t n = 0;
    for (const uint64_t d : shape) n += onnx_varint_size(d);
    return n;
}

// The TensorProto payload size of a tensor whose raw data is raw bytes.
uint64_t initializer_size(const std::string& name, const GCTensor* t, uint64_t raw) noexcept {
    const auto code = static_cast<uint64_t>(onnx_data_type(t->host.dtype));
    // This sum must match what add_initializer writes, byte for byte; the lone 1 is the key byte
    // of field 2. For name "w", shape 2 by 3, FLOAT and 24 raw bytes it is 4 for the dims, 2 for
    // the type, 3 for the name and 26 for the raw field, 35 together.
    return onnx_bytes_field_size(1, packed_dims_size(t->shape)) + 1 + onnx_varint_size(code) +
           onnx_bytes_field_size(8, name.size()) + onnx_bytes_field_size(9, raw);
}

// Moves what the writer holds into the next piece.
void flush_piece(OnnxModelPieces& out, OnnxProtoWriter& w) {
    // An empty writer adds no piece, so calling this with nothing pending is harmless.
    if (w.buffer.empty()) return;
    OnnxModelPieces::Piece piece;
    piece.size = w.buffer.size();
    piece.owned = std::move(w.buffer);
    // The writer goes on being used after the move, so it is given a definite empty buffer.
    w.buffer = {};
    out.size += piece.size;
    out.pieces.push_back(std::move(piece));
}

// The initializer's field 5 up to its raw bytes goes into graph; the raw
// bytes become a piece of their own.
void add_initializer(OnnxModelPieces& out, OnnxProtoWriter& graph, const std::string& name, const GCTensor* t,
                     uint64_t raw, int32_t line) {
    // The stored elements are exactly what re-encoding each value would
    // give, once every one is known to be finite.
    if (!safetensors_all_finite(t->host)) ag_fail(kName, "(): tensor data must be finite", line);
    // The dims go into a writer of their own because their packed length has to precede them.
    OnnxProtoWriter dims;
    dims.buffer.reserve(packed_dims_size(t->shape));
    for (const uint64_t d : t->shape) dims.varint(d);
    graph.varint((uint64_t{5} << 3) | 2);
    // The length comes from initializer_size, not from a finished sub-message, because the raw
    // bytes never enter the writer. A new field in the initializer has to be added in both places.
    graph.varint(initializer_size(name, t, raw));
    graph.bytes(1, dims);
    graph.varint_field(2, static_cast<uint64_t>(onnx_data_type(t->host.dtype)));
    graph.bytes(8, name);
    // Only the key and length of field 9 are written here; the payload follows as the next piece.
    graph.varint((uint64_t{9} << 3) | 2);
    graph.varint(raw);
    if (raw == 0) return;
    // The pending encoded bytes must be flushed before the external piece is added, or the raw
    // data would come ahead of its own header in the file.
    flush_piece(out, graph);
    OnnxModelPieces::Piece piece;
    // This points into the tensor's host buffer, so resizing or freeing that buffer before the
    // write would leave the piece dangling.
    piece.external = t->host.bytes.data();
    piece.size = raw;
    out.size += raw;
    out.pieces.push_back(std::move(piece));
}

// Declares the output of the tensor's Identity node with its element type and shape. The messages
// nest from the inside out: dim into shape, shape into tensor_type, then type, then info. A scalar
// still writes its shape message, with length 0.
void add_output(OnnxProtoWriter& graph, const std::string& name, const GCTensor* t) {
    OnnxProtoWriter shape, dim, tensor_type, type, info;
    for (const uint64_t d : t->shape) {
        dim.buffer.clear();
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
    return 0;
}

// Returns pointers to the dictionary's own tensors, not copies. Sorting makes the order of the
// model independent of the order of the dictionary's entries.
State onnx_collect_state(const Value& state_dict, int32_t line) {
    const GCDict* dict = need_dict(kName, state_dict, 0, line);
    const std::size_t count = dict->entries.size();
    if (count == 0 || count > kOnnxMaxTensors) ag_fail(kName, "(): state_dict must contain 1..100000 tensors", line);
    State state;
    state.reserve(count);
    std::unordered_set<const GCTensor*> seen;
    seen.reserve(count);
    for (const auto& [key, value] : dict->entries) {
        safetensors_validate_name(kName, key, line);
        if (!value.is_tensor()) ag_fail(kName, "(): state_dict values must be tensors", line);
        GCTensor* t = value.as_tensor();
        // The same tensor under two different keys is an error, even though the keys differ.
        if (!seen.insert(t).second) ag_fail(kName, "(): duplicate tensor identity", line);
        // The host copy has to be made current before check_shape, which refuses a tensor whose
        // host data is not valid.
        ag_cuda_materialize_host(t, kName, line);
        check_shape(t, line);
        state.emplace_back(key, t);
    }
    std::sort(state.begin(), state.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return state;
}

// Builds the graph first and the model's opening fields second, then joins them, because the
// graph's length must be written ahead of its content.
OnnxModelPieces onnx_build_model_pieces(const Value& state_dict, int32_t line) {
    const State state = onnx_collect_state(state_dict, line);
    std::vector<uint64_t> raw_sizes;
    raw_sizes.reserve(state.size());
    for (const auto& [name, t] : state) {
        uint64_t raw = 0;
        if (__builtin_mul_overflow(t->host.count, tensor_dtype_size(t->host.dtype), &raw)) {
            ag_fail(kName, "(): tensor byte size overflow", line);
        }
        raw_sizes.push_back(raw);
    }

    // The graph's pieces first, so that its length is known for the head.
    OnnxModelPieces graph_pieces;
    // Each tensor adds at most two pieces, the encoded bytes before its data and the data itself,
    // and the final flush adds one more: three tensors give at most seven, and eight are reserved.
    graph_pieces.pieces.reserve(2 * state.size() + 2);
    OnnxProtoWriter graph;
    add_nodes(graph, state);
    graph.bytes(2, "Zevo weights");
    for (std::size_t i = 0; i < state.size(); ++i) {
        add_initializer(graph_pieces, graph, state[i].first, state[i].second, raw_sizes[i], line);
    }
    for (const auto& [name, t] : state) add_output(graph, name, t);
    // Without this last flush the output declarations would be missing from the pieces and from
    // the size written into the head.
    flush_piece(graph_pieces, graph);

    OnnxProtoWriter head;
    head.varint_field(1, 9);
    head.bytes(2, "Zevo Language");
    head.bytes(3, "1.10.0");
    head.bytes(4, "dev.zevo");
    head.varint_field(5, 1);
    // Key and length are written by hand since the graph exists only as pieces, not as one buffer
    // that bytes() could append.
    head.varint((uint64_t{7} << 3) | 2);
    head.varint(graph_pieces.size);
    OnnxProtoWriter opset, tail;
    opset.varint_field(2, 18);
    tail.bytes(8, opset);

    OnnxModelPieces model;
    model.pieces.reserve(graph_pieces.pieces.size() + 2);
    flush_piece(model, head);
    // Moving a piece does not add to model.size, so the graph's total is added once after the
    // loop, while flush_piece counts the head and the tail itself.
    for (OnnxModelPieces::Piece& piece : graph_pieces.pieces) model.pieces.push_back(std::move(piece));
    model.size += graph_pieces.size;
    flush_piece(model, tail);
    return model;
}

// Joins the pieces into one buffer, so here the raw tensor bytes are copied, unlike when the
// pieces are streamed.
std::vector<uint8_t> onnx_build_model(const Value& state_dict, int32_t line) {
    const OnnxModelPieces model = onnx_build_model_pieces(state_dict, line);
    std::vector<uint8_t> bytes;
    bytes.reserve(model.size);
    for (const OnnxModelPieces::Piece& piece : model.pieces) {
        bytes.insert(bytes.end(), piece.data(), piece.data() + piece.size);
    }
    return bytes;
}

}  // namespace ZevoStd
