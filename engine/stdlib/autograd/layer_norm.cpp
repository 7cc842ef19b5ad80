/*
 * Gives the row templates of the header their callable forms for tensors, plain double arrays and
 * graph nodes. These functions choose an element reader and say where gradients go, while the
 * arithmetic stays in the templates. For a graph node, the metadata is validated first, then
 * scratch is accounted for and allocated, and backward_rows walks the rows. The two scratch rows
 * are overwritten for each row, and gradients are added to their targets rather than assigned.
 */
#include "stdlib/autograd/layer_norm.h"

#include <vector>

#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

LayerNormStats ag_layer_norm_stats(const GCTensor* x, uint64_t start, uint64_t count, double epsilon) {
    if (ag_reads_float64(x->host)) return ag_layer_norm_row_stats(AgFloat64Reader{x->host.bytes.data()}, start, count, epsilon);
    return ag_layer_norm_row_stats(AgBufferReader{&x->host}, start, count, epsilon);
}

bool ag_layer_norm_forward(const double* x, uint64_t rows, uint64_t d, const double* weight, const double* bias,
                           double epsilon, double* out) {
    return ag_layer_norm_forward_rows(AgArrayReader{x}, rows, d, epsilon, weight, bias, out);
}

// With d = 4, row 2 adds its input gradient at grad_x[8..11], while weight and bias gradients add
// up over all rows in entries 0..3. The caller therefore provides arrays that already hold valid
// starting values.
void ag_layer_norm_backward(const double* x, uint64_t rows, uint64_t d, const double* weight, const double* grad_out,
                            double epsilon, double* grad_x, double* grad_weight, double* grad_bias) {
    std::vector<double> normalised(d);
    std::vector<long double> weighted(d);
    const AgArrayReader read{x};
    for (uint64_t r = 0; r < rows; ++r) {
        double* gx = grad_x + r * d;
        ag_layer_norm_backward_row(
            read, r * d, d, epsilon, weight, grad_bias != nullptr, grad_out + r * d, {normalised.data(), weighted.data()},
            [gx](uint64_t j, double v) { gx[j] += v; },
            [grad_weight](uint64_t j, double v) {
                // The row rule calls this sink whenever weight is given, so a caller that passes
                // weight but no grad_weight needs the test. The bias sink needs none, since
                // has_bias is derived from its pointer.
                if (grad_weight) grad_weight[j] += v;
            },
            [grad_bias](uint64_t j, double v) { grad_bias[j] += v; });
    }
}

namespace {

constexpr const char* kBackward = "autograd_backward";

template <class Read>
void backward_rows(const GCTensor* t, const Read& read, GCTensor* x, GCTensor* w, GCTensor* b, uint64_t d,
                   uint64_t rows, const double* weight, LayerNormScratch scratch, int line) {
    // Targets are made even for null parents; the row rule never calls the sink of an absent
    // operand.
    AgGradTarget tx(x, line), tw(w, line), tb(b, line);
    const double epsilon = t->saved_scalar;
    for (uint64_t r = 0; r < rows; ++r) {
        const uint64_t start = r * d;
        ag_layer_norm_backward_row(
            read, start, d, epsilon, weight, b != nullptr, t->grad.data() + start, scratch,
            [&](uint64_t j, double v) { tx.add(start + j, v); }, [&](uint64_t j, double v) { tw.add(j, v); },
            [&](uint64_t j, double v) { tb.add(j, v); });
    }
}

}  // namespace

void ag_layer_norm_backward_node(GCTensor* t, int line) {
    const std::vector<uint64_t>& flags = t->op_indices;
    if (flags.size() != 2 || t->parents.empty()) ag_fail(kBackward, "(): corrupted layer_norm metadata", line);
    const bool has_weight = flags[0] != 0, has_bias = flags[1] != 0;
    // Absent operands take no slot among the parents. Flags {0, 1} mean two parents with the bias
    // at index 1; flags {1, 1} mean three with the bias at index 2.
    if (t->parents.size() != 1 + std::size_t(has_weight) + std::size_t(has_bias)) {
        ag_fail(kBackward, "(): corrupted layer_norm graph", line);
    }
    GCTensor* x = t->parents[0];
    GCTensor* w = has_weight ? t->parents[1] : nullptr;
    GCTensor* b = has_bias ? t->parents[has_weight ? 2 : 1] : nullptr;
    if (!x || (has_weight && !w) || (has_bias && !b) || x->shape.empty()) {
        ag_fail(kBackward, "(): corrupted layer_norm graph", line);
    }
    const uint64_t d = x->shape.back();
    const uint64_t count = x->host.count;
    // Fewer elements than one row, as with shape [0, 4], leaves nothing to propagate.
    if (count < d) return;
    // A parameter of another length would be read or written past its end.
    if ((w && w->host.count != d) || (b && b->host.count != d) || t->grad.size() != count) {
        ag_fail(kBackward, "(): corrupted layer_norm graph", line);
    }
    const uint64_t rows = count / d;
    // Where long double takes 16 bytes, d = 768 with a weight needs 768 * 24 + 768 * 8 = 24576
    // bytes. This must follow the three vectors allocated below.
    const uint64_t scratch_bytes = d * (sizeof(double) + sizeof(long double)) + (w ? 8 * d : 0);
    ag_preflight_bytes(scratch_bytes, kBackward, line);
    AgTemporaryBytes hold(scratch_bytes);
    std::vector<double> normalised(d);
    std::vector<long double> weighted(d);
    // Each row reads the whole weight, so it is widened to doubles once instead of once per row.
    const std::vector<double> weight = w ? w->host.to_vector() : std::vector<double>();
    const LayerNormScratch scratch{normalised.data(), weighted.data()};
    // A null pointer, not an empty vector, is what tells the row rule that there is no weight.
    const double* wp = w ? weight.data() : nullptr;
    if (ag_reads_float64(x->host)) {
        backward_rows(t, AgFloat64Reader{x->host.bytes.data()}, x, w, b, d, rows, wp, scratch, line);
    } else {
        backward_rows(t, AgBufferReader{&x->host}, x, w, b, d, rows, wp, scratch, line);
    }
}

}  // namespace ZevoStd
