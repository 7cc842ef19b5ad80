// The CUDA driver without a GPU: the real loading path on this machine, the
// device-ordinal parser, the saturating counters and the owner check.

#include "stdlib/cuda/cuda_driver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "stdlib/core/builtin_test_util.h"
#include "vm/objects.h"

namespace {

using ZevoStd::CudaStats;
using ZevoStd::ZevoCudaDriver;

// Checks the driver code that can run without a GPU: what scripts see when the library is missing,
// and the plain helpers behind it. The fixture tries the real library first and skips its test
// where one loads, because the expected errors hold only on a machine without it. The ordinal,
// counter and owner tests do not use the fixture and run anywhere, though the owner test is built
// only when NDEBUG is not defined.
class CudaWithoutDriver : public builtin_test::HeapTest {
protected:
    void SetUp() override {
        if (void* real = dlopen("libcuda.so.1", RTLD_NOW | RTLD_LOCAL)) {
            // The probe gives back its own reference at once; only the fact that the load worked
            // matters.
            dlclose(real);
            GTEST_SKIP() << "a CUDA driver library loads on this machine";
        }
    }
};

TEST_F(CudaWithoutDriver, InfoReportsTheMissingLibrary) {
    const Value stats = builtin_test::call("autograd_cuda_stats", {});
    // An exact size makes an added or dropped key fail here, even one that no other line names.
    EXPECT_EQ(stats.as_dict()->entries.size(), 38u);
    EXPECT_EQ(stats.as_dict()->entries.at("counter_overflow").as_bool(), false);
    const Value info = builtin_test::call("autograd_cuda_info", {});
    const auto& e = info.as_dict()->entries;
    EXPECT_EQ(e.size(), 17u);  // 16 fixed keys and the error
    EXPECT_FALSE(e.at("available").as_bool());
    EXPECT_EQ(e.at("error").as_string()->str, "NVIDIA CUDA driver library was not found");
    EXPECT_EQ(e.at("backend").as_string()->str, "cuda-driver-ptx");
    EXPECT_EQ(e.at("matmul_backend").as_string()->str, "zevo-reference-ptx");
    EXPECT_EQ(e.at("cublas_library").as_string()->str, "");
    EXPECT_EQ(e.at("kernel_coverage").as_string()->str,
              "resident:typed_f16_bf16_storage,typed_matmul,typed_matmul_backward,f32_master_sgd_adam,"
              "f32_elementwise,bias_add,relu,gelu,layer_norm,embedding,transpose,causal_attention,"
              "causal_attention_warp_forward,causal_attention_fused_backward,cross_entropy_ids,sum,bias_backward,"
              "relu_backward,gelu_backward,layer_norm_backward,embedding_backward,transpose_backward,"
              "causal_attention_backward,causal_attention_parallel_backward,cross_entropy_ids_backward");
    // With no device to ask, the key is left out instead of being present with an empty value.
    EXPECT_EQ(e.count("device_name"), 0u);
    EXPECT_FALSE(builtin_test::call("autograd_cuda_available", {}).as_bool());
    EXPECT_EQ(builtin_test::error_of("autograd_cuda_synchronize", {}),
              "autograd_cuda_synchronize(): NVIDIA CUDA driver library was not found");
}

TEST(CudaDeviceOrdinal, ParsesLikeStrtolWithAWholeText) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // As with strtol, leading blanks and a sign are accepted, but the whole text must be used: "1
    // " and "1abc" fail, and "0x1" stops at the x in base 10. Values past the int32_t limits give
    // no value instead of wrapping or clamping.
    const Case cases[] = {
        {"0", 0},           {"1", 1},          {" 2", 2},           {"+3", 3},
        {"-1", -1},         {"abc", {}},       {"0x1", {}},         {"1abc", {}},
        {"1 ", {}},         {"", {}},          {"2147483647", 2147483647},
        {"2147483648", {}}, {"-2147483649", {}}, {"99999999999999999999", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ZevoStd::parse_cuda_device_ordinal(c.text), c.value) << c.text;
}

TEST(CudaStatsBlock, UpdatesSaturateAndRaiseTheFlag) {
    CudaStats s;
    s.add(s.h2d_bytes, UINT64_MAX - 1);
    EXPECT_FALSE(s.counter_overflow);
    // The counter stands one below the maximum, so adding 2 would wrap to 0; it must stop at the
    // maximum instead.
    s.add(s.h2d_bytes, 2);
    EXPECT_EQ(s.h2d_bytes, UINT64_MAX);
    EXPECT_TRUE(s.counter_overflow);

    CudaStats t;
    t.kernel_launches = UINT64_MAX;
    t.increment(t.kernel_launches);
    EXPECT_EQ(t.kernel_launches, UINT64_MAX);
    EXPECT_TRUE(t.counter_overflow);

    CudaStats u;
    u.allocated(4096);
    // 4096 - 5000 would wrap to a huge unsigned number; the counter stops at 0 and the same flag
    // records it.
    u.subtract(u.allocated_bytes, 5000);
    EXPECT_EQ(u.allocated_bytes, 0u);
    EXPECT_TRUE(u.counter_overflow);

    // A reset keeps the live bytes and restarts the peak at them.
    CudaStats v;
    // The live total climbs to 4196 and drops back to 4096, so a peak of 4096 after the reset
    // shows that the old high mark was forgotten.
    v.allocated(4096);
    v.allocated(100);
    v.subtract(v.allocated_bytes, 100);
    v.add(v.d2h_bytes, 8);
    v.counter_overflow = true;
    v.reset();
    EXPECT_EQ(v.allocated_bytes, 4096u);
    EXPECT_EQ(v.peak_allocated_bytes, 4096u);
    EXPECT_EQ(v.allocation_calls, 0u);
    EXPECT_EQ(v.d2h_bytes, 0u);
    EXPECT_FALSE(v.counter_overflow);
}

#ifndef NDEBUG
// Dropping the last owner of a device buffer inside a locked scope would
// wait on itself forever; the owner check stops it with a message.
TEST(CudaAllocationOwner, ReleaseUnderTheDriverLockAborts) {
    // EXPECT_DEATH runs the block in a child process, so the abort and the held mutex do not reach
    // the other tests. The reset comes while the lock is in scope, which puts the release on the
    // thread that holds the mutex.
    EXPECT_DEATH(
        {
            auto owner = std::make_shared<AgCudaAllocation>();
            owner->handle = 5;
            ZevoCudaDriver& driver = ZevoCudaDriver::instance();
            std::lock_guard lock(driver.mutex());
            owner.reset();
        },
        "AgCudaAllocation released while its thread holds the CUDA driver mutex");
}
#endif

}  // namespace
