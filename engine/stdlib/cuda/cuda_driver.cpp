/*
 * Brings the GPU driver up once, keeps the last error text, waits for queued work and tears
 * everything down at process exit. The first operation runs start-up, which goes from library to
 * entry points, device, context, kernel module and finally cuBLAS; the outcome is cached. Later
 * operations pass through prepare_locked, which reuses that outcome and makes the context current.
 * Shutdown releases these in an order that respects their dependencies and marks start-up as
 * failed, which stops later operations at the same gate.
 */
#include "stdlib/cuda/cuda_driver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/environment.h"

namespace ZevoStd {

namespace {

// The driver's versioned name. The unversioned "libcuda.so" is, on toolkit
// installs, a link stub that answers every call with an error, so it is
// never loaded.
constexpr const char* kDriverLibrary = "libcuda.so.1";

}  // namespace

std::optional<int32_t> parse_cuda_device_ordinal(const std::string& text) {
    // strtoll sets errno on a range error but never clears it, so an old ERANGE would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // An empty text or "x" consumes nothing, and "1x" leaves a rest; both give no value. "-1"
    // passes here and is refused by start-up.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE) return std::nullopt;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

ZevoCudaDriver& ZevoCudaDriver::instance() {
    // Deliberately never destroyed (see the header); the exit hook only
    // releases the device.
    static ZevoCudaDriver* driver = [] {
        auto* d = new ZevoCudaDriver();
        // Registered once, together with the creation. Exit handlers and static destructors run in
        // reverse order, so statics completed before this point are destroyed after the device is
        // gone.
        std::atexit([] { instance().shutdown(); });
        return d;
    }();
    return *driver;
}

uint64_t ZevoCudaDriver::storage_size(TensorStorage storage) noexcept {
    switch (storage) {
        case TensorStorage::float32:
        case TensorStorage::uint32:
            return 4;
        case TensorStorage::float16:
        case TensorStorage::bfloat16:
            return 2;
    }
    // Reached only by a value cast from outside the enumeration.
    return 0;
}

// Returns a copy because another thread may change the text as soon as the lock is released.
std::string ZevoCudaDriver::error() {
    std::lock_guard lock(mutex_);
    return last_error_;
}

std::string ZevoCudaDriver::result_text(CUresult result) const {
    std::string text;
    const char* name = nullptr;
    // The lookup is optional and may be unbound. The name then stays null and the text falls back
    // to the number, such as "CUDA error 2".
    if (api_.cuGetErrorName) api_.cuGetErrorName(result, &name);
    if (name && *name) {
        text = name;
    } else {
        text = "CUDA error " + std::to_string(result);
    }
    const char* description = nullptr;
    if (api_.cuGetErrorString) api_.cuGetErrorString(result, &description);
    if (description && *description) {
        text += ": ";
        text += description;
    }
    return text;
}

// Writes last_error_, so the caller must hold the mutex although the name does not say so. Success
// leaves an older text in place.
bool ZevoCudaDriver::require(CUresult result, std::string_view operation) {
    if (result == ZevoCudaApi::kSuccess) return true;
    last_error_.assign(operation);
    last_error_ += " failed: ";
    last_error_ += result_text(result);
    return false;
}

bool ZevoCudaDriver::initialize_locked() {
    if (attempted_) return available_;
    // Set before the attempt, so a failure is not retried. Whatever start_locked had obtained by
    // then stays in the members until shutdown releases it.
    attempted_ = true;
    available_ = start_locked();
    if (available_) last_error_.clear();
    return available_;
}

bool ZevoCudaDriver::bind_entry_points_locked() {
// The stringised name is both the field and the symbol looked up, so a suffix such as _v2 has to
// be part of the list entry.
#define ZEVO_CUDA_BIND_REQUIRED(name, type)                                                 \
    api_.name = reinterpret_cast<type>(zevo_library_symbol(driver_library_, #name));        \
    if (!api_.name) {                                                                       \
        last_error_ = "CUDA driver symbol is unavailable: " #name;                          \
        return false;                                                                       \
    }
    ZEVO_CUDA_REQUIRED_ENTRIES(ZEVO_CUDA_BIND_REQUIRED)
#undef ZEVO_CUDA_BIND_REQUIRED
#define ZEVO_CUDA_BIND_OPTIONAL(name, type) \
    api_.name = reinterpret_cast<type>(zevo_library_symbol(driver_library_, #name));
    ZEVO_CUDA_OPTIONAL_ENTRIES(ZEVO_CUDA_BIND_OPTIONAL)
#undef ZEVO_CUDA_BIND_OPTIONAL
    return true;
}

bool ZevoCudaDriver::start_locked() {
    // Only the exact value "1" disables the backend; "0", "true" or an unset variable let start-up
    // go on.
    if (zevo_env_get("ZEVO_CUDA_DISABLE") == std::optional<std::string>("1")) {
        last_error_ = "CUDA backend disabled by ZEVO_CUDA_DISABLE=1";
        return false;
    }
    driver_library_ = zevo_library_open(kDriverLibrary);
    if (!driver_library_) {
        last_error_ = "NVIDIA CUDA driver library was not found";
        return false;
    }
    if (!bind_entry_points_locked()) return false;

    // cuInit has to succeed before other driver calls can work.
    if (!require(api_.cuInit(0), "cuInit")) return false;
    int count = 0;
    if (!require(api_.cuDeviceGetCount(&count), "cuDeviceGetCount")) return false;
    device_count_ = count;
    if (device_count_ < 1) {
        last_error_ = "no CUDA device is available";
        return false;
    }

    const std::optional<std::string> ordinal_text = zevo_env_get("ZEVO_CUDA_DEVICE");
    // An empty variable counts as unset and leaves the ordinal at 0.
    if (ordinal_text && !ordinal_text->empty()) {
        const std::optional<int32_t> ordinal = parse_cuda_device_ordinal(*ordinal_text);
        // With two devices "0" and "1" are accepted, while "2", "-1" and "1x" fail start-up
        // instead of falling back to device 0.
        if (!ordinal || *ordinal < 0 || *ordinal >= device_count_) {
            last_error_ = "ZEVO_CUDA_DEVICE must be an available zero-based CUDA device index";
            return false;
        }
        device_ordinal_ = *ordinal;
    }
    if (!require(api_.cuDeviceGet(&device_, device_ordinal_), "cuDeviceGet")) return false;

    char name[256] = {};
    if (!require(api_.cuDeviceGetName(name, sizeof name, device_), "cuDeviceGetName")) return false;
    // strnlen bounds the length even if the name fills the buffer without a terminator.
    device_name_.assign(name, strnlen(name, sizeof name));

    int major = 0;
    int minor = 0;
    if (!require(api_.cuDeviceComputeCapability(&major, &minor, device_), "cuDeviceComputeCapability")) {
        return false;
    }
    capability_major_ = major;
    capability_minor_ = minor;
    size_t total = 0;
    if (!require(api_.cuDeviceTotalMem_v2(&total, device_), "cuDeviceTotalMem")) return false;
    total_memory_ = total;
    // Creation also makes the context current on this thread, which the module load below relies
    // on.
    if (!require(api_.cuCtxCreate_v2(&context_, 0, device_), "cuCtxCreate")) return false;

    const CUresult loaded = api_.cuModuleLoadData(&module_, kZevoPtxModule);
    if (loaded != ZevoCudaApi::kSuccess) {
        last_error_ = "cuModuleLoadData failed: " + result_text(loaded);
        return false;
    }
    // kernel_locked indexes this array with the CudaKernel value, so the enumeration and
    // kCudaKernelEntries must keep the same order.
    for (size_t i = 0; i < kCudaKernelCount; ++i) {
        const std::string_view entry = kCudaKernelEntries[i];
        std::string label = "cuModuleGetFunction";
        if (i > 0) {
            label += '(';
            // An entry zevo_x is labelled cuModuleGetFunction(x). substr throws on a text shorter
            // than five characters, so names after the first need at least that length.
            label += entry.substr(5);  // without "zevo_"
            label += ')';
        }
        if (!require(api_.cuModuleGetFunction(&kernels_[i], module_, kCudaKernelEntries[i]), label)) return false;
    }
    initialize_optional_cublas_locked();
    return true;
}

void ZevoCudaDriver::initialize_optional_cublas_locked() { cublas_.initialize(platform_cublas_loader()); }

bool ZevoCudaDriver::prepare_locked() {
    if (!initialize_locked()) return false;
    // Cleared only after start-up succeeded, so the reason for a failed start survives. The
    // context is then set on every call because CUDA keeps the current context per thread.
    last_error_.clear();
    return require(api_.cuCtxSetCurrent(context_), "cuCtxSetCurrent");
}

bool ZevoCudaDriver::synchronize() {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    // Blocks with the mutex held, so driver work from other threads waits until the queue is
    // empty.
    return require(api_.cuCtxSynchronize(), "cuCtxSynchronize");
}

void ZevoCudaDriver::shutdown() {
    std::lock_guard lock(mutex_);
    if (shut_down_) return;
    shut_down_ = true;
    // Exit can come without a start or after a partial one, hence the null tests throughout.
    // Queued kernels may still use the buffers, so the wait precedes the frees.
    if (context_) {
        if (api_.cuCtxSetCurrent) api_.cuCtxSetCurrent(context_);
        if (api_.cuCtxSynchronize) api_.cuCtxSynchronize();
    }
    // The handle belongs to the context, so it goes first.
    cublas_.shutdown(platform_cublas_loader());
    if (api_.cuMemFree_v2) {
        for (const auto& [handle, record] : allocations_) api_.cuMemFree_v2(record.address);
    }
    // Handles still held by tensors no longer match a record after this.
    allocations_.clear();
    stats_.allocated_bytes = 0;
    // The module lives in the context and is unloaded while that still exists.
    if (module_ && api_.cuModuleUnload) api_.cuModuleUnload(module_);
    if (context_ && api_.cuCtxDestroy_v2) api_.cuCtxDestroy_v2(context_);
    module_ = nullptr;
    context_ = nullptr;
    kernels_.fill(nullptr);
    // Nothing may reach the library once it is gone: start-up reads as
    // failed from here on, so every operation stops before a driver call.
    attempted_ = true;
    available_ = false;
    last_error_ = "CUDA backend was shut down at process exit";
    // The pointers lead into the library, so they are cleared before it is closed.
    api_ = CudaEntryPoints{};
    zevo_library_close(driver_library_);
    driver_library_ = nullptr;
}

}  // namespace ZevoStd
