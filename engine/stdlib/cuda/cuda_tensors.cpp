#include "stdlib/cuda/cuda_tensors.h"

#include <mutex>
#include <string>

#include "stdlib/cuda/cuda_driver.h"
#include "stdlib/tensor/tensor_object.h"
#include "stdlib/tensor/tensor_values.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

void ag_cuda_fail(std::string_view name, int32_t line) {
    std::string message(name);
    message += "(): CUDA backend failed: ";
    message += ZevoCudaDriver::instance().error();
    throw JitThrow(std::move(message), line);
}

void ag_cuda_require_driver(std::string_view name, int32_t line) {
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    bool available;
    {
        std::lock_guard lock(driver.mutex());
        available = driver.initialize_locked();
    }
    if (!available) ag_cuda_fail(name, line);
}

void ag_cuda_upload(GCTensor* tensor, std::string_view name, int32_t line) {
    if (tensor->host.dtype == TensorDType::float64) {
        ag_fail(name, "(): resident CUDA storage supports float32, float16, or bfloat16", line);
    }
    if (!tensor->host.host_valid) ag_fail(name, "(): cannot upload a stale host mirror", line);
    ag_cuda_device_path(name, line);
}

bool ag_tensor_is_resident(const GCTensor* tensor) noexcept { return tensor->device_data != nullptr; }

void ag_cuda_device_path(std::string_view name, int32_t line) {
    ag_cuda_require_driver(name, line);
    // Device-resident tensors are not built yet, so even a started driver
    // cannot make or use a device buffer here.
    ag_fail(name, "(): CUDA backend failed: device-resident tensors are not available in this build", line);
}

}  // namespace ZevoStd
