// The kernel references against the engine's CPU double operations: each
// forward and backward family of layer norm and causal attention agrees
// with the CPU result within float32 rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "attention_reference.h"
#include "kernel_reference.h"
#include "stdlib/autograd/attention.h"
#include "stdlib/autograd/layer_norm.h"

namespace R = ZevoKernelReference;

namespace {

// Fills a tensor from a linear congruential generator whose unsigned state wraps modulo 2^32, so a
// seed gives the same data on each run. The low 8 bits of the state are dropped, and the remainder
// 0 to 2000 maps onto -1 to 1 in steps of 0.001. Seed 1, for example, steps to 1015568748, which
// shifts to 3967065, leaves 1083 and yields about 0.083.
std::vector<float> values(std::size_t n, std::uint32_t seed) {
    std::vector<float> out(n);
    std::uint32_t state = seed;
    for (float& v : out) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>((state >> 8) % 2001) / 1000.0f - 1.0f;
    }
    return out;
}

std::vector<double> widen(const std::vector<float>& in) { return {in.begin(), in.end()}; }

// The tolerance is absolute near zero and relative for large values: a wanted 0 allows 1e-4, a
// wanted 3 allows 4e-4. A size mismatch returns from this helper before any element is read, but
// the calling test carries on.
void expect_close(const std::vector<float>& got, const std::vector<double>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-4 * (1.0 + std::fabs(want[i]))) << what << " at " << i;
}

TEST(CpuAgreement, LayerNormForwardAndInputGradient) {
    // 33 features is neither even nor a power of two, so the row mean divides by a number that is
    // not exact in binary.
    const std::uint32_t rows = 5, features = 33;
    const float epsilon = 1e-5f;
    const std::vector<float> x = values(rows * features, 1), w = values(features, 2), b = values(features, 3),
                             g = values(rows * features, 4);
    R::LayerNormStats saved;
    const std::vector<float> y = R::layer_norm_f32(x, w, b, rows, features, epsilon, saved);
    const std::vector<double> xd = widen(x), wd = widen(w), bd = widen(b), gd = widen(g);
    std::vector<double> want(x.size());
    ASSERT_TRUE(ZevoStd::ag_layer_norm_forward(xd.data(), rows, features, wd.data(), bd.data(), epsilon, want.data()));
    expect_close(y, want, "forward");

    const std::vector<float> dx = R::layer_norm_backward_f32(x, w, g, rows, features, epsilon);
    // The buffers start at zero, so the comparison holds whether the CPU backward adds into them
    // or overwrites them. This one call supplies the expected values for both reference backward
    // functions below.
    std::vector<double> want_dx(x.size(), 0.0), want_dw(features, 0.0), want_db(features, 0.0);
    ZevoStd::ag_layer_norm_backward(xd.data(), rows, features, wd.data(), gd.data(), epsilon, want_dx.data(),
                                    want_dw.data(), want_db.data());
    expect_close(dx, want_dx, "input gradient");

    // The weight itself is not an argument, because the weight gradient depends only on the
    // normalised input and the output gradient.
    std::vector<float> dw, db;
    R::layer_norm_parameter_backward_f32(x, g, rows, features, epsilon, dw, db);
    expect_close(dw, want_dw, "weight gradient");
    expect_close(db, want_db, "bias gradient");
}

TEST(CpuAgreement, CausalAttentionForwardAndEveryBackwardFamily) {
    // Two batches of six positions give 12 rows, so query and key hold 396 floats each and value
    // holds 60. Value width differs from key width on purpose of the check: mixing up the two
    // dimensions would change sizes or results.
    R::AttentionShape shape;
    shape.batches = 2;
    shape.sequence = 6;
    shape.dimensions = 33;
    shape.value_dimensions = 5;
    shape.scale = 1.0f / std::sqrt(33.0f);
    const std::uint32_t rows = shape.rows();
    const std::vector<float> q = values(rows * shape.dimensions, 5), k = values(rows * shape.dimensions, 6),
                             v = values(rows * shape.value_dimensions, 7), g = values(rows * shape.value_dimensions, 8);
    const ZevoStd::AgAttentionShape cpu{shape.batches, shape.sequence, shape.dimensions, shape.value_dimensions};
    const std::vector<double> qd = widen(q), kd = widen(k), vd = widen(v), gd = widen(g);
    std::vector<double> want(v.size());
    ASSERT_EQ(ZevoStd::ag_causal_attention_forward(qd.data(), kd.data(), vd.data(), cpu, shape.scale, want.data()),
              ZevoStd::AgAttentionFault::none);
    std::vector<double> want_dq(q.size(), 0.0), want_dk(k.size(), 0.0), want_dv(v.size(), 0.0);
    ZevoStd::ag_causal_attention_backward(qd.data(), kd.data(), vd.data(), gd.data(), cpu, shape.scale,
                                          want_dq.data(), want_dk.data(), want_dv.data());

    // The three forward variants may round differently from each other, so each is held to the CPU
    // result by tolerance and not to its siblings by equality.
    for (R::AttentionForward kind : {R::AttentionForward::reference_f64, R::AttentionForward::warp,
                                     R::AttentionForward::warp_fast}) {
        const R::AttentionResult forward = R::causal_attention_forward(kind, q, k, v, shape);
        expect_close(forward.output, want, "forward");
    }

    // The backward families need a forward output, and the fused one also needs the saved maximum
    // and inverse sum of that same run, so one warp result feeds both.
    const R::AttentionResult forward = R::causal_attention_forward(R::AttentionForward::warp, q, k, v, shape);
    // The empty braces build a default AttentionNeed, which requests all three gradients; one left
    // out would come back empty and fail the size check.
    const R::AttentionGradients reference =
        R::causal_attention_backward_reference(q, k, v, forward.output, g, shape, {});
    const R::AttentionGradients fused = R::causal_attention_backward_fused(
        q, k, v, forward.output, g, forward.saved_max, forward.saved_inv_sum, shape, {});
    for (const R::AttentionGradients* family : {&reference, &fused}) {
        expect_close(family->query, want_dq, "query gradient");
        expect_close(family->key, want_dk, "key gradient");
        expect_close(family->value, want_dv, "value gradient");
    }

    // The parallel pipeline, stage by stage.
    const std::vector<float> probabilities = R::causal_attention_probabilities(q, k, shape);
    expect_close(R::causal_attention_value_backward(probabilities, g, shape), want_dv, "pipeline value gradient");
    const std::vector<float> scores = R::causal_attention_score_backward(v, g, probabilities, shape);
    expect_close(R::causal_attention_query_backward(k, scores, shape), want_dq, "pipeline query gradient");
    expect_close(R::causal_attention_key_backward(q, scores, shape), want_dk, "pipeline key gradient");
}

}  // namespace
