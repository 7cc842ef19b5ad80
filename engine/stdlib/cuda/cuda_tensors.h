#pragma once
// The tensor side of the CUDA backend: typed device buffers for tensors,
// uploads, results that exist only on the device, bringing device values
// back to the host on demand, whole-buffer copies, the consistency checks
// every device operation makes on its operands, and the one error form of
// driver failures. Every message is "<name>(): ..." at line.
//
// Lock order: nothing here holds the heap mutex while it calls the driver.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "stdlib/cuda/cuda_driver.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/value.h"

namespace ZevoStd {

using TensorStorage = ZevoCudaDriver::TensorStorage;

// Throws "<name>(): CUDA backend failed: " and the driver's last error text.
[[noreturn]] void ag_cuda_fail(std::string_view name, int32_t line);

// Starts the driver (once per process) under its mutex; a failure goes to
// ag_cuda_fail.
void ag_cuda_require_driver(std::string_view name, int32_t line);

// Whether the tensor's elements live on the GPU (a non-zero device handle).
bool ag_tensor_is_resident(const GCTensor* tensor) noexcept;

// A new device buffer of count elements of storage.
AgCudaAllocationRef ag_cuda_allocate_kind(std::string_view name, uint64_t count, TensorStorage storage,
                                          int32_t line);

// Makes a host tensor resident with a valid host mirror; a resident tensor
// is only checked. Refuses float64 and a stale host copy before the driver.
void ag_cuda_upload(GCTensor* tensor, std::string_view name, int32_t line);

// A new device-only tensor whose uninitialized device buffer the caller
// fills by kernels. Records op and parents (with their versions) only when
// requires_grad and op is not leaf; shape and parents are taken over.
Value ag_make_cuda_tensor(std::string_view name, std::vector<uint64_t>&& shape, bool requires_grad, TensorOp op,
                          std::vector<GCTensor*>&& parents, int32_t line, TensorDType dtype);

// Makes a resident tensor's host copy current (charging a mirror it did not
// have); nothing for a CPU tensor or a valid mirror. A non-finite device
// value refuses and leaves the tensor device-only.
void ag_cuda_materialize_host(GCTensor* tensor, std::string_view name, int32_t line);

// Copies a whole device buffer into another of equal size and storage.
void ag_cuda_copy_all(std::string_view name, const AgCudaAllocation& source, const AgCudaAllocation& destination,
                      int32_t line);

// float32, float16, bfloat16 -> storage 0, 1, 2; anything else refuses.
TensorStorage ag_cuda_storage_for_dtype(std::string_view name, TensorDType dtype, int32_t line);

// Residency and consistency of a device operand; also starts the driver.
void ag_cuda_require_tensor(std::string_view name, const GCTensor* tensor, int32_t line);
// The tensor's dtype is float32 (residency is not checked).
void ag_cuda_require_float32(std::string_view name, const GCTensor* tensor, int32_t line);
// Both resident and consistent, on one device.
void ag_cuda_require_same_device(std::string_view name, const GCTensor* a, const GCTensor* b, int32_t line);
// A float32 gradient or state buffer of the tensor's count on its device.
void ag_cuda_require_f32_allocation(std::string_view name, const GCTensor* tensor,
                                    const AgCudaAllocationRef& allocation, std::string_view buffer_name,
                                    int32_t line);

// The device handle of a resident tensor (0 for a CPU tensor).
inline uint64_t ag_cuda_handle(const GCTensor* tensor) noexcept {
    return tensor->device_data ? tensor->device_data->handle : 0;
}

}  // namespace ZevoStd
