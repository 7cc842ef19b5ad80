// Broadcast index mapping and the graph node an arithmetic result records.

#include "stdlib/autograd/tensor_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"

namespace {

using builtin_test::call;
using builtin_test::num;

// Checks the index mapping on its own, then runs arithmetic builtins and inspects the tensors they
// return. A result that needs gradients keeps its operation, parents and parent versions; one that
// does not is a plain leaf. The transpose test reads the global byte counter before and after a
// call, so nothing else may allocate tensors in between.
class TensorArithmetic : public builtin_test::HeapTest {};

TEST_F(TensorArithmetic, BroadcastIndexReusesSizeOneAndMissingAxes) {
    struct Case {
        uint64_t flat;
        std::vector<uint64_t> result, operand;
        uint64_t index;
    };
    // Shapes align at their last axis. Flat 23 in {2, 3, 4} is coordinate (1, 2, 3); operand {3,
    // 1} drops the first axis and pins the last to 0, leaving (2, 0), which is index 2.
    const Case cases[] = {
        {5, {2, 3}, {2, 3}, 5}, {5, {2, 3}, {3}, 2},    {4, {2, 3}, {2, 1}, 1}, {4, {2, 3}, {1, 3}, 1},
        {7, {2, 4}, {1, 4}, 3}, {7, {2, 4}, {2, 1}, 1}, {5, {2, 3}, {}, 0},     {0, {}, {}, 0},
        {23, {2, 3, 4}, {3, 1}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZevoStd::ag_broadcast_index(c.flat, c.result, c.operand), c.index) << c.flat;
    }
}

TEST_F(TensorArithmetic, TrackedResultsRecordBothOperands) {
    Value w = call("autograd_parameter", {num(3)});
    // A version other than 0 shows that the node records the operand's version at the time of the
    // call.
    w.as_tensor()->version = 2;
    Value r = call("autograd_add", {w, num(1)});
    const GCTensor* t = r.as_tensor();
    EXPECT_EQ(t->op, TensorOp::add);
    ASSERT_EQ(t->parents.size(), 2u);
    EXPECT_EQ(t->parents[0], w.as_tensor());
    EXPECT_FALSE(t->parents[1]->requires_grad);  // the number became a constant
    EXPECT_EQ(t->parent_versions, (std::vector<uint64_t>{2, 0}));
    Value n = call("autograd_neg", {r});
    EXPECT_EQ(n.as_tensor()->op, TensorOp::neg);
    EXPECT_EQ(n.as_tensor()->parents, std::vector<GCTensor*>{r.as_tensor()});
    // Neither number needs gradients, so there is no graph to record.
    Value c = call("autograd_mul", {num(2), num(3)});
    EXPECT_EQ(c.as_tensor()->op, TensorOp::leaf);
    EXPECT_TRUE(c.as_tensor()->parents.empty());
}

TEST_F(TensorArithmetic, TransposeKeepsItsAxesOnlyWhenTracked) {
    auto& live = tensor_external_bytes_storage();
    for (bool tracked : {true, false}) {
        Value m = ZevoStd::ag_make_tensor("t", {1, 2, 3, 4, 5, 6}, {2, 3}, tracked, TensorOp::leaf, {}, 1,
                                          TensorDType::float64);
        // Read after m exists, so the difference counts the result alone.
        const uint64_t before = live.load();
        Value r = call("autograd_transpose", {m});
        EXPECT_EQ(r.as_tensor()->shape, (std::vector<uint64_t>{3, 2}));
        EXPECT_EQ(r.as_tensor()->host.to_vector(), (std::vector<double>{1, 4, 2, 5, 3, 6}));
        EXPECT_EQ(r.as_tensor()->op_indices, (tracked ? std::vector<uint64_t>{0, 1} : std::vector<uint64_t>{}));
        EXPECT_EQ(live.load() - before, tracked ? 48u + 16u : 48u);  // elements, then the two axes
    }
}

TEST_F(TensorArithmetic, ReluGivesPositiveZero) {
    Value r = call("autograd_relu", {call("autograd_tensor", {num(-0.0)})});
    // An == check would accept -0.0 as well.
    EXPECT_FALSE(std::signbit(r.as_tensor()->host[0]));
    Value n = call("autograd_neg", {call("autograd_tensor", {num(0)})});
    EXPECT_TRUE(std::signbit(n.as_tensor()->host[0]));  // negation is exact
}

}  // namespace
