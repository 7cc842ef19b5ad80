/*
 * Computes the backward step of one autograd node on the device: given the gradient of the node's
 * result, it produces a contribution for each parent that requires one. ag_cuda_backward_node
 * builds a Rules object, whose run picks a rule by operation. A rule checks the node's shapes and
 * saved state, allocates a result buffer, calls the driver and passes the buffer on to
 * ag_cuda_accumulate_gradient, which adds it to the gradient map of the pass. The rules treat the
 * incoming gradient as final, so a node must be visited only after all its consumers have
 * contributed.
 */
#include "stdlib/cuda/cuda_gradient_rules.h"

#include <cmath>
#include <mutex>

#include "stdlib/cuda/cuda_backward_kernels.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "autograd_backward";
constexpr uint32_t kOpAdd = 0;
// 2^32, the first value that no longer fits a uint32. Sizes are refused when they are >= kU32, so
// 4294967295 still passes and the later static_casts lose nothing.
constexpr uint64_t kU32 = uint64_t{1} << 32;

using Compute = ZevoCudaDriver::MatmulCompute;

// For graphs that break a rule's expectations. Being noreturn, it lets the code after a failed
// check use the pointers and sizes as verified.
[[noreturn]] void refuse(const char* text, int32_t line) { ag_fail(kName, text, line); }

// Turns a false driver result into a failure. Callers carry on as if the call had succeeded, so
// they rely on ag_cuda_fail not returning.
void check(bool ok, int32_t line) {
    if (!ok) ag_cuda_fail(kName, line);
}

AgCudaAllocationRef allocate(uint64_t count, int32_t line) {
    return ag_cuda_allocate_kind(kName, count, TensorStorage::float32, line);
}

uint64_t n_of(const GCTensor* t) { return t->host.count; }

// Maps a missing buffer to handle 0, which is how optional outputs are passed to the driver along
// with their flags.
uint64_t handle(const AgCudaAllocationRef& a) { return a ? a->handle : 0; }

// Accepts null, so optional parents such as a missing layer_norm bias can be asked about directly.
bool needs(const GCTensor* t) { return t && t->requires_grad; }

// Gives null for an index past the end, so a rule can detect a node with too few parents by a null
// test.
GCTensor* parent(const GCTensor* node, std::size_t i) { return i < node->parents.size() ? node->parents[i] : nullptr; }

// The elementwise helpers of the rules, each into a new buffer of count.
AgCudaAllocationRef multiply(uint64_t a, uint64_t b, uint64_t count, int32_t line) {
    AgCudaAllocationRef t = allocate(count, line);
    check(ZevoCudaDriver::instance().multiply_f32(a, b, t->handle, count), line);
    return t;
}

AgCudaAllocationRef divide(uint64_t a, uint64_t b, uint64_t count, int32_t line) {
    AgCudaAllocationRef t = allocate(count, line);
    check(ZevoCudaDriver::instance().divide_f32(a, b, t->handle, count), line);
    return t;
}

AgCudaAllocationRef scaled(uint64_t a, float c, uint64_t count, int32_t line) {
    AgCudaAllocationRef t = allocate(count, line);
    check(ZevoCudaDriver::instance().scale_f32(a, t->handle, c, count), line);
    return t;
}

AgCudaAllocationRef negated(uint64_t a, uint64_t count, int32_t line) {
    AgCudaAllocationRef t = allocate(count, line);
    check(ZevoCudaDriver::instance().affine_f32(a, t->handle, -1.0f, 0.0f, count), line);
    return t;
}

// A device-saved slot (1-based as the forward passes number them) that
// exists with count elements on the node's device.
bool saved_ok(const GCTensor* node, std::size_t slot, uint64_t count) {
    const AgCudaAllocationRef& s = node->device_saved[slot - 1];
    return s && s->handle != 0 && s->count == count && s->device == node->device_data->device;
}

