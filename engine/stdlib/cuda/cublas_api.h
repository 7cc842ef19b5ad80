#pragma once
// The slice of the cuBLAS ABI the engine calls, declared from its public C
// interface. Matrices are column-major; device addresses travel as pointers.

namespace ZevoCublasApi {

using cublasStatus_t = int;
using cublasHandle_t = struct cublasContext*;

// Codes passed to cuBLAS.
inline constexpr int kOperationNone = 0;
inline constexpr int kOperationTranspose = 1;
inline constexpr int kTypeFloat32 = 0;
inline constexpr int kTypeFloat16 = 2;
inline constexpr int kTypeBfloat16 = 14;
inline constexpr int kComputeFloat32 = 68;
inline constexpr int kComputeFloat32FastFloat16 = 74;
inline constexpr int kComputeFloat32FastBfloat16 = 75;
inline constexpr int kGemmDefault = -1;

// Results the engine looks at.
inline constexpr cublasStatus_t kStatusSuccess = 0;
inline constexpr cublasStatus_t kStatusArchMismatch = 8;
inline constexpr cublasStatus_t kStatusNotSupported = 15;

extern "C" {
using cublasCreate_t = cublasStatus_t (*)(cublasHandle_t* handle);
using cublasDestroy_t = cublasStatus_t (*)(cublasHandle_t handle);
using cublasSgemm_t = cublasStatus_t (*)(cublasHandle_t handle, int first_op, int second_op, int m, int n, int k,
                                         const float* alpha, const float* a, int lda, const float* b, int ldb,
                                         const float* beta, float* c, int ldc);
using cublasGemmEx_t = cublasStatus_t (*)(cublasHandle_t handle, int first_op, int second_op, int m, int n, int k,
                                          const void* alpha, const void* a, int a_type, int lda, const void* b,
                                          int b_type, int ldb, const void* beta, void* c, int c_type, int ldc,
                                          int compute_type, int algorithm);
using cublasGetStatusString_t = const char* (*)(cublasStatus_t status);
}

}  // namespace ZevoCublasApi
