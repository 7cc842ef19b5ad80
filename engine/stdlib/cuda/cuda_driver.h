#pragma once
// The one process-wide gateway to an NVIDIA GPU. The driver library is bound
// at run time by name (nothing of CUDA is linked); start-up is tried once per
// process at first use, and a failure is final: CUDA stays unavailable and
// the last error text says why.
//
// Device buffers are known outside this class only as opaque handles that
// map to an address, an element count and a storage kind. Every operation
// reports failure as false plus the last error text, never by exception.
//
// Locking: public methods take mutex() for their whole run; methods ending
// in "_locked" expect the caller to hold it. The mutex is not recursive.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dynamic_library.h"
#include "stdlib/cuda/cublas_binding.h"
#include "stdlib/cuda/cuda_driver_api.h"
#include "stdlib/cuda/cuda_kernels.h"
#include "stdlib/cuda/cuda_stats.h"

// Required entry points, bound in this order; a missing one fails start-up.
#define ZEVO_CUDA_REQUIRED_ENTRIES(X)                           \
    X(cuInit, ZevoCudaApi::cuInit_t)                            \
    X(cuDeviceGetCount, ZevoCudaApi::cuDeviceGetCount_t)        \
    X(cuDeviceGet, ZevoCudaApi::cuDeviceGet_t)                  \
    X(cuDeviceGetName, ZevoCudaApi::cuDeviceGetName_t)          \
    X(cuDeviceComputeCapability, ZevoCudaApi::cuDeviceComputeCapability_t) \
    X(cuDeviceTotalMem_v2, ZevoCudaApi::cuDeviceTotalMem_t)     \
    X(cuCtxCreate_v2, ZevoCudaApi::cuCtxCreate_t)               \
    X(cuCtxDestroy_v2, ZevoCudaApi::cuCtxDestroy_t)             \
    X(cuModuleLoadData, ZevoCudaApi::cuModuleLoadData_t)        \
    X(cuModuleUnload, ZevoCudaApi::cuModuleUnload_t)            \
    X(cuModuleGetFunction, ZevoCudaApi::cuModuleGetFunction_t)  \
    X(cuMemAlloc_v2, ZevoCudaApi::cuMemAlloc_t)                 \
    X(cuMemFree_v2, ZevoCudaApi::cuMemFree_t)                   \
    X(cuMemcpyHtoD_v2, ZevoCudaApi::cuMemcpyHtoD_t)             \
    X(cuMemcpyDtoH_v2, ZevoCudaApi::cuMemcpyDtoH_t)             \
    X(cuMemcpyDtoD_v2, ZevoCudaApi::cuMemcpyDtoD_t)             \
    X(cuCtxSetCurrent, ZevoCudaApi::cuCtxSetCurrent_t)          \
    X(cuLaunchKernel, ZevoCudaApi::cuLaunchKernel_t)            \
    X(cuCtxSynchronize, ZevoCudaApi::cuCtxSynchronize_t)

// Optional ones: only the wording of error texts depends on them.
#define ZEVO_CUDA_OPTIONAL_ENTRIES(X)                 \
    X(cuGetErrorName, ZevoCudaApi::cuGetErrorName_t) \
    X(cuGetErrorString, ZevoCudaApi::cuGetErrorString_t)