// One backward step for one node. g_ is a reference to the caller's allocation pointer, so the
// caller's object must outlive the run; the rules only read that gradient and never write into its
// buffer.
class Rules {
public:
    Rules(AgCudaBackwardPass& pass, GCTensor* node, const AgCudaAllocationRef& g, int32_t line)
        : pass_(pass), node_(node), g_(g), line_(line) {}

    void run() {
        // The four arithmetic operations share one entry because their checks are alike and they
        // branch again later. cast, to and reshape also share a rule, as they keep the number of
        // elements and the gradient passes through unchanged.
        switch (node_->op) {
            case TensorOp::add:
            case TensorOp::sub:
            case TensorOp::mul:
            case TensorOp::div: return arithmetic();
            case TensorOp::neg: return neg();
            case TensorOp::matmul: return matmul();
            case TensorOp::transpose: return transpose();
            case TensorOp::relu: return activation(false);
            case TensorOp::gelu: return activation(true);
            case TensorOp::sum:
            case TensorOp::mean: return reduction();
            case TensorOp::cast:
            case TensorOp::to:
            case TensorOp::reshape: return identity();
            case TensorOp::layer_norm: return layer_norm();
            case TensorOp::embedding: return embedding();
            case TensorOp::cross_entropy_ids: return cross_entropy_ids();
            case TensorOp::causal_attention: return attention();
            default: refuse("(): CUDA backward does not support this operation yet", line_);
        }
    }

private:
    // Parents without requires_grad are dropped inside the accumulate call, so rules may pass g_
    // here without asking. They test needs first only where a buffer would have to be allocated
    // and filled.
    void contribute(GCTensor* p, const AgCudaAllocationRef& x) {
        ag_cuda_accumulate_gradient(pass_.gradients, p, x, kName, line_);
    }

    uint64_t gh() const { return g_->handle; }

    void arithmetic() {
        const std::size_t count = node_->parents.size();
        // A single parent means that the other operand was a plain number.
        if (count == 1) return scalar();
        if (count != 2) refuse("(): CUDA binary backward requires identical shapes", line_);
        binary();
    }

    // A tensor combined with a number kept in saved_scalar.
    void scalar() {
        GCTensor* p = parent(node_, 0);
        if (node_->op_indices.size() != 1 || !p || g_->count != n_of(p)) {
            refuse("(): corrupted CUDA scalar graph", line_);
        }
        if (!needs(p)) return;
        const uint64_t n = n_of(p);
        const float c = static_cast<float>(node_->saved_scalar);
        // A non-zero index says that the number was the left operand, which matters for sub and
        // div: c - p has gradient -g, while p - c has g.
        const bool left = node_->op_indices[0] != 0;
        switch (node_->op) {
            case TensorOp::add: return contribute(p, g_);
            case TensorOp::sub: return contribute(p, left ? negated(gh(), n, line_) : g_);
            case TensorOp::mul: return contribute(p, scaled(gh(), c, n, line_));
            default: break;
        }
        // Only division gets this far. For p / c the gradient is g / c, done as a multiplication
        // by 1 / c.
        if (!left) {
            if (c == 0.0f) {
                // ag_cuda_fail takes only a name and a line, so the text has to be set beforehand.
                ag_cuda_set_error("division by a zero scalar has no CUDA gradient");
                ag_cuda_fail(kName, line_);
            }
            return contribute(p, scaled(gh(), 1.0f / c, n, line_));
        }
        // For c / p the gradient is -c * g / p^2. With c = 6, p = 2 and g = 1 the square is 4, the
        // quotient 0.25 and the result -1.5.
        AgCudaAllocationRef square = multiply(ag_cuda_handle(p), ag_cuda_handle(p), n, line_);
        AgCudaAllocationRef quotient = divide(gh(), square->handle, n, line_);
        // Gives up this reference before the next buffer is allocated, so that fewer temporaries
        // are held at once.
        square.reset();
        contribute(p, scaled(quotient->handle, -c, n, line_));
    }

