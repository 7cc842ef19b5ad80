/*
 * Launches forward kernels on device tensors that are named by 64-bit handles. Each function locks
 * the driver mutex, calls prepare_locked, turns handles into device addresses, packs pointers to
 * the arguments and launches. The lock is held to the end because the driver calls with the
 * _locked suffix share the one ZevoCudaDriver instance. A false return stops the sequence at the
 * first failing step, so nothing is launched with an unresolved address. Element counts are
 * narrowed to uint32 for the kernels, which is why the size limits are tested before the casts.
 */
#include "stdlib/cuda/cuda_forward.h"

#include <cmath>
#include <mutex>
#include <string>

#include "stdlib/cuda/cuda_driver.h"

namespace ZevoStd {

namespace {

using Storage = ZevoCudaDriver::TensorStorage;
using Kind = ZevoCudaDriver::KernelKind;

// Selects the operation in binary_handles_locked; the gradient rules pass 0 to the same call for
// addition.
constexpr uint32_t kOpSubtract = 1;

}  // namespace

// Makes no check of its own: the handles and the count go straight to binary_handles_locked, and
// the && skips that call when preparation has failed.
bool ag_cuda_subtract_f32(uint64_t left, uint64_t right, uint64_t output, uint64_t count) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    return driver.prepare_locked() &&
           driver.binary_handles_locked(left, right, output, count, kOpSubtract, "cuLaunchKernel(subtract_f32)");
}

// Adds one bias row to every row of the input. Only the bias is barred from being the output, so
// input and output may be the same handle: each result depends on the input element at its own
// position.
bool ag_cuda_bias_add_f32(uint64_t input, uint64_t bias, uint64_t output, uint64_t rows, uint64_t cols) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    if (!driver.prepare_locked()) return false;
    if (rows == 0 || cols == 0) return driver.fail_locked("bias_add_f32 requires non-zero rows and columns");
    // Every row reads the same cols bias values, so writing a result over them would change what
    // later rows add.
    if (bias == output) return driver.fail_locked("bias_add_f32 does not permit output to alias the broadcast bias");
    // Dividing instead of multiplying keeps the test itself from overflowing, and it relies on the
    // zero check above for a non-zero divisor. With cols = 65536 the quotient is 65535, so 65535
    // rows pass and 65536 rows, exactly 2^32 elements, are refused.
    if (cols > UINT32_MAX || rows > UINT32_MAX / cols) {
        return driver.fail_locked("bias_add_f32 exceeds the uint32 CUDA kernel index limit");
    }
    uint32_t count = static_cast<uint32_t>(rows * cols);
    uint32_t columns = static_cast<uint32_t>(cols);
    ZevoCudaDriver::CUdeviceptr in = 0, b = 0, out = 0;
    if (!driver.resolve_storage_range_locked(input, 0, count, Storage::float32, in, "bias_add_f32(input)") ||
        !driver.resolve_storage_range_locked(bias, 0, cols, Storage::float32, b, "bias_add_f32(bias)") ||
        !driver.resolve_storage_range_locked(output, 0, count, Storage::float32, out, "bias_add_f32(output)")) {
        return false;
    }
    // The driver takes an array of pointers to the argument values, in the order of the kernel's
    // parameters. It copies the values during the launch call, so locals are sufficient here.
    void* parameters[] = {&in, &b, &out, &count, &columns};
    return driver.launch_1d_locked(driver.kernel_locked(CudaKernel::bias_add_f32), parameters, count,
                                   "cuLaunchKernel(bias_add_f32)", Kind::elementwise);
}

bool ag_cuda_activation_f32(bool gelu, uint64_t input, uint64_t output, uint64_t count) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    if (!driver.prepare_locked()) return false;
    // Prefix for the error labels, so a failed input lookup is reported as "relu_f32(input)" or
    // "gelu_f32(input)".
    const std::string base = gelu ? "gelu_f32" : "relu_f32";
    uint32_t n = 0;
    ZevoCudaDriver::CUdeviceptr in = 0, out = 0;
    // kernel_count_locked has to come first: it fills n, the 32-bit count the kernel receives, and
    // a refused count skips both lookups.
    if (!driver.kernel_count_locked(count, n, base) ||
        !driver.resolve_storage_range_locked(input, 0, count, Storage::float32, in, base + "(input)") ||
        !driver.resolve_storage_range_locked(output, 0, count, Storage::float32, out, base + "(output)")) {
        return false;
    }
    void* parameters[] = {&in, &out, &n};
    const CudaKernel kernel = gelu ? CudaKernel::gelu_f32 : CudaKernel::relu_f32;
    return driver.launch_1d_locked(driver.kernel_locked(kernel), parameters, n, "cuLaunchKernel(" + base + ")",
                                   gelu ? Kind::gelu : Kind::relu);
}