namespace ZevoStd {

// ZEVO_CUDA_DEVICE as a 32-bit ordinal: leading blanks and a sign allowed,
// the whole text consumed, no range error. The range check against the
// device count is start-up's.
std::optional<int32_t> parse_cuda_device_ordinal(const std::string& text);

// The driver entry points, null until bound.
struct CudaEntryPoints {
#define ZEVO_CUDA_ENTRY_FIELD(name, type) type name = nullptr;
    ZEVO_CUDA_REQUIRED_ENTRIES(ZEVO_CUDA_ENTRY_FIELD)
    ZEVO_CUDA_OPTIONAL_ENTRIES(ZEVO_CUDA_ENTRY_FIELD)
#undef ZEVO_CUDA_ENTRY_FIELD
};

// A plain mutex that, in builds with assertions, remembers its holder so a
// self-deadlock (a release of a device buffer inside a locked scope) can be
// told apart from a wait and turned into an abort with a message.
class CudaDriverMutex {
public:
    void lock() {
        mutex_.lock();
#ifndef NDEBUG
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
#endif
    }
    void unlock() {
#ifndef NDEBUG
        owner_.store(std::thread::id(), std::memory_order_relaxed);
#endif
        mutex_.unlock();
    }
    // Whether the calling thread holds the lock; always false without
    // assertions.
    bool held_by_caller() const noexcept {
#ifndef NDEBUG
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
#else
        return false;
#endif
    }

private:
    std::mutex mutex_;
#ifndef NDEBUG
    std::atomic<std::thread::id> owner_{};
#endif
};

class ZevoCudaDriver {
public:
    using CUresult = ZevoCudaApi::CUresult;
    using CUdeviceptr = ZevoCudaApi::CUdeviceptr;
    using CUfunction = ZevoCudaApi::CUfunction;

    // Element kind of a device buffer.
    enum class TensorStorage : uint32_t { float32 = 0, float16 = 1, bfloat16 = 2, uint32 = 3 };

    // Statistics class of a launch.
    enum class KernelKind : uint32_t {
        matmul = 0,
        elementwise = 1,
        relu = 2,
        gelu = 3,
        layer_norm = 4,
        embedding = 5,
        cross_entropy = 6,
        reference_attention = 7,
        parallel_attention = 8,
        warp_attention = 9,
        fused_attention = 10,
        transpose = 11,
        reduction = 12,
        optimizer = 13,
        storage_conversion = 14,
    };

    // Arithmetic of a device matrix product.
    enum class MatmulCompute : uint32_t { float32 = 0, float16 = 1, bfloat16 = 2 };

    struct DeviceAllocation {
        CUdeviceptr address = 0;
        uint64_t count = 0;
        TensorStorage storage = TensorStorage::float32;
    };

    // Bytes per element, 0 for an invalid kind.
    static uint64_t storage_size(TensorStorage storage) noexcept;

    // The singleton. It is never destroyed: at process exit the device is
    // torn down under the mutex and later frees become no-ops, so tensors
    // and statics released after that stay harmless.
    static ZevoCudaDriver& instance();

    ZevoCudaDriver(const ZevoCudaDriver&) = delete;
    ZevoCudaDriver& operator=(const ZevoCudaDriver&) = delete;

    CudaDriverMutex& mutex() { return mutex_; }

    // Start-up, once per process; later calls return the cached answer and
    // change nothing, the last error text included.
    bool initialize_locked();
    // Start-up, a cleared error text and the context made current: the
    // first steps of every device operation.
    bool prepare_locked();
    // True for result 0; otherwise the error becomes "<operation> failed: "
    // and the result's text.
    bool require(CUresult result, std::string_view operation);
    // The driver's name and description of a result.
    std::string result_text(CUresult result) const;

    // A copy of the last error text.
    std::string error();
    const std::string& last_error_locked() const { return last_error_; }
    void clear_error_locked() { last_error_.clear(); }
    // Sets the last error text and returns false: a refusal of a check.
    bool fail_locked(std::string_view text) {
        last_error_.assign(text);
        return false;
    }

    // Accepts 1..4294967295 elements into count32.
    bool kernel_count_locked(uint64_t count, uint32_t& count32, std::string_view label);
    // Checks a range of a buffer and yields its device address.
    bool resolve_storage_range_locked(uint64_t handle, uint64_t offset, uint64_t count, TensorStorage storage,
                                      CUdeviceptr& address, std::string_view label);
    // Allocates a typed buffer; handle must be 0 and receives the new one.
    bool allocate_storage_locked(uint64_t count, TensorStorage storage, uint64_t& handle, std::string_view label);
    // Frees the buffer and zeroes the handle; failures only set the error.
    void free_device(uint64_t& handle);
    void free_device_locked(uint64_t& handle);

