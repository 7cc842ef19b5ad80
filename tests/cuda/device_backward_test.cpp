// Structures of a device graph that no forward operation records but a
// corrupted or unsupported node can hold: each is refused by its rule with
// its own message, and no leaf gradient changes. Each test is its own
// process (its own ctest entry).

#include <gtest/gtest.h>

#include <string>

#include "fake_device_support.h"
#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::str;

// The tests take one route: record an operation on a resident parameter, alter the recorded node
// by hand, run backward through a sum placed on top of it, and read the refusal text. Because the
// node comes from a real forward call, whatever a test leaves alone is still in its proper state.
class DeviceBackward : public builtin_test::HeapTest {};

Value dict_of(std::initializer_list<std::pair<const char*, Value>> entries) {
    GCDict* d = GC::allocate<GCDict>();
    for (const auto& [key, value] : entries) d->entries[key] = value;
    return Value::object(d);
}

// A resident float32 parameter of shape [rows, cols] holding 0.1, 0.2, ...
GCTensor* parameter(uint64_t rows, uint64_t cols) {
    GCArray* outer = GC::allocate<GCArray>();
    Value root = Value::object(outer);
    // Keeps the outer array reachable while the loop allocates rows; a collection during one of
    // those allocations could otherwise free it.
    GCNativeRoot keep(root);
    for (uint64_t r = 0; r < rows; ++r) {
        GCArray* row = GC::allocate<GCArray>();
        // Values run on across rows: in a 2 by 3 parameter, r = 1 and c = 0 give 0.1 * (3 + 0 + 1)
        // = 0.4.
        for (uint64_t c = 0; c < cols; ++c) row->elements.push_back(Value::number(0.1 * (r * cols + c + 1)));
        outer->elements.push_back(Value::object(row));
    }
    return call("autograd_parameter", {root, dict_of({{"device", str("cuda")}, {"dtype", str("float32")}})})
        .as_tensor();
}

std::string backward_of(GCTensor* node) {
    const Value loss = call("autograd_sum", {Value::object(node)});
    return error_of("autograd_backward", {loss});
}

TEST_F(DeviceBackward, AnOperationWithoutADeviceRuleIsRefused) {
    GCTensor* x = parameter(2, 3);
    GCTensor* y = call("autograd_relu", {Value::object(x)}).as_tensor();
    y->op = TensorOp::tanh;
    EXPECT_EQ(backward_of(y), "autograd_backward(): CUDA backward does not support this operation yet");
    EXPECT_EQ(x->device_grad, nullptr);
    EXPECT_FALSE(y->graph_freed);
}

TEST_F(DeviceBackward, CorruptedLayerNormStateIsRefused) {
    GCTensor* x = parameter(3, 4);
    GCTensor* y = call("autograd_layer_norm", {Value::object(x)}).as_tensor();
    const double eps = y->saved_scalar;
    y->saved_scalar = 0.5;
    EXPECT_EQ(backward_of(y), "autograd_backward(): corrupted CUDA layer_norm metadata");
    // Restores the scalar, so that the two saved slots sharing one entry are all that is left for
    // the second call to report.
    y->saved_scalar = eps;
    y->device_saved[1] = y->device_saved[0];
    EXPECT_EQ(backward_of(y), "autograd_backward(): corrupted CUDA layer_norm saved state");
    EXPECT_EQ(x->device_grad, nullptr);
}

TEST_F(DeviceBackward, AttentionPlansAreCheckedAgainstTheSequence) {
    GCTensor* q = parameter(7, 4);
    GCTensor* out = call("autograd_causal_attention", {Value::object(q), Value::object(q), Value::object(q)})
                        .as_tensor();
    ASSERT_EQ(out->attention_fused_plan, 0);
    out->attention_fused_plan = 1;
    EXPECT_EQ(backward_of(out), "autograd_backward(): corrupted CUDA fused attention plan");
    // With both plans set, the conflict is reported instead of the fused plan's own message,
    // although the fused flag has not changed.
    out->attention_parallel_plan = 1;
    EXPECT_EQ(backward_of(out), "autograd_backward(): corrupted CUDA attention dispatch plan");
    out->attention_fused_plan = 0;
    out->attention_parallel_plan = 0;
    // Neither flag: the reference backward, whose gradient now arrives.
    call("autograd_backward", {call("autograd_sum", {Value::object(out)})});
    // A gradient arriving after two refusals shows that a refused backward leaves the graph
    // usable.
    ASSERT_NE(q->device_grad, nullptr);
    EXPECT_EQ(q->device_grad_scale, 1.0f);
}

TEST_F(DeviceBackward, BinaryNodesOfOtherShapesAreRefused) {
    GCTensor* a = parameter(2, 3);
    GCTensor* b = parameter(2, 3);
    GCTensor* y = call("autograd_mul", {Value::object(a), Value::object(b)}).as_tensor();
    // Both shapes hold six elements, so a check on the element count alone would let this parent
    // through.
    y->parents[1] = parameter(3, 2);
    // Records the new parent's own version, so that a version mismatch cannot be what stops the
    // backward.
    y->parent_versions[1] = y->parents[1]->version;
    EXPECT_EQ(backward_of(y), "autograd_backward(): CUDA binary backward requires identical shapes");
}

}  // namespace
