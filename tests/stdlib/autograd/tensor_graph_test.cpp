// The autograd graph: ordering, freed and modified graphs, gradient buffers
// and their accounting, and accumulation with and without a leaf stage.

#include "stdlib/autograd/tensor_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "vm/gc.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/jit_throw.h"

namespace {

using namespace ZevoStd;

// Exercises the bookkeeping beneath backward on tensors wired by hand, without running an
// operation. The tensor helper links parents and records their versions; tests then alter flags,
// versions or buffers and compare the full error text caught by error_of. The leaf gradient stage
// and the external byte counter are shared beyond a single tensor, so the stage is reset after
// each test and the counter is read relative to a starting value.
class TensorGraph : public ::testing::Test {
protected:
    void TearDown() override {
        // The stage may point at a local of the finished test body, so it is cleared before
        // another test can accumulate into it.
        ag_leaf_gradient_stage() = nullptr;
        GC::shutdown();
    }

    // A tensor of count float64 elements; a node when parents are given.
    static GCTensor* tensor(uint64_t count, std::vector<GCTensor*> parents = {}) {
        GCTensor* t = GC::allocate<GCTensor>();
        t->host.assign(std::vector<double>(count, 1.0), TensorDType::float64);
        t->requires_grad = true;
        if (!parents.empty()) {
            t->op = TensorOp::add;
            // Versions are read before the list is moved on the next line. A null parent still
            // gets an entry, keeping both lists the same length.
            for (GCTensor* p : parents) t->parent_versions.push_back(p ? p->version : 0);
            t->parents = std::move(parents);
        }
        return t;
    }
};

template <class F>
std::string error_of(F f) {
    // Only JitThrow is turned into text; an exception of another type escapes and fails the test.
    try {
        f();
    } catch (const JitThrow& e) {
        return e.message;
    }
    // Reached when f returns normally, so comparing with this value expects success.
    return "";
}

TEST_F(TensorGraph, TopologicalOrderVisitsFirstParentsFirstAndEachNodeOnce) {
    GCTensor* a = tensor(1);
    GCTensor* k = tensor(1);
    k->requires_grad = false;  // constants are part of the order too
    GCTensor* b = tensor(1, {a, k});
    GCTensor* c = tensor(1, {a, nullptr});  // a null parent is skipped
    GCTensor* d = tensor(1, {b, c, b});
    // From d, b comes first and brings a and k before it; c then finds a already placed, and the
    // second b adds nothing.
    EXPECT_EQ(ag_topological_graph("autograd_backward", d, 1), (std::vector<GCTensor*>{a, k, b, c, d}));
    EXPECT_EQ(ag_topological_graph("autograd_backward", a, 1), std::vector<GCTensor*>{a});

    c->graph_freed = true;
    EXPECT_EQ(error_of([&] { ag_topological_graph("autograd_backward", d, 1); }),
              "autograd_backward(): graph was already freed; pass retain_graph=true on the first backward call");
    // c is still marked freed, but b does not reach it, so the only freed tensor in this walk is
    // the leaf a.
    a->graph_freed = true;  // a leaf is never refused
    EXPECT_EQ(error_of([&] { ag_topological_graph("autograd_backward", b, 1); }), "");
}

// Exactly a million tensors pass; one more does not. The chain is walked
// without recursion.
TEST_F(TensorGraph, MillionNodeLimit) {
    constexpr std::size_t kNodes = 1000000;
    // A plain array owns the chain, so these tensors are not allocated through the GC. The extra
    // element is the one that breaks the limit.
    std::unique_ptr<GCTensor[]> chain(new GCTensor[kNodes + 1]);
    // Starts at 1, leaving chain[0] without parents as the leaf.
    for (std::size_t i = 1; i <= kNodes; ++i) {
        chain[i].op = TensorOp::add;
        chain[i].parents.push_back(&chain[i - 1]);
    }
    // Index 999999 reaches down to 0, which makes exactly 1000000 tensors; starting from the next
    // index makes 1000001.
    const std::vector<GCTensor*> order = ag_topological_graph("autograd_backward", &chain[kNodes - 1], 1);
    ASSERT_EQ(order.size(), kNodes);
    EXPECT_EQ(order.front(), &chain[0]);
    EXPECT_EQ(order.back(), &chain[kNodes - 1]);
    EXPECT_EQ(error_of([&] { ag_topological_graph("autograd_backward", &chain[kNodes], 1); }),
              "autograd_backward(): autograd graph exceeds the 1000000 node safety limit");
}

TEST_F(TensorGraph, SavedVersionsAndReleasedOperands) {
    GCTensor* a = tensor(2);
    GCTensor* b = tensor(2, {a});
    EXPECT_EQ(error_of([&] { ag_validate_saved_versions("autograd_backward", b, 1); }), "");
    // b recorded a's version when it was built, so one increment is enough for a mismatch.
    ++a->version;
    EXPECT_EQ(error_of([&] { ag_validate_saved_versions("autograd_backward", b, 1); }),
              "autograd_backward(): a saved tensor was modified in-place after forward");
    // Now two versions stand against one parent. The earlier mismatch remains too, so this also
    // shows that the length is checked first.
    b->parent_versions.push_back(0);
    EXPECT_EQ(error_of([&] { ag_validate_saved_versions("autograd_backward", b, 1); }),
              "autograd_backward(): corrupted autograd graph");

    b->graph_freed = true;
    EXPECT_EQ(error_of([&] { ag_check_graph_operand("autograd_add", b, 1); }),
              "autograd_add(): an input graph was freed; call detach() before reusing it");
    // Once b needs no gradient, its freed graph no longer matters to an operation using it.
    b->requires_grad = false;
    EXPECT_EQ(error_of([&] { ag_check_graph_operand("autograd_add", b, 1); }), "");
}

TEST_F(TensorGraph, GradientBuffersAndOpIndicesAreCharged) {
    auto& live = tensor_external_bytes_storage();
    GCTensor* t = tensor(3);
    // Read after the tensor exists, so its own data does not count in the differences below.
    const uint64_t start = live.load();
    ag_ensure_grad(t, "autograd_backward", 1);
    EXPECT_EQ(t->grad, (std::vector<double>{0, 0, 0}));
    // Three doubles of 8 bytes each.
    EXPECT_EQ(t->charged_bytes, 24u);
    ag_ensure_grad(t, "autograd_backward", 1);  // already there: nothing more
    EXPECT_EQ(live.load(), start + 24);
    EXPECT_EQ(ag_clear_grad_buffer(t), t);
    EXPECT_TRUE(t->grad.empty());
    EXPECT_EQ(live.load(), start);
    // Two elements for a tensor of three, written directly and therefore never charged.
    t->grad.assign(2, 0.0);
    EXPECT_EQ(error_of([&] { ag_ensure_grad(t, "autograd_zero_grad", 1); }),
              "autograd_zero_grad(): corrupted gradient buffer");
    // Emptied by hand for the same reason: there is no charge to give back, and live still equals
    // start.
    t->grad.clear();

    t->op_indices = {9};
    // An empty list leaves the present indices and the charge as they are.
    ag_set_op_indices(t, {}, "autograd_transpose", 1);
    EXPECT_EQ(t->op_indices, std::vector<uint64_t>{9});
    EXPECT_EQ(live.load(), start);
    ag_set_op_indices(t, {0, 1}, "autograd_transpose", 1);
    EXPECT_EQ(t->op_indices, (std::vector<uint64_t>{0, 1}));
    // Two indices of 8 bytes; the {9} they replace was set by hand and uncharged.
    EXPECT_EQ(live.load(), start + 16);
}

TEST_F(TensorGraph, Accumulation) {
    GCTensor* constant = tensor(2);
    constant->requires_grad = false;
    ag_accumulate(constant, 0, NAN, 1);  // dropped unseen
    EXPECT_TRUE(constant->grad.empty());

    GCTensor* t = tensor(2);
    ag_accumulate(t, 1, 2.5, 1);
    ag_accumulate(t, 1, 0.5, 1);
    EXPECT_EQ(t->grad, (std::vector<double>{0, 3}));
    EXPECT_EQ(error_of([&] { ag_accumulate(t, 0, INFINITY, 4); }), "autograd_backward(): gradient is not finite");
    // 1.7e308 fits below the double maximum of about 1.8e308, but adding it again overflows. The
    // contribution itself is finite, hence the other message.
    ag_accumulate(t, 0, 1.7e308, 1);
    EXPECT_EQ(error_of([&] { ag_accumulate(t, 0, 1.7e308, 1); }),
              "autograd_backward(): accumulated gradient is not finite");
    EXPECT_EQ(t->grad[0], 1.7e308);  // a refused sum is not stored

    // With a stage, leaves collect there and their gradients stay as they were.
    AgLeafGradients stage;
    ag_leaf_gradient_stage() = &stage;
    ag_accumulate(t, 1, 4, 1);
    // The staged sum starts from zero, not from the 3 already in grad.
    EXPECT_EQ(stage[t], (std::vector<double>{0, 4}));
    EXPECT_EQ(t->grad[1], 3);
    // The comma runs both calls in turn: 4 + 1.7e308 is still finite, the second sum is not. A
    // staged overflow gives the shorter message.
    EXPECT_EQ(error_of([&] { ag_accumulate(t, 1, 1.7e308, 1), ag_accumulate(t, 1, 1.7e308, 1); }),
              "autograd_backward(): gradient is not finite");
    GCTensor* node = tensor(1, {t});
    ag_accumulate(node, 0, 2, 1);  // a non-leaf is never staged
    EXPECT_EQ(node->grad, std::vector<double>{2});
    EXPECT_EQ(stage.count(node), 0u);
}

}  // namespace