    bool copy_storage(uint64_t source, uint64_t source_offset, uint64_t destination, uint64_t destination_offset,
                      uint64_t count);
    bool upload_f32(uint64_t handle, uint64_t offset, const float* source, uint64_t count);
    bool upload_u32(uint64_t handle, uint64_t offset, const uint32_t* source, uint64_t count);
    // Raw float16 or bfloat16 patterns into a buffer of that storage.
    bool upload_u16(uint64_t handle, TensorStorage storage, const uint16_t* source, uint64_t count);
    bool download_f32(uint64_t handle, std::vector<float>& out, uint64_t count, uint64_t offset);
    bool download_f32(uint64_t handle, uint64_t offset, float* destination, uint64_t count);
    bool download_u16(uint64_t handle, TensorStorage storage, std::vector<uint16_t>& out, uint64_t count,
                      uint64_t offset);
    bool synchronize();
    // The one 32-bit status word of a float32 buffer, counted as control
    // traffic.
    bool read_status_u32(uint64_t handle, uint32_t& word);

    // One thread per element: blocks of 256.
    bool launch_1d_locked(CUfunction kernel, void** parameters, uint32_t count, std::string_view label,
                          KernelKind kind);
    // One 32-thread warp per row: blocks of 128 threads, four rows each.
    bool launch_warp_rows_locked(CUfunction kernel, void** parameters, uint32_t rows, std::string_view label,
                                 KernelKind kind);
    void record_kernel_locked(KernelKind kind);
    void record_matmul_locked(bool cublas, MatmulCompute compute, bool fast, bool fallback, bool typed);

    // State other code may read or use while holding the mutex.
    const CudaEntryPoints& entry_points_locked() const { return api_; }
    ZevoCudaApi::CUcontext context_locked() const { return context_; }
    CUfunction kernel_locked(CudaKernel kernel) const { return kernels_[static_cast<size_t>(kernel)]; }
    int32_t selected_device_locked() const { return device_ordinal_; }
    int32_t device_count_locked() const { return device_count_; }
    int32_t capability_major_locked() const { return capability_major_; }
    int32_t capability_minor_locked() const { return capability_minor_; }
    uint64_t total_memory_locked() const { return total_memory_; }
    const std::string& device_name_locked() const { return device_name_; }
    CudaStats& stats_locked() { return stats_; }

    // The cuBLAS state the builtins report, decided once at start-up.
    bool cublas_available_locked() const { return cublas_.available(); }
    bool cublas_gemm_ex_available_locked() const { return cublas_.gemm_ex_available(); }
    bool cublas_disabled_locked() const { return cublas_.disabled; }
    const std::string& cublas_library_locked() const { return cublas_.library; }
    const std::string& cublas_status_locked() const { return cublas_.status; }

    // cuBLAS at start-up, after the kernels are bound; never fails it.
    void initialize_optional_cublas_locked();
    std::string cublas_status_text(int status) const { return cublas_.status_text(status); }

    // Row-major products C = op(A) x op(B): C is m x n float32, A is m x k
    // (stored k x m when transposed), B is k x n (stored n x k when
    // transposed). cuBLAS when it is loaded, else the module's kernels.
    bool matmul_device_typed(uint64_t left, uint64_t right, uint64_t output, uint32_t m, uint32_t n, uint32_t k,
                             bool transpose_left, bool transpose_right, MatmulCompute compute);
    bool launch_matmul_ex_locked(CUdeviceptr left, CUdeviceptr right, CUdeviceptr output, uint32_t m, uint32_t n,
                                 uint32_t k, bool transpose_left, bool transpose_right, MatmulCompute compute,
                                 std::string_view label);
    bool launch_matmul_typed_locked(CUdeviceptr left, TensorStorage left_storage, CUdeviceptr right,
                                    TensorStorage right_storage, CUdeviceptr output, uint32_t m, uint32_t n,
                                    uint32_t k, bool transpose_left, bool transpose_right, MatmulCompute compute,
                                    std::string_view label);
    // The product of host vectors through temporary device buffers; out
    // becomes m x n values.
    bool matmul_f32(const std::vector<float>& left, const std::vector<float>& right, std::vector<float>& out,
                    uint64_t m, uint64_t n, uint64_t k);

