#pragma once
// The tensor heap object and its packed host storage. The field layout is
// complete now so that every later tensor, device and checkpoint module
// builds on the same object; operations come with those modules.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "stdlib/autograd/tensor_packing.h"
#include "vm/gc_object.h"

// One device buffer record; defined by the CUDA backend. Tensors only hold
// shared references to it, so the type can stay incomplete here.
struct AgCudaAllocation;

enum class TensorDType : uint8_t {
    float64 = 0,
    float32 = 1,
    float16 = 2,
    bfloat16 = 3,
};

struct TensorDTypeInfo {
    const char* name;    // as shown in messages
    uint8_t size;        // bytes per element
    double max_finite;   // largest finite value
};

// The static dtype table; a code above 3 gets size 0 and the name "unknown".
const TensorDTypeInfo& tensor_dtype_info(TensorDType dtype) noexcept;
inline uint8_t tensor_dtype_size(TensorDType dtype) noexcept { return tensor_dtype_info(dtype).size; }

enum class TensorOp : uint8_t {
    leaf = 0,
    add = 1,
    sub = 2,
    mul = 3,
    div = 4,
    neg = 5,
    matmul = 6,
    transpose = 7,
    relu = 8,
    tanh = 9,
    sigmoid = 10,
    softmax = 11,
    sum = 12,
    mean = 13,
    mse = 14,
    bce = 15,
    bce_logits = 16,
    cross_entropy = 17,
    cast = 18,
    to = 19,
    reshape = 20,
    gelu = 21,
    layer_norm = 22,
    embedding = 23,
    causal_attention = 24,
    cross_entropy_ids = 25,
};

// Where the authoritative elements of a tensor live (GCTensor::coherence).
enum TensorCoherence : uint8_t {
    host_only = 0,
    mirror_valid = 1,
    device_only = 2,
};

struct TensorBuffer {
    std::vector<uint8_t> bytes;  // count elements of dtype, little-endian
    uint64_t count = 0;
    TensorDType dtype = TensorDType::float64;
    bool host_valid = true;  // false: a stale mirror of a device tensor

    // Packs every value in order (no range check: callers validate first);
    // the buffer becomes valid with values.size() elements of dtype.
    void assign(const std::vector<double>& values, TensorDType dtype);
    // Copies count raw elements of dtype (float32 words or 16-bit patterns).
    // Throws std::length_error when the byte size overflows and
    // std::invalid_argument for a null source with a non-zero size.
    void assign_packed(const void* source, uint64_t count, TensorDType dtype);
    // Frees the bytes and their capacity; count 0, valid, dtype kept.
    void clear_and_release() noexcept;
    // For a tensor made on the device: an empty buffer takes the count and
    // dtype and is marked stale. Throws std::logic_error when not empty.
    void init_device_metadata(uint64_t count, TensorDType dtype);

    // Every element as a double. Empty for count 0; otherwise throws
    // std::logic_error when the host copy is stale.
    std::vector<double> to_vector() const;
    // Element i as a double; no bounds check. Throws std::logic_error when
    // the host copy is stale. An unknown dtype reads as 0.
    double operator[](uint64_t i) const;
    // Packs one value into element i; no bounds check. Throws
    // std::logic_error when the host copy is stale.
    void set(uint64_t i, double value);
};

using AgCudaAllocationRef = std::shared_ptr<AgCudaAllocation>;

class GCTensor final : public GCObject {
public:
    GCTensor() : GCObject(GC_TENSOR) {}
    // Uncharges charged_bytes from the live tensor byte counter.
    ~GCTensor() override;

    // Marks the graph ancestors through `parents` with an explicit work
    // list (a chain a million tensors deep must not exhaust the stack). A
    // tensor references no Value.
    void mark() override;

    TensorBuffer host;
    AgCudaAllocationRef device_data;
    AgCudaAllocationRef device_grad;
    float device_grad_scale = 0.0f;
    AgCudaAllocationRef device_master;
    AgCudaAllocationRef device_velocity;
    AgCudaAllocationRef device_adam_m;
    AgCudaAllocationRef device_adam_v;
    std::array<AgCudaAllocationRef, 8> device_saved;  // slots 1..8 at indices 0..7
    uint8_t attention_parallel_plan = 0;
    uint8_t attention_fused_plan = 0;
    TensorDType matmul_compute = TensorDType::float32;
    uint8_t coherence = host_only;
    std::vector<double> grad;
    std::vector<uint64_t> shape;  // empty: a scalar
    std::vector<GCTensor*> parents;
    std::vector<uint64_t> parent_versions;
    std::vector<uint64_t> op_indices;
    std::vector<double> adam_m;
    std::vector<double> adam_v;
    std::vector<double> velocity;
    uint64_t adam_step = 0;
    double beta1_power = 1.0;
    double beta2_power = 1.0;
    uint64_t version = 0;
    uint64_t charged_bytes = 0;
    double saved_scalar = 0.0;
    TensorOp op = TensorOp::leaf;
    bool requires_grad = false;
    bool graph_freed = false;
};
