// A fake cuBLAS for the fake driver, written from the library's public C
// interface. Products are true column-major GEMMs computed on the host from
// the fake driver's memory (reached through its own copy calls), so a wrong
// operation, dimension or leading dimension from the caller shows in the
// result or as CUBLAS_STATUS_INVALID_VALUE.
//
// Environment, read at each call:
//   ZFAKE_CUBLAS_CREATE_STATUS    status cublasCreate_v2 answers (with no handle)
//   ZFAKE_CUBLAS_SGEMM_STATUS     status cublasSgemm_v2 answers without computing
//   ZFAKE_CUBLAS_GEMM_EX_STATUS   status cublasGemmEx answers without computing
// Build variants leave out an entry: ZFAKE_CUBLAS_NO_GEMM_EX,
// ZFAKE_CUBLAS_NO_STATUS_STRING, ZFAKE_CUBLAS_NO_SGEMM.

#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define ZFAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kSuccess = 0;
constexpr int kNotInitialized = 1;
constexpr int kInvalidValue = 7;
constexpr int kMappingError = 11;

struct Handle {
    int magic = 0x6b616600;
};

// The last product's arguments, for tests of the caller's mapping:
// op a, op b, m, n, k, lda, ldb, ldc, a type, b type, c type, compute, algorithm.
int last_call[13] = {};
int sgemm_calls = 0;
int gemm_ex_calls = 0;
int live_handles = 0;

int env_status(const char* name) {
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : 0;
}

using Copy = int (*)(void*, unsigned long long, size_t);
using CopyIn = int (*)(unsigned long long, const void*, size_t);

void* driver() {
    static void* library = dlopen("libcuda.so.1", RTLD_NOW | RTLD_NOLOAD);
    return library;
}

float half_to_float(uint16_t h) {
    const uint32_t sign = (h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1f;
    uint32_t mantissa = h & 0x3ffu;
    if (exponent == 0) {
        if (mantissa == 0) return std::bit_cast<float>(sign);
        float value = static_cast<float>(mantissa) / 16777216.0f;  // 2^-24 per unit
        return sign ? -value : value;
    }
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

size_t element_size(int type) { return type == 0 ? 4 : (type == 2 || type == 14) ? 2 : 0; }

// Reads count elements of the given type from device memory as floats.
bool read_matrix(unsigned long long address, int type, size_t count, std::vector<float>& out) {
    const auto copy = reinterpret_cast<Copy>(dlsym(driver(), "cuMemcpyDtoH_v2"));
    if (!copy) return false;
    const size_t size = element_size(type);
    std::vector<unsigned char> raw(count * size);
    if (copy(raw.data(), address, raw.size()) != 0) return false;
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (type == 0) {
            std::memcpy(&out[i], &raw[i * 4], 4);
        } else {
            uint16_t bits;
            std::memcpy(&bits, &raw[i * 2], 2);
            out[i] = type == 2 ? half_to_float(bits) : std::bit_cast<float>(static_cast<uint32_t>(bits) << 16);
        }
    }
    return true;
}

// C = alpha op(A) op(B) + beta C, column-major, on device memory.
int gemm(void* handle, int op_a, int op_b, int m, int n, int k, float alpha, unsigned long long a, int a_type,
         int lda, unsigned long long b, int b_type, int ldb, float beta, unsigned long long c, int ldc) {
    if (!handle || static_cast<Handle*>(handle)->magic != Handle{}.magic) return kNotInitialized;
    if (op_a < 0 || op_a > 1 || op_b < 0 || op_b > 1 || m < 0 || n < 0 || k < 0) return kInvalidValue;
    const int a_rows = op_a ? k : m, a_cols = op_a ? m : k;
    const int b_rows = op_b ? n : k, b_cols = op_b ? k : n;
    if (lda < std::max(1, a_rows) || ldb < std::max(1, b_rows) || ldc < std::max(1, m)) return kInvalidValue;
    if (!element_size(a_type) || !element_size(b_type)) return kInvalidValue;
    if (m == 0 || n == 0) return kSuccess;
    std::vector<float> av, bv, cv;
    const size_t a_count = a_cols == 0 ? 0 : size_t(a_cols - 1) * lda + a_rows;
    const size_t b_count = b_cols == 0 ? 0 : size_t(b_cols - 1) * ldb + b_rows;
    const size_t c_count = size_t(n - 1) * ldc + m;
    if ((a_count && !read_matrix(a, a_type, a_count, av)) || (b_count && !read_matrix(b, b_type, b_count, bv))) {
        return kMappingError;
    }
    if (beta != 0.0f) {
        if (!read_matrix(c, 0, c_count, cv)) return kMappingError;
    } else {
        cv.assign(c_count, 0.0f);
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i) {
            double sum = 0.0;
            for (int p = 0; p < k; ++p) {
                const float x = op_a ? av[size_t(i) * lda + p] : av[size_t(p) * lda + i];
                const float y = op_b ? bv[size_t(p) * ldb + j] : bv[size_t(j) * ldb + p];
                sum += double(x) * double(y);
            }
            float& out = cv[size_t(j) * ldc + i];
            out = static_cast<float>(alpha * sum + (beta != 0.0f ? double(beta) * out : 0.0));
        }
    }
    const auto copy = reinterpret_cast<CopyIn>(dlsym(driver(), "cuMemcpyHtoD_v2"));
    // Only the m rows of each column are written back, as a GEMM does.
    for (int j = 0; j < n; ++j) {
        if (!copy || copy(c + 4ull * size_t(j) * ldc, &cv[size_t(j) * ldc], 4ull * m) != 0) return kMappingError;
    }
    return kSuccess;
}

