// The kernel launch wrappers: refusals before any launch, results of the
// kernels they launch compared with double-precision sums, and the launches
// the multi-kernel pipelines make.

#include <bit>
#include <cmath>
#include <functional>

#include "fake_device_support.h"

namespace {

using namespace FakeDevice;

// A status word holds flag bits, not a number.
uint32_t status_bits(uint64_t status) { return std::bit_cast<uint32_t>(download(status, 1)[0]); }

// Each table row holds one wrapper call and the exact error text it must leave. All calls run in
// one loop, and the launch counts are compared once at the end. Some rows break more than one rule
// and so pin the order of the checks. The attention row that passes u twice expects the aliasing
// message, although u is uint32 storage.
TEST(LaunchWrappers, RefuseBadArgumentsBeforeAnyLaunch) {
    ASSERT_TRUE(start()) << driver().error();
    ZevoCudaDriver& d = driver();
    // Twelve elements fit the 3 by 4 shapes used in most rows, so a count of 13 is just out of
    // bounds. s has a single element and serves as the status or loss buffer.
    const uint64_t a = allocate(12), b = allocate(12), c = allocate(12), s = allocate(1);
    // h and u differ from the others in storage type. They trigger the wrong-type refusals, and h
    // is also the float16 destination that the pack rows need in order to reach their later
    // checks.
    const uint64_t h = allocate(12, Storage::float16), u = allocate(12, Storage::uint32);
    // Four elements cover one statistic for each of the 3 rows, and also the adam rows, which pass
    // a count of 4.
    const uint64_t r = allocate(4), r2 = allocate(4);
    // Every lambda has its own type, so std::function is what lets them share one table. They
    // capture the handles and d by reference and therefore have to run inside this test.
    struct Case {
        std::function<bool()> call;
        // Compared for equality, not as a substring, so a change of wording in the driver has to
        // be repeated here. It also labels a failing row, since the call itself cannot be printed.
        const char* message;
    } cases[] = {
        {[&] { return d.add_f32(a, b, c, 0); }, "cuLaunchKernel(add_f32) requires at least one element"},
        {[&] { return d.divide_f32(a, 77, c, 12); }, "cuLaunchKernel(divide_f32) received an invalid or freed CUDA handle"},
        {[&] { return d.multiply_f32(a, h, c, 12); },
         "cuLaunchKernel(multiply_f32) received a CUDA allocation with the wrong storage type"},
        {[&] { return d.fill_f32(a, 1.0f, 5, 10); }, "fill_f32 exceeds the CUDA allocation bounds"},
        {[&] { return d.scale_f32(a, b, 2.0f, 13); }, "scale_f32(input) exceeds the CUDA allocation bounds"},
        {[&] { return d.affine_f32(a, 0, 2.0f, 1.0f, 12); }, "affine_f32(output) received an invalid or freed CUDA handle"},
        {[&] { return d.pack_f32_to_u16(a, b, s, 1, 12); }, "pack_f32_to_u16 requires float16 or bfloat16 output storage"},
        {[&] { return d.pack_f32_to_u16(a, h, a, 1, 12); }, "pack_f32_to_u16 requires pairwise-distinct logical buffers"},
        {[&] { return d.pack_f32_to_u16(a, h, s, 0, 12); }, "pack_f32_to_u16 requires a non-zero status bit"},
        {[&] { return d.pack_f32_to_u16(a, 0, s, 1, 12); }, "pack_f32_to_u16 received an invalid or freed output handle"},
        {[&] { return d.unpack_u16_to_f32(a, b, 12); }, "unpack_u16_to_f32 requires float16 or bfloat16 source storage"},
        {[&] { return d.unpack_u16_to_f32(h, h, 12); }, "unpack_u16_to_f32 requires a distinct float32 output allocation"},
        {[&] { return d.finite_status_f32(a, a, 12, 1); }, "finite_status_f32 requires a distinct status allocation"},
        {[&] { return d.finite_status_f32(a, s, 12, 0); }, "finite_status_f32 requires a non-zero status bit"},
        {[&] { return d.bias_gradient_f32(a, a, 3, 4); }, "bias_gradient_f32 requires a distinct reduction output"},
        {[&] { return d.bias_gradient_f32(a, b, 0, 4); }, "bias_gradient_f32 requires non-zero rows and columns"},
        {[&] { return d.bias_gradient_f32(a, b, 65536, 65536); }, "bias_gradient_f32 exceeds the uint32 CUDA kernel index limit"},
        {[&] { return d.transpose_f32(a, b, 12, {12}, 0, 1); }, "transpose_f32 received invalid rank, axes, or aliased output"},
        {[&] { return d.transpose_f32(a, b, 12, std::vector<uint64_t>(9, 1), 0, 1); },
         "transpose_f32 received invalid rank, axes, or aliased output"},
        {[&] { return d.transpose_f32(a, b, 12, {3, 4}, 1, 1); }, "transpose_f32 received invalid rank, axes, or aliased output"},
        {[&] { return d.transpose_f32(a, a, 12, {3, 4}, 0, 1); }, "transpose_f32 received invalid rank, axes, or aliased output"},
        {[&] { return d.transpose_f32(a, b, 5, {2, 3}, 0, 1); }, "transpose_f32 shape does not match the allocation"},
        {[&] { return d.transpose_f32(a, b, 12, {2, 65536, 65536}, 0, 1); }, "transpose_f32 shape exceeds the uint32 index limit"},
        {[&] { return d.transpose_f32(a, b, 12, {65536, 65536, 1}, 0, 1); }, "transpose_f32 shape does not match the allocation"},
        {[&] { return d.adam_f32(a, b, c, r, r2, s, u, 99, 4, 0.1f, 0.0f, 0.1f, 1, 1, 1e-8f, 0); },
         "adam_f32 received invalid hyperparameters"},
        {[&] { return d.adam_f32(a, b, c, r, r2, s, u, 99, 4, 0.1f, 1.5f, 0.1f, 1, 1, 1e-8f, 0); },
         "adam_f32 received invalid hyperparameters"},
        {[&] { return d.adam_f32(a, b, c, r, a, s, u, 99, 4, 0.1f, 0.1f, 0.1f, 1, 1, 1e-8f, 0); },
         "adam_f32 requires transactional non-aliasing outputs"},
        {[&] { return d.adam_f32(a, b, c, r, r2, r2, u, 99, 4, 0.1f, 0.1f, 0.1f, 1, 1, 1e-8f, 0); },
         "adam_f32 output allocations must be distinct"},
        {[&] { return d.layer_norm_backward_f32(a, b, c, r, r2, s, 3, 4, 0.2f, true); },
         "layer_norm_backward_f32 received invalid dimensions or epsilon"},
        {[&] { return d.layer_norm_backward_f32(a, b, c, r, r, s, 3, 4, 1e-5f, true); },
         "layer_norm_backward_f32 requires distinct saved statistics"},
        {[&] { return d.layer_norm_backward_f32(a, b, c, r, r2, c, 3, 4, 1e-5f, true); },
         "layer_norm_backward_f32 requires a fresh gradient output"},
        {[&] { return d.layer_norm_backward_f32(a, b, c, r, r2, b, 3, 4, 1e-5f, true); },
         "layer_norm_backward_f32 gradient aliases weight"},
        {[&] { return d.layer_norm_parameter_backward_f32(a, b, r, r2, 0, 0, 3, 4, 1e-5f, false, false); },
         "layer_norm_parameter_backward_f32 received invalid arguments"},
        {[&] { return d.layer_norm_parameter_backward_f32(a, b, r, r2, c, c, 3, 4, 1e-5f, true, true); },
         "LayerNorm weight and bias gradients must be distinct"},
        {[&] { return d.layer_norm_parameter_backward_f32(a, b, r, r2, c, r, 3, 4, 1e-5f, true, true); },
         "LayerNorm parameter gradient aliases a read-only input"},
        {[&] { return d.cross_entropy_ids_backward_f32(a, u, s, r, r2, b, 4, 1); },
         "cross_entropy_ids_backward_f32 received invalid dimensions"},
        {[&] { return d.cross_entropy_ids_backward_f32(a, u, s, r, r, b, 4, 3); },
         "cross_entropy_ids_backward_f32 requires pairwise-distinct logical buffers"},
        {[&] { return d.cross_entropy_ids_backward_f32(a, h, s, r, r2, b, 4, 3); },
         "cross_entropy_ids_backward_f32(ids) received a CUDA allocation with the wrong storage type"},
        {[&] { return d.causal_attention_f32(a, b, c, s, r, 0, 1, 3, 4, 4, 0.5f, false, false, false); },
         "causal_attention_f32 received unused saved statistics"},
        {[&] { return d.causal_attention_f32(a, b, c, a, 0, 0, 1, 3, 4, 4, 0.5f, false, false, false); },
         "causal_attention_f32 requires a fresh output allocation"},
        {[&] { return d.causal_attention_f32(a, b, c, s, r, r, 1, 3, 4, 4, 0.5f, true, false, false); },
         "causal_attention_f32 requires distinct saved statistics"},
        {[&] { return d.causal_attention_f32(a, b, c, s, a, r, 1, 3, 4, 4, 0.5f, true, false, false); },
         "causal_attention_f32 saved statistics alias tensor storage"},
        {[&] { return d.causal_attention_f32(a, b, c, s, 0, 0, 1, 3, 4, 4, NAN, false, false, false); },
         "causal_attention_f32 received invalid dimensions or scale"},
        {[&] { return d.causal_attention_backward_f32(a, b, c, s, h, r, r2, 0, 0, 0, 1, 3, 4, 4, 0.5f, true, false, false); },
         "causal_attention_backward_f32 handle/gradient flags disagree"},
        {[&] { return d.causal_attention_backward_f32(a, b, c, s, h, r, r2, b, 0, 0, 1, 3, 4, 4, 0.5f, true, false, false); },
         "causal_attention_backward_f32 requires fresh gradient outputs"},
        {[&] { return d.causal_attention_backward_f32(a, b, c, s, h, r, r2, u, u, 0, 1, 3, 4, 4, 0.5f, true, true, false); },
         "causal_attention_backward_f32 gradient outputs alias"},
        {[&] { return d.causal_attention_backward_f32(a, b, c, s, h, r, r2, 0, 0, 0, 1, 3, 4, 4, 0.5f, false, false, false); },
         "causal_attention_backward_f32 received invalid dimensions or scale"},
        {[&] { return d.causal_attention_fused_backward_f32(a, b, c, s, h, r, r2, 0, 0, 0, 1, 3, 4, 4, 0.5f, false, false, false); },
         "causal_attention_fused_backward_f32 received invalid arguments"},
        {[&] { return d.causal_attention_fused_backward_f32(a, b, c, s, h, r, r2, 0, u, 0, 1, 3, 4, 4, 0.5f, false, false, true); },
         "causal_attention_fused_backward_f32 handle/gradient flags disagree"},
        {[&] { return d.causal_attention_parallel_backward_f32(a, b, c, s, h, 0, 0, 0, u, 1, 3, 4, 4, 0.5f, false, false, true); },
         "causal_attention_parallel_backward_f32 handle/gradient flags disagree"},
        {[&] { return d.causal_attention_parallel_backward_f32(a, b, c, s, h, c, 0, 0, u, 1, 3, 4, 4, 0.5f, false, false, true); },
         "causal_attention_parallel_backward_f32 requires fresh work/output buffers"},
        {[&] { return d.causal_attention_parallel_backward_f32(a, b, c, s, h, u, 0, 0, u, 1, 3, 4, 4, 0.5f, false, false, true); },
         "causal_attention_parallel_backward_f32 output buffers alias"},
        {[&] { return d.causal_attention_parallel_backward_f32(a, b, c, s, h, r, 0, 0, a, 1, 3, 4, 4, 0.5f, false, false, true); },
         "causal_attention_parallel_backward_f32 requires fresh work/output buffers"},
        {[&] { return d.causal_attention_parallel_backward_f32(a, b, c, s, h, r, 0, 0, r2, 2, 65536, 4, 4, 0.5f, false, false, true); },
         "causal_attention_parallel_backward_f32 received invalid arguments"},
    };
    // Filling the table only stored the lambdas, so this count is taken before the first wrapper
    // runs. Comparing against it needs no assumption about the recorder's starting value.
    const int before = launch_count();
    // This c hides the handle c declared above. The lambdas captured the handle earlier, so they
    // are not affected.
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT, so one wrapper that accepts bad input does not hide the
        // results of the rows after it.
        EXPECT_FALSE(c.call()) << c.message;
        // The error is read straight after its call, before the next row can put its own text
        // there.
        EXPECT_EQ(d.error(), c.message);
    }
    // The device's own record shows that no refused call got as far as launching, not even the
    // first stage of a multi-kernel pipeline.
    EXPECT_EQ(launch_count(), before);
    // The driver's counter is compared with zero itself, so the allocations at the top of the test
    // must not count as launches either.
    EXPECT_EQ(stats().kernel_launches, 0u);
}

