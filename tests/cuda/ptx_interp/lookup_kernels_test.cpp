// Embedding and sparse-id cross-entropy kernels under the interpreter,
// against their references bit for bit and the references against the
// double-precision losses and gradients.

#include <cmath>
#include <limits>

#include "kernel_test_support.h"
#include "ptx_interp/kernel_reference.h"

namespace {

namespace R = ZevoKernelReference;
using namespace ZevoPtxTest;

// ---- embedding ---------------------------------------------------------------

TEST(PtxLookupKernels, EmbeddingGathersRowsAndZeroesBadIds) {
    // One item is launched per output element, 7 ids times 37 dimensions, which makes 259.
    const uint32_t vocabulary = 7, dimensions = 37;
    const auto weight = random_floats(vocabulary * dimensions, 30);
    // Id 7 equals the vocabulary size and is the first one out of range. 4000000000 has its top
    // bit set, so a signed comparison would take it for a negative number and let it pass as
    // small.
    const std::vector<uint32_t> ids = {3, 0, 6, 7, 3, 4000000000u, 1};  // 7 and beyond: zeros
    TestDevice d = device();
    const uint32_t count = static_cast<uint32_t>(ids.size()) * dimensions;
    const uint64_t w = d.put(weight), di = d.put(ids), out = d.space<float>(count);
    expect_ok(d.launch_items("zevo_embedding_f32", count, {w, di, out, count, vocabulary, dimensions}));
    const auto got = d.get<float>(out, count);
    EXPECT_TRUE(same_bits(got, R::embedding_f32(weight, ids, vocabulary, dimensions)));
    for (uint32_t k = 0; k < dimensions; ++k) {
        EXPECT_EQ(got[0 * dimensions + k], weight[3 * dimensions + k]);
        // Tokens 3 and 5 carry the two bad ids. Comparing bits demands +0.0, where a plain
        // comparison would also accept -0.0.
        EXPECT_EQ(bits(got[3 * dimensions + k]), 0u);
        EXPECT_EQ(bits(got[5 * dimensions + k]), 0u);
    }
}

TEST(PtxLookupKernels, EmbeddingBackwardOverwritesTheTableAndAddsInTokenOrder) {
    const uint32_t vocabulary = 5, dimensions = 3;
    struct Case {
        std::vector<uint32_t> ids;
    };
    // The cases are one id repeated, a mix with repeats of 0 and 4 plus the out-of-range 9, and no
    // tokens at all.
    for (const Case& c : {Case{{3, 3, 3}}, Case{{0, 4, 2, 0, 9, 4}}, Case{{}}}) {
        TestDevice d = device();
        const uint32_t tokens = static_cast<uint32_t>(c.ids.size());
        // Values whose sum depends on the order of the additions.
        std::vector<float> grad = random_floats(tokens * dimensions, 31);
        // Column 0 adds 1e8, 1 and -1e8. Float32 steps near 1e8 are 8, so in token order the 1 is
        // lost and the sum is 0, while adding the 1 last would give 1. Columns 1 and 2 sum to 3
        // and 1 in any order.
        if (tokens == 3) grad = {1e8f, 1.0f, 0.5f, 1.0f, 1.0f, 0.25f, -1e8f, 1.0f, 0.25f};
        // With no tokens a single dummy id is uploaded so that there is a buffer to pass; the
        // token count given to the kernel is still 0.
        const uint64_t di = d.put(c.ids.empty() ? std::vector<uint32_t>{0} : c.ids), dg = d.put(grad);
        const uint64_t table = d.space<float>(vocabulary * dimensions);  // not zero before the launch
        // One item per dimension lets a single item walk the tokens of its column in order, which
        // the order-dependent sums above rely on.
        expect_ok(d.launch_items("zevo_embedding_backward_f32", dimensions,
                                 {di, dg, table, vocabulary, tokens, dimensions}));
        const auto got = d.get<float>(table, vocabulary * dimensions);
        EXPECT_TRUE(same_bits(got, R::embedding_backward_f32(c.ids, grad, vocabulary, dimensions)));
        if (tokens == 3) {
            // Row 3 starts at index 9. The other rows must be zero although the table was not zero
            // before, so the kernel has to overwrite rows no token names.
            EXPECT_TRUE(same_bits(got, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 3.0f, 1.0f, 0, 0, 0}));
        }
    }
}

