// Causal attention kernels under the interpreter against their references
// bit for bit, the references against plain double-precision attention, and
// the three backward families against each other.

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel_test_support.h"
#include "ptx_interp/attention_reference.h"

namespace {

namespace R = ZevoKernelReference;
using namespace ZevoPtxTest;

constexpr uint64_t kWild = 0x1000;  // an address no buffer has: reading it faults
const float kInf = std::numeric_limits<float>::infinity();

// Queries and keys have one row of s.dimensions per position, values one row of
// s.value_dimensions. The incoming gradient grad_out has the shape of the output, which is also
// that of v.
struct Inputs {
    R::AttentionShape s;
    std::vector<float> q, k, v, grad_out;
};

// Four consecutive seeds are used, one per array, which is why the tests step their seed by 10
// between shapes. The scale is 1 / sqrt(dimensions), for example 0.5 for four dimensions.
Inputs random_inputs(uint32_t batches, uint32_t sequence, uint32_t dimensions, uint32_t value_dimensions,
                     unsigned seed) {
    Inputs in;
    in.s = {batches, sequence, dimensions, value_dimensions, 1.0f / std::sqrt(static_cast<float>(dimensions))};
    const size_t qk = size_t(in.s.rows()) * dimensions, vo = size_t(in.s.rows()) * value_dimensions;
    in.q = random_floats(qk, seed);
    in.k = random_floats(qk, seed + 1);
    in.v = random_floats(vo, seed + 2);
    in.grad_out = random_floats(vo, seed + 3);
    return in;
}

// Ties a kernel to the reference variant whose bits it must reproduce. The warp flag chooses
// between launching by warps and launching by single items in run_forward.
struct ForwardKernel {
    const char* name;
    R::AttentionForward kind;
    bool warp;
};
// The order matters: tests take entry 0 as the double-precision forward and entry 2 as the fast
// warp forward.
constexpr ForwardKernel kForwards[] = {
    {"zevo_causal_attention_f32", R::AttentionForward::reference_f64, false},
    {"zevo_causal_attention_warp_f32", R::AttentionForward::warp, true},
    {"zevo_causal_attention_warp_fast_f32", R::AttentionForward::warp_fast, true},
};

// The five shape arguments in the order the forward and fused kernels take them. Kernel arguments
// are matched by position, so this order must not change; the other backward kernels build their
// lists by hand.
std::vector<TestDevice::Arg> shape_args(const R::AttentionShape& s) {
    return {s.rows(), s.sequence, s.dimensions, s.value_dimensions, s.scale};
}

// Statistics come back as the buffers' contents: untouched when not saved.
R::AttentionResult run_forward(const ForwardKernel& kernel, const Inputs& in, uint32_t save = 1) {
    TestDevice d = device();
    const uint32_t rows = in.s.rows();
    const uint64_t out = d.space<float>(size_t(rows) * in.s.value_dimensions);
    // One maximum and one inverse sum are kept for each row, across all batches.
    const uint64_t max = d.space<float>(rows), inv = d.space<float>(rows);
    std::vector<TestDevice::Arg> args = {d.put(in.q), d.put(in.k), d.put(in.v), out, max, inv};
    for (const auto& a : shape_args(in.s)) args.push_back(a);
    args.push_back(save);
    // The count is the number of rows in both cases, so a row is handled by one whole warp in the
    // warp kernels and by one item in the other.
    expect_ok(kernel.warp ? d.launch_warps(kernel.name, rows, args) : d.launch_items(kernel.name, rows, args));
    return {d.get<float>(out, size_t(rows) * in.s.value_dimensions), d.get<float>(max, rows), d.get<float>(inv, rows)};
}

// Number of 32-lane warps needed to give each feature a lane, rounded up: 1 and 32 features take
// one tile, 33 take two.
uint32_t tiles(uint32_t features) { return (features + 31) / 32; }

// Gradients not requested come back as their buffers' untouched contents.
struct Backward {
    R::AttentionGradients g;
    // Counted by hand beside each launch, so tests can check which stages a choice of gradients
    // leaves out.
    int launches = 0;
    std::vector<float> probabilities, score_gradients;  // parallel only
};

// The operands and gradient buffers shared by the three backward runners, together with the device
// that holds them. The gradient buffers are left with their initial fill, so whatever a kernel
// does not write can be recognised afterwards.
struct Buffers {
    TestDevice d = device();
    uint64_t q, k, v, o, grad_out, dq, dk, dv;
    Buffers(const Inputs& in, const std::vector<float>& output, bool wild_output) {
        q = d.put(in.q), k = d.put(in.k), v = d.put(in.v), grad_out = d.put(in.grad_out);
        // With wild_output the kernel gets an address that faults when read, which proves that it
        // does not depend on the forward output. The output argument may then be empty.
        o = wild_output ? kWild : d.put(output);
        dq = d.space<float>(in.q.size()), dk = d.space<float>(in.k.size()), dv = d.space<float>(in.v.size());
    }
    R::AttentionGradients gradients(const Inputs& in) {
        return {d.get<float>(dq, in.q.size()), d.get<float>(dk, in.k.size()), d.get<float>(dv, in.v.size())};
    }
};

// Runs up to two launches: one for the query gradient and one that serves key and value together.
// Both take the statistics saved by the forward, so fwd must come from the same inputs with saving
// turned on.
Backward run_fused(const Inputs& in, const R::AttentionResult& fwd, R::AttentionNeed need, bool wild_output = false) {
    Buffers b(in, fwd.output, wild_output);
    const uint64_t max = b.d.put(fwd.saved_max), inv = b.d.put(fwd.saved_inv_sum);
    const R::AttentionShape& s = in.s;
    Backward r;
    if (need.query) {
        // Each row gets one warp per tile of its query features. Three rows of 33 dimensions make
        // 6 warps.
        const uint32_t t = tiles(s.dimensions), warps = s.rows() * t;
        std::vector<TestDevice::Arg> args = {b.q, b.k, b.v, b.o, b.grad_out, max, inv, b.dq, warps};
        for (const auto& a : shape_args(s)) args.push_back(a);
        args.push_back(t);
        expect_ok(b.d.launch_warps("zevo_causal_attention_fused_query_backward_f32", warps, args));
        ++r.launches;
    }
    if (need.key || need.value) {
        // One launch covers both gradients, so it needs the larger of the two tile counts, but
        // only among those requested. With 33 dimensions, 3 value dimensions and only the value
        // wanted, that is 1 tile and not 2.
        const uint32_t t = std::max(need.value ? tiles(s.value_dimensions) : 0u, need.key ? tiles(s.dimensions) : 0u);
        const uint32_t warps = s.rows() * t;
        std::vector<TestDevice::Arg> args = {b.q, b.k, b.v, b.o, b.grad_out, max, inv, b.dk, b.dv, warps};
        for (const auto& a : shape_args(s)) args.push_back(a);
        // Both gradient addresses are passed in any case; these flags decide which buffer the
        // kernel writes.
        args.insert(args.end(), {t, uint32_t{need.key}, uint32_t{need.value}});
        expect_ok(b.d.launch_warps("zevo_causal_attention_fused_key_value_backward_f32", warps, args));
        ++r.launches;
    }
    r.g = b.gradients(in);
    return r;
}

// A single launch with one item per batch, which works through that batch's whole sequence. It
// takes the forward output as a real buffer, and the two statistics arguments are addresses with
// no buffer behind them.
Backward run_reference_backward(const Inputs& in, const std::vector<float>& output, R::AttentionNeed need) {
    Buffers b(in, output, false);
    const R::AttentionShape& s = in.s;
    // The saved statistics are not read.
    expect_ok(b.d.launch_items("zevo_causal_attention_backward_f32", s.batches,
                               {b.q, b.k, b.v, b.o, b.grad_out, uint64_t{0x2000}, uint64_t{0x3000}, b.dq, b.dk, b.dv,
                                s.batches, s.sequence, s.dimensions, s.value_dimensions, s.scale,
                                uint32_t{need.query}, uint32_t{need.key}, uint32_t{need.value}}));
    Backward r;
    r.launches = 1;
    r.g = b.gradients(in);
    return r;
}

// The five-launch pipeline over one workspace, the output never read.
Backward run_parallel(const Inputs& in, R::AttentionNeed need) {
    // The output address is wild for every stage, so a pipeline stage that read it would fault.
    Buffers b(in, {}, true);
    const R::AttentionShape& s = in.s;
    const uint32_t pairs = s.pairs(), rows = s.rows();
    // Each batch owns one packed lower triangle, row i holding i + 1 entries; a sequence of 5
    // takes 15. The same buffer first holds probabilities and later score gradients, which fixes
    // the order of the launches below.
    const uint64_t work = b.d.space<float>(size_t(s.batches) * pairs);
    Backward r;
    expect_ok(b.d.launch_warps("zevo_causal_attention_probabilities_f32", rows,
                               {b.q, b.k, work, rows, s.sequence, s.dimensions, s.scale, pairs}));
    // Copied out now because the score launch overwrites this buffer.
    r.probabilities = b.d.get<float>(work, size_t(s.batches) * pairs);
    ++r.launches;
    // The value gradient needs the probabilities, so it must run before the score launch replaces
    // them. Run later, it would weight grad_out with score gradients instead.
    if (need.value) {
        const uint32_t count = rows * s.value_dimensions;
        expect_ok(b.d.launch_items("zevo_causal_attention_value_backward_f32", count,
                                   {work, b.grad_out, b.dv, count, s.sequence, s.value_dimensions, pairs}));
        ++r.launches;
    }
    if (need.query || need.key) {
        // The workspace is passed as both input and output: the probabilities of a row are read
        // and its score gradients written in their place. Query and key gradients both need this
        // stage, the value gradient does not.
        expect_ok(b.d.launch_items("zevo_causal_attention_score_backward_f32", rows,
                                   {b.v, b.o, b.grad_out, work, work, rows, s.sequence, s.value_dimensions, s.scale,
                                    pairs}));
        r.score_gradients = b.d.get<float>(work, size_t(s.batches) * pairs);
        ++r.launches;
    }
    // One item per gradient element, and the same count for both stages since queries and keys
    // have equal shapes. From here on work holds score gradients.
    const uint32_t count = rows * s.dimensions;
    if (need.query) {
        expect_ok(b.d.launch_items("zevo_causal_attention_query_backward_f32", count,
                                   {b.k, work, b.dq, count, s.sequence, s.dimensions, pairs}));
        ++r.launches;
    }
    if (need.key) {
        expect_ok(b.d.launch_items("zevo_causal_attention_key_backward_f32", count,
                                   {b.q, work, b.dk, count, s.sequence, s.dimensions, pairs}));
        ++r.launches;
    }
    r.g = b.gradients(in);
    return r;
}

// Plain double-precision causal attention and its gradients.
struct Exact {
    std::vector<double> output, dq, dk, dv;
};

// Follows the textbook formulas in double precision with no kernel or reference code involved, so
// an error shared by those two still shows. Inputs are float, but each product is widened before
// it is summed.
Exact exact_attention(const Inputs& in) {
    const R::AttentionShape& s = in.s;
    const uint32_t T = s.sequence, D = s.dimensions, Dv = s.value_dimensions;
    Exact e;
    e.output.assign(in.v.size(), 0), e.dq.assign(in.q.size(), 0), e.dk.assign(in.k.size(), 0),
        e.dv.assign(in.v.size(), 0);
    for (uint32_t bh = 0; bh < s.batches; ++bh) {
        for (uint32_t i = 0; i < T; ++i) {
            // r counts rows across all batches, and r - i + j is row j of the same batch. With T =
            // 5, batch 1 and i = 2, r is 7 and the keys used are rows 5, 6 and 7.
            const size_t r = size_t(bh) * T + i;
            // Only positions 0 to i exist for row i. This length is what makes the attention
            // causal, with no masking needed.
            std::vector<double> p(i + 1), dp(i + 1);
            double max = -INFINITY, sum = 0, delta = 0;
            for (uint32_t j = 0; j <= i; ++j) {
                double dot = 0;
                for (uint32_t d = 0; d < D; ++d) dot += double(in.q[r * D + d]) * in.k[(r - i + j) * D + d];
                p[j] = dot * s.scale;
                max = std::max(max, p[j]);
            }
            // Each score is replaced by its exponential and summed in one step. Subtracting the
            // maximum first keeps every exponential at 1 or below, so nothing overflows, and the
            // sum is at least 1.
            for (double& x : p) sum += x = std::exp(x - max);
            for (uint32_t j = 0; j <= i; ++j) {
                p[j] /= sum;
                // One pass builds row r of the output, adds this row's share to the value
                // gradient, and forms dp[j], the gradient with respect to probability j. Value row
                // j collects shares from every row at or after it, hence the additions.
                for (uint32_t c = 0; c < Dv; ++c) {
                    e.output[r * Dv + c] += p[j] * in.v[(r - i + j) * Dv + c];
                    e.dv[(r - i + j) * Dv + c] += p[j] * in.grad_out[r * Dv + c];
                    dp[j] += double(in.grad_out[r * Dv + c]) * in.v[(r - i + j) * Dv + c];
                }
                delta += p[j] * dp[j];
            }
            // A second loop is needed because delta, the probability-weighted mean of dp, is
            // complete only after the first.
            for (uint32_t j = 0; j <= i; ++j) {
                // The softmax derivative. With p = 0.5, 0.5, dp = 1, 3 and scale 1, delta is 2 and
                // the score gradients are -0.5 and 0.5. They sum to zero in every row, so a row
                // with a single position passes nothing to its query and key.
                const double ds = p[j] * (dp[j] - delta) * s.scale;
                for (uint32_t d = 0; d < D; ++d) {
                    e.dq[r * D + d] += ds * in.k[(r - i + j) * D + d];
                    e.dk[(r - i + j) * D + d] += ds * in.q[r * D + d];
                }
            }
        }
    }
    return e;
}

// The allowed error is absolute near zero and relative for large values: with the default
// tolerance a wanted 0 allows 2e-5 and a wanted 9 allows 2e-4. A tolerance of 0 demands equal
// values but, unlike a bit comparison, accepts negative zero for zero.
template <typename A, typename B>
::testing::AssertionResult near(const std::vector<A>& got, const std::vector<B>& want, double tolerance = 2e-5) {
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes " << got.size() << " vs " << want.size();
    for (size_t i = 0; i < got.size(); ++i) {
        const double g = got[i], w = want[i];
        // Written as a negated comparison so that a NaN on either side counts as a failure.
        if (!(std::fabs(g - w) <= tolerance * (1 + std::fabs(w)))) {
            return ::testing::AssertionFailure() << "element " << i << ": " << g << " vs " << w;
        }
    }
    return ::testing::AssertionSuccess();
}

struct Shape {
    uint32_t batches, sequence, dimensions, value_dimensions;
};
// Rows that leave idle warps in the last block, a second 32-feature tile
// with idle lanes, and one-feature rows.
constexpr Shape kShapes[] = {{2, 5, 3, 4}, {1, 3, 33, 40}, {3, 3, 1, 1}};

TEST(PtxAttentionKernels, ForwardsMatchReferencesAndDouble) {
    unsigned seed = 100;
    for (const Shape& sh : kShapes) {
        const Inputs in = random_inputs(sh.batches, sh.sequence, sh.dimensions, sh.value_dimensions, seed += 10);
        const Exact exact = exact_attention(in);
        for (const ForwardKernel& kernel : kForwards) {
            SCOPED_TRACE(kernel.name);
            const R::AttentionResult want = R::causal_attention_forward(kernel.kind, in.q, in.k, in.v, in.s);
            const R::AttentionResult got = run_forward(kernel, in);
            // Kernel and reference must agree to the last bit. Only the reference is then held
            // against the double result, which by the equality covers the kernel too.
            EXPECT_TRUE(same_bits(got.output, want.output));
            EXPECT_TRUE(same_bits(got.saved_max, want.saved_max));
            EXPECT_TRUE(same_bits(got.saved_inv_sum, want.saved_inv_sum));
            EXPECT_TRUE(near(want.output, exact.output));
            // Without the flag the statistics buffers keep what they held.
            const R::AttentionResult unsaved = run_forward(kernel, in, 0);
            EXPECT_TRUE(same_bits(unsaved.output, want.output));
            // The pattern is the initial fill of the interpreter's buffers, so finding it in each
            // row means that the kernel wrote no statistic.
            EXPECT_TRUE(same_bits(unsaved.saved_max, std::vector<float>(in.s.rows(), from_bits(0xA5A5A5A5))));
        }
    }
}

TEST(PtxAttentionKernels, OnePositionAndEqualScores) {
    // T = 1: the output is the value row, the maximum the scaled score, the
    // inverse sum 1; every probability is 1 and the query and key gradients 0.
    const Inputs one = random_inputs(3, 1, 4, 3, 7);
    for (const ForwardKernel& kernel : kForwards) {
        SCOPED_TRACE(kernel.name);
        const R::AttentionResult got = run_forward(kernel, one);
        EXPECT_TRUE(same_bits(got.output, one.v));
        EXPECT_TRUE(same_bits(got.saved_inv_sum, std::vector<float>(3, 1.0f)));
        for (uint32_t r = 0; r < 3; ++r) {
            double dot = 0;
            for (uint32_t d = 0; d < 4; ++d) dot += double(one.q[r * 4 + d]) * one.k[r * 4 + d];
            EXPECT_NEAR(got.saved_max[r], dot * one.s.scale, 1e-6);
        }
    }
    // An empty need asks for all three gradients, so every stage of the pipeline runs.
    const Backward parallel = run_parallel(one, {});
    EXPECT_TRUE(same_bits(parallel.probabilities, std::vector<float>(3, 1.0f)));
    // Tolerance 0 asks for exact zeros of either sign, which a bit comparison against 0.0f would
    // not allow.
    EXPECT_TRUE(near(parallel.g.query, std::vector<float>(12, 0.0f), 0));
    EXPECT_TRUE(near(parallel.g.key, std::vector<float>(12, 0.0f), 0));
    // The fused backward is fed by the fast warp forward, whose saved maximum and inverse sum it
    // takes as arguments.
    const R::AttentionResult fwd = run_forward(kForwards[2], one);
    const Backward fused = run_fused(one, fwd, {});
    EXPECT_TRUE(near(fused.g.query, std::vector<float>(12, 0.0f), 0));
    EXPECT_TRUE(near(fused.g.key, std::vector<float>(12, 0.0f), 0));

    // Row 1 with equal scores for both keys: the mean of the two value rows.
    Inputs equal = random_inputs(1, 2, 2, 3, 8);
    // Copies key row 0 over key row 1; each row has two features. The query of row 1 then scores
    // both keys alike, while row 0 sees only its own key and is not affected.
    std::copy(equal.k.begin(), equal.k.begin() + 2, equal.k.begin() + 2);
    for (const ForwardKernel& kernel : kForwards) {
        SCOPED_TRACE(kernel.name);
        const R::AttentionResult got = run_forward(kernel, equal);
        for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(got.output[3 + c], (equal.v[c] + equal.v[3 + c]) / 2, 1e-6);
        // With equal scores both exponentials are 1 after the maximum is subtracted, so their sum
        // is 2 and its inverse 0.5.
        EXPECT_NEAR(got.saved_inv_sum[1], 0.5f, 1e-6);
    }
}

TEST(PtxAttentionKernels, NonFiniteScoreSpoilsOnlyItsRow) {
    for (const float bad : {kInf, std::numeric_limits<float>::quiet_NaN()}) {
        Inputs in = random_inputs(1, 4, 3, 2, 9);
        // A query is used by its own row alone, which is why the damage can be confined. A bad key
        // or value would also reach the later rows that attend to it.
        in.q[2 * 3 + 1] = bad;  // every score of row 2
        for (const ForwardKernel& kernel : kForwards) {
            SCOPED_TRACE(kernel.name);
            const R::AttentionResult got = run_forward(kernel, in);
            const R::AttentionResult want = R::causal_attention_forward(kernel.kind, in.q, in.k, in.v, in.s);
            EXPECT_TRUE(same_bits(got.output, want.output));
            EXPECT_TRUE(same_bits(got.saved_max, want.saved_max));
            for (uint32_t r = 0; r < 4; ++r) {
                // Row 2 must read NaN in both statistics and in the output even when the bad input
                // is an infinity, and the other three rows must be free of NaN.
                EXPECT_EQ(std::isnan(got.saved_max[r]), r == 2) << r;
                EXPECT_EQ(std::isnan(got.saved_inv_sum[r]), r == 2) << r;
                for (uint32_t c = 0; c < 2; ++c) EXPECT_EQ(std::isnan(got.output[r * 2 + c]), r == 2) << r;
            }
        }
        // With no gradient requested only the probability launch runs.
        const Backward parallel = run_parallel(in, {false, false, false});
        EXPECT_TRUE(same_bits(parallel.probabilities, R::causal_attention_probabilities(in.q, in.k, in.s)));
        for (uint32_t i = 0; i < 4; ++i) {
            for (uint32_t j = 0; j <= i; ++j) {
                // Row 2 occupies entries 3, 4 and 5 of the ten in the packed triangle, and exactly
                // these must be NaN.
                EXPECT_EQ(std::isnan(parallel.probabilities[R::attention_packed_start(i) + j]), i == 2) << i;
            }
        }
    }
}

TEST(PtxAttentionKernels, FusedBackwardMatchesReference) {
    unsigned seed = 200;
    for (const Shape& sh : kShapes) {
        const Inputs in = random_inputs(sh.batches, sh.sequence, sh.dimensions, sh.value_dimensions, seed += 10);
        // The forward results come from the reference and not from a kernel, so a mismatch here
        // points at the backward kernels alone.
        const R::AttentionResult fwd =
            R::causal_attention_forward(R::AttentionForward::warp_fast, in.q, in.k, in.v, in.s);
        const R::AttentionGradients want = R::causal_attention_backward_fused(
            in.q, in.k, in.v, fwd.output, in.grad_out, fwd.saved_max, fwd.saved_inv_sum, in.s, {});
        const Backward got = run_fused(in, fwd, {});
        // One launch for the query and one shared by key and value.
        EXPECT_EQ(got.launches, 2);
        EXPECT_TRUE(same_bits(got.g.query, want.query));
        EXPECT_TRUE(same_bits(got.g.key, want.key));
        EXPECT_TRUE(same_bits(got.g.value, want.value));
    }
}

TEST(PtxAttentionKernels, ReferenceBackwardMatchesReferenceAndZeroesFirst) {
    // The gradient buffers start with a stale pattern that must not leak in.
    const Inputs in = random_inputs(2, 4, 3, 5, 300);
    const R::AttentionResult fwd =
        R::causal_attention_forward(R::AttentionForward::reference_f64, in.q, in.k, in.v, in.s);
    const std::vector<float> stale_qk(in.q.size(), from_bits(0xA5A5A5A5)), stale_v(in.v.size(), from_bits(0xA5A5A5A5));
    // The default asks for all three gradients, and the others ask for one at a time, so each flag
    // is seen both on and off.
    for (const R::AttentionNeed need : {R::AttentionNeed{}, R::AttentionNeed{true, false, false},
                                        R::AttentionNeed{false, true, false}, R::AttentionNeed{false, false, true}}) {
        const R::AttentionGradients want =
            R::causal_attention_backward_reference(in.q, in.k, in.v, fwd.output, in.grad_out, in.s, need);
        const Backward got = run_reference_backward(in, fwd.output, need);
        // A gradient that was not asked for must keep the stale pattern, while a requested one
        // must equal the reference with no trace of it.
        EXPECT_TRUE(same_bits(got.g.query, need.query ? want.query : stale_qk));
        EXPECT_TRUE(same_bits(got.g.key, need.key ? want.key : stale_qk));
        EXPECT_TRUE(same_bits(got.g.value, need.value ? want.value : stale_v));
    }
}

TEST(PtxAttentionKernels, ParallelPipelineMatchesReferences) {
    unsigned seed = 400;
    for (const Shape& sh : kShapes) {
        const Inputs in = random_inputs(sh.batches, sh.sequence, sh.dimensions, sh.value_dimensions, seed += 10);
        const std::vector<float> p = R::causal_attention_probabilities(in.q, in.k, in.s);
        // Each reference stage takes the previous reference stage's result, never a kernel's, so
        // the first comparison that fails below names the stage at fault.
        const std::vector<float> ds = R::causal_attention_score_backward(in.v, in.grad_out, p, in.s);
        const Backward got = run_parallel(in, {});
        EXPECT_EQ(got.launches, 5);
        EXPECT_TRUE(same_bits(got.probabilities, p));
        EXPECT_TRUE(same_bits(got.score_gradients, ds));
        EXPECT_TRUE(same_bits(got.g.value, R::causal_attention_value_backward(p, in.grad_out, in.s)));
        EXPECT_TRUE(same_bits(got.g.query, R::causal_attention_query_backward(in.k, ds, in.s)));
        EXPECT_TRUE(same_bits(got.g.key, R::causal_attention_key_backward(in.q, ds, in.s)));
    }
}

TEST(PtxAttentionKernels, PackedTriangleIndex) {
    // Row 3 starts after 1 + 2 + 3 = 6 entries, so its third entry is number 8, and row 4 begins
    // at 10.
    EXPECT_EQ(R::attention_packed_start(3) + 2, 8u);
    EXPECT_EQ(R::attention_packed_start(4) + 0, 10u);
    // Rows whose start fits 32 bits while i * (i + 1) would not, odd and even.
    EXPECT_EQ(R::attention_packed_start(92681), 92681ull * 92682 / 2);
    EXPECT_EQ(R::attention_packed_start(65536), 65536ull * 65537 / 2);
    // Equal scores: row i's probabilities are 1 / (i + 1) where the kernel puts them.
    Inputs in = random_inputs(1, 5, 2, 1, 500);
    // Zero queries make every score 0 whatever the keys are.
    std::fill(in.q.begin(), in.q.end(), 0.0f);
    const Backward got = run_parallel(in, {false, false, false});
    // Entry 8 is the third of row 3, which shares its weight among four positions. Entries 10 and
    // 14 are the first and last of row 4, with five positions.
    EXPECT_FLOAT_EQ(got.probabilities[8], 0.25f);
    EXPECT_FLOAT_EQ(got.probabilities[10], 0.2f);
    EXPECT_FLOAT_EQ(got.probabilities[14], 0.2f);
}

TEST(PtxAttentionKernels, OnlyValueGradient) {
    // 33 dimensions need two tiles and 3 value dimensions only one, so this shape also covers the
    // fused launch sized by the value features alone.
    const Inputs in = random_inputs(2, 4, 33, 3, 600);
    const R::AttentionResult fwd = R::causal_attention_forward(R::AttentionForward::warp_fast, in.q, in.k, in.v, in.s);
    const std::vector<float> stale(in.q.size(), from_bits(0xA5A5A5A5));
    const R::AttentionNeed only_value{false, false, true};
    // Fused: one key/value launch that never reads the output (a wild address).
    const Backward fused = run_fused(in, fwd, only_value, true);
    EXPECT_EQ(fused.launches, 1);
    // The reference is run for all three gradients, which is enough since the value gradient does
    // not depend on whether the others are wanted.
    const R::AttentionGradients want = R::causal_attention_backward_fused(
        in.q, in.k, in.v, fwd.output, in.grad_out, fwd.saved_max, fwd.saved_inv_sum, in.s, {});
    EXPECT_TRUE(same_bits(fused.g.value, want.value));
    EXPECT_TRUE(same_bits(fused.g.key, stale));
    EXPECT_TRUE(same_bits(fused.g.query, stale));
    // Parallel: the probability and value launches only.
    const Backward parallel = run_parallel(in, only_value);
    // The score stage is skipped along with query and key, so the workspace still holds
    // probabilities at the end.
    EXPECT_EQ(parallel.launches, 2);
    const std::vector<float> p = R::causal_attention_probabilities(in.q, in.k, in.s);
    EXPECT_TRUE(same_bits(parallel.g.value, R::causal_attention_value_backward(p, in.grad_out, in.s)));
    EXPECT_TRUE(same_bits(parallel.g.key, stale));
}

TEST(PtxAttentionKernels, BackwardFamiliesAgreeWithEachOtherAndRunForRun) {
    for (const Shape& sh : {Shape{2, 5, 3, 4}, Shape{1, 3, 33, 40}}) {
        const Inputs in = random_inputs(sh.batches, sh.sequence, sh.dimensions, sh.value_dimensions, 700);
        const Exact exact = exact_attention(in);
        const R::AttentionResult fast = run_forward(kForwards[2], in);
        const R::AttentionResult f64 = run_forward(kForwards[0], in);
        // Each family gets the forward data it is built for: fused the fast forward's output and
        // statistics, the reference backward the double-precision forward's output, and the
        // parallel pipeline neither.
        const Backward fused = run_fused(in, fast, {});
        const Backward reference = run_reference_backward(in, f64.output, {});
        const Backward parallel = run_parallel(in, {});
        // The families round differently on their way to the same gradient, so they are held to a
        // tolerance against the double result and not to equal bits.
        for (const Backward* b : {&fused, &reference, &parallel}) {
            EXPECT_TRUE(near(b->g.query, exact.dq, 1e-4));
            EXPECT_TRUE(near(b->g.key, exact.dk, 1e-4));
            EXPECT_TRUE(near(b->g.value, exact.dv, 1e-4));
        }
        EXPECT_TRUE(near(fused.g.query, parallel.g.query, 1e-4));
        EXPECT_TRUE(near(reference.g.key, parallel.g.key, 1e-4));
        // The same inputs give the same bits on a second run.
        EXPECT_TRUE(same_bits(run_fused(in, fast, {}).g.key, fused.g.key));
        EXPECT_TRUE(same_bits(run_parallel(in, {}).g.query, parallel.g.query));
        EXPECT_TRUE(same_bits(run_reference_backward(in, f64.output, {}).g.value, reference.g.value));
    }
}

}  // namespace