    void binary() {
        GCTensor* a = parent(node_, 0);
        GCTensor* b = parent(node_, 1);
        if (!a || !b) refuse("(): CUDA binary backward requires identical shapes", line_);
        const std::vector<uint64_t>& shape = node_->shape;
        // The one broadcast that is supported: adding a vector to the last axis of a tensor with
        // two or more axes. A vector on the left, or any other operation, falls through to the
        // identical-shape check and is refused there.
        if (node_->op == TensorOp::add && a->shape == shape && shape.size() >= 2 && b->shape.size() == 1 &&
            b->shape[0] == shape.back() && g_->count == n_of(node_)) {
            const uint64_t cols = shape.back();
            // cols is tested against zero before it divides. If either size is too large for the
            // kernel, control falls through and the shape check below refuses the node, as b has
            // only one axis.
            if (cols != 0 && cols < kU32 && n_of(node_) / cols < kU32) {
                contribute(a, g_);
                if (needs(b)) {
                    AgCudaAllocationRef t = allocate(n_of(b), line_);
                    // The bias was added to every row, so its gradient is the incoming one summed
                    // over the rows. For shape {2, 3, 4} that is 24 / 4 = 6 rows of 4 columns.
                    check(ZevoCudaDriver::instance().bias_gradient_f32(
                              gh(), t->handle, static_cast<uint32_t>(n_of(node_) / cols), static_cast<uint32_t>(cols)),
                          line_);
                    contribute(b, t);
                }
                return;
            }
        }
        if (a->shape != shape || b->shape != shape || g_->count != n_of(node_)) {
            refuse("(): CUDA binary backward requires identical shapes", line_);
        }
        const uint64_t n = n_of(node_);
        switch (node_->op) {
            case TensorOp::add:
                // Both parents get the same buffer. This works because the accumulate step copies
                // a first contribution instead of keeping it.
                contribute(a, g_);
                contribute(b, g_);
                return;
            case TensorOp::sub:
                contribute(a, g_);
                if (needs(b)) contribute(b, negated(gh(), n, line_));
                return;
            case TensorOp::mul:
                // Each factor's gradient uses the other factor. If both parents are the same
                // tensor the two contributions add up: for x = 3 and g = 1 they give 3 + 3 = 6,
                // the derivative of x * x.
                if (needs(a)) contribute(a, multiply(gh(), ag_cuda_handle(b), n, line_));
                if (needs(b)) contribute(b, multiply(gh(), ag_cuda_handle(a), n, line_));
                return;
            default: break;
        }
        // Division is what remains. The numerator receives g / b.
        if (needs(a)) contribute(a, divide(gh(), ag_cuda_handle(b), n, line_));
        if (needs(b)) {
            // The denominator receives -g * a / b^2, built in four steps. With a = 6, b = 2 and g
            // = 1 the square is 4, the ratio 1.5, the product 1.5 and the contribution -1.5.
            AgCudaAllocationRef square = multiply(ag_cuda_handle(b), ag_cuda_handle(b), n, line_);
            AgCudaAllocationRef ratio = divide(ag_cuda_handle(a), square->handle, n, line_);
            square.reset();
            AgCudaAllocationRef product = multiply(gh(), ratio->handle, n, line_);
            ratio.reset();
            contribute(b, negated(product->handle, n, line_));
        }
    }

    void neg() {
        GCTensor* p = parent(node_, 0);
        if (!p || g_->count != n_of(p)) refuse("(): corrupted CUDA identity graph", line_);
        if (needs(p)) contribute(p, negated(gh(), n_of(p), line_));
    }

