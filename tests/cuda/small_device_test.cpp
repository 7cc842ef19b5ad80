// A fake device of 4096 bytes whose third cuMemAlloc_v2 fails (the ctest
// entry fake_cuda/small_device sets this up; elsewhere the suite skips).

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "stdlib/cuda/cuda_driver.h"

namespace {

using ZevoStd::ZevoCudaDriver;
using Storage = ZevoCudaDriver::TensorStorage;

// Allocates count float32 elements; "" on success, else the error text.
std::string try_allocate(uint64_t count, uint64_t& handle) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    handle = 0;
    if (driver.allocate_storage_locked(count, Storage::float32, handle, "alloc")) return "";
    return driver.last_error_locked();
}

TEST(SmallDevice, PreflightAndFailingAllocation) {
    const char* total = std::getenv("ZFAKE_CUDA_TOTAL_MEMORY");
    if (!total || std::string(total) != "4096") GTEST_SKIP() << "needs the small fake device";
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    const std::string preflight = "alloc exceeds the CUDA device total-memory preflight limit";
    uint64_t first = 0, second = 0, refused = 0;

    EXPECT_EQ(try_allocate(1025, refused), preflight);
    EXPECT_EQ(try_allocate(512, first), "");
    EXPECT_EQ(try_allocate(513, refused), preflight);
    EXPECT_EQ(try_allocate(512, second), "");  // exactly the total
    EXPECT_EQ(try_allocate(1, refused), preflight);
    driver.free_device(first);

    // The preflight passes; the device itself refuses (its third call).
    EXPECT_EQ(try_allocate(1, refused), "cuMemAlloc(typed storage) failed: CUDA_ERROR_OUT_OF_MEMORY: out of memory");
    EXPECT_EQ(refused, 0u);
    {
        std::lock_guard lock(driver.mutex());
        EXPECT_EQ(driver.stats_locked().allocation_calls, 2u);
        EXPECT_EQ(driver.stats_locked().allocated_bytes, 2048u);
    }
    uint64_t third = 0;
    EXPECT_EQ(try_allocate(1, third), "");
    EXPECT_EQ(third, 3u);  // a failed allocation issues no handle
}

}  // namespace
