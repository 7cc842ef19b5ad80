// The two generic launch shapes and the launch counters they feed.

#include "stdlib/cuda/cuda_driver.h"

namespace ZevoStd {

namespace {

// The shape of a one-dimensional launch: a block of 256 threads covers 256 items.
constexpr unsigned kThreadsPerBlock = 256;
// A warp launch gives each row 32 threads, so a block of four rows has 4 * 32 = 128 threads.
constexpr unsigned kRowsPerWarpBlock = 4;
constexpr unsigned kWarpThreads = 32;

// ceil(items / per_block) without the 32-bit wrap of items + per_block - 1.
unsigned blocks_for(uint32_t items, unsigned per_block) {
    // 257 items in blocks of 256 give (257 + 255) / 256 = 2 blocks, 256 items give 1, and zero
    // items give 255 / 256 = 0.
    return static_cast<unsigned>((static_cast<uint64_t>(items) + per_block - 1) / per_block);
}

}  // namespace

// Both shapes below end here. The launch is asynchronous, so true means the kernel was queued, not
// that it has finished. The driver copies the argument values during the call, so parameters may
// point at the caller's locals.
bool ZevoCudaDriver::launch_locked(CUfunction kernel, void** parameters, unsigned blocks, unsigned threads,
                                   std::string_view label, KernelKind kind) {
    const CUresult result =
        api_.cuLaunchKernel(kernel, blocks, 1, 1, threads, 1, 1, 0, nullptr, parameters, nullptr);
    // A refused launch returns before the counters, so they count accepted launches only.
    if (!require(result, label)) return false;
    record_kernel_locked(kind);
    return true;
}

// count only sizes the grid and is not added to parameters. The grid is rounded up to whole
// blocks, so 257 items start 512 threads.
bool ZevoCudaDriver::launch_1d_locked(CUfunction kernel, void** parameters, uint32_t count, std::string_view label,
                                      KernelKind kind) {
    return launch_locked(kernel, parameters, blocks_for(count, kThreadsPerBlock), kThreadsPerBlock, label, kind);
}

// Ten rows give (10 + 3) / 4 = 3 blocks of 128 threads, with room for twelve rows.
bool ZevoCudaDriver::launch_warp_rows_locked(CUfunction kernel, void** parameters, uint32_t rows,
                                             std::string_view label, KernelKind kind) {
    return launch_locked(kernel, parameters, blocks_for(rows, kRowsPerWarpBlock), kRowsPerWarpBlock * kWarpThreads,
                         label, kind);
}

// Adds one to the total and one to the counter of the kind. The switch has no default, so a
// compiler can warn when a new KernelKind lacks a case.
void ZevoCudaDriver::record_kernel_locked(KernelKind kind) {
    stats_.increment(stats_.kernel_launches);
    switch (kind) {
        case KernelKind::matmul: stats_.increment(stats_.matmul_launches); break;
        case KernelKind::elementwise: stats_.increment(stats_.elementwise_launches); break;
        case KernelKind::relu: stats_.increment(stats_.relu_launches); break;
        case KernelKind::gelu: stats_.increment(stats_.gelu_launches); break;
        case KernelKind::layer_norm: stats_.increment(stats_.layer_norm_launches); break;
        case KernelKind::embedding: stats_.increment(stats_.embedding_launches); break;
        case KernelKind::cross_entropy: stats_.increment(stats_.cross_entropy_launches); break;
        // The four attention kinds also share attention_launches, which grows by one whichever
        // variant ran.
        case KernelKind::reference_attention:
            stats_.increment(stats_.attention_launches);
            stats_.increment(stats_.reference_attention_launches);
            break;
        case KernelKind::parallel_attention:
            stats_.increment(stats_.attention_launches);
            stats_.increment(stats_.parallel_attention_launches);
            break;
        case KernelKind::warp_attention:
            stats_.increment(stats_.attention_launches);
            stats_.increment(stats_.warp_attention_launches);
            break;
        case KernelKind::fused_attention:
            stats_.increment(stats_.attention_launches);
            stats_.increment(stats_.fused_attention_launches);
            break;
        case KernelKind::transpose: stats_.increment(stats_.transpose_launches); break;
        case KernelKind::reduction: stats_.increment(stats_.reduction_launches); break;
        case KernelKind::optimizer: stats_.increment(stats_.optimizer_launches); break;
        case KernelKind::storage_conversion: stats_.increment(stats_.storage_conversion_launches); break;
    }
}

// Matrix products launch without launch_locked, so this raises kernel_launches itself; calling
// record_kernel_locked as well would count a product twice.
void ZevoCudaDriver::record_matmul_locked(bool cublas, MatmulCompute compute, bool fast, bool fallback, bool typed) {
    stats_.increment(stats_.kernel_launches);
    stats_.increment(stats_.matmul_launches);
    stats_.increment(cublas ? stats_.cublas_matmul_launches : stats_.reference_matmul_launches);
    switch (compute) {
        case MatmulCompute::float32: stats_.increment(stats_.float32_matmul_launches); break;
        case MatmulCompute::float16: stats_.increment(stats_.float16_matmul_launches); break;
        case MatmulCompute::bfloat16: stats_.increment(stats_.bfloat16_matmul_launches); break;
    }
    // These flags are independent of the compute counters above. A float16 product on 16-bit
    // storage that ends on the tile kernel counts as float16, reference, fallback and typed at
    // once.
    if (fast) stats_.increment(stats_.cublas_fast_matmul_launches);
    if (fallback) stats_.increment(stats_.mixed_matmul_fallback_launches);
    if (typed) stats_.increment(stats_.typed_storage_matmul_launches);
}

}  // namespace ZevoStd