    // Kernel launch wrappers: each checks its arguments before any launch
    // and launches on the default stream without waiting.
    bool add_f32(uint64_t left, uint64_t right, uint64_t output, uint64_t count);
    bool multiply_f32(uint64_t left, uint64_t right, uint64_t output, uint64_t count);
    bool divide_f32(uint64_t left, uint64_t right, uint64_t output, uint64_t count);
    bool binary_handles_locked(uint64_t left, uint64_t right, uint64_t output, uint64_t count, uint32_t op,
                               std::string_view label);
    bool fill_f32(uint64_t handle, float value, uint64_t count, uint64_t offset);
    bool scale_f32(uint64_t input, uint64_t output, float scale, uint64_t count);
    bool affine_f32(uint64_t input, uint64_t output, float scale, float bias, uint64_t count);
    bool pack_f32_to_u16(uint64_t source, uint64_t output, uint64_t status, uint32_t status_bit, uint64_t count);
    bool unpack_u16_to_f32(uint64_t source, uint64_t output, uint64_t count);
    bool finite_status_f32(uint64_t input, uint64_t status, uint64_t count, uint32_t status_bit);
    bool bias_gradient_f32(uint64_t gradient_output, uint64_t gradient_bias, uint32_t rows, uint32_t cols);
    bool transpose_f32(uint64_t input, uint64_t output, uint64_t count, const std::vector<uint64_t>& shape,
                       uint32_t first, uint32_t second);
    bool adam_f32(uint64_t old_parameter, uint64_t gradient, uint64_t old_first_moment, uint64_t old_second_moment,
                  uint64_t new_parameter, uint64_t new_first_moment, uint64_t new_second_moment, uint64_t status,
                  uint64_t count, float learning_rate, float one_minus_beta1, float one_minus_beta2,
                  float correction1, float correction2, float epsilon, float weight_decay);
    bool layer_norm_backward_f32(uint64_t input, uint64_t weight, uint64_t gradient_output, uint64_t saved_mean,
                                 uint64_t saved_rstd, uint64_t gradient_input, uint32_t rows, uint32_t features,
                                 float epsilon, bool has_weight);
    bool layer_norm_parameter_backward_f32(uint64_t input, uint64_t gradient_output, uint64_t saved_mean,
                                           uint64_t saved_rstd, uint64_t gradient_weight, uint64_t gradient_bias,
                                           uint32_t rows, uint32_t features, float epsilon, bool write_weight,
                                           bool write_bias);
    bool cross_entropy_ids_backward_f32(uint64_t logits, uint64_t ids, uint64_t gradient_loss, uint64_t saved_max,
                                        uint64_t saved_inv_sum, uint64_t gradient_logits, uint32_t rows,
                                        uint32_t classes);