TEST(PtxLookupKernels, FloatIdReferenceKernels) {
    const uint32_t dimensions = 4;
    const auto weight = random_floats(6 * dimensions, 32);
    // The ids become 2, 0, 5 and 2. The kernel is given no vocabulary size, so they must stay
    // within the 6 rows of the table.
    const std::vector<float> ids = {2.9f, 0.0f, 5.5f, 2.0f};  // truncated toward zero
    TestDevice d = device();
    const uint32_t count = static_cast<uint32_t>(ids.size()) * dimensions;
    const uint64_t w = d.put(weight), di = d.put(ids), out = d.space<float>(count);
    expect_ok(d.launch_items("zevo_embedding_f32_float_reference", count, {w, di, out, count, dimensions}));
    EXPECT_TRUE(same_bits(d.get<float>(out, count), R::embedding_f32_float(weight, ids, dimensions)));

    // The atomic version adds into what the table holds.
    const auto grad = random_floats(count, 33);
    std::vector<float> table(6 * dimensions, 0.5f);
    // The table is uploaded before the reference below updates its host copy in place; in the
    // other order the device would start from the finished sums.
    const uint64_t dt = d.put(table), dg = d.put(grad);
    expect_ok(d.launch_items("zevo_embedding_backward_f32_float_reference", count, {di, dg, dt, count, dimensions}));
    R::embedding_backward_f32_float(ids, grad, table, dimensions);
    const auto got = d.get<float>(dt, 6 * dimensions);
    // Ids 2.9 and 2.0 both land in row 2, so two gradients and the initial 0.5 meet in one
    // element, and the sum may round differently with the order.
    for (size_t i = 0; i < table.size(); ++i) EXPECT_NEAR(got[i], table[i], 1e-6) << i;  // order not fixed
}

// ---- cross entropy -------------------------------------------------------------

struct CrossEntropyRun {
    R::CrossEntropyStats stats;
    float loss;
    std::vector<float> grad;
};

// Runs the three kernels on one device. The stats launch must come first, because the loss and the
// backward read the max and inv_sum buffers it fills. The backward does not read the loss; it
// scales by grad_loss, passed as a one-element buffer.
CrossEntropyRun run_cross_entropy(const std::vector<float>& logits, const std::vector<uint32_t>& ids, uint32_t classes,
                                  float grad_loss) {
    TestDevice d = device();
    const uint32_t rows = static_cast<uint32_t>(ids.size()), count = rows * classes;
    const uint64_t dl = d.put(logits), di = d.put(ids), mx = d.space<float>(rows), inv = d.space<float>(rows);
    const uint64_t loss = d.space<float>(1), dgl = d.put(std::vector<float>{grad_loss}), grad = d.space<float>(count);
    expect_ok(d.launch_items("zevo_cross_entropy_ids_stats_f32", rows, {dl, mx, inv, rows, classes}));
    expect_ok(d.launch_items("zevo_cross_entropy_ids_loss_f32", 1, {dl, di, mx, inv, loss, rows, classes}));
    expect_ok(d.launch_items("zevo_cross_entropy_ids_backward_f32", count, {dl, di, dgl, mx, inv, grad, count, rows,
                                                                            classes}));
    return {{d.get<float>(mx, rows), d.get<float>(inv, rows)}, d.get<float>(loss, 1)[0], d.get<float>(grad, count)};
}

TEST(PtxLookupKernels, CrossEntropyMatchesReferenceAndDouble) {
    const uint32_t rows = 37, classes = 11;
    auto logits = random_floats(rows * classes, 34, -8.0f, 8.0f);
    // This is class 5 of row 0, whose id is 0, so that row's loss is about 1e30 and dominates the
    // mean. Hence the loss tolerance at the end is relative.
    logits[5] = 1e30f;  // a dominating logit: the max shift keeps it finite
    std::vector<uint32_t> ids;
    // 7 and 11 have no common factor, so the ids pass through all 11 classes in each run of 11
    // rows.
    for (uint32_t r = 0; r < rows; ++r) ids.push_back((r * 7) % classes);
    const CrossEntropyRun got = run_cross_entropy(logits, ids, classes, 0.75f);
    const R::CrossEntropyStats stats = R::cross_entropy_ids_stats_f32(logits, rows, classes);
    EXPECT_TRUE(same_bits(got.stats.max, stats.max));
    EXPECT_TRUE(same_bits(got.stats.inv_sum, stats.inv_sum));
    EXPECT_EQ(bits(got.loss), bits(R::cross_entropy_ids_loss_f32(logits, ids, stats, rows, classes)));
    EXPECT_TRUE(same_bits(got.grad, R::cross_entropy_ids_backward_f32(logits, ids, 0.75f, stats, rows, classes)));

    // In double: mean of logsumexp - x[id], and (softmax - one-hot) * g / rows.
    double loss = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        const size_t base = static_cast<size_t>(r) * classes;
        double m = logits[base];
        // With the maximum subtracted no exponent is above 0, so each term is at most 1 and the
        // sum lies between 1 and the number of classes. The loss adds m back after the logarithm.
        for (uint32_t j = 1; j < classes; ++j) m = std::max<double>(m, logits[base + j]);
        double s = 0;
        for (uint32_t j = 0; j < classes; ++j) s += std::exp(logits[base + j] - m);
        loss += m + std::log(s) - logits[base + ids[r]];
        for (uint32_t j = 0; j < classes; ++j) {
            const double p = std::exp(logits[base + j] - m) / s;
            EXPECT_NEAR(got.grad[base + j], (p - (j == ids[r])) * 0.75 / rows, 1e-7) << r << " " << j;
        }
    }
    EXPECT_NEAR(got.loss, loss / rows, 1e-5 * (1 + std::fabs(loss / rows)));
}

