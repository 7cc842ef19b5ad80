#include "stdlib/cuda/cuda_driver.h"

#include <cstdlib>
#include <cstring>

namespace ZevoStd {

namespace {

// The driver's versioned name. The unversioned "libcuda.so" is, on toolkit
// installs, a link stub that answers every call with an error, so it is
// never loaded.
constexpr const char* kDriverLibrary = "libcuda.so.1";

}  // namespace

ZevoCudaDriver& ZevoCudaDriver::instance() {
    static ZevoCudaDriver driver;
    return driver;
}

ZevoCudaDriver::~ZevoCudaDriver() { zevo_library_close(driver_library_); }

std::string ZevoCudaDriver::error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_error_;
}

bool ZevoCudaDriver::initialize_locked() {
    if (attempted_) return available_;
    attempted_ = true;
    const char* disable = std::getenv("ZEVO_CUDA_DISABLE");
    if (disable && std::strcmp(disable, "1") == 0) {
        last_error_ = "CUDA backend disabled by ZEVO_CUDA_DISABLE=1";
        return false;
    }
    driver_library_ = zevo_library_open(kDriverLibrary);
    if (!driver_library_) {
        last_error_ = "NVIDIA CUDA driver library was not found";
        return false;
    }
    // Binding the driver's entry points, the device and the kernel module is
    // not built yet; a loadable driver still leaves CUDA unavailable.
    last_error_ = "CUDA driver binding is not available in this build";
    return false;
}

}  // namespace ZevoStd
