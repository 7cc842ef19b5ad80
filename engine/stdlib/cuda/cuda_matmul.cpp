// Device matrix products: cuBLAS when it is loaded, else the module's 16 x 16
// tile kernels. Row-major problems reach column-major cuBLAS as the
// transposed problem, so its column-major result is the row-major output.

#include <mutex>
#include <new>

#include "stdlib/cuda/cuda_driver.h"

namespace ZevoStd {

namespace {

using namespace ZevoCublasApi;

// Used for both sides of a block and for both grid divisions, so one block spans 16 output rows by
// 16 output columns.
constexpr uint32_t kTile = 16;
// The largest int. cuBLAS takes int dimensions, so a larger uint32 value would not survive the
// casts in column_major.
constexpr uint32_t kCublasDimensionLimit = 2147483647u;
constexpr float kAlpha = 1.0f;
// With beta zero cuBLAS overwrites the output without reading it, so a freshly allocated buffer
// needs no clearing.
constexpr float kBeta = 0.0f;

// A false result is not an error: the launchers then use the tile kernel, which takes uint32
// dimensions.
bool cublas_dimensions(uint32_t m, uint32_t n, uint32_t k) {
    return m <= kCublasDimensionLimit && n <= kCublasDimensionLimit && k <= kCublasDimensionLimit;
}

bool low_precision(ZevoCudaDriver::TensorStorage storage) {
    return storage == ZevoCudaDriver::TensorStorage::float16 || storage == ZevoCudaDriver::TensorStorage::bfloat16;
}

// The column-major view of a row-major product: B first, then A.
struct ColumnMajor {
    // The first operand for cuBLAS is the right matrix, so first_op pairs with right_ld and
    // second_op with left_ld. The output's leading dimension is n.
    int first_op, second_op, n, m, k, right_ld, left_ld;
};

// Uses (AB)^T = B^T A^T. Row-major storage read as column-major is already transposed, so the
// operand order swaps while the transpose flags carry over unchanged. For m=2, n=3, k=4 without
// transposes, cuBLAS computes a 3 x 2 result with inner size 4, right_ld 3 and left_ld 4.
ColumnMajor column_major(uint32_t m, uint32_t n, uint32_t k, bool transpose_left, bool transpose_right) {
    return {transpose_right ? kOperationTranspose : kOperationNone,
            transpose_left ? kOperationTranspose : kOperationNone,
            static_cast<int>(n),
            static_cast<int>(m),
            static_cast<int>(k),
            static_cast<int>(transpose_right ? k : n),
            static_cast<int>(transpose_left ? m : k)};
}

std::string labelled(std::string_view label, std::string_view text) {
    std::string message(label);
    message += text;
    return message;
}

// The result is still a device address: it may be passed to cuBLAS but not dereferenced on the
// host.
void* device_pointer(ZevoCudaDriver::CUdeviceptr address) { return reinterpret_cast<void*>(address); }

}  // namespace

// Gives no value for the zero handle or one absent from allocations_, which lets the caller report
// a bad handle before it resolves a range.
std::optional<ZevoCudaDriver::TensorStorage> ZevoCudaDriver::storage_of_locked(uint64_t handle) const {
    if (handle == 0) return std::nullopt;
    const auto found = allocations_.find(handle);
    if (found == allocations_.end()) return std::nullopt;
    return found->second.storage;
}

// The grid's x axis follows the output columns and y the rows: m=20, n=50 gives 4 x 2 blocks.
// Nothing is counted here, so the callers record the launch once it succeeds.
bool ZevoCudaDriver::launch_product_locked(CUfunction kernel, void** parameters, uint32_t m, uint32_t n,
                                           std::string_view label) {
    const unsigned grid_x = static_cast<unsigned>((static_cast<uint64_t>(n) + kTile - 1) / kTile);
    const unsigned grid_y = static_cast<unsigned>((static_cast<uint64_t>(m) + kTile - 1) / kTile);
    return require(api_.cuLaunchKernel(kernel, grid_x, grid_y, 1, kTile, kTile, 1, 0, nullptr, parameters, nullptr),
                   label);
}

// Multiplies operands stored as float32; compute selects only the arithmetic. It tries cuBLAS
// first and drops to the tile kernel when cuBLAS is absent, a dimension exceeds int, or the fast
// mode cannot be used.
bool ZevoCudaDriver::launch_matmul_ex_locked(CUdeviceptr left, CUdeviceptr right, CUdeviceptr output, uint32_t m,
                                             uint32_t n, uint32_t k, bool transpose_left, bool transpose_right,
                                             MatmulCompute compute, std::string_view label) {
    if (cublas_.available() && cublas_dimensions(m, n, k)) {
        const ColumnMajor c = column_major(m, n, k, transpose_left, transpose_right);
        if (compute == MatmulCompute::float32) {
            const cublasStatus_t status =
                cublas_.sgemm(cublas_.handle, c.first_op, c.second_op, c.n, c.m, c.k, &kAlpha,
                              static_cast<const float*>(device_pointer(right)), c.right_ld,
                              static_cast<const float*>(device_pointer(left)), c.left_ld, &kBeta,
                              static_cast<float*>(device_pointer(output)), c.n);
            // Plain float32 has no second attempt: once cuBLAS is called, a failure ends the
            // product with an error.
            if (status != kStatusSuccess) {
                last_error_ = labelled(label, " via cublasSgemm_v2 failed: ") + cublas_.status_text(status);
                return false;
            }
            record_matmul_locked(true, compute, false, false, false);
            return true;
        }
        // float32 has returned by now, so this chooses between float16, which needs compute
        // capability 7, and bfloat16, which needs 8.
        const int needed_major = compute == MatmulCompute::float16 ? 7 : 8;
        if (cublas_.gemm_ex && capability_major_ >= needed_major) {
            const int compute_type =
                compute == MatmulCompute::float16 ? kComputeFloat32FastFloat16 : kComputeFloat32FastBfloat16;
            const cublasStatus_t status = cublas_.gemm_ex(
                cublas_.handle, c.first_op, c.second_op, c.n, c.m, c.k, &kAlpha, device_pointer(right), kTypeFloat32,
                c.right_ld, device_pointer(left), kTypeFloat32, c.left_ld, &kBeta, device_pointer(output),
                kTypeFloat32, c.n, compute_type, kGemmDefault);
            if (status == kStatusSuccess) {
                record_matmul_locked(true, compute, true, false, false);
                return true;
            }
            // These two statuses mean the device or library does not offer this mode, so control
            // falls through to the tile kernel. Other failures are reported, not hidden behind a
            // fallback.
            if (status != kStatusArchMismatch && status != kStatusNotSupported) {
                last_error_ =
                    labelled(label, " via cublasGemmEx fast mixed compute failed: ") + cublas_.status_text(status);
                return false;
            }
        }
    }
    // The kernel takes its flags as 32-bit values, and the launch needs an address for each
    // argument, hence the locals. Arguments are matched by position, so this order must follow the
    // kernel's signature.
    uint32_t tl = transpose_left ? 1 : 0;
    uint32_t tr = transpose_right ? 1 : 0;
    uint32_t mode = static_cast<uint32_t>(compute);
    void* parameters[] = {&left, &right, &output, &m, &n, &k, &tl, &tr, &mode};
    if (!launch_product_locked(kernel_locked(CudaKernel::matmul_ex_f32), parameters, m, n, label)) return false;
    // The fallback flag is set when 16-bit compute was requested but the tile kernel ran, as with
    // float16 on a device of capability 6.
    record_matmul_locked(false, compute, false, compute != MatmulCompute::float32, false);
    return true;
}

// Accepts operands stored in 16 bits and writes float32. The checks first settle which storage and
// compute pairs are allowed and whether cuBLAS may be tried; the typed tile kernel takes the rest.
bool ZevoCudaDriver::launch_matmul_typed_locked(CUdeviceptr left, TensorStorage left_storage, CUdeviceptr right,
                                                TensorStorage right_storage, CUdeviceptr output, uint32_t m,
                                                uint32_t n, uint32_t k, bool transpose_left, bool transpose_right,
                                                MatmulCompute compute, std::string_view label) {
    // Two float32 operands need no conversion, so they take the other launcher and are not counted
    // as typed storage.
    if (left_storage == TensorStorage::float32 && right_storage == TensorStorage::float32) {
        return launch_matmul_ex_locked(left, right, output, m, n, k, transpose_left, transpose_right, compute, label);
    }
    // Relies on the floating-point kinds having the values 0 to 2, so renumbering TensorStorage
    // would change what passes here.
    if (static_cast<uint32_t>(left_storage) > 2 || static_cast<uint32_t>(right_storage) > 2) {
        last_error_ = labelled(label, " requires floating-point tensor storage");
        return false;
    }
    constexpr std::string_view kMatching = " low-precision compute requires both operands to use the matching storage type";
    bool try_cublas = false;
    // A 16-bit left operand with a different right one. Only a float32 right with float32 compute
    // gets through, and it goes to the kernel because try_cublas stays false.
    if (low_precision(left_storage) && right_storage != left_storage) {
        if (low_precision(right_storage)) {
            last_error_ = labelled(label, " does not mix float16 and bfloat16 storage in one matmul");
            return false;
        }
        if (compute != MatmulCompute::float32) {
            last_error_ = labelled(label, kMatching);
            return false;
        }
    } else if (compute != MatmulCompute::float32) {
        // 16-bit compute demands its own type on both sides: float16 compute with a float32 right
        // operand is refused, not converted.
        const TensorStorage wanted =
            compute == MatmulCompute::float16 ? TensorStorage::float16 : TensorStorage::bfloat16;
        if (left_storage != wanted || right_storage != wanted) {
            last_error_ = labelled(label, kMatching);
            return false;
        }
        try_cublas = true;
    } else {
        // float32 compute: one low-precision kind on both sides may use
        // cuBLAS; a float32 left with a 16-bit right takes the kernel.
        try_cublas = left_storage == right_storage;
    }

    // Matters only when try_cublas is set, and then both operands share one 16-bit type, so
    // looking at the left one is enough.
    const int needed_major = left_storage == TensorStorage::float16 ? 7 : 8;
    if (try_cublas && cublas_.gemm_ex_available() && cublas_dimensions(m, n, k) &&
        capability_major_ >= needed_major) {
        const ColumnMajor c = column_major(m, n, k, transpose_left, transpose_right);
        const int element = left_storage == TensorStorage::float16 ? kTypeFloat16 : kTypeBfloat16;
        // 16-bit storage does not force 16-bit arithmetic: with float32 compute, cuBLAS reads the
        // small elements but calculates in float32.
        const int compute_type = compute == MatmulCompute::float32   ? kComputeFloat32
                                 : compute == MatmulCompute::float16 ? kComputeFloat32FastFloat16
                                                                     : kComputeFloat32FastBfloat16;
        const cublasStatus_t status =
            cublas_.gemm_ex(cublas_.handle, c.first_op, c.second_op, c.n, c.m, c.k, &kAlpha, device_pointer(right),
                            element, c.right_ld, device_pointer(left), element, c.left_ld, &kBeta,
                            device_pointer(output), kTypeFloat32, c.n, compute_type, kGemmDefault);
        if (status == kStatusSuccess) {
            record_matmul_locked(true, compute, compute != MatmulCompute::float32, false, true);
            return true;
        }
        // As in the float32 launcher, an unsupported mode continues to the kernel and other
        // failures stop here.
        if (status != kStatusArchMismatch && status != kStatusNotSupported) {
            last_error_ = labelled(label, " via cublasGemmEx typed storage failed: ") + cublas_.status_text(status);
            return false;
        }
    }
    uint32_t tl = transpose_left ? 1 : 0;
    uint32_t tr = transpose_right ? 1 : 0;
    // This kernel is told the two storage types instead of a compute mode; compute reaches only
    // the counters below.
    uint32_t ls = static_cast<uint32_t>(left_storage);
    uint32_t rs = static_cast<uint32_t>(right_storage);
    void* parameters[] = {&left, &right, &output, &m, &n, &k, &tl, &tr, &ls, &rs};
    if (!launch_product_locked(kernel_locked(CudaKernel::matmul_typed_f32), parameters, m, n, label)) return false;
    record_matmul_locked(false, compute, false, compute != MatmulCompute::float32, true);
    return true;
}

namespace {

// Checks shared by both public products; label starts each message.
bool product_dimensions(std::string& error, std::string_view label, uint64_t m, uint64_t n, uint64_t k) {
    // error is the driver's last_error_, so a refusal here is already reported when the caller
    // returns false.
    if (m == 0 || n == 0 || k == 0) {
        error = labelled(label, " requires non-zero matrix dimensions");
        return false;
    }
    constexpr uint64_t kLimit = uint64_t{1} << 32;
    // Factors below 2^32 keep each product within 64 bits.
    auto below = [&](uint64_t a, uint64_t b) { return a < kLimit && b < kLimit && a * b < kLimit; };
    // Elements of both operands and the output must be countable in 32 bits. 65536 x 65536 is
    // exactly 2^32 and is refused, while 65536 x 65535 passes. Testing the factors first also
    // makes the later casts to uint32_t lossless.
    if (!below(m, k) || !below(m, n) || !below(k, n)) {
        error = labelled(label, " exceeds the uint32 row-major CUDA kernel index limit");
        return false;
    }
    return true;
}

}  // namespace

// Multiplies tensors already on the device, named by handle. Checks run from cheap to specific,
// and nothing is launched until all three ranges resolve. Success means the product is queued;
// this method does not wait for it.
bool ZevoCudaDriver::matmul_device_typed(uint64_t left, uint64_t right, uint64_t output, uint32_t m, uint32_t n,
                                         uint32_t k, bool transpose_left, bool transpose_right,
                                         MatmulCompute compute) {
    // Held until return, because the _locked helpers share allocations_, last_error_ and the
    // counters.
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    if (!product_dimensions(last_error_, "matmul_device_typed", m, n, k)) return false;
    // The product reads its inputs while it writes the output, so sharing a buffer would corrupt
    // values still needed. Left and right may be the same handle.
    if (output == left || output == right) {
        last_error_ = "matmul_device_typed does not permit an input/output alias";
        return false;
    }
    const std::optional<TensorStorage> left_storage = storage_of_locked(left);
    const std::optional<TensorStorage> right_storage = storage_of_locked(right);
    if (!left_storage || !right_storage) {
        last_error_ = "matmul_device_typed received an invalid or freed input handle";
        return false;
    }
    CUdeviceptr a = 0, b = 0, c = 0;
    // Element counts, not bytes. Transposing swaps a matrix's sides but not its size, so the flags
    // play no part. One factor is widened first so the multiplication runs in 64 bits.
    const uint64_t mk = uint64_t{m} * k, kn = uint64_t{k} * n, mn = uint64_t{m} * n;
    // Each input is resolved with the storage type just looked up, while the output must be
    // float32, the type both launch paths write.
    if (!resolve_storage_range_locked(left, 0, mk, *left_storage, a, "matmul_device_typed(left)") ||
        !resolve_storage_range_locked(right, 0, kn, *right_storage, b, "matmul_device_typed(right)") ||
        !resolve_storage_range_locked(output, 0, mn, TensorStorage::float32, c, "matmul_device_typed(output)")) {
        return false;
    }
    return launch_matmul_typed_locked(a, *left_storage, b, *right_storage, c, m, n, k, transpose_left,
                                      transpose_right, compute, "cuLaunchKernel(matmul_device_typed)");
}

// A complete round trip for host vectors: upload, multiply, wait, download, then free the device
// buffers. Unlike the handle version it blocks until the result is in out.
bool ZevoCudaDriver::matmul_f32(const std::vector<float>& left, const std::vector<float>& right,
                                std::vector<float>& out, uint64_t m, uint64_t n, uint64_t k) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    if (!product_dimensions(last_error_, "matmul_f32", m, n, k)) return false;
    // Runs after the dimension check, which rules out 64-bit overflow in these products.
    if (left.size() != m * k || right.size() != k * n) {
        last_error_ = "CUDA matmul received inconsistent buffer sizes";
        return false;
    }
    try {
        // Done before any device memory is taken, so a failed host allocation leaves nothing to
        // free. From here on out holds zeros if a later step fails.
        out.assign(m * n, 0.0f);
    } catch (const std::bad_alloc&) {
        last_error_ = "host allocation failed while preparing CUDA matmul output";
        return false;
    }
    // A zero address marks a buffer that was never allocated, and the cleanup loop skips it.
    struct Temporary {
        CUdeviceptr address = 0;
        uint64_t bytes = 0;
        const char* free_label;
    };
    Temporary buffers[3] = {{0, m * k * 4, "cuMemFree(left)"},
                            {0, k * n * 4, "cuMemFree(right)"},
                            {0, m * n * 4, "cuMemFree(output)"}};
    Temporary& a = buffers[0];
    Temporary& b = buffers[1];
    Temporary& c = buffers[2];
    // The work sits in a lambda so that any early return still reaches the cleanup below.
    const bool ok = [&] {
        const char* alloc_labels[3] = {"cuMemAlloc(left)", "cuMemAlloc(right)", "cuMemAlloc(output)"};
        for (int i = 0; i < 3; ++i) {
            if (!require(api_.cuMemAlloc_v2(&buffers[i].address, buffers[i].bytes), alloc_labels[i])) {
                // Restores the zero marker in case the failed call wrote to the address, so
                // cleanup frees only the buffers obtained before it.
                buffers[i].address = 0;
                return false;
            }
            stats_.allocated(buffers[i].bytes);
        }
        if (!require(api_.cuMemcpyHtoD_v2(a.address, left.data(), a.bytes), "cuMemcpyHtoD(left)")) return false;
        stats_.add(stats_.h2d_bytes, a.bytes);
        if (!require(api_.cuMemcpyHtoD_v2(b.address, right.data(), b.bytes), "cuMemcpyHtoD(right)")) return false;
        stats_.add(stats_.h2d_bytes, b.bytes);
        if (!launch_matmul_ex_locked(a.address, b.address, c.address, static_cast<uint32_t>(m),
                                     static_cast<uint32_t>(n), static_cast<uint32_t>(k), false, false,
                                     MatmulCompute::float32, "matmul_f32")) {
            return false;
        }
        // The launch only queues the work. Waiting here reports an execution error under its own
        // label instead of under the copy that follows.
        if (!require(api_.cuCtxSynchronize(), "cuCtxSynchronize(matmul_f32)")) return false;
        if (!require(api_.cuMemcpyDtoH_v2(out.data(), c.address, c.bytes), "cuMemcpyDtoH(output)")) return false;
        stats_.add(stats_.d2h_bytes, c.bytes);
        return true;
    }();
    bool freed = true;
    // Tries to free every allocated buffer, last one first, even after one free fails.
    for (int i = 2; i >= 0; --i) {
        if (buffers[i].address == 0) continue;
        const CUresult result = api_.cuMemFree_v2(buffers[i].address);
        if (result == ZevoCudaApi::kSuccess) {
            // The byte count drops only when the free succeeded, so memory that could not be
            // released stays counted.
            stats_.subtract(stats_.allocated_bytes, buffers[i].bytes);
            stats_.increment(stats_.free_calls);
        } else if (ok && freed) {
            // Only the first failed free is reported, and only if the work succeeded; otherwise
            // last_error_ would lose the original cause.
            freed = require(result, buffers[i].free_label);
        }
    }
    // A failed free makes the call return false even though out already holds the product.
    return ok && freed;
}

}  // namespace ZevoStd