    // For a product of a (m x k) and b (k x n), a receives g * b^T and b receives a^T * g. All
    // leading axes of a are folded into m, so a of shape {2, 3, 4} with b of shape {4, 5} gives m
    // = 6, k = 4, n = 5.
    void matmul() {
        static constexpr const char* kCorrupt = "(): corrupted CUDA matmul graph";
        GCTensor* a = parent(node_, 0);
        GCTensor* b = parent(node_, 1);
        if (node_->parents.size() != 2 || !a || !b || a->shape.size() < 2 || b->shape.size() != 2) {
            refuse(kCorrupt, line_);
        }
        const uint64_t k = a->shape.back();
        const uint64_t n = b->shape[1];
        // k is tested before it is used as a divisor, and a must split into whole rows of k.
        if (k == 0 || n_of(a) % k != 0) refuse(kCorrupt, line_);
        const uint64_t m = n_of(a) / k;
        Compute compute = Compute::float32;
        const bool narrow = a->host.dtype == TensorDType::float16 || a->host.dtype == TensorDType::bfloat16 ||
                            b->host.dtype == TensorDType::float16 || b->host.dtype == TensorDType::bfloat16;
        // With a half-precision operand the backward product stays in float32. Otherwise it uses
        // the precision stored in the node's matmul_compute.
        if (!narrow) {
            if (node_->matmul_compute == TensorDType::float16) compute = Compute::float16;
            if (node_->matmul_compute == TensorDType::bfloat16) compute = Compute::bfloat16;
        }
        std::vector<uint64_t> expected = a->shape;
        expected.back() = n;
        // The products k * n and m * n can be trusted once the whole condition is false, because
        // each size is then below 2^32 and a 64-bit product cannot wrap.
        if (b->shape[0] != k || node_->shape != expected || k * n != n_of(b) || m * n != n_of(node_) ||
            g_->count != n_of(node_) || m >= kU32 || k >= kU32 || n >= kU32) {
            refuse(kCorrupt, line_);
        }
        ZevoCudaDriver& driver = ZevoCudaDriver::instance();
        const auto m32 = static_cast<uint32_t>(m), k32 = static_cast<uint32_t>(k), n32 = static_cast<uint32_t>(n);
        if (needs(a)) {
            AgCudaAllocationRef t = allocate(n_of(a), line_);
            // The sizes are result rows, result columns and inner size: here m x k with inner size
            // n, and the right operand transposed.
            check(driver.matmul_device_typed(gh(), ag_cuda_handle(b), t->handle, m32, k32, n32, false, true, compute),
                  line_);
            contribute(a, t);
        }
        if (needs(b)) {
            AgCudaAllocationRef t = allocate(n_of(b), line_);
            // The result is k x n with inner size m, and this time the left operand is transposed.
            check(driver.matmul_device_typed(ag_cuda_handle(a), gh(), t->handle, k32, n32, m32, true, false, compute),
                  line_);
            contribute(b, t);
        }
    }

    void transpose() {
        GCTensor* p = parent(node_, 0);
        if (!p || node_->op_indices.size() != 2 || p->shape.size() < 2 || node_->shape.size() != p->shape.size() ||
            g_->count != n_of(p)) {
            refuse("(): corrupted CUDA transpose graph", line_);
        }
        const uint64_t i = node_->op_indices[0], j = node_->op_indices[1];
        if (i >= p->shape.size() || j >= p->shape.size() || i == j) refuse("(): corrupted CUDA transpose axes", line_);
        // Repeats the forward swap on the parent's shape, to prove that the stored axes really
        // lead to this node's shape.
        std::vector<uint64_t> swapped = p->shape;
        std::swap(swapped[i], swapped[j]);
        if (swapped != node_->shape) refuse("(): corrupted CUDA transpose shape", line_);
        if (!needs(p)) return;
        AgCudaAllocationRef t = allocate(n_of(p), line_);
        // Swapping two axes undoes itself, so the same i and j are used, but with the node's
        // shape, which is the layout of the gradient. A parent of {2, 3, 4} with axes 0 and 2 has
        // a {4, 3, 2} gradient that is turned back to {2, 3, 4}.
        check(ZevoCudaDriver::instance().transpose_f32(gh(), t->handle, g_->count, node_->shape,
                                                       static_cast<uint32_t>(i), static_cast<uint32_t>(j)),
              line_);
        contribute(p, t);
    }