    // Attention: P batch-heads of T rows, D query/key and Dv value columns;
    // a gradient handle is 0 exactly when its need flag is off.
    bool causal_attention_f32(uint64_t query, uint64_t key, uint64_t value, uint64_t output, uint64_t saved_max,
                              uint64_t saved_inv_sum, uint32_t batches, uint32_t sequence, uint32_t dimensions,
                              uint32_t value_dimensions, float scale, bool save_statistics, bool warp, bool fast);
    bool causal_attention_backward_f32(uint64_t query, uint64_t key, uint64_t value, uint64_t output,
                                       uint64_t gradient_output, uint64_t saved_max, uint64_t saved_inv_sum,
                                       uint64_t gradient_query, uint64_t gradient_key, uint64_t gradient_value,
                                       uint32_t batches, uint32_t sequence, uint32_t dimensions,
                                       uint32_t value_dimensions, float scale, bool need_query, bool need_key,
                                       bool need_value);
    bool causal_attention_fused_backward_f32(uint64_t query, uint64_t key, uint64_t value, uint64_t output,
                                             uint64_t gradient_output, uint64_t saved_max, uint64_t saved_inv_sum,
                                             uint64_t gradient_query, uint64_t gradient_key, uint64_t gradient_value,
                                             uint32_t batches, uint32_t sequence, uint32_t dimensions,
                                             uint32_t value_dimensions, float scale, bool need_query, bool need_key,
                                             bool need_value);
    bool causal_attention_parallel_backward_f32(uint64_t query, uint64_t key, uint64_t value, uint64_t output,
                                                uint64_t gradient_output, uint64_t workspace, uint64_t gradient_query,
                                                uint64_t gradient_key, uint64_t gradient_value, uint32_t batches,
                                                uint32_t sequence, uint32_t dimensions, uint32_t value_dimensions,
                                                float scale, bool need_query, bool need_key, bool need_value);

private:
    ZevoCudaDriver() = default;
    ~ZevoCudaDriver() = delete;

    bool start_locked();
    bool bind_entry_points_locked();
    // The count and range checks every transfer makes, with its label.
    bool transfer_range_locked(uint64_t handle, uint64_t offset, uint64_t count, TensorStorage storage,
                               CUdeviceptr& address, std::string_view label);
    bool upload_locked(uint64_t handle, uint64_t offset, const void* source, uint64_t count, TensorStorage storage,
                       std::string_view name);
    // A one-dimensional launch on the default stream, counted on success.
    bool launch_locked(CUfunction kernel, void** parameters, unsigned blocks, unsigned threads, std::string_view label,
                       KernelKind kind);
    // cuMemcpyDtoH_v2 labelled "cuMemcpyDtoH(<name>)", counted on success.
    bool download_locked(void* destination, CUdeviceptr address, uint64_t bytes, std::string_view name);
    // Process exit: releases the device and the library, then refuses all
    // further work.
    void shutdown();

    ZevoLibrary driver_library_ = nullptr;

    // A product kernel over 16 x 16 tiles of the m x n output; the caller
    // records it.
    bool launch_product_locked(CUfunction kernel, void** parameters, uint32_t m, uint32_t n,
                               std::string_view label);
    // The storage kind of a recorded buffer, or nothing for 0 or a freed one.
    std::optional<TensorStorage> storage_of_locked(uint64_t handle) const;

    // Optional; empty when it could not be used.
    CublasBinding cublas_;

    CudaEntryPoints api_;
    ZevoCudaApi::CUdevice device_ = 0;
    int32_t device_ordinal_ = 0;
    ZevoCudaApi::CUcontext context_ = nullptr;
    ZevoCudaApi::CUmodule module_ = nullptr;
    std::array<CUfunction, kCudaKernelCount> kernels_{};
    int32_t device_count_ = 0;
    int32_t capability_major_ = 0;
    int32_t capability_minor_ = 0;
    uint64_t total_memory_ = 0;
    std::string device_name_;
    std::string last_error_;
    bool available_ = false;
    bool attempted_ = false;
    bool shut_down_ = false;
    std::unordered_map<uint64_t, DeviceAllocation> allocations_;
    uint64_t next_handle_ = 1;
    CudaStats stats_;
    CudaDriverMutex mutex_;
};

}  // namespace ZevoStd

// The tensor-side owner of one device buffer, always held through a shared
// pointer; the last owner's release frees the handle. Because the release
// takes the driver mutex, no last owner may be dropped while it is held.
struct AgCudaAllocation {
    uint64_t handle = 0;
    uint64_t count = 0;
    int32_t device = 0;
    ZevoStd::ZevoCudaDriver::TensorStorage storage = ZevoStd::ZevoCudaDriver::TensorStorage::float32;

    AgCudaAllocation() = default;
    AgCudaAllocation(const AgCudaAllocation&) = delete;
    AgCudaAllocation& operator=(const AgCudaAllocation&) = delete;
    ~AgCudaAllocation();
};
