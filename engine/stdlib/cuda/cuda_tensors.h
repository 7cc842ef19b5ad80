#pragma once
// The tensor side of the CUDA backend: turning driver failures into script
// errors and making host tensors resident.

#include <cstdint>
#include <string_view>

class GCTensor;

namespace ZevoStd {

// Throws "<name>(): CUDA backend failed: " and the driver's last error text.
[[noreturn]] void ag_cuda_fail(std::string_view name, int32_t line);

// Starts the driver (once per process) under its mutex; a failure goes to
// ag_cuda_fail.
void ag_cuda_require_driver(std::string_view name, int32_t line);

// Whether the tensor's elements live on the GPU.
bool ag_tensor_is_resident(const GCTensor* tensor) noexcept;

// The device path of an operation: starts the driver (its failure is the
// error) and refuses, as device-resident tensors cannot be made yet.
[[noreturn]] void ag_cuda_device_path(std::string_view name, int32_t line);

// Makes a host tensor resident with a valid host mirror. Refuses float64
// ("<name>(): resident CUDA storage supports float32, float16, or
// bfloat16") and a stale host copy before touching the driver.
void ag_cuda_upload(GCTensor* tensor, std::string_view name, int32_t line);

}  // namespace ZevoStd
