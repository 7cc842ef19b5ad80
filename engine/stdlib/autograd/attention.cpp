/*
 * Runs causal attention and its gradient over plain double arrays and over graph nodes, leaving
 * the arithmetic to the row templates in attention.h. The array functions wrap raw pointers in
 * readers and supply scratch space. The node function checks the recorded parents, derives the
 * dimensions from their shapes, picks readers by storage type and passes contributions to one
 * gradient target per parent. Gradients are added to their destinations, so contributions from
 * several query rows accumulate.
 */
#include "stdlib/autograd/attention.h"

#include <vector>

#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

AgAttentionFault ag_causal_attention_forward(const double* q, const double* k, const double* v,
                                             const AgAttentionShape& shape, double scale, double* out) {
    // One output row of accumulation is enough, because the forward pass clears it at the start of
    // each query row.
    std::vector<double> acc(shape.dv);
    return ag_causal_attention_forward_rows(AgArrayReader{q}, AgArrayReader{k}, AgArrayReader{v}, shape, scale, out,
                                            acc.data());
}

void ag_causal_attention_backward(const double* q, const double* k, const double* v, const double* grad_out,
                                  const AgAttentionShape& shape, double scale, double* grad_q, double* grad_k,
                                  double* grad_v) {
    std::vector<double> probabilities(shape.t), products(shape.t);
    ag_causal_attention_backward_rows(
        AgArrayReader{q}, AgArrayReader{k}, AgArrayReader{v}, grad_out, shape, scale, probabilities.data(),
        products.data(),
        [grad_q](uint64_t i, double x) {
            // Contributions add to what the array already holds, so a caller wanting this gradient
            // alone passes zeroed arrays.
            if (grad_q) grad_q[i] += x;
        },
        [grad_k](uint64_t i, double x) {
            if (grad_k) grad_k[i] += x;
        },
        [grad_v](uint64_t i, double x) {
            if (grad_v) grad_v[i] += x;
        });
}

namespace {

constexpr const char* kBackward = "autograd_backward";

template <class Read>
void backward_node(const GCTensor* t, const Read& q, const Read& k, const Read& v, GCTensor* pq, GCTensor* pk,
                   GCTensor* pv, const AgAttentionShape& shape, double* probabilities, double* products, int line) {
    AgGradTarget tq(pq, line), tk(pk, line), tv(pv, line);
    ag_causal_attention_backward_rows(
        q, k, v, t->grad.data(), shape, t->saved_scalar, probabilities, products,
        [&](uint64_t i, double x) { tq.add(i, x); }, [&](uint64_t i, double x) { tk.add(i, x); },
        [&](uint64_t i, double x) { tv.add(i, x); });
}

}  // namespace

void ag_causal_attention_backward_node(GCTensor* t, int line) {
    if (t->parents.size() != 3 || !t->parents[0] || !t->parents[1] || !t->parents[2]) {
        ag_fail(kBackward, "(): corrupted causal_attention graph", line);
    }
    GCTensor* q = t->parents[0];
    GCTensor* k = t->parents[1];
    GCTensor* v = t->parents[2];
    // Shapes that disagree with the forward pass's checks would index past a
    // buffer; the operation never records them.
    const std::size_t rank = q->shape.size();
    // The order of tests matters: the rank is settled before the iterator arithmetic and before
    // v's leading axes are read. The last axis is left out of the comparison because v may have
    // its own width. The gradient has the result's shape, which is v's.
    if (rank < 2 || k->shape != q->shape || v->shape.size() != rank ||
        !std::equal(q->shape.begin(), q->shape.end() - 1, v->shape.begin()) ||
        t->grad.size() != v->host.count) {
        ag_fail(kBackward, "(): corrupted causal_attention graph", line);
    }
    AgAttentionShape shape{1, q->shape[rank - 2], q->shape[rank - 1], v->shape[rank - 1]};
    // A q of shape [2, 3, 5, 4] gives batches 6, t 5 and d 4; at rank 2 the loop does not run and
    // batches stays 1.
    for (std::size_t a = 0; a + 2 < rank; ++a) shape.batches *= q->shape[a];

    // Two scratch rows of t doubles take 16 * t bytes, checked before the vectors allocate them.
    ag_preflight_bytes(16 * shape.t, kBackward, line);
    AgTemporaryBytes hold(16 * shape.t);
    std::vector<double> probabilities(shape.t), products(shape.t);
    // All three inputs share one reader type, so a single parent that is not plain float64 moves
    // all of them to the buffer reader.
    if (ag_reads_float64(q->host) && ag_reads_float64(k->host) && ag_reads_float64(v->host)) {
        backward_node(t, AgFloat64Reader{q->host.bytes.data()}, AgFloat64Reader{k->host.bytes.data()},
                      AgFloat64Reader{v->host.bytes.data()}, q, k, v, shape, probabilities.data(), products.data(),
                      line);
    } else {
        backward_node(t, AgBufferReader{&q->host}, AgBufferReader{&k->host}, AgBufferReader{&v->host}, q, k, v, shape,
                      probabilities.data(), products.data(), line);
    }
}

}  // namespace ZevoStd