bool ag_cuda_sum_f32(uint64_t input, uint64_t output, uint64_t count) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    if (!driver.prepare_locked()) return false;
    uint32_t n = 0;
    ZevoCudaDriver::CUdeviceptr in = 0, out = 0;
    // The input range covers count elements, but the output needs room for a single float.
    if (!driver.kernel_count_locked(count, n, "sum_f32") ||
        !driver.resolve_storage_range_locked(input, 0, count, Storage::float32, in, "sum_f32(input)") ||
        !driver.resolve_storage_range_locked(output, 0, 1, Storage::float32, out, "sum_f32(output)")) {
        return false;
    }
    void* parameters[] = {&in, &out, &n};
    // One thread adds in index order, so the sum does not depend on timing.
    const ZevoCudaDriver::CUresult result = driver.entry_points_locked().cuLaunchKernel(
        driver.kernel_locked(CudaKernel::sum_f32), 1, 1, 1, 1, 1, 1, 0, nullptr, parameters, nullptr);
    // A launch is asynchronous, so success means that the driver accepted the work, not that the
    // sum can already be read from output.
    if (!driver.require(result, "cuLaunchKernel(sum_f32)")) return false;
    // The other launches hand their Kind to launch_1d_locked. This one calls the driver entry
    // point directly, so it is recorded here, and only after it succeeded.
    driver.record_kernel_locked(Kind::reduction);
    return true;
}

// Runs two kernels in a fixed order: the first writes saved_max and saved_inv_sum for each row,
// the second reads them to form the mean loss. If the second launch fails, the statistics may
// already have been overwritten.
bool ag_cuda_cross_entropy_ids_f32(uint64_t logits, uint64_t ids, uint64_t loss, uint64_t saved_max,
                                   uint64_t saved_inv_sum, uint64_t rows, uint64_t classes) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    if (!driver.prepare_locked()) return false;
    // Both factors are bounded before they are multiplied, so the 64-bit product cannot wrap.
    // 65536 rows of 65536 classes are refused, as the product is 2^32.
    if (rows == 0 || classes < 2 || rows > UINT32_MAX || classes > UINT32_MAX || rows * classes > UINT32_MAX) {
        return driver.fail_locked("cross_entropy_ids_f32 received invalid dimensions");
    }
    // Compares each of the ten handle pairs once, with j starting after i. Two handles that are
    // both 0 count as equal and are refused too.
    const uint64_t handles[] = {logits, ids, loss, saved_max, saved_inv_sum};
    for (size_t i = 0; i < 5; ++i) {
        for (size_t j = i + 1; j < 5; ++j) {
            if (handles[i] == handles[j]) {
                return driver.fail_locked("cross_entropy_ids_f32 requires pairwise-distinct logical buffers");
            }
        }
    }
    ZevoCudaDriver::CUdeviceptr x = 0, id = 0, out = 0, mx = 0, inv = 0;
    if (!driver.resolve_storage_range_locked(logits, 0, rows * classes, Storage::float32, x,
                                             "cross_entropy_ids_f32(logits)") ||
        !driver.resolve_storage_range_locked(ids, 0, rows, Storage::uint32, id, "cross_entropy_ids_f32(ids)") ||
        !driver.resolve_storage_range_locked(loss, 0, 1, Storage::float32, out, "cross_entropy_ids_f32(loss)") ||
        !driver.resolve_storage_range_locked(saved_max, 0, rows, Storage::float32, mx,
                                             "cross_entropy_ids_f32(saved_max)") ||
        !driver.resolve_storage_range_locked(saved_inv_sum, 0, rows, Storage::float32, inv,
                                             "cross_entropy_ids_f32(saved_inv_sum)")) {
        return false;
    }
    uint32_t r = static_cast<uint32_t>(rows), c = static_cast<uint32_t>(classes);
    void* stats[] = {&x, &mx, &inv, &r, &c};
    if (!driver.launch_1d_locked(driver.kernel_locked(CudaKernel::cross_entropy_ids_stats_f32), stats, r,
                                 "cuLaunchKernel(cross_entropy_ids_stats_f32)", Kind::cross_entropy)) {
        return false;
    }
    // The loss kernel is launched with size 1, so a single thread adds the rows and the result
    // does not depend on timing.
    void* mean[] = {&x, &id, &mx, &inv, &out, &r, &c};
    return driver.launch_1d_locked(driver.kernel_locked(CudaKernel::cross_entropy_ids_loss_f32), mean, 1,
                                   "cuLaunchKernel(cross_entropy_ids_loss_f32)", Kind::cross_entropy);
}

