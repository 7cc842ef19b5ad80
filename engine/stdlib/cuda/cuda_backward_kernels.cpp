/*
 * Queues gradient kernels for relu, gelu and embedding lookups on the GPU, and lets other code set
 * the driver's error text. A launch passes through fixed stages under one hold of the driver
 * mutex: prepare the driver, check sizes, turn handles into device addresses, pack the arguments,
 * launch. A failed stage ends the call before anything is queued. True means the launch was
 * accepted, so the results still need a later synchronisation.
 */
#include "stdlib/cuda/cuda_backward_kernels.h"

#include <mutex>
#include <string>

#include "stdlib/cuda/cuda_driver.h"

namespace ZevoStd {

namespace {

using Storage = ZevoCudaDriver::TensorStorage;
using Kind = ZevoCudaDriver::KernelKind;

}  // namespace

bool ag_cuda_activation_backward_f32(bool gelu, uint64_t input, uint64_t gradient_output, uint64_t gradient_input,
                                     uint64_t count) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    if (!driver.prepare_locked()) return false;
    const std::string base = gelu ? "gelu_backward_f32" : "relu_backward_f32";
    uint32_t n = 0;
    ZevoCudaDriver::CUdeviceptr in = 0, out_grad = 0, in_grad = 0;
    // The count check comes first because it fills n. The chain ends at the first refusal, so the
    // error text belongs to the check that failed.
    if (!driver.kernel_count_locked(count, n, base) ||
        !driver.resolve_storage_range_locked(input, 0, count, Storage::float32, in, base + "(input)") ||
        !driver.resolve_storage_range_locked(gradient_output, 0, count, Storage::float32, out_grad,
                                             base + "(gradient_output)") ||
        !driver.resolve_storage_range_locked(gradient_input, 0, count, Storage::float32, in_grad,
                                             base + "(gradient_input)")) {
        return false;
    }
    // The driver takes pointers to the arguments, in the kernel's parameter order, and copies the
    // values during the launch call, so locals are enough.
    void* parameters[] = {&in, &out_grad, &in_grad, &n};
    const CudaKernel kernel = gelu ? CudaKernel::gelu_backward_f32 : CudaKernel::relu_backward_f32;
    return driver.launch_1d_locked(driver.kernel_locked(kernel), parameters, n, "cuLaunchKernel(" + base + ")",
                                   gelu ? Kind::gelu : Kind::relu);
}

bool ag_cuda_embedding_backward_f32(uint64_t ids, uint64_t gradient_output, uint64_t gradient_weight,
                                    uint64_t vocabulary, uint64_t tokens, uint64_t dimensions) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    if (!driver.prepare_locked()) return false;
    if (vocabulary == 0 || tokens == 0 || dimensions == 0) {
        return driver.fail_locked("embedding_backward_f32 received invalid dimensions");
    }
    // Dividing avoids an overflow in the check itself, and the zero test above keeps the divisor
    // valid. With 768 dimensions the limit is 5592405 rows, since 5592406 x 768 is 4294967808,
    // just past 4294967295. Passing also means the casts below lose nothing.
    if (vocabulary > UINT32_MAX / dimensions || tokens > UINT32_MAX / dimensions) {
        return driver.fail_locked("embedding_backward_f32 exceeds the uint32 CUDA kernel index limit");
    }
    if (gradient_weight == ids || gradient_weight == gradient_output) {
        return driver.fail_locked("embedding_backward_f32 requires a fresh gradient allocation");
    }
    ZevoCudaDriver::CUdeviceptr id = 0, out_grad = 0, weight_grad = 0;
    if (!driver.resolve_storage_range_locked(ids, 0, tokens, Storage::uint32, id, "embedding_backward_f32(ids)") ||
        !driver.resolve_storage_range_locked(gradient_output, 0, tokens * dimensions, Storage::float32, out_grad,
                                             "embedding_backward_f32(gradient_output)") ||
        !driver.resolve_storage_range_locked(gradient_weight, 0, vocabulary * dimensions, Storage::float32,
                                             weight_grad, "embedding_backward_f32(gradient_weight)")) {
        return false;
    }
    uint32_t v = static_cast<uint32_t>(vocabulary), t = static_cast<uint32_t>(tokens),
             d = static_cast<uint32_t>(dimensions);
    void* parameters[] = {&id, &out_grad, &weight_grad, &v, &t, &d};
    // The launch count is d, not the token count: 64 tokens of 16 dimensions launch with a count
    // of 16.
    return driver.launch_1d_locked(driver.kernel_locked(CudaKernel::embedding_backward_f32), parameters, d,
                                   "cuLaunchKernel(embedding_backward_f32)", Kind::embedding);
}

// Locks the mutex itself, so a caller that already holds it would deadlock.
void ag_cuda_set_error(const char* text) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::lock_guard lock(driver.mutex());
    driver.fail_locked(text);
}

}  // namespace ZevoStd
