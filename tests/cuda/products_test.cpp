// Device matrix products through cuBLAS (the fake beside the fake driver) and
// through the module's kernels, with the dispatch counters. The fake cuBLAS
// computes true column-major products on its own, so a wrong mapping of the
// row-major problem shows in the values.

#include <cstdlib>

#include "fake_device_support.h"

namespace {

using namespace FakeDevice;
using Compute = ZevoCudaDriver::MatmulCompute;

// The counter is looked up in the loaded fake library on each call and the result is called at
// once, so start() must have loaded libcublas.so.13 before this is used.
int sgemm_calls() { return loaded_symbol<int (*)()>("libcublas.so.13", "zfake_cublas_sgemm_calls")(); }

// The result is m x n and k is the shared inner dimension; ta and tb say whether the left and
// right operands are stored transposed.
struct Product {
    uint32_t m, n, k;
    bool ta, tb;
};

// Three different dimensions make a swapped m, n or k visible, and the first four rows cover each
// pair of transposition flags. The last row must stay last: its 17 rows and 18 columns just pass
// one block of 16, and the disabled-cuBLAS test reads the final launch expecting a 2 x 2 grid.
// Counter checks use std::size of this table, so a new row needs no other change there.
constexpr Product kProducts[] = {
    {3, 5, 4, false, false}, {3, 5, 4, true, false}, {3, 5, 4, false, true},
    {3, 5, 4, true, true},   {1, 1, 1, false, false}, {17, 18, 19, true, false},
};

// Runs every product of the table with the given compute and checks it
// against double precision.
void check_products(Compute compute, double tolerance) {
    for (const Product& p : kProducts) {
        // An operand has the same number of elements transposed or not, m * k on the left and k *
        // n on the right, so one allocation size serves every flag pair. The buffers hold float32
        // whatever the compute type, which keeps these products out of the typed-storage counter.
        const std::vector<float> a = ramp(size_t(p.m) * p.k, 0.5f), b = ramp(size_t(p.k) * p.n, 0.25f, 1.0f);
        const uint64_t ha = upload(a), hb = upload(b), hc = allocate(size_t(p.m) * p.n);
        // A fatal assertion leaves only this helper, not the calling test, which then goes on to
        // its own counter checks.
        ASSERT_TRUE(driver().matmul_device_typed(ha, hb, hc, p.m, p.n, p.k, p.ta, p.tb, compute)) << driver().error();
        expect_near_all(download(hc, size_t(p.m) * p.n), reference_product(a, b, p.m, p.n, p.k, p.ta, p.tb),
                        tolerance);
        for (uint64_t h : {ha, hb, hc}) driver().free_device(h);
    }
}

// A float16 or bfloat16 copy of values, made by the pack wrapper.
uint64_t packed(const std::vector<float>& values, Storage storage) {
    // Only the packed buffer is returned. The float32 source and the one-element status buffer
    // stay allocated, so a test that counts allocations or live bytes has to allow for them.
    const uint64_t source = upload(values), status = upload({0.0f}), out = allocate(values.size(), storage);
    // EXPECT is used because a function that returns a value cannot hold a fatal GoogleTest
    // assertion.
    EXPECT_TRUE(driver().pack_f32_to_u16(source, out, status, 1, values.size())) << driver().error();
    return out;
}

// Runs a product that must be refused and hands back the error text for comparison. The default 2
// x 2 x 2 shape needs four elements in each buffer, and larger buffers are accepted as well.
std::string typed_error(uint64_t left, uint64_t right, uint64_t output, Compute compute, uint32_t m = 2,
                        uint32_t n = 2, uint32_t k = 2) {
    EXPECT_FALSE(driver().matmul_device_typed(left, right, output, m, n, k, false, false, compute));
    return driver().error();
}

TEST(CublasProducts, Float32ProductsGoToSgemmWithTheTransposedMapping) {
    ASSERT_TRUE(start()) << driver().error();
    {
        // The _locked queries are made while the driver's mutex is held. The inner braces release
        // it before check_products calls the driver again.
        std::lock_guard lock(driver().mutex());
        EXPECT_TRUE(driver().cublas_available_locked());
        EXPECT_TRUE(driver().cublas_gemm_ex_available_locked());
        EXPECT_EQ(driver().cublas_library_locked(), "libcublas.so.13");
        EXPECT_EQ(driver().cublas_status_locked(), "");
    }
    check_products(Compute::float32, 1e-4);
    const ZevoStd::CudaStats s = stats();
    // Six products must be counted three times over: by route, by compute type, and by the fake
    // library itself. The last count shows that the products really arrived at sgemm and were not
    // merely recorded by the driver.
    EXPECT_EQ(s.cublas_matmul_launches, std::size(kProducts));
    EXPECT_EQ(s.float32_matmul_launches, std::size(kProducts));
    EXPECT_EQ(s.reference_matmul_launches, 0u);
    EXPECT_EQ(sgemm_calls(), static_cast<int>(std::size(kProducts)));
}

TEST(CublasProducts, FastComputeAndTypedStorageUseGemmEx) {
    ASSERT_TRUE(start()) << driver().error();  // capability 8.6
    // Both passes start from float32 buffers and ask only for low-precision compute. The typed
    // product further down differs in that its operands are already stored as bfloat16.
    check_products(Compute::float16, 1e-4);
    check_products(Compute::bfloat16, 1e-4);
    // These values are all exact in bfloat16, so packing loses nothing and the tolerance can be
    // tight. The 2 x 3 by 3 x 2 product is 7.5, 8.5 in row 0 and 18, 15.25 in row 1.
    const std::vector<float> a = {1, 2, 3, 4, 5, 6}, b = {0.5f, -1, 2, 0.25f, 1, 3};
    const uint64_t ha = packed(a, Storage::bfloat16), hb = packed(b, Storage::bfloat16), hc = allocate(4);
    ASSERT_TRUE(driver().matmul_device_typed(ha, hb, hc, 2, 2, 3, false, false, Compute::bfloat16)) << driver().error();
    expect_near_all(download(hc, 4), reference_product(a, b, 2, 2, 3, false, false), 1e-5);
    const ZevoStd::CudaStats s = stats();
    // Two passes over the six table rows plus one typed product make 13. The bfloat16 count is 7,
    // one pass plus the typed product, and the typed-storage count is 1 because the passes used
    // float32 buffers.
    EXPECT_EQ(s.cublas_fast_matmul_launches, 2 * std::size(kProducts) + 1);
    EXPECT_EQ(s.typed_storage_matmul_launches, 1u);
    EXPECT_EQ(s.bfloat16_matmul_launches, std::size(kProducts) + 1);
    EXPECT_EQ(s.reference_matmul_launches, 0u);
}

TEST(CublasProducts, StatusesEightAndFifteenFallBackThirteenFails) {
    ASSERT_TRUE(start()) << driver().error();
    const std::vector<float> a = {1, 2, 3, 4}, b = {5, 6, 7, 8};
    // The same numbers are held as float16 and as float32, since the two storage kinds take
    // different branches in the driver and report different failure texts. Either way the product
    // is 19, 22, 43, 50.
    const uint64_t ha = packed(a, Storage::float16), hb = packed(b, Storage::float16), hc = allocate(4);
    const uint64_t fa = upload(a), fb = upload(b);
    for (const char* status : {"8", "15"}) {
        // The status is changed while the driver is running, so it affects the following products
        // without another start().
        ASSERT_TRUE(zevo_env_set("ZFAKE_CUBLAS_GEMM_EX_STATUS", status));
        EXPECT_TRUE(driver().matmul_device_typed(ha, hb, hc, 2, 2, 2, false, false, Compute::float16))
            << driver().error();
        expect_near_all(download(hc, 4), reference_product(a, b, 2, 2, 2, false, false), 1e-5);
        EXPECT_TRUE(driver().matmul_device_typed(fa, fb, hc, 2, 2, 2, false, false, Compute::float16));
    }
    const ZevoStd::CudaStats s = stats();
    EXPECT_EQ(s.cublas_matmul_launches, 0u);
    // Two statuses times two products give four kernel launches, each also counted as a mixed
    // fallback. Only the float16-stored product of each round counts as typed storage, hence 2.
    EXPECT_EQ(s.reference_matmul_launches, 4u);
    EXPECT_EQ(s.mixed_matmul_fallback_launches, 4u);
    EXPECT_EQ(s.typed_storage_matmul_launches, 2u);

    ASSERT_TRUE(zevo_env_set("ZFAKE_CUBLAS_GEMM_EX_STATUS", "13"));
    // Status 13 is reported instead of being hidden by a kernel launch, and the text tells the
    // typed-storage branch from the one that converts float32 operands.
    EXPECT_EQ(typed_error(ha, hb, hc, Compute::float16),
              "cuLaunchKernel(matmul_device_typed) via cublasGemmEx typed storage failed: fake cuBLAS status 13");
    EXPECT_EQ(typed_error(fa, fb, hc, Compute::float16),
              "cuLaunchKernel(matmul_device_typed) via cublasGemmEx fast mixed compute failed: fake cuBLAS status 13");
    // A failed float32 product has no fallback.
    ASSERT_TRUE(zevo_env_set("ZFAKE_CUBLAS_SGEMM_STATUS", "15"));
    // Status 15 made the gemm_ex products fall back above, yet here it is an error, because the
    // fallback belongs to the low-precision path alone.
    EXPECT_EQ(typed_error(fa, fb, hc, Compute::float32),
              "cuLaunchKernel(matmul_device_typed) via cublasSgemm_v2 failed: fake cuBLAS status 15");
    // The three failed products leave the count at the four that completed.
    EXPECT_EQ(stats().matmul_launches, 4u);
}

TEST(CublasProducts, HostVectorsThroughTemporaryBuffers) {
    ASSERT_TRUE(start()) << driver().error();
    const std::vector<float> a = ramp(12, 0.5f), b = ramp(20, 0.25f);
    // The output starts with the wrong size and a stale value; a successful call must leave it
    // holding the 15 elements of the 3 x 5 result.
    std::vector<float> out = {9.0f};
    ASSERT_TRUE(driver().matmul_f32(a, b, out, 3, 5, 4)) << driver().error();
    expect_near_all(out, reference_product(a, b, 3, 5, 4, false, false), 1e-4);
    const ZevoStd::CudaStats s = stats();
    // One temporary buffer for each operand and one for the result, all given back before the call
    // returns.
    EXPECT_EQ(s.allocation_calls, 3u);
    EXPECT_EQ(s.free_calls, 3u);
    EXPECT_EQ(s.allocated_bytes, 0u);
    // The peak of 188 bytes is the sum of the three buffers, so they are all live at the same
    // time. 128 bytes go up for the operands and 60 come back for the result.
    EXPECT_EQ(s.peak_allocated_bytes, (12u + 20u + 15u) * 4u);
    EXPECT_EQ(s.h2d_bytes, (12u + 20u) * 4u);
    EXPECT_EQ(s.d2h_bytes, 15u * 4u);
    EXPECT_EQ(s.cublas_matmul_launches, 1u);

    EXPECT_FALSE(driver().matmul_f32(a, b, out, 3, 5, 0));
    EXPECT_EQ(driver().error(), "matmul_f32 requires non-zero matrix dimensions");
    // 65536 * 65536 is 2^32 elements, one more than a uint32 index can reach, and would wrap to 0
    // in 32-bit arithmetic. The vectors do not fit this shape either, so the text also shows that
    // the limit is reported ahead of the size mismatch.
    EXPECT_FALSE(driver().matmul_f32(a, b, out, 65536, 65536, 1));
    EXPECT_EQ(driver().error(), "matmul_f32 exceeds the uint32 row-major CUDA kernel index limit");
    // The left vector fits, 4 * 3 = 12, but the right one would need 3 * 5 = 15 elements and has
    // 20.
    EXPECT_FALSE(driver().matmul_f32(a, b, out, 4, 5, 3));
    EXPECT_EQ(driver().error(), "CUDA matmul received inconsistent buffer sizes");
    ASSERT_TRUE(zevo_env_set("ZFAKE_CUBLAS_SGEMM_STATUS", "13"));
    EXPECT_FALSE(driver().matmul_f32(a, b, out, 3, 5, 4));
    EXPECT_EQ(driver().error(), "matmul_f32 via cublasSgemm_v2 failed: fake cuBLAS status 13");
    EXPECT_EQ(stats().allocated_bytes, 0u);  // freed after a failed product too
    // Three frees from the good product and three from the failed one. The refused calls add none,
    // so they were turned away before any buffer was made.
    EXPECT_EQ(stats().free_calls, 6u);
}

TEST(PtxProducts, DisabledCublasLeavesEveryProductToTheKernels) {
    // This has to be set before start(), because the cuBLAS choice is made at start-up.
    ASSERT_TRUE(zevo_env_set("ZEVO_CUBLAS_DISABLE", "1"));
    ASSERT_TRUE(start()) << driver().error();
    {
        std::lock_guard lock(driver().mutex());
        EXPECT_FALSE(driver().cublas_available_locked());
        EXPECT_TRUE(driver().cublas_disabled_locked());
        EXPECT_EQ(driver().cublas_status_locked(), "cuBLAS disabled by ZEVO_CUBLAS_DISABLE=1");
    }
    check_products(Compute::float32, 1e-4);
    // The last launch is the 17 x 18 x 19 product. Columns run along the first axis and rows along
    // the second, in blocks of 16, so both 18 and 17 round up to two blocks.
    const LaunchRecord last = launch_at(launch_count() - 1);
    EXPECT_EQ(last.name, "zevo_matmul_ex_f32");
    EXPECT_EQ(last.grid[0], 2u);  // n = 18
    EXPECT_EQ(last.grid[1], 2u);  // m = 17
    EXPECT_EQ(last.block[0], 16u);
    EXPECT_EQ(last.block[1], 16u);
    ZevoStd::CudaStats s = stats();
    EXPECT_EQ(s.reference_matmul_launches, std::size(kProducts));
    // Float32 compute on the kernels is not a fallback, so this counter stays at zero although
    // cuBLAS took nothing.
    EXPECT_EQ(s.mixed_matmul_fallback_launches, 0u);

    // Typed storage: float32 x float16 with float32 compute, float16 x
    // float16 with float16 compute (a counted fallback).
    const std::vector<float> a = {1, 2, 3, 4, 5, 6}, b = {0.5f, -1, 2, 0.25f, 1, 3};
    const uint64_t fa = upload(a), hb = packed(b, Storage::float16), ha = packed(a, Storage::float16);
    const uint64_t bb = packed(b, Storage::bfloat16), hc = allocate(4);
    // Operands of different storage are allowed here because the compute type is float32; the
    // refusals below show the same mix rejected under float16 compute.
    ASSERT_TRUE(driver().matmul_device_typed(fa, hb, hc, 2, 2, 3, false, false, Compute::float32)) << driver().error();
    expect_near_all(download(hc, 4), reference_product(a, b, 2, 2, 3, false, false), 1e-5);
    const uint64_t hb2 = packed(b, Storage::float16);
    ASSERT_TRUE(driver().matmul_device_typed(ha, hb2, hc, 2, 2, 3, false, false, Compute::float16));
    expect_near_all(download(hc, 4), reference_product(a, b, 2, 2, 3, false, false), 1e-5);
    EXPECT_EQ(launch_at(launch_count() - 1).name, "zevo_matmul_typed_f32");
    s = stats();
    // Both products had at least one float16 operand, but only the second asked for low-precision
    // compute, so just one counts as a fallback.
    EXPECT_EQ(s.typed_storage_matmul_launches, 2u);
    EXPECT_EQ(s.mixed_matmul_fallback_launches, 1u);

    // The same buffer as both operands is a square.
    const uint64_t sq = upload({1, 2, 3, 4});
    ASSERT_TRUE(driver().matmul_device_typed(sq, sq, hc, 2, 2, 2, false, false, Compute::float32));
    // Exact comparison is possible since every term is a small integer: 1*1 + 2*3 = 7, and so on.
    EXPECT_EQ(download(hc, 4), (std::vector<float>{7, 10, 15, 22}));

    // Taken after the last valid product, so an equal count at the end shows that no refused call
    // reached a launch.
    const int before = launch_count();
    const uint64_t u = allocate(4, Storage::uint32);
    // Rows and columns stay at 2 for each case and k alone varies. Each case breaks one rule, and
    // buffers larger than the shape needs, such as ha with six elements, are not among the reasons
    // for refusal.
    struct Refusal {
        uint64_t left, right, output;
        Compute compute;
        uint32_t k;
        const char* message;
    } refusals[] = {
        {sq, sq, hc, Compute::float32, 0, "matmul_device_typed requires non-zero matrix dimensions"},
        {hc, sq, hc, Compute::float32, 2, "matmul_device_typed does not permit an input/output alias"},
        {sq, hc, hc, Compute::float32, 2, "matmul_device_typed does not permit an input/output alias"},
        {0, sq, hc, Compute::float32, 2, "matmul_device_typed received an invalid or freed input handle"},
        {sq, 999, hc, Compute::float32, 2, "matmul_device_typed received an invalid or freed input handle"},
        {sq, sq, u, Compute::float32, 2,
         "matmul_device_typed(output) received a CUDA allocation with the wrong storage type"},
        {sq, sq, hc, Compute::float32, 3, "matmul_device_typed(left) exceeds the CUDA allocation bounds"},
        {u, sq, hc, Compute::float32, 2, "cuLaunchKernel(matmul_device_typed) requires floating-point tensor storage"},
        {ha, bb, hc, Compute::float32, 2,
         "cuLaunchKernel(matmul_device_typed) does not mix float16 and bfloat16 storage in one matmul"},
        {ha, sq, hc, Compute::float16, 2,
         "cuLaunchKernel(matmul_device_typed) low-precision compute requires both operands to use the matching "
         "storage type"},
        {ha, hb2, hc, Compute::bfloat16, 2,
         "cuLaunchKernel(matmul_device_typed) low-precision compute requires both operands to use the matching "
         "storage type"},
    };
    // In the k = 3 case both four-element inputs are short of the six needed and the text names
    // the left one, so the order of the checks is part of what is tested.
    for (const Refusal& r : refusals) {
        EXPECT_EQ(typed_error(r.left, r.right, r.output, r.compute, 2, 2, r.k), r.message);
    }
    EXPECT_EQ(launch_count(), before);
}

// More rows than 16 x 65535 exceed the grid's second axis: the launch fails
// with the driver's text rather than computing a partial product.
TEST(PtxProducts, TooManyRowsFailAtLaunch) {
    ASSERT_TRUE(zevo_env_set("ZEVO_CUBLAS_DISABLE", "1"));
    ASSERT_TRUE(start()) << driver().error();
    // 16 * 65535 + 1 rows, so the row axis needs 65536 blocks, one past the limit.
    const uint32_t rows = 1048561;
    const uint64_t a = allocate(rows), b = upload({2.0f}), c = allocate(rows);
    ASSERT_TRUE(driver().fill_f32(a, 1.0f, rows, 0));
    EXPECT_FALSE(driver().matmul_device_typed(a, b, c, rows, 1, 1, false, false, Compute::float32));
    // Only the start of the text is compared, since the rest is the reason given by the driver.
    EXPECT_EQ(driver().error().rfind("cuLaunchKernel(matmul_device_typed) failed: ", 0), 0u) << driver().error();
    EXPECT_EQ(stats().matmul_launches, 0u);
    // One row fewer fills exactly 65535 blocks and must succeed. The buffers are the same, now one
    // element longer than needed.
    ASSERT_TRUE(driver().matmul_device_typed(a, b, c, rows - 1, 1, 1, false, false, Compute::float32))
        << driver().error();
}

TEST(PtxProducts, LowCapabilityDevicesKeepLowPrecisionOnTheKernels) {
    const char* capability = std::getenv("ZFAKE_CUDA_CAPABILITY");
    // Without the variable the test has no chosen capability to check, so an ordinary run skips
    // it.
    if (!capability) GTEST_SKIP() << "run by the capability entries";
    ASSERT_TRUE(start()) << driver().error();
    const bool volta = std::string(capability) == "7.5";
    const std::vector<float> a = {1, 2, 3, 4}, b = {5, 6, 7, 8};
    const uint64_t fa = upload(a), fb = upload(b), c = allocate(4);
    const uint64_t ha = packed(a, Storage::float16), hb = packed(b, Storage::float16);
    const uint64_t ba = packed(a, Storage::bfloat16), bb = packed(b, Storage::bfloat16);
    ASSERT_TRUE(driver().matmul_device_typed(fa, fb, c, 2, 2, 2, false, false, Compute::float16));
    ASSERT_TRUE(driver().matmul_device_typed(ha, hb, c, 2, 2, 2, false, false, Compute::float16));
    ASSERT_TRUE(driver().matmul_device_typed(fa, fb, c, 2, 2, 2, false, false, Compute::bfloat16));
    ASSERT_TRUE(driver().matmul_device_typed(ba, bb, c, 2, 2, 2, false, false, Compute::bfloat16));
    // All four products write to c, so the values checked are those of the last one, the
    // bfloat16-stored pair. The others are covered by their return value and the counters.
    expect_near_all(download(c, 4), reference_product(a, b, 2, 2, 2, false, false), 1e-5);
    const ZevoStd::CudaStats s = stats();
    // At 7.5 two of the four products go to cuBLAS and two to the kernels; at the other
    // capabilities run here all four stay on the kernels. Each kernel launch counts as a mixed
    // fallback, so the last two counters agree.
    EXPECT_EQ(s.cublas_fast_matmul_launches, volta ? 2u : 0u);
    EXPECT_EQ(s.mixed_matmul_fallback_launches, volta ? 2u : 4u);
    EXPECT_EQ(s.reference_matmul_launches, volta ? 2u : 4u);
}

// cuBLAS configurations decided at start-up; each never fails the backend.
TEST(CublasStartUp, ExplicitLibraryChoices) {
    // The variable holds either the word available or the beginning of the status text that
    // start-up should leave behind.
    const char* expected = std::getenv("ZFAKE_EXPECT_CUBLAS");
    if (!expected) GTEST_SKIP() << "run by the cuBLAS configuration entries";
    ASSERT_TRUE(start()) << driver().error();
    // Held to the end of the test, because every later driver call is a _locked query, including
    // the one beside the handle count.
    std::lock_guard lock(driver().mutex());
    const std::string want = expected;
    const std::string status = driver().cublas_status_locked();
    if (want == "available") {
        EXPECT_TRUE(driver().cublas_available_locked()) << status;
        EXPECT_EQ(status, "");
        // ZFAKE_EXPECT_LIBRARY must be set whenever the expected state is available, as its value
        // is compared as a string. For ZFAKE_EXPECT_NO_GEMM_EX only its presence matters.
        EXPECT_EQ(driver().cublas_library_locked(), std::getenv("ZFAKE_EXPECT_LIBRARY"));
        EXPECT_EQ(driver().cublas_gemm_ex_available_locked(), std::getenv("ZFAKE_EXPECT_NO_GEMM_EX") == nullptr);
    } else {
        EXPECT_FALSE(driver().cublas_available_locked());
        EXPECT_EQ(driver().cublas_library_locked(), "");
        EXPECT_EQ(status.rfind(want, 0), 0u) << status;
    }
    // The lookup gives null in configurations where this library is not loaded, and the handle
    // check is then left out.
    auto live = loaded_symbol<int (*)()>("libcublas.so.13", "zfake_cublas_live_handles");
    if (live) {
        // A usable cuBLAS keeps exactly one handle. A library that was loaded but rejected must
        // keep none, so a handle made while probing it has to be destroyed.
        EXPECT_EQ(live(), driver().cublas_available_locked() ? 1 : 0);
    }
}

// Without the library's own status text the table gives it.
TEST(CublasStartUp, StatusTableWithoutTheLibraryText) {
    if (!std::getenv("ZFAKE_EXPECT_NO_STATUS_STRING")) GTEST_SKIP() << "run by its configuration entry";
    ASSERT_TRUE(start()) << driver().error();
    const uint64_t a = upload({1, 2, 3, 4}), c = allocate(4);
    ASSERT_TRUE(zevo_env_set("ZFAKE_CUBLAS_SGEMM_STATUS", "13"));
    // The same text is checked first through a real failure and then, below, by asking for table
    // entries directly.
    EXPECT_FALSE(driver().matmul_device_typed(a, a, c, 2, 2, 2, false, false, Compute::float32));
    EXPECT_EQ(driver().error(),
              "cuLaunchKernel(matmul_device_typed) via cublasSgemm_v2 failed: CUBLAS_STATUS_EXECUTION_FAILED");
    const struct {
        int status;
        const char* text;
    } table[] = {{0, "CUBLAS_STATUS_SUCCESS"},        {1, "CUBLAS_STATUS_NOT_INITIALIZED"},
                 {3, "CUBLAS_STATUS_ALLOC_FAILED"},   {7, "CUBLAS_STATUS_INVALID_VALUE"},
                 {8, "CUBLAS_STATUS_ARCH_MISMATCH"},  {11, "CUBLAS_STATUS_MAPPING_ERROR"},
                 {14, "CUBLAS_STATUS_INTERNAL_ERROR"}, {15, "CUBLAS_STATUS_NOT_SUPPORTED"},
                 {16, "CUBLAS_STATUS_LICENSE_ERROR"}, {2, "cuBLAS status 2"}, {-1, "cuBLAS status -1"}};
    // Codes without an entry, here 2 and -1, come back as their number, so an unknown status still
    // yields a readable message.
    for (const auto& row : table) EXPECT_EQ(driver().cublas_status_text(row.status), row.text);
}

}  // namespace