TEST(PtxLookupKernels, CrossEntropyEdges) {
    // Two equal logits: max the logit, inv_sum 0.5, loss ln 2.
    {
        const CrossEntropyRun got = run_cross_entropy({3.0f, 3.0f, 3.0f, 3.0f}, {0, 1}, 2, 1.0f);
        EXPECT_EQ(got.stats.max, (std::vector<float>{3.0f, 3.0f}));
        EXPECT_EQ(got.stats.inv_sum, (std::vector<float>{0.5f, 0.5f}));
        EXPECT_NEAR(got.loss, std::log(2.0), 1e-6);
        // Each softmax value is 0.5. In row 0 the target is class 0, giving (0.5 - 1) / 2 = -0.25
        // and 0.5 / 2 = 0.25; row 1 has the target in class 1 and mirrors it.
        EXPECT_TRUE(same_bits(got.grad, {-0.25f, 0.25f, 0.25f, -0.25f}));
    }
    // An id at or beyond the classes: the loss and that row's gradients are NaN.
    {
        const std::vector<float> logits = {1.0f, 2.0f, 3.0f, 0.5f, 0.25f, 0.0f};
        // Only row 1 has a bad id, 3 with 3 classes. The loss is a mean over the rows, so one NaN
        // spoils it, but the gradients of row 0 must stay finite.
        const CrossEntropyRun got = run_cross_entropy(logits, {1, 3}, 3, 1.0f);
        EXPECT_TRUE(std::isnan(got.loss));
        for (int j = 0; j < 3; ++j) {
            EXPECT_TRUE(std::isfinite(got.grad[j])) << j;
            EXPECT_TRUE(std::isnan(got.grad[3 + j])) << j;
        }
        const auto stats = R::cross_entropy_ids_stats_f32(logits, 2, 3);
        EXPECT_TRUE(std::isnan(R::cross_entropy_ids_loss_f32(logits, {1, 3}, stats, 2, 3)));
    }
}

TEST(PtxLookupKernels, SerialReferenceKernel) {
    const uint32_t rows = 9, classes = 5;
    const auto logits = random_floats(rows * classes, 35, -4.0f, 4.0f);
    const std::vector<uint32_t> ids = {0, 4, 2, 9, 1, 3, 3, 0, 77};  // clamped, no NaN
    for (const uint32_t save : {0u, 1u}) {
        TestDevice d = device();
        const uint64_t dl = d.put(logits), di = d.put(ids), loss = d.space<float>(1);
        const uint64_t mx = d.space<float>(rows), inv = d.space<float>(rows);
        expect_ok(d.launch("zevo_cross_entropy_ids_f32_serial_reference", {2, 1, 1}, {32, 1, 1},
                           {dl, di, loss, mx, inv, rows, classes, save}));
        R::CrossEntropyStats stats;
        // The reference gets the same unclamped ids, so it has to clamp as the kernel does for the
        // bits to agree.
        const float want = R::cross_entropy_ids_serial_f32(logits, ids, rows, classes, stats);
        EXPECT_EQ(bits(d.get<float>(loss, 1)[0]), bits(want));
        if (save) {
            EXPECT_TRUE(same_bits(d.get<float>(mx, rows), stats.max));
            EXPECT_TRUE(same_bits(d.get<float>(inv, rows), stats.inv_sum));
        } else {
            EXPECT_EQ(bits(d.get<float>(mx, rows)[0]), 0xA5A5A5A5u);  // untouched
        }
        // The bound kernels on in-range ids agree closely.
        std::vector<uint32_t> clamped;
        // Ids 9 and 77 both become 4, the last class. The other kernels would turn them into NaN,
        // so they get the clamped list.
        for (const uint32_t id : ids) clamped.push_back(std::min(id, classes - 1));
        EXPECT_NEAR(want, run_cross_entropy(logits, clamped, classes, 1.0f).loss, 1e-5);
    }
}

}  // namespace
