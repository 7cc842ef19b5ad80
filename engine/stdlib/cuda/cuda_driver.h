#pragma once
// The one process-wide gateway to an NVIDIA GPU. The driver library is bound
// at run time by name (nothing of CUDA is linked); start-up is tried once per
// process at first use, and a failure is final: CUDA stays unavailable and
// the last error text says why.

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/dynamic_library.h"

namespace ZevoStd {

class ZevoCudaDriver {
public:
    // The singleton, built on first use and torn down at process exit.
    static ZevoCudaDriver& instance();

    ZevoCudaDriver(const ZevoCudaDriver&) = delete;
    ZevoCudaDriver& operator=(const ZevoCudaDriver&) = delete;

    // With mutex() held: runs start-up once and returns whether CUDA is
    // available; later calls return the cached answer and change nothing.
    bool initialize_locked();

    // A copy of the last error text.
    std::string error();

    // The device ordinal chosen at start-up (ZEVO_CUDA_DEVICE, default 0).
    int32_t selected_device_locked() const { return device_ordinal_; }

    std::mutex& mutex() { return mutex_; }

private:
    ZevoCudaDriver() = default;
    ~ZevoCudaDriver();

    ZevoLibrary driver_library_ = nullptr;
    int32_t device_ordinal_ = 0;
    std::string last_error_;
    bool available_ = false;
    bool attempted_ = false;
    std::mutex mutex_;
};

}  // namespace ZevoStd