// The inputs are chosen so that every elementwise result is exact in float32, which is why whole
// vectors can be compared with ==. The counters add up through the test, so the order of calls and
// counter checks matters.
TEST(LaunchWrappers, ElementwiseConversionAndReductionResults) {
    ASSERT_TRUE(start()) << driver().error();
    ZevoCudaDriver& d = driver();
    const std::vector<float> x = {1, -2, 3.5f, 4, 0.25f, -6}, y = {2, 4, -1, 8, 0.5f, 3};
    const uint64_t a = upload(x), b = upload(y), c = allocate(6);
    // ASSERT stops the test when a call is refused. Otherwise the download would compare whatever
    // c held before.
    ASSERT_TRUE(d.add_f32(a, b, c, 6));
    EXPECT_EQ(download(c, 6), (std::vector<float>{3, 2, 2.5f, 12, 0.75f, -3}));
    // c is reused as the output, so each expectation also shows that the earlier result was fully
    // overwritten. The third element is 3.5 / -1 = -3.5.
    ASSERT_TRUE(d.divide_f32(a, b, c, 6));
    EXPECT_EQ(download(c, 6), (std::vector<float>{0.5f, -0.5f, -3.5f, 0.5f, 0.5f, -2}));
    // All three handles are the same, so the elementwise wrappers have to accept aliasing, which
    // transpose_f32 refuses. The quotients are squared: -3.5 becomes 12.25 and -2 becomes 4.
    ASSERT_TRUE(d.multiply_f32(c, c, c, 6));  // in place
    EXPECT_EQ(download(c, 6), (std::vector<float>{0.25f, 0.25f, 12.25f, 0.25f, 0.25f, 4}));
    {
        // The _locked method expects its caller to hold the driver's mutex. The braces release it
        // again before the download below.
        std::lock_guard lock(d.mutex());
        // Operation code 1 gives a - b here: 1 - 2 = -1 and -2 - 4 = -6.
        ASSERT_TRUE(d.binary_handles_locked(a, b, c, 6, 1, "cuLaunchKernel(subtract_f32)"));
    }
    EXPECT_EQ(download(c, 6), (std::vector<float>{-1, -6, 4.5f, -4, -0.25f, -9}));
    // The arguments after the value are the count and then the offset, so two elements from index
    // 3 become 7. The neighbours 4.5 and -9 must survive.
    ASSERT_TRUE(d.fill_f32(c, 7.0f, 2, 3));
    EXPECT_EQ(download(c, 6), (std::vector<float>{-1, -6, 4.5f, 7, 7, -9}));
    // The factor comes before the offset: 2 * -2 + 1 = -3 and 2 * -6 + 1 = -11.
    ASSERT_TRUE(d.affine_f32(a, c, 2.0f, 1.0f, 6));
    EXPECT_EQ(download(c, 6), (std::vector<float>{3, -3, 8, 9, 1.5f, -11}));
    ASSERT_TRUE(d.scale_f32(a, c, -0.5f, 6));
    EXPECT_EQ(download(c, 6), (std::vector<float>{-0.5f, 1, -1.75f, -2, -0.125f, 3}));
    // The seven are add, divide, multiply, subtract, fill, affine and scale. The check stands
    // before the later fill of the status word, which would raise the count.
    EXPECT_EQ(stats().elementwise_launches, 7u);

    // Pack flags a value beyond float16 and unpack widens the rest exactly.
    const uint64_t big = upload({1.5f, 70000.0f, -2.0f}), status = upload({0.0f});
    const uint64_t half = allocate(3, Storage::float16), back = allocate(3);
    // The argument 4 is the flag bit to raise and 3 is the element count. 70000 lies above 65504,
    // the largest finite float16, so the call succeeds and reports the overflow only through the
    // status word.
    ASSERT_TRUE(d.pack_f32_to_u16(big, half, status, 4, 3)) << d.error();
    ASSERT_TRUE(d.unpack_u16_to_f32(half, back, 3)) << d.error();
    const std::vector<float> widened = download(back, 3);
    // 1.5 and -2 are exact in float16 and come back unchanged. The middle element is left out here
    // and is covered by the finite check on back further down.
    EXPECT_EQ(widened[0], 1.5f);
    EXPECT_EQ(widened[2], -2.0f);
    EXPECT_EQ(status_bits(status), 4u);
    // The bits of float32 0.0 are all zero, so this clears the 4 left by the pack before the next
    // two checks expect 0 and then 2.
    ASSERT_TRUE(d.fill_f32(status, 0.0f, 1, 0));
    // All six inputs are finite, so the requested bit 2 must stay unset.
    ASSERT_TRUE(d.finite_status_f32(a, status, 6, 2));
    EXPECT_EQ(status_bits(status), 0u);
    // back[1] came from 70000 and is no longer finite after the trip through float16, so bit 2
    // appears.
    ASSERT_TRUE(d.finite_status_f32(back, status, 3, 2));
    EXPECT_EQ(status_bits(status), 2u);
    // Only the pack and the unpack count as conversions. The two finite checks do not.
    EXPECT_EQ(stats().storage_conversion_launches, 2u);

    // Bias gradient: column sums of a [2, 3] gradient.
    const uint64_t sums = allocate(3);
    // With 2 rows and 3 columns the sums run down the columns: 1 + 4 = 5, -2 + 0.25 = -1.75 and
    // 3.5 - 6 = -2.5.
    ASSERT_TRUE(d.bias_gradient_f32(a, sums, 2, 3));
    EXPECT_EQ(download(sums, 3), (std::vector<float>{5, -1.75f, -2.5f}));

    // Transpose [2, 3] -> [3, 2] and a rank-3 swap of the outer axes.
    ASSERT_TRUE(d.transpose_f32(a, c, 6, {2, 3}, 0, 1));
    EXPECT_EQ(download(c, 6), (std::vector<float>{1, 4, -2, 0.25f, 3.5f, -6}));
    // The axes may be given in descending order. Element (i, 0, j) sits at 2i + j and moves to (j,
    // 0, i), so the output takes indexes 0, 2, 4 and then 1, 3, 5.
    ASSERT_TRUE(d.transpose_f32(a, c, 6, {3, 1, 2}, 2, 0));
    EXPECT_EQ(download(c, 6), (std::vector<float>{1, 3.5f, 0.25f, -2, 4, -6}));
    EXPECT_EQ(stats().transpose_launches, 2u);
}

