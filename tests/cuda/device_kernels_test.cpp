// Launches through the engine's driver run the module's own kernels: the
// fake executes them with the PTX interpreter on its device buffers, so a
// download shows what the hand-written kernel computed.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "ptx_interp/attention_reference.h"
#include "ptx_interp/kernel_reference.h"
#include "stdlib/cuda/cuda_driver.h"

namespace {

namespace R = ZevoKernelReference;
using ZevoStd::CudaKernel;
using ZevoStd::ZevoCudaDriver;
using Storage = ZevoCudaDriver::TensorStorage;
using Kind = ZevoCudaDriver::KernelKind;

// Helpers and tests share this one process-wide driver. Inputs are uploaded to device buffers,
// kernels are launched on their addresses, and the downloaded results are compared bit for bit
// with the host references. Calls ending in _locked are made with the driver's mutex held; the
// others, such as upload_f32, synchronize and error, are made without it, which is why the tests
// keep their locks in short inner blocks.
ZevoCudaDriver& driver() { return ZevoCudaDriver::instance(); }

// The handle names the allocation in uploads and downloads, while the address is what a kernel
// parameter points at. It is a plain pair of numbers: letting one go out of scope does not release
// the storage.
struct Buffer {
    uint64_t handle = 0;
    ZevoCudaDriver::CUdeviceptr address = 0;
};

// Allocates and resolves under a single lock. The checks are EXPECT because gtest's ASSERT macros
// return without a value and so cannot be used in a function that returns one.
Buffer allocate(uint64_t count, Storage storage) {
    std::lock_guard lock(driver().mutex());
    Buffer b;
    EXPECT_TRUE(driver().allocate_storage_locked(count, storage, b.handle, "test")) << driver().last_error_locked();
    EXPECT_TRUE(driver().resolve_storage_range_locked(b.handle, 0, count, storage, b.address, "test"));
    return b;
}

Buffer upload(const std::vector<float>& values) {
    Buffer b = allocate(values.size(), Storage::float32);
    EXPECT_TRUE(driver().upload_f32(b.handle, 0, values.data(), values.size())) << driver().error();
    return b;
}

std::vector<float> download(const Buffer& b, uint64_t count) {
    std::vector<float> out;
    EXPECT_TRUE(driver().download_f32(b.handle, out, count, 0)) << driver().error();
    return out;
}

// Each entry of params points at the argument's value, so the variables behind them must outlive
// the call. The count is the number of threads to launch, not necessarily the number of elements:
// the serial sum passes 1. The mutex is taken here, so callers must not hold it. A failed ASSERT
// leaves this helper only, and the test goes on.
void launch(CudaKernel kernel, std::vector<void*> params, uint32_t count, Kind kind) {
    std::lock_guard lock(driver().mutex());
    ASSERT_TRUE(driver().prepare_locked());
    ASSERT_TRUE(driver().launch_1d_locked(driver().kernel_locked(kernel), params.data(), count, "test", kind))
        << driver().last_error_locked();
}

std::string last_launch_failure() {
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the driver
    // must have been initialized first. It also makes the lookup reach the very instance that the
    // driver launched on, and the dlclose below gives back the extra reference.
    void* fake = dlopen("libcuda.so.1", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(fake, nullptr);
    auto text = reinterpret_cast<int (*)(char*, int)>(dlsym(fake, "zfake_last_launch_failure"));
    char buffer[256] = {};
    text(buffer, sizeof buffer);
    dlclose(fake);
    return buffer;
}

// Comparing bit patterns is stricter than comparing floats: it tells -0.0 from 0.0, and lets a NaN
// equal an identical NaN, which == does not.
uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

TEST(FakeDeviceKernels, LaunchesComputeWhatTheReferencesDo) {
    {
        // The lock ends with this block because upload, allocate and launch take the mutex
        // themselves.
        std::lock_guard lock(driver().mutex());
        ASSERT_TRUE(driver().initialize_locked()) << driver().last_error_locked();
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Eight chosen values and 300 sine samples make 308 elements, which at 256 threads a block
    // needs two blocks. The value 65505 lies just above the largest finite float16, 65504.
    std::vector<float> x = {-0.0f, nan, 1.5f, -2.0f, 65505.0f, 3.0f, 0.25f, -7.0f};
    for (int i = 0; i < 300; ++i) x.push_back(std::sin(static_cast<float>(i)) * 4.0f);
    uint32_t count = static_cast<uint32_t>(x.size());
    Buffer in = upload(x);

    // GELU over more than one block.
    Buffer out = allocate(count, Storage::float32);
    launch(CudaKernel::gelu_f32, {&in.address, &out.address, &count}, count, Kind::gelu);
    const auto gelu = download(out, count);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(bits(gelu[i]), bits(R::gelu(x[i]))) << i;

    // Packing to float16 sets the status bit for NaN and 65505.
    Buffer words = allocate(count, Storage::float16);
    // One float32 element serves as a status word; 0.0f has no bits set, so a bit found later was
    // put there by the kernel.
    Buffer status = upload({0.0f});
    uint32_t storage = 1, bit = 2;
    float max_finite = 65504.0f;
    launch(CudaKernel::pack_f32_u16, {&in.address, &words.address, &status.address, &count, &storage, &bit, &max_finite},
           count, Kind::storage_conversion);
    std::vector<uint16_t> packed;
    ASSERT_TRUE(driver().download_u16(words.handle, Storage::float16, packed, count, 0)) << driver().error();
    bool flagged = false;
    const auto want = R::pack_f32_u16(x, 1, max_finite, flagged);
    for (uint32_t i = 2; i < count; ++i) EXPECT_EQ(packed[i], want[i]) << i;  // word 1 is a NaN of the hardware's choosing
    // The word is a bit mask, so its pattern is compared: the kernel was given bit = 2 and the
    // word must read exactly 2.
    EXPECT_EQ(bits(download(status, 1)[0]), 2u);

    // The serial sum: one thread of the launch does the work.
    Buffer total = allocate(1, Storage::float32);
    // The input is the GELU output still on the device, so the expected sum is taken over the
    // downloaded GELU values and not over x. The kernel is told of 308 elements but gets one
    // thread.
    launch(CudaKernel::sum_f32, {&out.address, &total.address, &count}, 1, Kind::reduction);
    EXPECT_EQ(bits(download(total, 1)[0]), bits(R::sum_f32(gelu)));
    // A launch can report success and still fault on the device, so this call is what brings such
    // an error to light.
    EXPECT_TRUE(driver().synchronize()) << driver().error();
    EXPECT_EQ(last_launch_failure(), "");
}

// Smooth attention inputs of a shape: query, key, value, upstream gradient.
struct AttentionInputs {
    std::vector<float> q, k, v, grad_out;
};

// Query and key are rows * dimensions long, value and upstream gradient rows * value_dimensions.
// Each has its own frequency or phase, so a kernel that mixed up two of its inputs would give
// different results.
AttentionInputs attention_inputs(const R::AttentionShape& s) {
    AttentionInputs in;
    for (uint32_t n = 0; n < s.rows() * s.dimensions; ++n) {
        in.q.push_back(std::sin(0.7f * static_cast<float>(n)));
        in.k.push_back(std::cos(0.3f * static_cast<float>(n)));
    }
    for (uint32_t n = 0; n < s.rows() * s.value_dimensions; ++n) {
        in.v.push_back(std::sin(1.3f * static_cast<float>(n)));
        in.grad_out.push_back(std::cos(0.9f * static_cast<float>(n)));
    }
    return in;
}

void same(const std::vector<float>& got, const std::vector<float>& expected) {
    // Checked before the loop, which indexes expected by the size of got. A mismatch returns from
    // this helper only, so the caller's remaining comparisons still run.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t n = 0; n < got.size(); ++n) EXPECT_EQ(bits(got[n]), bits(expected[n])) << n;
}

// The warp kernels through the driver's one-warp-per-row launches: the fast
// forward saves its statistics, and the fused pair reads them back.
TEST(FakeDeviceKernels, WarpAttentionThroughTheDriver) {
    {
        std::lock_guard lock(driver().mutex());
        ASSERT_TRUE(driver().initialize_locked()) << driver().last_error_locked();
    }
    R::AttentionShape s{2, 3, 33, 2, 0.25f};
    uint32_t rows = s.rows(), sequence = s.sequence, dims = s.dimensions, value_dims = s.value_dimensions;
    const AttentionInputs in = attention_inputs(s);
    const std::vector<float>&q = in.q, &k = in.k, &v = in.v, &grad_out = in.grad_out;
    Buffer bq = upload(q), bk = upload(k), bv = upload(v), bg = upload(grad_out);
    // One maximum and one inverse sum per row link the launches: the forward writes them and both
    // fused kernels read them.
    Buffer out = allocate(v.size(), Storage::float32), max = allocate(rows, Storage::float32),
           inv = allocate(rows, Storage::float32);
    Buffer dq = allocate(q.size(), Storage::float32), dk = allocate(k.size(), Storage::float32),
           dv = allocate(v.size(), Storage::float32);
    // With two tiles per row, each fused launch has rows * 2 warps, so its launch count differs
    // from the forward's count of rows.
    uint32_t save = 1, query_tiles = 2, query_warps = rows * query_tiles, kv_tiles = 2, kv_warps = rows * kv_tiles;
    uint32_t need_key = 1, need_value = 1;
    {
        // Held across all three launches, which call the driver directly: the launch helper would
        // take the mutex again and start one thread per element instead of warps.
        std::lock_guard lock(driver().mutex());
        ASSERT_TRUE(driver().prepare_locked());
        // The entries are matched to the kernel's parameters by position alone, so their order
        // must follow the kernel's signature. This launch has to come first, since the next two
        // read out, max and inv.
        void* forward[] = {&bq.address, &bk.address, &bv.address, &out.address, &max.address, &inv.address,
                           &rows, &sequence, &dims, &value_dims, &s.scale, &save};
        ASSERT_TRUE(driver().launch_warp_rows_locked(driver().kernel_locked(CudaKernel::causal_attention_warp_fast_f32),
                                                     forward, rows, "forward", Kind::warp_attention));
        // The warp count is passed to the kernel as well as to the launch. A launch is rounded up
        // to whole blocks, so the kernel needs the exact number to tell surplus warps from real
        // ones.
        void* query[] = {&bq.address, &bk.address, &bv.address, &out.address, &bg.address, &max.address,
                         &inv.address, &dq.address, &query_warps, &rows, &sequence, &dims, &value_dims, &s.scale,
                         &query_tiles};
        ASSERT_TRUE(driver().launch_warp_rows_locked(
            driver().kernel_locked(CudaKernel::causal_attention_fused_query_backward_f32), query, query_warps,
            "query", Kind::fused_attention));
        void* key_value[] = {&bq.address, &bk.address, &bv.address, &out.address, &bg.address, &max.address,
                             &inv.address, &dk.address, &dv.address, &kv_warps, &rows, &sequence, &dims,
                             &value_dims, &s.scale, &kv_tiles, &need_key, &need_value};
        ASSERT_TRUE(driver().launch_warp_rows_locked(
            driver().kernel_locked(CudaKernel::causal_attention_fused_key_value_backward_f32), key_value, kv_warps,
            "key_value", Kind::fused_attention));
    }
    // The expected gradients are built from the reference's own output and statistics, not from
    // downloaded ones, so an error in the device forward cannot slip into the expected values.
    const R::AttentionResult want = R::causal_attention_forward(R::AttentionForward::warp_fast, q, k, v, s);
    const R::AttentionGradients grads = R::causal_attention_backward_fused(q, k, v, want.output, grad_out,
                                                                           want.saved_max, want.saved_inv_sum, s, {});
    same(download(out, v.size()), want.output);
    same(download(max, rows), want.saved_max);
    same(download(inv, rows), want.saved_inv_sum);
    same(download(dq, q.size()), grads.query);
    same(download(dk, k.size()), grads.key);
    same(download(dv, v.size()), grads.value);
    EXPECT_TRUE(driver().synchronize()) << driver().error();
    EXPECT_EQ(last_launch_failure(), "");
}

// The float64 kernels and the five-launch pipeline through the driver's
// launches, the workspace passed as both probabilities and score gradients.
TEST(FakeDeviceKernels, ReferenceAndParallelAttentionThroughTheDriver) {
    {
        std::lock_guard lock(driver().mutex());
        ASSERT_TRUE(driver().initialize_locked()) << driver().last_error_locked();
    }
    R::AttentionShape s{2, 4, 3, 2, 0.5f};
    uint32_t batches = s.batches, rows = s.rows(), sequence = s.sequence, dims = s.dimensions,
             value_dims = s.value_dimensions, pairs = s.pairs();
    const AttentionInputs in = attention_inputs(s);
    const std::vector<float>&q = in.q, &k = in.k, &v = in.v, &grad_out = in.grad_out;
    Buffer bq = upload(q), bk = upload(k), bv = upload(v), bg = upload(grad_out);
    // The work buffer has one float for each score pair of each batch. It first holds the
    // probabilities and later the score gradients.
    Buffer out = allocate(v.size(), Storage::float32), max = allocate(rows, Storage::float32),
           inv = allocate(rows, Storage::float32), work = allocate(batches * pairs, Storage::float32);
    Buffer dq = allocate(q.size(), Storage::float32), dk = allocate(k.size(), Storage::float32),
           dv = allocate(v.size(), Storage::float32);
    // A second set of gradient buffers, so that the pipeline does not overwrite the reference
    // kernel's results, which are downloaded only at the end.
    Buffer pq = allocate(q.size(), Storage::float32), pk = allocate(k.size(), Storage::float32),
           pv = allocate(v.size(), Storage::float32);
    // The variable yes stands in for several flags: the forward takes it once, the backward three
    // times. The two counts are the lengths of the value and query gradients, whose kernels run
    // one thread per element.
    uint32_t yes = 1, value_count = rows * value_dims, count = rows * dims;
    launch(CudaKernel::causal_attention_f32,
           {&bq.address, &bk.address, &bv.address, &out.address, &max.address, &inv.address, &rows, &sequence, &dims,
            &value_dims, &s.scale, &yes},
           rows, Kind::reference_attention);
    // Launched with one thread per batch, where the forward above has one per row.
    launch(CudaKernel::causal_attention_backward_f32,
           {&bq.address, &bk.address, &bv.address, &out.address, &bg.address, &max.address, &inv.address,
            &dq.address, &dk.address, &dv.address, &batches, &sequence, &dims, &value_dims, &s.scale, &yes, &yes,
            &yes},
           batches, Kind::reference_attention);
    {
        std::lock_guard lock(driver().mutex());
        void* probabilities[] = {&bq.address, &bk.address, &work.address, &rows, &sequence, &dims, &s.scale, &pairs};
        ASSERT_TRUE(driver().launch_warp_rows_locked(
            driver().kernel_locked(CudaKernel::causal_attention_probabilities_f32), probabilities, rows,
            "probabilities", Kind::parallel_attention));
    }
    // Must run before the score backward: it reads the probabilities from work, and the next
    // launch replaces them.
    launch(CudaKernel::causal_attention_value_backward_f32,
           {&work.address, &bg.address, &pv.address, &value_count, &sequence, &value_dims, &pairs}, value_count,
           Kind::parallel_attention);
    // Passing work twice makes the kernel read probabilities and write score gradients in the same
    // buffer. The query and key launches below depend on the new contents; they write separate
    // buffers, so their order between themselves does not matter.
    launch(CudaKernel::causal_attention_score_backward_f32,
           {&bv.address, &out.address, &bg.address, &work.address, &work.address, &rows, &sequence, &value_dims,
            &s.scale, &pairs},
           rows, Kind::parallel_attention);
    launch(CudaKernel::causal_attention_query_backward_f32,
           {&bk.address, &work.address, &pq.address, &count, &sequence, &dims, &pairs}, count,
           Kind::parallel_attention);
    launch(CudaKernel::causal_attention_key_backward_f32,
           {&bq.address, &work.address, &pk.address, &count, &sequence, &dims, &pairs}, count,
           Kind::parallel_attention);

    const R::AttentionResult forward = R::causal_attention_forward(R::AttentionForward::reference_f64, q, k, v, s);
    same(download(out, v.size()), forward.output);
    same(download(max, rows), forward.saved_max);
    const R::AttentionGradients reference =
        R::causal_attention_backward_reference(q, k, v, forward.output, grad_out, s, {});
    same(download(dq, q.size()), reference.query);
    same(download(dk, k.size()), reference.key);
    same(download(dv, v.size()), reference.value);
    // The probabilities are recomputed on the host because the device copy is gone by now. They
    // are checked indirectly, through the score and value gradients derived from them.
    const std::vector<float> p = R::causal_attention_probabilities(q, k, s);
    const std::vector<float> ds = R::causal_attention_score_backward(v, grad_out, p, s);
    // By this point work must hold the score gradients, not the probabilities first written there.
    same(download(work, batches * pairs), ds);
    same(download(pv, v.size()), R::causal_attention_value_backward(p, grad_out, s));
    same(download(pq, q.size()), R::causal_attention_query_backward(k, ds, s));
    same(download(pk, k.size()), R::causal_attention_key_backward(q, ds, s));
    EXPECT_TRUE(driver().synchronize()) << driver().error();
    EXPECT_EQ(last_launch_failure(), "");
}

}  // namespace
