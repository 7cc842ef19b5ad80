// The driver against the fake device: handles, ranges, copies, transfers,
// launch geometry and counters. Each test runs in a fresh process.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "stdlib/cuda/cuda_driver.h"

namespace {

using ZevoStd::CudaKernel;
using ZevoStd::ZevoCudaDriver;
using Storage = ZevoCudaDriver::TensorStorage;
using Kind = ZevoCudaDriver::KernelKind;

// The tests drive one process-wide driver and compare its error texts, counters and launch records
// with exact values. Handles and counters carry on for the life of the process, so figures such as
// a first handle of 1 hold only in a fresh one. Calls ending in _locked are made under the
// driver's mutex and the others without it, so the small helpers lock for themselves and must not
// be called while a test holds the lock.
ZevoCudaDriver& driver() { return ZevoCudaDriver::instance(); }

// Starts the fake; every test needs it up.
void start() {
    std::lock_guard lock(driver().mutex());
    // A failed ASSERT returns from this helper only; the calling test would carry on with a driver
    // that is not up.
    ASSERT_TRUE(driver().initialize_locked()) << driver().last_error_locked();
}

uint64_t allocate(uint64_t count, Storage storage) {
    std::lock_guard lock(driver().mutex());
    // Must be zero on entry, since the driver refuses to overwrite a non-zero handle.
    uint64_t handle = 0;
    EXPECT_TRUE(driver().allocate_storage_locked(count, storage, handle, "test")) << driver().last_error_locked();
    return handle;
}

// The failure text of an allocation expected to fail.
std::string allocation_error(uint64_t count, Storage storage, uint64_t handle = 0) {
    // The error is read under the same lock as the failing call, so no other call can replace the
    // text in between.
    std::lock_guard lock(driver().mutex());
    EXPECT_FALSE(driver().allocate_storage_locked(count, storage, handle, "test"));
    return driver().last_error_locked();
}

// Returns a snapshot by value: a copy taken earlier does not follow later calls and has to be
// fetched again.
ZevoStd::CudaStats stats() {
    std::lock_guard lock(driver().mutex());
    return driver().stats_locked();
}

// The fake's launch log, reached through the library the engine loaded.
struct LaunchRecord {
    std::string name;
    unsigned grid[3];
    unsigned block[3];
    std::vector<unsigned long long> args;
};

// Returns the newest entry of the fake's log, so it must be called right after the launch of
// interest. It takes no driver lock, and the geometry test calls it with the mutex held.
LaunchRecord last_launch() {
    // RTLD_NOLOAD finds the library only if it is already loaded, so that the log read is the one
    // the driver's launches went into.
    void* fake = dlopen("libcuda.so.1", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(fake, nullptr);
    // dlsym returns an untyped pointer, so these signatures must match the fake's exported
    // functions exactly; the compiler cannot check them.
    auto count = reinterpret_cast<int (*)()>(dlsym(fake, "zfake_launch_count"));
    auto at = reinterpret_cast<int (*)(int, char*, int, unsigned*, unsigned*, unsigned long long*, int)>(
        dlsym(fake, "zfake_launch_at"));
    LaunchRecord r{};
    char name[128] = {};
    // Makes room for 32 arguments before the call writes through data(); the vector is cut to the
    // reported number afterwards.
    r.args.resize(32);
    const int n = at(count() - 1, name, sizeof name, r.grid, r.block, r.args.data(), 32);
    // A negative result becomes an empty list instead of being converted to a huge size.
    r.args.resize(n < 0 ? 0 : static_cast<size_t>(n));
    r.name = name;
    dlclose(fake);
    return r;
}

TEST(FakeDevice, StartsWithTheDeviceProperties) {
    start();
    std::lock_guard lock(driver().mutex());
    EXPECT_EQ(driver().device_count_locked(), 1);
    EXPECT_EQ(driver().selected_device_locked(), 0);
    EXPECT_EQ(driver().device_name_locked(), "Zevo Fake GPU 0");
    EXPECT_EQ(driver().capability_major_locked(), 8);
    EXPECT_EQ(driver().capability_minor_locked(), 6);
    EXPECT_EQ(driver().total_memory_locked(), 8ull << 30);
    // Casting the index works only while the kernel enumerators run from 0 without gaps, in the
    // same order as the entry names printed on failure.
    for (size_t i = 0; i < ZevoStd::kCudaKernelCount; ++i) {
        EXPECT_NE(driver().kernel_locked(static_cast<CudaKernel>(i)), nullptr) << ZevoStd::kCudaKernelEntries[i];
    }
}

TEST(FakeDevice, HandlesStartAtOneAndAreNeverReissued) {
    start();
    const uint64_t first = allocate(1024, Storage::float32);
    const uint64_t second = allocate(3, Storage::float16);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    ZevoStd::CudaStats s = stats();
    // 1024 float32 elements take 4096 bytes and 3 float16 elements take 6.
    EXPECT_EQ(s.allocated_bytes, 4096u + 6u);
    EXPECT_EQ(s.peak_allocated_bytes, 4096u + 6u);
    EXPECT_EQ(s.allocation_calls, 2u);

    // free_device zeroes the variable it is given, so it gets a copy and first keeps the old
    // number for the checks on stale handles.
    uint64_t freed = first;
    driver().free_device(freed);
    EXPECT_EQ(freed, 0u);
    // Handle 1 is free again by now, yet the next allocation gets 3. A stale handle therefore
    // cannot come to name a newer buffer.
    EXPECT_EQ(allocate(1, Storage::uint32), 3u);
    s = stats();
    // The 4096 bytes are gone, leaving 6 and the new uint32 element's 4. The peak stays at 4102.
    EXPECT_EQ(s.allocated_bytes, 6u + 4u);
    EXPECT_EQ(s.peak_allocated_bytes, 4096u + 6u);
    EXPECT_EQ(s.free_calls, 1u);

    // Freeing handle 0 or a freed handle changes no counter.
    for (uint64_t bad : {uint64_t{0}, first, uint64_t{99}}) {
        uint64_t handle = bad;
        driver().free_device(handle);
        EXPECT_EQ(driver().error(), "free_device received an invalid or already-freed CUDA handle");
        // A refused free leaves the caller's variable as it was; only a successful one sets it to
        // zero.
        EXPECT_EQ(handle, bad);
    }
    EXPECT_EQ(stats().free_calls, 1u);
    EXPECT_EQ(stats().allocated_bytes, 10u);
}

TEST(FakeDevice, AllocationRefusals) {
    start();
    struct Case {
        uint64_t count;
        Storage storage;
        uint64_t handle;
        const char* message;
    };
    // Each row breaks one rule and is valid otherwise, so the message can come from that rule
    // alone. 4294967296 is 2^32, one more than a uint32 can hold.
    const Case cases[] = {
        {0, Storage::float32, 0, "test requires at least one element"},
        {4294967296ull, Storage::float32, 0, "test exceeds the uint32 CUDA kernel index limit"},
        {4, static_cast<Storage>(4), 0, "test received an invalid CUDA storage type"},
        {4, Storage::float32, 7, "test refuses to overwrite a non-zero CUDA handle"},
    };
    for (const Case& c : cases) EXPECT_EQ(allocation_error(c.count, c.storage, c.handle), c.message);
    EXPECT_EQ(stats().allocation_calls, 0u);
    EXPECT_EQ(stats().allocated_bytes, 0u);
}

TEST(FakeDevice, RangeChecksInOrder) {
    start();
    const uint64_t f32 = allocate(8, Storage::float32);
    const uint64_t f16 = allocate(8, Storage::float16);
    struct Case {
        uint64_t handle, offset, count;
        Storage storage;
        const char* message;  // null: resolves
    };
    // The bounds rows cover the ways in which arithmetic can mislead. Offset 8 starts just past
    // the end, and for offset 9 the remainder 8 - 9 would wrap round to a huge number. UINT64_MAX
    // + 2 wraps to 1, so a test of offset + count against the size would accept it.
    const Case cases[] = {
        {0, 0, 1, Storage::float32, "range(x) received an invalid or freed CUDA handle"},
        {42, 0, 1, Storage::float32, "range(x) received an invalid or freed CUDA handle"},
        {f32, 0, 0, Storage::float32, "range(x) requires a non-zero transfer/operation size"},
        {f32, 8, 1, Storage::float32, "range(x) exceeds the CUDA allocation bounds"},
        {f32, 9, 1, Storage::float32, "range(x) exceeds the CUDA allocation bounds"},
        {f32, 1, 8, Storage::float32, "range(x) exceeds the CUDA allocation bounds"},
        {f32, UINT64_MAX, 2, Storage::float32, "range(x) exceeds the CUDA allocation bounds"},
        {f16, 0, 2, Storage::float32, "range(x) received a CUDA allocation with the wrong storage type"},
        {f32, 0, 8, Storage::float32, nullptr},
        {f32, 7, 1, Storage::float32, nullptr},
    };
    std::lock_guard lock(driver().mutex());
    ZevoCudaDriver::CUdeviceptr base = 0;
    // Resolving offset 0 gives the base address from which the accepted rows are measured.
    ASSERT_TRUE(driver().resolve_storage_range_locked(f32, 0, 1, Storage::float32, base, "range(x)"));
    for (const Case& c : cases) {
        ZevoCudaDriver::CUdeviceptr address = 0;
        const bool ok = driver().resolve_storage_range_locked(c.handle, c.offset, c.count, c.storage, address,
                                                              "range(x)");
        if (c.message) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(driver().last_error_locked(), c.message);
        } else {
            EXPECT_TRUE(ok);
            // Offsets count elements while addresses count bytes: offset 7 must resolve to base +
            // 28.
            EXPECT_EQ(address, base + c.offset * 4);
        }
    }
}

TEST(FakeDevice, TransfersRoundTripAndCount) {
    start();
    const uint64_t h = allocate(6, Storage::float32);
    const float data[3] = {1.5f, -2.0f, 3.25f};
    ASSERT_TRUE(driver().upload_f32(h, 2, data, 3)) << driver().error();
    std::vector<float> out;
    // The overloads order their arguments differently: this one takes the vector, the count and
    // then the offset, while the pointer form below takes the offset first.
    ASSERT_TRUE(driver().download_f32(h, out, 3, 2)) << driver().error();
    EXPECT_EQ(out, std::vector<float>(data, data + 3));
    float one = 0;
    ASSERT_TRUE(driver().download_f32(h, 4, &one, 1));
    // The upload began at element 2, so element 4 holds data[2].
    EXPECT_EQ(one, 3.25f);
    EXPECT_EQ(stats().h2d_bytes, 12u);
    // Two downloads, of three floats and of one, make 12 + 4 = 16 bytes.
    EXPECT_EQ(stats().d2h_bytes, 16u);

    const uint64_t ids = allocate(2, Storage::uint32);
    const uint32_t words[2] = {7, 9};
    EXPECT_TRUE(driver().upload_u32(ids, 0, words, 2));
    const uint64_t half = allocate(4, Storage::bfloat16);
    std::vector<uint16_t> halves;
    // Nothing was uploaded to this buffer, so only the length and the byte counter are checked,
    // not the contents.
    EXPECT_TRUE(driver().download_u16(half, Storage::bfloat16, halves, 4, 0));
    EXPECT_EQ(halves.size(), 4u);
    // The two uint32 words add 8 bytes to the earlier 12. The four 16-bit values likewise bring
    // the downloads from 16 to 24.
    EXPECT_EQ(stats().h2d_bytes, 20u);
    EXPECT_EQ(stats().d2h_bytes, 24u);

    // Refusals, each with its message, leave the counters alone.
    struct Case {
        // Wrapping each call in a function delays it until the loop runs it, so its error can be
        // read before the next call replaces it.
        std::function<bool()> call;
        const char* message;
    };
    const Case cases[] = {
        {[&] { return driver().upload_f32(h, 0, nullptr, 1); }, "upload_f32 received a null host source"},
        {[&] { return driver().upload_u32(ids, 0, nullptr, 1); }, "upload_u32 received a null host source"},
        {[&] { return driver().download_f32(h, 0, nullptr, 1); }, "download_f32 received a null host destination"},
        {[&] { return driver().upload_f32(h, 4, data, 3); }, "upload_f32 exceeds the CUDA allocation bounds"},
        {[&] { return driver().upload_u32(h, 0, words, 1); },
         "upload_u32 received a CUDA allocation with the wrong storage type"},
        {[&] { return driver().upload_f32(h, 0, data, 0); }, "upload_f32 requires at least one element"},
        {[&] { return driver().download_f32(ids, out, 1, 0); },
         "download_f32 received a CUDA allocation with the wrong storage type"},
        {[&] { return driver().download_u16(h, Storage::float32, halves, 1, 0); },
         "download_u16 requires float16 or bfloat16 storage"},
        {[&] { return driver().download_u16(half, Storage::float16, halves, 1, 0); },
         "download_u16 received a CUDA allocation with the wrong storage type"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.call()) << c.message;
        EXPECT_EQ(driver().error(), c.message);
    }
    // Had a refused transfer been counted before its checks, these totals would have moved.
    EXPECT_EQ(stats().h2d_bytes, 20u);
    EXPECT_EQ(stats().d2h_bytes, 24u);
}

TEST(FakeDevice, CopiesBetweenAndWithinBuffers) {
    start();
    const uint64_t a = allocate(8, Storage::float32);
    const uint64_t b = allocate(8, Storage::float32);
    const uint64_t c = allocate(8, Storage::float16);
    const float values[4] = {1, 2, 3, 4};
    ASSERT_TRUE(driver().upload_f32(a, 0, values, 4));
    // Arguments are source, source offset, destination, destination offset and count, all in
    // elements: a[0..3] goes to b[4..7].
    ASSERT_TRUE(driver().copy_storage(a, 0, b, 4, 4)) << driver().error();
    std::vector<float> out;
    ASSERT_TRUE(driver().download_f32(b, out, 4, 4));
    EXPECT_EQ(out, std::vector<float>(values, values + 4));
    EXPECT_EQ(stats().d2d_bytes, 16u);

    EXPECT_TRUE(driver().copy_storage(a, 2, a, 2, 4));  // onto itself: no copy
    EXPECT_EQ(stats().d2d_bytes, 16u);
    EXPECT_TRUE(driver().copy_storage(a, 0, a, 4, 4));  // touching end to start
    // Ranges [0, 4) and [4, 8) share no element, so this is a real copy and adds 4 * 4 = 16 bytes.
    EXPECT_EQ(stats().d2d_bytes, 32u);

    struct Case {
        uint64_t source, source_offset, destination, destination_offset, count;
        const char* message;
    };
    // The first two rows overlap in element 3 alone, once with the destination above the source
    // and once below. In the bounds rows 6 + 4 and 5 + 4 both exceed 8, and the message says which
    // side failed.
    const Case cases[] = {
        {a, 0, a, 3, 4, "copy_storage rejects overlapping ranges in the same CUDA allocation"},
        {a, 3, a, 0, 4, "copy_storage rejects overlapping ranges in the same CUDA allocation"},
        {a, 0, c, 0, 1, "copy_storage rejects different source and destination storage types"},
        {0, 0, b, 0, 1, "copy_storage received an invalid or freed CUDA handle"},
        {a, 0, 77, 0, 1, "copy_storage received an invalid or freed CUDA handle"},
        {a, 6, b, 0, 4, "copy_storage(source) exceeds the CUDA allocation bounds"},
        {a, 0, b, 5, 4, "copy_storage(destination) exceeds the CUDA allocation bounds"},
        {a, 0, b, 0, 0, "copy_storage requires at least one element"},
    };
    for (const Case& k : cases) {
        EXPECT_FALSE(driver().copy_storage(k.source, k.source_offset, k.destination, k.destination_offset, k.count));
        EXPECT_EQ(driver().error(), k.message);
    }
    EXPECT_EQ(stats().d2d_bytes, 32u);
}

// Launch geometry: one thread per element in blocks of 256, or one warp per
// row in blocks of 128; the parameters reach the kernel decoded.
TEST(FakeDevice, LaunchGeometryAndCounters) {
    start();
    // Allocated before the lock below, as the helper takes the mutex itself. The 300 elements
    // cover the largest count used, 257.
    const uint64_t h = allocate(300, Storage::float32);
    std::lock_guard lock(driver().mutex());
    ASSERT_TRUE(driver().prepare_locked());
    ZevoCudaDriver::CUdeviceptr in = 0;
    ASSERT_TRUE(driver().resolve_storage_range_locked(h, 0, 300, Storage::float32, in, "launch"));
    struct OneD {
        uint32_t count;
        unsigned blocks;
    };
    // Blocks are rounded up: 256 elements fill one block exactly, and the 257th brings a second.
    for (const OneD c : {OneD{256, 1}, OneD{257, 2}, OneD{1, 1}}) {
        uint32_t count = c.count;
        void* params[] = {&in, &in, &count};
        ASSERT_TRUE(driver().launch_1d_locked(driver().kernel_locked(CudaKernel::relu_f32), params, c.count, "relu",
                                              Kind::relu));
        const LaunchRecord r = last_launch();
        EXPECT_EQ(r.name, "zevo_relu_f32");
        EXPECT_EQ(r.grid[0], c.blocks);
        // The product is 1 when the four remaining dimensions are all 1, which makes the launch
        // one-dimensional.
        EXPECT_EQ(r.grid[1] * r.grid[2] * r.block[1] * r.block[2], 1u);
        EXPECT_EQ(r.block[0], 256u);
        EXPECT_EQ(r.args, (std::vector<unsigned long long>{in, in, c.count}));
    }
    // A warp has 32 threads, so a block of 128 holds four rows and the fifth needs a second block.
    for (const OneD c : {OneD{4, 1}, OneD{5, 2}}) {
        uint32_t rows = c.count, sequence = 1, dims = 1, pairs = 1;
        float scale = 0.5f;
        void* params[] = {&in, &in, &in, &rows, &sequence, &dims, &scale, &pairs};
        // The kind passed here, not the kernel, selects the counter: these probability launches
        // are counted as fused attention below.
        ASSERT_TRUE(driver().launch_warp_rows_locked(driver().kernel_locked(CudaKernel::causal_attention_probabilities_f32),
                                                     params, c.count, "probabilities", Kind::fused_attention));
        const LaunchRecord r = last_launch();
        EXPECT_EQ(r.grid[0], c.blocks);
        EXPECT_EQ(r.block[0], 128u);
        EXPECT_EQ(r.args.size(), 8u);
        // Entry 6 is the scale. The log stores arguments as integers, and 0.5f has the bit pattern
        // 0x3f000000.
        EXPECT_EQ(r.args[6], 0x3f000000u);  // the float's bits
    }
    ZevoStd::CudaStats s = driver().stats_locked();
    // Three relu and two warp launches. The latter also appear in the attention total.
    EXPECT_EQ(s.kernel_launches, 5u);
    EXPECT_EQ(s.relu_launches, 3u);
    EXPECT_EQ(s.fused_attention_launches, 2u);
    EXPECT_EQ(s.attention_launches, 2u);

    // A shape the kernel is not written for is refused and not counted.
    uint32_t count = 4;
    void* params[] = {&in, &in, &count};
    // relu_f32 runs in blocks of 256 above, while a warp launch asks for 128. The label "relu(x)"
    // comes back as the start of the message.
    EXPECT_FALSE(driver().launch_warp_rows_locked(driver().kernel_locked(CudaKernel::relu_f32), params, 4, "relu(x)",
                                                  Kind::relu));
    EXPECT_EQ(driver().last_error_locked(), "relu(x) failed: CUDA_ERROR_INVALID_VALUE: invalid argument");
    EXPECT_EQ(driver().stats_locked().kernel_launches, 5u);
}

// Every kernel kind feeds its own counter (attention kinds also the total).
TEST(FakeDevice, RecordersFeedTheirCounters) {
    using S = ZevoStd::CudaStats;
    struct Case {
        Kind kind;
        // A pointer to member lets each row name its counter, so one loop can read it from both
        // snapshots.
        uint64_t S::*counter;
    };
    const Case cases[] = {
        {Kind::matmul, &S::matmul_launches},
        {Kind::elementwise, &S::elementwise_launches},
        {Kind::relu, &S::relu_launches},
        {Kind::gelu, &S::gelu_launches},
        {Kind::layer_norm, &S::layer_norm_launches},
        {Kind::embedding, &S::embedding_launches},
        {Kind::cross_entropy, &S::cross_entropy_launches},
        {Kind::reference_attention, &S::reference_attention_launches},
        {Kind::parallel_attention, &S::parallel_attention_launches},
        {Kind::warp_attention, &S::warp_attention_launches},
        {Kind::fused_attention, &S::fused_attention_launches},
        {Kind::transpose, &S::transpose_launches},
        {Kind::reduction, &S::reduction_launches},
        {Kind::optimizer, &S::optimizer_launches},
        {Kind::storage_conversion, &S::storage_conversion_launches},
    };
    // There is no start() here: the recorders are called directly and nothing is launched.
    std::lock_guard lock(driver().mutex());
    for (const Case& c : cases) {
        // Counters add up from one row to the next, so each row compares two snapshots instead of
        // expecting fixed totals.
        const S before = driver().stats_locked();
        driver().record_kernel_locked(c.kind);
        const S after = driver().stats_locked();
        EXPECT_EQ(after.kernel_launches, before.kernel_launches + 1);
        EXPECT_EQ(after.*c.counter, before.*c.counter + 1);
        // This range test relies on the four attention kinds standing next to each other in the
        // enum, from reference to fused.
        const bool attention = c.kind >= Kind::reference_attention && c.kind <= Kind::fused_attention;
        EXPECT_EQ(after.attention_launches, before.attention_launches + (attention ? 1 : 0));
    }
    const S before = driver().stats_locked();
    // A kind outside the enum must still raise the overall launch count.
    driver().record_kernel_locked(static_cast<Kind>(99));
    EXPECT_EQ(driver().stats_locked().kernel_launches, before.kernel_launches + 1);

    driver().record_matmul_locked(false, ZevoCudaDriver::MatmulCompute::float16, false, true, false);
    const S after = driver().stats_locked();
    EXPECT_EQ(after.matmul_launches, before.matmul_launches + 1);
    // These are absolute values, although the loop above already recorded a matmul: a plain
    // record_kernel_locked raises the matmul total but none of these finer counters.
    EXPECT_EQ(after.reference_matmul_launches, 1u);
    EXPECT_EQ(after.float16_matmul_launches, 1u);
    EXPECT_EQ(after.mixed_matmul_fallback_launches, 1u);
    // The counters are unsigned, so a sum of zero is enough to show that none of the three moved.
    EXPECT_EQ(after.cublas_matmul_launches + after.cublas_fast_matmul_launches + after.typed_storage_matmul_launches,
              0u);
}

// A launch that touches memory outside every buffer poisons the context:
// the fault surfaces at the next synchronize and stays.
TEST(FakeDevice, DeviceFaultIsSticky) {
    start();
    const uint64_t h = allocate(4, Storage::float32);
    {
        std::lock_guard lock(driver().mutex());
        ASSERT_TRUE(driver().prepare_locked());
        // An address that belongs to no buffer. The launch itself still returns true, because the
        // fault is reported later.
        ZevoCudaDriver::CUdeviceptr wild = 0x1000;
        uint32_t count = 4;
        void* params[] = {&wild, &wild, &count};
        EXPECT_TRUE(driver().launch_1d_locked(driver().kernel_locked(CudaKernel::relu_f32), params, 4, "relu",
                                              Kind::relu));
    }
    const char* fault = "CUDA_ERROR_ILLEGAL_ADDRESS: an illegal memory access was encountered";
    // Called after the block above has released the mutex.
    EXPECT_FALSE(driver().synchronize());
    EXPECT_EQ(driver().error(), std::string("cuCtxSynchronize failed: ") + fault);
    const float one = 1;
    // The handle and the range are valid, so the refusal can only come from the earlier fault. No
    // later device work can be added to this test for the same reason.
    EXPECT_FALSE(driver().upload_f32(h, 0, &one, 1));
    EXPECT_EQ(driver().error(), std::string("cuMemcpyHtoD(upload_f32) failed: ") + fault);
}

// The last owner of a device buffer frees it; after process exit tore the
// device down, a release is a no-op instead of a call into an unloaded
// library.
TEST(FakeDevice, AllocationOwnerReleasesAndOutlivesExit) {
    // Constructed before the driver, so destroyed after its exit hook ran.
    static std::shared_ptr<AgCudaAllocation> late;
    start();
    auto owner = std::make_shared<AgCudaAllocation>();
    owner->handle = allocate(16, Storage::float32);
    owner->count = 16;
    // Dropping the only reference destroys the owner, which frees the handle it was given; the
    // counters below show exactly one free.
    owner.reset();
    EXPECT_EQ(stats().free_calls, 1u);
    EXPECT_EQ(stats().allocated_bytes, 0u);

    // Runs the statement in a child process, so that the exit does not end the test program and
    // late stays empty in the parent. std::exit destroys statics in reverse order of construction,
    // so the last release comes after the driver's shutdown; a crash there would show as an exit
    // code other than 0.
    EXPECT_EXIT(
        {
            late = std::make_shared<AgCudaAllocation>();
            late->handle = allocate(16, Storage::float32);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