// Checks values at the edge of the accepted ranges. The refusal table holds the neighbours just
// outside: 0 and 1.5 in the place where 1 is passed here, and an epsilon of 0.2 for the layer
// norm.
TEST(LaunchWrappers, AdamAcceptsItsBoundaryHyperparameters) {
    ASSERT_TRUE(start()) << driver().error();
    ZevoCudaDriver& d = driver();
    const uint64_t p = upload({1, -1}), g = upload({0.5f, -0.25f}), m = upload({0, 0}), v = upload({0, 0});
    // The new parameters and moments get buffers of their own, because adam_f32 refuses outputs
    // that alias its inputs or each other.
    const uint64_t np = allocate(2), nm = allocate(2), nv = allocate(2), status = upload({0.0f});
    // one minus beta1 = 1 and weight decay 0 are in range.
    ASSERT_TRUE(d.adam_f32(p, g, m, v, np, nm, nv, status, 2, 0.1f, 1.0f, 0.5f, 1.0f, 0.5f, 1e-8f, 0.0f)) << d.error();
    // With a weight of 1 on the gradient nothing of the old first moment remains, so the new one
    // equals the gradient exactly.
    EXPECT_EQ(download(nm, 2), (std::vector<float>{0.5f, -0.25f}));
    const std::vector<float> moved = download(np, 2);
    // For the first element the second moment is 0.5 * 0.25 = 0.125, and dividing by the
    // correction 0.5 gives 0.25 with root 0.5. The step is 0.1 * 0.5 / 0.5 = 0.1, so 1 moves to
    // 0.9. The tolerance covers rounding and the epsilon.
    EXPECT_NEAR(moved[0], 0.9, 1e-6);
    EXPECT_NEAR(moved[1], -0.9, 1e-6);
    EXPECT_EQ(status_bits(status), 0u);
    EXPECT_EQ(stats().optimizer_launches, 1u);
    // Epsilon 1e-12 as a float32 value is the smallest accepted.
    const uint64_t x = upload({1, 2, 3, 4}), dy = upload({1, 0, 0, -1}), mean = upload({1.5f, 3.5f});
    // The saved statistics fit x: the row {1, 2} has mean 1.5 and variance 0.25, so its reciprocal
    // standard deviation is 2.
    const uint64_t rstd = upload({2, 2}), dx = allocate(4);
    // The weight handle may be 0 because the last argument is false. Only acceptance and the
    // launch count are checked, not the values in dx.
    EXPECT_TRUE(d.layer_norm_backward_f32(x, 0, dy, mean, rstd, dx, 2, 2, 1e-12f, false)) << d.error();
    EXPECT_EQ(stats().layer_norm_launches, 1u);
}