    void activation(bool gelu) {
        GCTensor* p = parent(node_, 0);
        if (!p || g_->count != n_of(p)) {
            refuse(gelu ? "(): corrupted CUDA gelu graph" : "(): corrupted CUDA relu graph", line_);
        }
        if (!needs(p)) return;
        AgCudaAllocationRef t = allocate(n_of(p), line_);
        check(ag_cuda_activation_backward_f32(gelu, ag_cuda_handle(p), gh(), t->handle, n_of(p)), line_);
        contribute(p, t);
    }

    void reduction() {
        GCTensor* p = parent(node_, 0);
        // The gradient buffer is never read here; the value comes from seed_value alone, which is
        // only right when the node is the loss itself and was seeded uniformly.
        if (node_ != pass_.loss || !pass_.uniform_seed || !p) {
            refuse("(): CUDA sum/mean backward currently requires the reduction to be the scalar loss root", line_);
        }
        if (!needs(p)) return;
        float value = pass_.seed_value;
        // Each element of a mean carries an equal share: a seed of 1 over 4 elements fills the
        // parent's gradient with 0.25, where a sum would fill it with 1.
        if (node_->op == TensorOp::mean) value = value / static_cast<float>(n_of(p));
        AgCudaAllocationRef t = allocate(n_of(p), line_);
        check(ZevoCudaDriver::instance().fill_f32(t->handle, value, n_of(p), 0), line_);
        contribute(p, t);
    }

    void identity() {
        GCTensor* p = parent(node_, 0);
        if (!p || n_of(p) != g_->count) refuse("(): corrupted CUDA identity graph", line_);
        contribute(p, g_);
    }

    void layer_norm() {
        GCTensor* x = parent(node_, 0);
        if (!x || node_->op_indices.size() != 2 || x->shape.empty() || x->shape != node_->shape ||
            g_->count != n_of(node_) || n_of(node_) != n_of(x)) {
            refuse("(): corrupted CUDA layer_norm graph", line_);
        }
        // The two indices are presence flags. Parents are packed without gaps as input, weight,
        // bias, so the bias sits at index 2 with a weight and at index 1 without one.
        const bool has_weight = node_->op_indices[0] != 0, has_bias = node_->op_indices[1] != 0;
        const std::size_t expected = 1 + (has_weight ? 1 : 0) + (has_bias ? 1 : 0);
        if (node_->parents.size() != expected) refuse("(): corrupted CUDA layer_norm parents", line_);
        GCTensor* weight = has_weight ? parent(node_, 1) : nullptr;
        GCTensor* bias = has_bias ? parent(node_, has_weight ? 2 : 1) : nullptr;
        if ((has_weight && !weight) || (has_bias && !bias)) refuse("(): corrupted CUDA layer_norm parents", line_);
        const uint64_t cols = x->shape.back();
        const double eps = node_->saved_scalar;
        const std::vector<uint64_t> row_shape{cols};
        if (cols == 0 || n_of(x) % cols != 0 || (weight && weight->shape != row_shape) ||
            (bias && bias->shape != row_shape) || !std::isfinite(eps) || eps < 1e-12 || eps > 0.1) {
            refuse("(): corrupted CUDA layer_norm metadata", line_);
        }
        const uint64_t rows = n_of(x) / cols;
        // Slots 1 and 2 hold one mean and one rstd per row. They must be separate allocations, as
        // the forward launch also demands.
        if (rows >= kU32 || cols >= kU32 || !saved_ok(node_, 1, rows) || !saved_ok(node_, 2, rows) ||
            node_->device_saved[0] == node_->device_saved[1]) {
            refuse("(): corrupted CUDA layer_norm saved state", line_);
        }
        const uint64_t mean = node_->device_saved[0]->handle, rstd = node_->device_saved[1]->handle;
        const auto r32 = static_cast<uint32_t>(rows), c32 = static_cast<uint32_t>(cols);
        const auto e32 = static_cast<float>(eps);
        ZevoCudaDriver& driver = ZevoCudaDriver::instance();
        if (needs(x)) {
            AgCudaAllocationRef t = allocate(n_of(x), line_);
            check(driver.layer_norm_backward_f32(ag_cuda_handle(x), weight ? ag_cuda_handle(weight) : 0, gh(), mean,
                                                 rstd, t->handle, r32, c32, e32, weight != nullptr),
                  line_);
            contribute(x, t);
        }
        // One driver call fills both parameter gradients. A parameter that needs none is passed as
        // handle 0 with a false flag.
        if (needs(weight) || needs(bias)) {
            AgCudaAllocationRef tw = needs(weight) ? allocate(cols, line_) : nullptr;
            AgCudaAllocationRef tb = needs(bias) ? allocate(cols, line_) : nullptr;
            check(driver.layer_norm_parameter_backward_f32(ag_cuda_handle(x), gh(), mean, rstd, handle(tw),
                                                           handle(tb), r32, c32, e32, tw != nullptr, tb != nullptr),
                  line_);
            if (tw) contribute(weight, tw);
            if (tb) contribute(bias, tb);
        }
    }