void remember(int op_a, int op_b, int m, int n, int k, int lda, int ldb, int ldc, int a_type, int b_type, int c_type,
              int compute, int algorithm) {
    const int values[13] = {op_a, op_b, m, n, k, lda, ldb, ldc, a_type, b_type, c_type, compute, algorithm};
    std::memcpy(last_call, values, sizeof values);
}

}  // namespace

ZFAKE_EXPORT int cublasCreate_v2(void** handle) {
    if (!handle) return kInvalidValue;
    if (const int status = env_status("ZFAKE_CUBLAS_CREATE_STATUS")) {
        *handle = nullptr;
        return status;
    }
    *handle = new Handle;
    ++live_handles;
    return kSuccess;
}

ZFAKE_EXPORT int cublasDestroy_v2(void* handle) {
    if (!handle) return kNotInitialized;
    delete static_cast<Handle*>(handle);
    --live_handles;
    return kSuccess;
}

#ifndef ZFAKE_CUBLAS_NO_SGEMM
ZFAKE_EXPORT int cublasSgemm_v2(void* handle, int op_a, int op_b, int m, int n, int k, const float* alpha,
                                const float* a, int lda, const float* b, int ldb, const float* beta, float* c,
                                int ldc) {
    ++sgemm_calls;
    remember(op_a, op_b, m, n, k, lda, ldb, ldc, 0, 0, 0, 68, -1);
    if (const int status = env_status("ZFAKE_CUBLAS_SGEMM_STATUS")) return status;
    return gemm(handle, op_a, op_b, m, n, k, *alpha, reinterpret_cast<unsigned long long>(a), 0, lda,
                reinterpret_cast<unsigned long long>(b), 0, ldb, *beta, reinterpret_cast<unsigned long long>(c), ldc);
}
#endif

#ifndef ZFAKE_CUBLAS_NO_GEMM_EX
ZFAKE_EXPORT int cublasGemmEx(void* handle, int op_a, int op_b, int m, int n, int k, const void* alpha, const void* a,
                              int a_type, int lda, const void* b, int b_type, int ldb, const void* beta, void* c,
                              int c_type, int ldc, int compute, int algorithm) {
    ++gemm_ex_calls;
    remember(op_a, op_b, m, n, k, lda, ldb, ldc, a_type, b_type, c_type, compute, algorithm);
    if (const int status = env_status("ZFAKE_CUBLAS_GEMM_EX_STATUS")) return status;
    // Float32 output with the 32-bit float compute types only.
    if (c_type != 0 || (compute != 68 && compute != 74 && compute != 75)) return kInvalidValue;
    return gemm(handle, op_a, op_b, m, n, k, *static_cast<const float*>(alpha),
                reinterpret_cast<unsigned long long>(a), a_type, lda, reinterpret_cast<unsigned long long>(b), b_type,
                ldb, *static_cast<const float*>(beta), reinterpret_cast<unsigned long long>(c), ldc);
}
#endif

#ifndef ZFAKE_CUBLAS_NO_STATUS_STRING
ZFAKE_EXPORT const char* cublasGetStatusString(int status) {
    static thread_local std::string text;
    text = "fake cuBLAS status " + std::to_string(status);
    return text.c_str();
}
#endif

// Test hooks.
ZFAKE_EXPORT int zfake_cublas_sgemm_calls() { return sgemm_calls; }
ZFAKE_EXPORT int zfake_cublas_gemm_ex_calls() { return gemm_ex_calls; }
ZFAKE_EXPORT int zfake_cublas_live_handles() { return live_handles; }
ZFAKE_EXPORT void zfake_cublas_last_call(int* out) { std::memcpy(out, last_call, sizeof last_call); }
