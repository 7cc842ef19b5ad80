/*
 * Wraps the engine's driver object in small calls that start it, allocate, upload, download and
 * read statistics, and adds a host-side product to compare results with. Calls ending in _locked
 * are made with the driver's mutex held, while upload_f32, download_f32 and error are called
 * without it. The launch helpers go around the engine and ask the loaded fake library for its log,
 * so they work only once that library is in the process.
 */
#pragma once
// Helpers of the in-process tests against the fake driver and fake cuBLAS.
// Each test runs in its own process, so a test may set the environment
// before the first driver call and start-up sees it.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "stdlib/cuda/cuda_driver.h"

namespace FakeDevice {

using ZevoStd::ZevoCudaDriver;
using Storage = ZevoCudaDriver::TensorStorage;

inline ZevoCudaDriver& driver() { return ZevoCudaDriver::instance(); }

inline bool start() {
    std::lock_guard lock(driver().mutex());
    return driver().initialize_locked();
}

inline ZevoStd::CudaStats stats() {
    std::lock_guard lock(driver().mutex());
    return driver().stats_locked();
}

inline uint64_t allocate(uint64_t count, Storage storage = Storage::float32) {
    std::lock_guard lock(driver().mutex());
    uint64_t handle = 0;
    // A failure is recorded without ending the test, and the lock still covers the read of the
    // error text.
    EXPECT_TRUE(driver().allocate_storage_locked(count, storage, handle, "test")) << driver().last_error_locked();
    return handle;
}

inline uint64_t upload(const std::vector<float>& values) {
    const uint64_t handle = allocate(values.size());
    EXPECT_TRUE(driver().upload_f32(handle, 0, values.data(), values.size())) << driver().error();
    return handle;
}

inline std::vector<float> download(uint64_t handle, uint64_t count) {
    std::vector<float> out;
    EXPECT_TRUE(driver().download_f32(handle, out, count, 0)) << driver().error();
    return out;
}

// A symbol of a library the process already loaded by that name.
template <typename F>
F loaded_symbol(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return nullptr;
    F symbol = reinterpret_cast<F>(dlsym(handle, name));
    // This drops just the reference taken above; the earlier load keeps the library mapped, so the
    // symbol stays valid.
    dlclose(handle);
    return symbol;
}

inline int launch_count() { return loaded_symbol<int (*)()>("libcuda.so.1", "zfake_launch_count")(); }

struct LaunchRecord {
    std::string name;
    unsigned grid[3] = {};
    unsigned block[3] = {};
};

inline LaunchRecord launch_at(int i) {
    auto at = loaded_symbol<int (*)(int, char*, int, unsigned*, unsigned*, unsigned long long*, int)>(
        "libcuda.so.1", "zfake_launch_at");
    LaunchRecord r;
    char name[128] = {};
    // Null and 0 ask for no arguments. An index outside the log leaves the name empty and the
    // sizes zero.
    at(i, name, sizeof name, r.grid, r.block, nullptr, 0);
    r.name = name;
    return r;
}

// Row-major double-precision product of float operands, as stored.
inline std::vector<double> reference_product(const std::vector<float>& a, const std::vector<float>& b, uint32_t m,
                                             uint32_t n, uint32_t k, bool ta, bool tb) {
    // A transposed a is stored k by m: with m = 2, p = 3 and i = 1 it is read at 3 * 2 + 1 = 7.
    std::vector<double> c(size_t(m) * n, 0.0);
    for (uint32_t i = 0; i < m; ++i)
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t p = 0; p < k; ++p)
                c[size_t(i) * n + j] += double(ta ? a[size_t(p) * m + i] : a[size_t(i) * k + p]) *
                                        double(tb ? b[size_t(j) * k + p] : b[size_t(p) * n + j]);
    return c;
}

inline std::vector<float> ramp(size_t count, float scale, float offset = 0.0f) {
    std::vector<float> v(count);
    // With scale 1 and offset 0 the values begin -2, 5, 1, 8 and repeat after 11 elements.
    for (size_t i = 0; i < count; ++i) v[i] = offset + scale * static_cast<float>((i * 7) % 11) - 2.0f;
    return v;
}

inline void expect_near_all(const std::vector<float>& got, const std::vector<double>& want, double tolerance) {
    // A size mismatch leaves this helper before the loop can index past want; the calling test
    // goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

}  // namespace FakeDevice