    void embedding() {
        GCTensor* w = parent(node_, 0);
        if (node_->parents.size() != 1 || !w || w->shape.size() != 2 || node_->shape.empty() ||
            !node_->op_indices.empty() || n_of(node_) != g_->count) {
            refuse("(): corrupted CUDA embedding graph", line_);
        }
        const uint64_t vocabulary = w->shape[0], dim = w->shape[1];
        if (dim == 0 || dim != node_->shape.back() || n_of(node_) % dim != 0) {
            refuse("(): corrupted CUDA embedding shape", line_);
        }
        const uint64_t tokens = n_of(node_) / dim;
        // Index 2 is slot 3 in the numbering of saved_ok. The test is written out here because the
        // ids must also have uint32 storage, which saved_ok does not look at.
        const AgCudaAllocationRef& ids = node_->device_saved[2];
        if (!ids || ids->handle == 0 || ids->count != tokens || ids->storage != TensorStorage::uint32 ||
            ids->device != node_->device_data->device || vocabulary >= kU32 || dim >= kU32 || tokens >= kU32) {
            refuse("(): corrupted CUDA embedding saved ids", line_);
        }
        if (!needs(w)) return;
        // The contribution has the size of the whole weight table, not just of the rows that were
        // looked up.
        AgCudaAllocationRef t = allocate(n_of(w), line_);
        check(ag_cuda_embedding_backward_f32(ids->handle, gh(), t->handle, vocabulary, tokens, dim), line_);
        contribute(w, t);
    }

    void cross_entropy_ids() {
        GCTensor* logits = parent(node_, 0);
        if (node_->parents.size() != 1 || !logits || !node_->op_indices.empty() || logits->shape.empty() ||
            logits->shape.back() < 2 || n_of(node_) != 1 || g_->count != 1) {
            refuse("(): corrupted CUDA cross_entropy_ids graph", line_);
        }
        const uint64_t classes = logits->shape.back();
        if (n_of(logits) % classes != 0) refuse("(): corrupted CUDA cross_entropy_ids shape", line_);
        const uint64_t rows = n_of(logits) / classes;
        // Slots 4, 5 and 6 each hold one entry per row of logits; below they are read as indices
        // 3, 4 and 5.
        if (rows >= kU32 || classes >= kU32 || !saved_ok(node_, 4, rows) || !saved_ok(node_, 5, rows) ||
            !saved_ok(node_, 6, rows)) {
            refuse("(): corrupted CUDA cross_entropy_ids saved state", line_);
        }
        if (!needs(logits)) return;
        AgCudaAllocationRef t = allocate(n_of(logits), line_);
        check(ZevoCudaDriver::instance().cross_entropy_ids_backward_f32(
                  ag_cuda_handle(logits), node_->device_saved[3]->handle, gh(), node_->device_saved[4]->handle,
                  node_->device_saved[5]->handle, t->handle, static_cast<uint32_t>(rows),
                  static_cast<uint32_t>(classes)),
              line_);
        contribute(logits, t);
    }

