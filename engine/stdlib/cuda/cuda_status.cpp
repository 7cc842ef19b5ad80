// Reading back one status word: the only device-to-host copy a device
// forward makes on its own, counted apart from data downloads.

#include <mutex>

#include "stdlib/cuda/cuda_driver.h"

namespace ZevoStd {

bool ZevoCudaDriver::read_status_u32(uint64_t handle, uint32_t& word) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    CUdeviceptr address = 0;
    if (!resolve_storage_range_locked(handle, 0, 1, TensorStorage::float32, address, "read_status_u32")) {
        return false;
    }
    if (!require(api_.cuMemcpyDtoH_v2(&word, address, sizeof word), "cuMemcpyDtoH(read_status_u32)")) return false;
    stats_.add(stats_.control_d2h_bytes, sizeof word);
    return true;
}

}  // namespace ZevoStd