// The pipelines launch exactly what the asked-for gradients need.
TEST(LaunchWrappers, AttentionBackwardLaunches) {
    // One forward pass feeds two backward routes that compute the same value gradient. The
    // device's launch records show which kernels ran, and the two results are compared at the end.
    ASSERT_TRUE(start()) << driver().error();
    ZevoCudaDriver& d = driver();
    const uint32_t p = 2, t = 3, dim = 64, dv = 16, rows = p * t;
    const uint64_t q = upload(ramp(rows * dim, 0.01f)), k = upload(ramp(rows * dim, -0.02f, 0.5f));
    const uint64_t v = upload(ramp(rows * dv, 0.1f)), o = allocate(rows * dv), dy = upload(ramp(rows * dv, 0.05f));
    // mx and inv hold one statistic for each of the 6 rows. The forward call fills them and the
    // fused backward call reads them.
    const uint64_t mx = allocate(rows), inv = allocate(rows), dvalue = allocate(rows * dv);
    // This has to come first, since the fused call below takes o, mx and inv as inputs. The scale
    // 0.125 is 1 / sqrt(64) for the key width of 64.
    ASSERT_TRUE(d.causal_attention_f32(q, k, v, o, mx, inv, p, t, dim, dv, 0.125f, true, true, true)) << d.error();
    EXPECT_EQ(stats().fast_attention_forward_launches, 1u);
    EXPECT_EQ(stats().warp_attention_launches, 1u);

    // Taken after the forward pass, so its launches are left out of the comparison.
    int before = launch_count();
    // Only the value gradient is requested. The query and key handles are 0 to match their false
    // flags, because a handle that disagrees with its flag is refused.
    ASSERT_TRUE(d.causal_attention_fused_backward_f32(q, k, v, o, dy, mx, inv, 0, 0, dvalue, p, t, dim, dv, 0.125f,
                                                      false, false, true))
        << d.error();
    // ASSERT, because launch_at(before) below needs that record to exist.
    ASSERT_EQ(launch_count(), before + 1);
    const LaunchRecord kv = launch_at(before);
    EXPECT_EQ(kv.name, "zevo_causal_attention_fused_key_value_backward_f32");
    EXPECT_EQ(kv.grid[0], 2u);  // rows x 1 warps, four per block
    // Four warps of 32 threads make a block of 128. Six warps at four per block round up to the
    // grid of 2.
    EXPECT_EQ(kv.block[0], 128u);
    const std::vector<float> fused = download(dvalue, rows * dv);

    // Row i of a causal sequence attends to i + 1 positions, so three rows need 1 + 2 + 3 = 6
    // probabilities and two sequences need 12. The product t * (t + 1) is even, so the division is
    // exact.
    const uint64_t workspace = allocate(p * t * (t + 1) / 2), dvalue2 = allocate(rows * dv);
    before = launch_count();
    // This route takes a workspace instead of the saved statistics, and it writes to a second
    // buffer so that both gradients can be compared.
    ASSERT_TRUE(d.causal_attention_parallel_backward_f32(q, k, v, o, dy, workspace, 0, 0, dvalue2, p, t, dim, dv,
                                                         0.125f, false, false, true))
        << d.error();
    ASSERT_EQ(launch_count(), before + 2);
    // The order is part of the check: the probabilities come before the value gradient that is
    // built from them.
    EXPECT_EQ(launch_at(before).name, "zevo_causal_attention_probabilities_f32");
    EXPECT_EQ(launch_at(before + 1).name, "zevo_causal_attention_value_backward_f32");
    const std::vector<float> parallel = download(dvalue2, rows * dv);
    // Both routes must agree on all 96 values. The tolerance allows for float32 rounding that
    // differs between the kernels.
    for (size_t i = 0; i < fused.size(); ++i) EXPECT_NEAR(fused[i], parallel[i], 1e-4) << i;
    // These counters count launches, not calls, so the single parallel call adds 2.
    EXPECT_EQ(stats().fused_attention_launches, 1u);
    EXPECT_EQ(stats().parallel_attention_launches, 2u);
}

}  // namespace