    void attention() {
        GCTensor* q = parent(node_, 0);
        GCTensor* k = parent(node_, 1);
        GCTensor* v = parent(node_, 2);
        if (node_->parents.size() != 3 || !q || !k || !v || q->shape.size() < 2 || k->shape.size() != q->shape.size() ||
            v->shape.size() != q->shape.size() || g_->count != n_of(node_) || !node_->op_indices.empty()) {
            refuse("(): corrupted CUDA causal_attention graph", line_);
        }
        const std::size_t rank = q->shape.size();
        const uint64_t t = q->shape[rank - 2], d = q->shape[rank - 1], dv = v->shape[rank - 1];
        uint64_t batches = 1;
        bool leading_ok = true;
        std::vector<uint64_t> expected;
        // Folds every axis before the last two into batches and requires them to agree in q, k and
        // v. For q of {2, 3, 8, 16} this gives 6 batches with t = 8 and d = 16.
        for (std::size_t i = 0; i + 2 < rank; ++i) {
            batches *= q->shape[i];
            leading_ok = leading_ok && k->shape[i] == q->shape[i] && v->shape[i] == q->shape[i];
            expected.push_back(q->shape[i]);
        }
        expected.push_back(t);
        expected.push_back(dv);
        const double scale = node_->saved_scalar;
        // 128 bits keep this product and the score count below from wrapping before they are
        // compared with the limits.
        const unsigned __int128 rows = static_cast<unsigned __int128>(batches) * t;
        if (!leading_ok || k->shape[rank - 2] != t || v->shape[rank - 2] != t || k->shape[rank - 1] != d ||
            node_->shape != expected || n_of(k) != n_of(q) || n_of(v) != n_of(node_) || t >= kU32 || d >= kU32 ||
            dv >= kU32 || batches >= kU32 || rows >= kU32 || !std::isfinite(scale) || scale < 1e-12 || scale > 1e12 ||
            !saved_ok(node_, 7, static_cast<uint64_t>(rows)) || !saved_ok(node_, 8, static_cast<uint64_t>(rows))) {
            refuse("(): corrupted CUDA causal_attention saved state", line_);
        }
        // Counts the lower triangle, t * (t + 1) / 2 entries per batch. With 6 batches and t = 8
        // that is 48 * 9 / 2 = 216. Multiplying first keeps the division exact, since t * (t + 1)
        // is even.
        const unsigned __int128 scores = rows * (t + 1) / 2;
        const bool parallel = node_->attention_parallel_plan != 0, fused = node_->attention_fused_plan != 0;
        if (parallel && fused) refuse("(): corrupted CUDA attention dispatch plan", line_);
        if (fused && t < 8) refuse("(): corrupted CUDA fused attention plan", line_);
        // 4 * scores may reach 2^32 but not exceed it, so at most 2^30 scores are accepted.
        if (parallel && (t < 8 || scores >= kU32 || 4 * scores > kU32)) {
            refuse("(): corrupted CUDA attention dispatch plan", line_);
        }
        const bool nq = q->requires_grad, nk = k->requires_grad, nv = v->requires_grad;
        // A buffer exists only for inputs that need a gradient; the others are passed as handle 0
        // with a false flag.
        AgCudaAllocationRef dq = nq ? allocate(n_of(q), line_) : nullptr;
        AgCudaAllocationRef dk = nk ? allocate(n_of(k), line_) : nullptr;
        AgCudaAllocationRef dvv = nv ? allocate(n_of(v), line_) : nullptr;
        const auto b32 = static_cast<uint32_t>(batches), t32 = static_cast<uint32_t>(t),
                   d32 = static_cast<uint32_t>(d), dv32 = static_cast<uint32_t>(dv);
        const auto s32 = static_cast<float>(scale);
        ZevoCudaDriver& driver = ZevoCudaDriver::instance();
        const uint64_t hq = ag_cuda_handle(q), hk = ag_cuda_handle(k), hv = ag_cuda_handle(v),
                       out = ag_cuda_handle(node_), maxima = node_->device_saved[6]->handle,
                       sums = node_->device_saved[7]->handle;
        bool ok;
        if (parallel) {
            AgCudaAllocationRef workspace = allocate(static_cast<uint64_t>(scores), line_);
            // Stores a reference in the pass, so the workspace outlives this function. Launches
            // are asynchronous, and the kernels may still be using it after the call returns.
            pass_.workspaces.push_back(workspace);
            // This variant is given the workspace in place of the saved maxima and sums that the
            // other two read.
            ok = driver.causal_attention_parallel_backward_f32(hq, hk, hv, out, gh(), workspace->handle, handle(dq),
                                                               handle(dk), handle(dvv), b32, t32, d32, dv32, s32, nq,
                                                               nk, nv);
        } else if (fused) {
            ok = driver.causal_attention_fused_backward_f32(hq, hk, hv, out, gh(), maxima, sums, handle(dq),
                                                            handle(dk), handle(dvv), b32, t32, d32, dv32, s32, nq, nk,
                                                            nv);
        } else {
            ok = driver.causal_attention_backward_f32(hq, hk, hv, out, gh(), maxima, sums, handle(dq), handle(dk),
                                                      handle(dvv), b32, t32, d32, dv32, s32, nq, nk, nv);
        }
        check(ok, line_);
        // If q, k and v are the same tensor, the three contributions are added together in the
        // gradient map.
        if (dq) contribute(q, dq);
        if (dk) contribute(k, dk);
        if (dvv) contribute(v, dvv);
    }