bool ag_cuda_embedding_f32(uint64_t weight, uint64_t ids, uint64_t output, uint64_t vocabulary, uint64_t count,
                           uint64_t dimensions) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    if (!driver.prepare_locked()) return false;
    if (static_cast<uint32_t>(vocabulary) == 0 || static_cast<uint32_t>(count) == 0 ||
        static_cast<uint32_t>(dimensions) == 0) {
        return driver.fail_locked("embedding_f32 received invalid dimensions");
    }
    if (vocabulary * dimensions > UINT32_MAX || count * dimensions > UINT32_MAX) {
        return driver.fail_locked("embedding_f32 exceeds the uint32 CUDA kernel index limit");
    }
    // An output element reads weight at a position chosen by an id, and each id serves a whole
    // output row, so overwriting either input would spoil later reads.
    if (output == weight || output == ids) return driver.fail_locked("embedding_f32 requires a fresh output allocation");
    ZevoCudaDriver::CUdeviceptr w = 0, id = 0, out = 0;
    if (!driver.resolve_storage_range_locked(weight, 0, vocabulary * dimensions, Storage::float32, w,
                                             "embedding_f32(weight)") ||
        !driver.resolve_storage_range_locked(ids, 0, count, Storage::uint32, id, "embedding_f32(ids)") ||
        !driver.resolve_storage_range_locked(output, 0, count * dimensions, Storage::float32, out,
                                             "embedding_f32(output)")) {
        return false;
    }
    // The launch size is the number of output elements, not of ids. With ids {2, 0} and 3
    // dimensions there are 6: element 4 uses ids[4 / 3] = ids[1] = 0 and column 4 mod 3 = 1, so it
    // copies weight[1].
    uint32_t total = static_cast<uint32_t>(count * dimensions);
    uint32_t v = static_cast<uint32_t>(vocabulary), d = static_cast<uint32_t>(dimensions);
    void* parameters[] = {&w, &id, &out, &total, &v, &d};
    return driver.launch_1d_locked(driver.kernel_locked(CudaKernel::embedding_f32), parameters, total,
                                   "cuLaunchKernel(embedding_f32)", Kind::embedding);
}

bool ag_cuda_layer_norm_f32(uint64_t input, uint64_t weight, uint64_t bias, uint64_t output, uint64_t saved_mean,
                            uint64_t saved_rstd, uint64_t rows, uint64_t features, float epsilon) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    if (!driver.prepare_locked()) return false;
    // One non-zero statistics handle is enough to turn saving on, and then both handles are
    // resolved and must differ.
    const bool save = saved_mean != 0 || saved_rstd != 0;
    // The isfinite test is needed for NaN, which would slip through both range comparisons because
    // each is false for it.
    if (static_cast<uint32_t>(rows) == 0 || static_cast<uint32_t>(features) == 0 || !std::isfinite(epsilon) ||
        epsilon < 1e-12f || epsilon > 0.1f) {
        return driver.fail_locked("layer_norm_f32 received invalid dimensions or epsilon");
    }
    if (rows * features > UINT32_MAX) return driver.fail_locked("layer_norm_f32 exceeds the uint32 CUDA kernel index limit");
    if (output == input || (weight && output == weight) || (bias && output == bias)) {
        return driver.fail_locked("layer_norm_f32 requires a fresh output allocation");
    }
    if (save) {
        const uint64_t others[] = {output, input, weight, bias};
        bool clash = saved_mean == saved_rstd;
        // The h != 0 test keeps an absent weight or bias from counting as a clash with a
        // statistics handle that is 0.
        for (uint64_t h : others) clash = clash || (h != 0 && (h == saved_mean || h == saved_rstd));
        if (clash) return driver.fail_locked("layer_norm_f32 saved statistics must use distinct allocations");
    }
    const uint64_t n = rows * features;
    ZevoCudaDriver::CUdeviceptr in = 0, out = 0;
    if (!driver.resolve_storage_range_locked(input, 0, n, Storage::float32, in, "layer_norm_f32(input)") ||
        !driver.resolve_storage_range_locked(output, 0, n, Storage::float32, out, "layer_norm_f32(output)")) {
        return false;
    }
    // Absent buffers are passed as the input's address; the flags say so.
    ZevoCudaDriver::CUdeviceptr w = in, b = in, mean = in, rstd = in;
    // Short-circuiting skips the lookup of an absent buffer, so its address stays that of the
    // input set above.
    if ((weight && !driver.resolve_storage_range_locked(weight, 0, features, Storage::float32, w,
                                                        "layer_norm_f32(weight)")) ||
        (bias && !driver.resolve_storage_range_locked(bias, 0, features, Storage::float32, b, "layer_norm_f32(bias)")) ||
        (save && (!driver.resolve_storage_range_locked(saved_mean, 0, rows, Storage::float32, mean,
                                                       "layer_norm_f32(saved_mean)") ||
                  !driver.resolve_storage_range_locked(saved_rstd, 0, rows, Storage::float32, rstd,
                                                       "layer_norm_f32(saved_rstd)")))) {
        return false;
    }
    uint32_t r = static_cast<uint32_t>(rows), d = static_cast<uint32_t>(features);
    // The kernel must go by these flags and not by the addresses, since an absent buffer still has
    // a valid address.
    uint32_t has_weight = weight != 0, has_bias = bias != 0, save_stats = save;
    void* parameters[] = {&in, &w, &b, &out, &mean, &rstd, &r, &d, &epsilon, &has_weight, &has_bias, &save_stats};
    return driver.launch_1d_locked(driver.kernel_locked(CudaKernel::layer_norm_f32), parameters, r,
                                   "cuLaunchKernel(layer_norm_f32)", Kind::layer_norm);
}

}  // namespace ZevoStd