    AgCudaBackwardPass& pass_;
    GCTensor* node_;
    const AgCudaAllocationRef& g_;
    int32_t line_;
};

}  // namespace

// Adds a contribution to the tensor's entry in the map, or creates the entry. Only the element
// count is compared, not the shape, so a reshape can hand its gradient on as it is.
void ag_cuda_accumulate_gradient(AgCudaGradientMap& map, GCTensor* tensor, const AgCudaAllocationRef& contribution,
                                 std::string_view name, int32_t line) {
    if (!tensor->requires_grad) return;
    if (!contribution || contribution->count != tensor->host.count) {
        ag_fail(name, "(): corrupted CUDA gradient contribution", line);
    }
    auto found = map.find(tensor);
    if (found != map.end()) {
        ZevoCudaDriver& driver = ZevoCudaDriver::instance();
        bool ok;
        {
            // binary_handles_locked expects the mutex to be held. The inner block releases it
            // before a failure is raised.
            std::lock_guard lock(driver.mutex());
            ok = driver.prepare_locked() &&
                 driver.binary_handles_locked(found->second->handle, contribution->handle, found->second->handle,
                                              contribution->count, kOpAdd, "cuLaunchKernel(add_f32)");
        }
        if (!ok) ag_cuda_fail(name, line);
        return;
    }
    // The first contribution is copied because rules may pass one buffer to several parents, or
    // their own incoming gradient. Keeping the reference would let a later in-place addition
    // change those as well.
    AgCudaAllocationRef copy = ag_cuda_allocate_kind(name, contribution->count, TensorStorage::float32, line);
    ag_cuda_copy_all(name, *contribution, *copy, line);
    map.emplace(tensor, std::move(copy));
}

void ag_cuda_backward_node(AgCudaBackwardPass& pass, GCTensor* node, const AgCudaAllocationRef& g, int32_t line) {
    Rules(pass, node, g, line).run();
}

}  // namespace ZevoStd
