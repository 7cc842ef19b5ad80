// Launch wrappers of the elementwise, conversion, status, bias-gradient and
// transpose kernels. Each checks everything before its one launch.

#include <cmath>
#include <mutex>

#include "stdlib/cuda/cuda_driver.h"

namespace ZevoStd {

namespace {

// Stores the message in the given string and returns false, so a failed check can record its
// reason and leave in a single return statement. The wrappers below pass last_error_ while they
// hold mutex_.
bool refuse(std::string& error, std::string_view text) {
    error.assign(text);
    return false;
}

// Operation codes passed by value to the one binary_f32 kernel that serves add, multiply and
// divide. They must agree with the codes the kernel tests for, so a change here needs the same
// change there.
constexpr uint32_t kOpAdd = 0;
constexpr uint32_t kOpMultiply = 2;
constexpr uint32_t kOpDivide = 3;
// Largest finite values of the two 16-bit formats, held as float32 so they can be compared with
// the source values. For float16 this is (2 - 2^-10) * 2^15 = 65504.
constexpr float kLargestFloat16 = 65504.0f;
constexpr float kLargestBfloat16 = 3.38953139e38f;  // bits 0x7f7f0000

}  // namespace

// Common body of the three binary wrappers. The caller must hold mutex_ and have seen
// prepare_locked succeed, since neither is done here. Handles are not compared with each other, so
// the output may name the same buffer as an operand.
bool ZevoCudaDriver::binary_handles_locked(uint64_t left, uint64_t right, uint64_t output, uint64_t count, uint32_t op,
                                           std::string_view label) {
    uint32_t n = 0;
    CUdeviceptr a = 0, b = 0, c = 0;
    // The chain stops at the first failure, so nothing is launched unless the count and all three
    // ranges are accepted. The count check comes first because it also fills n, the 32-bit count
    // that the kernel takes.
    if (!kernel_count_locked(count, n, label) ||
        !resolve_storage_range_locked(left, 0, count, TensorStorage::float32, a, label) ||
        !resolve_storage_range_locked(right, 0, count, TensorStorage::float32, b, label) ||
        !resolve_storage_range_locked(output, 0, count, TensorStorage::float32, c, label)) {
        return false;
    }
    // The launch reads its arguments through these pointers, so the array holds addresses of
    // locals that must stay alive until the call returns. Their order is the kernel's parameter
    // order.
    void* parameters[] = {&a, &b, &c, &n, &op};
    return launch_1d_locked(kernel_locked(CudaKernel::binary_f32), parameters, n, label, KernelKind::elementwise);
}

bool ZevoCudaDriver::add_f32(uint64_t left, uint64_t right, uint64_t output, uint64_t count) {
    std::lock_guard lock(mutex_);
    // The && keeps the shared body from running when preparation fails, and the lock is held
    // across both calls.
    return prepare_locked() && binary_handles_locked(left, right, output, count, kOpAdd, "cuLaunchKernel(add_f32)");
}

bool ZevoCudaDriver::multiply_f32(uint64_t left, uint64_t right, uint64_t output, uint64_t count) {
    std::lock_guard lock(mutex_);
    return prepare_locked() &&
           binary_handles_locked(left, right, output, count, kOpMultiply, "cuLaunchKernel(multiply_f32)");
}

bool ZevoCudaDriver::divide_f32(uint64_t left, uint64_t right, uint64_t output, uint64_t count) {
    std::lock_guard lock(mutex_);
    return prepare_locked() &&
           binary_handles_locked(left, right, output, count, kOpDivide, "cuLaunchKernel(divide_f32)");
}

// Writes one value over a range that may start inside the buffer. The other wrappers in this group
// resolve their ranges from 0. The kernel receives no offset argument, so out has to be the
// address where the range begins.
bool ZevoCudaDriver::fill_f32(uint64_t handle, float value, uint64_t count, uint64_t offset) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    uint32_t n = 0;
    CUdeviceptr out = 0;
    if (!kernel_count_locked(count, n, "fill_f32") ||
        !resolve_storage_range_locked(handle, offset, count, TensorStorage::float32, out, "fill_f32")) {
        return false;
    }
    void* parameters[] = {&out, &value, &n};
    return launch_1d_locked(kernel_locked(CudaKernel::fill_f32), parameters, n, "cuLaunchKernel(fill_f32)",
                            KernelKind::elementwise);
}

bool ZevoCudaDriver::scale_f32(uint64_t input, uint64_t output, float scale, uint64_t count) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    uint32_t n = 0;
    CUdeviceptr in = 0, out = 0;
    // Input and output have labels of their own, so a failed resolve can tell which handle was at
    // fault.
    if (!kernel_count_locked(count, n, "scale_f32") ||
        !resolve_storage_range_locked(input, 0, count, TensorStorage::float32, in, "scale_f32(input)") ||
        !resolve_storage_range_locked(output, 0, count, TensorStorage::float32, out, "scale_f32(output)")) {
        return false;
    }
    void* parameters[] = {&in, &out, &scale, &n};
    return launch_1d_locked(kernel_locked(CudaKernel::scale_f32), parameters, n, "cuLaunchKernel(scale_f32)",
                            KernelKind::elementwise);
}

bool ZevoCudaDriver::affine_f32(uint64_t input, uint64_t output, float scale, float bias, uint64_t count) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    uint32_t n = 0;
    CUdeviceptr in = 0, out = 0;
    if (!kernel_count_locked(count, n, "affine_f32") ||
        !resolve_storage_range_locked(input, 0, count, TensorStorage::float32, in, "affine_f32(input)") ||
        !resolve_storage_range_locked(output, 0, count, TensorStorage::float32, out, "affine_f32(output)")) {
        return false;
    }
    // Scale comes before bias. Both are floats behind void pointers, so the compiler would accept
    // them swapped and the kernel would compute with the wrong roles.
    void* parameters[] = {&in, &out, &scale, &bias, &n};
    return launch_1d_locked(kernel_locked(CudaKernel::affine_f32), parameters, n, "cuLaunchKernel(affine_f32)",
                            KernelKind::elementwise);
}

// Narrows float32 values to a 16-bit format. No argument names the format: the storage type of the
// output handle decides it, and with it the overflow limit given to the kernel.
bool ZevoCudaDriver::pack_f32_to_u16(uint64_t source, uint64_t output, uint64_t status, uint32_t status_bit,
                                     uint64_t count) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    uint32_t n = 0;
    if (!kernel_count_locked(count, n, "pack_f32_to_u16")) return false;
    // A zero mask has no bit to set, so it could not mark anything in the status buffer.
    if (status_bit == 0) return refuse(last_error_, "pack_f32_to_u16 requires a non-zero status bit");
    // An empty optional means the handle is not live, so this test must come before storage is
    // dereferenced. The format test has to follow it, because the output is later resolved against
    // its own storage type: a float32 output would match itself and pass.
    const std::optional<TensorStorage> storage = storage_of_locked(output);
    if (!storage) return refuse(last_error_, "pack_f32_to_u16 received an invalid or freed output handle");
    if (*storage != TensorStorage::float16 && *storage != TensorStorage::bfloat16) {
        return refuse(last_error_, "pack_f32_to_u16 requires float16 or bfloat16 output storage");
    }
    // These three comparisons cover every pair of the three handles. Source and output elements
    // differ in width, so sharing memory would mix them up: output element 2 would occupy bytes 4
    // and 5, which belong to source element 1.
    if (source == output || source == status || output == status) {
        return refuse(last_error_, "pack_f32_to_u16 requires pairwise-distinct logical buffers");
    }
    CUdeviceptr in = 0, out = 0, word = 0;
    // The status buffer is a single element resolved as float32, although the bit passed with it
    // is a uint32. Both are four bytes wide.
    if (!resolve_storage_range_locked(source, 0, count, TensorStorage::float32, in, "pack_f32_to_u16(source)") ||
        !resolve_storage_range_locked(output, 0, count, *storage, out, "pack_f32_to_u16(output)") ||
        !resolve_storage_range_locked(status, 0, 1, TensorStorage::float32, word, "pack_f32_to_u16(status)")) {
        return false;
    }
    // The kernel sees the enumerator's number, so renumbering TensorStorage changes what it
    // receives.
    uint32_t kind = static_cast<uint32_t>(*storage);
    // Other storage types were refused above, so the second branch can only mean bfloat16.
    float largest = *storage == TensorStorage::float16 ? kLargestFloat16 : kLargestBfloat16;
    void* parameters[] = {&in, &out, &word, &n, &kind, &status_bit, &largest};
    return launch_1d_locked(kernel_locked(CudaKernel::pack_f32_u16), parameters, n,
                            "cuLaunchKernel(pack_f32_to_u16)", KernelKind::storage_conversion);
}

// Counterpart of pack_f32_to_u16, with the format read from the source handle instead. It takes no
// status buffer: float32 can hold every float16 and bfloat16 value, so widening cannot overflow.
bool ZevoCudaDriver::unpack_u16_to_f32(uint64_t source, uint64_t output, uint64_t count) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    uint32_t n = 0;
    if (!kernel_count_locked(count, n, "unpack_u16_to_f32")) return false;
    const std::optional<TensorStorage> storage = storage_of_locked(source);
    if (!storage) return refuse(last_error_, "unpack_u16_to_f32 received an invalid or freed source handle");
    if (*storage != TensorStorage::float16 && *storage != TensorStorage::bfloat16) {
        return refuse(last_error_, "unpack_u16_to_f32 requires float16 or bfloat16 source storage");
    }
    // A widened element is twice as large as its source. In shared memory, output element 1 would
    // cover bytes 4 to 7 and overwrite source elements 2 and 3.
    if (source == output) return refuse(last_error_, "unpack_u16_to_f32 requires a distinct float32 output allocation");
    CUdeviceptr in = 0, out = 0;
    if (!resolve_storage_range_locked(source, 0, count, *storage, in, "unpack_u16_to_f32(source)") ||
        !resolve_storage_range_locked(output, 0, count, TensorStorage::float32, out, "unpack_u16_to_f32(output)")) {
        return false;
    }
    uint32_t kind = static_cast<uint32_t>(*storage);
    void* parameters[] = {&in, &out, &n, &kind};
    return launch_1d_locked(kernel_locked(CudaKernel::unpack_u16_f32), parameters, n,
                            "cuLaunchKernel(unpack_u16_to_f32)", KernelKind::storage_conversion);
}

// Passes count values and one status word to the kernel, together with the bit to use. The launch
// is filed under the optimizer kind, not elementwise, which matters to anything that groups
// launches by kind.
bool ZevoCudaDriver::finite_status_f32(uint64_t input, uint64_t status, uint64_t count, uint32_t status_bit) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    if (input == status) return refuse(last_error_, "finite_status_f32 requires a distinct status allocation");
    if (status_bit == 0) return refuse(last_error_, "finite_status_f32 requires a non-zero status bit");
    uint32_t n = 0;
    CUdeviceptr in = 0, word = 0;
    if (!kernel_count_locked(count, n, "finite_status_f32") ||
        !resolve_storage_range_locked(input, 0, count, TensorStorage::float32, in, "finite_status_f32(input)") ||
        !resolve_storage_range_locked(status, 0, 1, TensorStorage::float32, word, "finite_status_f32(status)")) {
        return false;
    }
    void* parameters[] = {&in, &word, &n, &status_bit};
    return launch_1d_locked(kernel_locked(CudaKernel::finite_status_f32), parameters, n,
                            "cuLaunchKernel(finite_status_f32)", KernelKind::optimizer);
}

// Reduces a rows by cols gradient to one value per column. With 32 rows and 128 columns the input
// range is 4096 elements, the output range 128, and the launch covers 128 items.
bool ZevoCudaDriver::bias_gradient_f32(uint64_t gradient_output, uint64_t gradient_bias, uint32_t rows,
                                       uint32_t cols) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    if (rows == 0 || cols == 0) return refuse(last_error_, "bias_gradient_f32 requires non-zero rows and columns");
    if (gradient_output == gradient_bias) {
        return refuse(last_error_, "bias_gradient_f32 requires a distinct reduction output");
    }
    // One factor is widened before the multiplication. In 32 bits, 65536 rows by 65536 columns
    // would wrap to 0 and pass the limit; here the product is 4294967296 and is refused.
    const uint64_t elements = uint64_t{rows} * cols;
    if (elements > UINT32_MAX) return refuse(last_error_, "bias_gradient_f32 exceeds the uint32 CUDA kernel index limit");
    CUdeviceptr in = 0, out = 0;
    if (!resolve_storage_range_locked(gradient_output, 0, elements, TensorStorage::float32, in,
                                      "bias_gradient_f32(gradient_output)") ||
        !resolve_storage_range_locked(gradient_bias, 0, cols, TensorStorage::float32, out,
                                      "bias_gradient_f32(gradient_bias)")) {
        return false;
    }
    void* parameters[] = {&in, &out, &rows, &cols};
    return launch_1d_locked(kernel_locked(CudaKernel::bias_gradient_f32), parameters, cols,
                            "cuLaunchKernel(bias_gradient_f32)", KernelKind::reduction);
}

// Swaps two axes of a tensor of rank 2 to 8 by giving the kernel the output's extents and the
// input's strides. For shape {2, 3, 4} with axes 0 and 2, the strides are {12, 4, 1}, the swapped
// extents {4, 3, 2} and the count 24.
bool ZevoCudaDriver::transpose_f32(uint64_t input, uint64_t output, uint64_t count, const std::vector<uint64_t>& shape,
                                   uint32_t first, uint32_t second) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    uint32_t n = 0;
    if (!kernel_count_locked(count, n, "transpose_f32")) return false;
    const size_t rank = shape.size();
    // The rank limit protects the eight-entry arrays below, and the axis limits keep the later
    // swap within the axes in use.
    if (rank < 2 || rank > 8 || first >= rank || second >= rank || first == second || input == output) {
        return refuse(last_error_, "transpose_f32 received invalid rank, axes, or aliased output");
    }
    // Row-major strides from the last axis; each partial product is checked
    // before the next multiplication.
    uint32_t strides[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Axes beyond the rank keep extent 1, so their coordinate is always 0 and they add nothing to
    // an index.
    uint32_t extents[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint64_t product = 1;
    bool whole_fits = true;
    // The decrement happens inside the test, so the body sees rank - 1 down to 0 and the unsigned
    // counter is not used after it wraps.
    for (size_t axis = rank; axis-- > 0;) {
        const uint64_t extent = shape[axis];
        // Refusing a zero extent here also protects the divisions by extent below.
        if (extent < 1 || extent > UINT32_MAX) return refuse(last_error_, "transpose_f32 shape exceeds the uint32 index limit");
        // The stride is the product of the axes to the right, so it is stored before this axis is
        // multiplied in. The cast loses nothing, as the product has been kept within 32 bits.
        strides[axis] = static_cast<uint32_t>(product);
        extents[axis] = static_cast<uint32_t>(extent);
        // No stride depends on the product after the outermost axis, so an overflow here is only
        // noted and then reported as a shape mismatch after the loop. On inner axes it would spoil
        // the next stride, so those return at once.
        if (axis == 0) {
            whole_fits = product <= UINT32_MAX / extent;
            product = whole_fits ? product * extent : 0;
        } else {
            if (product > UINT32_MAX / extent) {
                return refuse(last_error_, "transpose_f32 shape exceeds the uint32 index limit");
            }
            product *= extent;
        }
    }
    if (!whole_fits || product != count) return refuse(last_error_, "transpose_f32 shape does not match the allocation");
    // From here the extents describe the output while the strides still describe the input.
    // Swapping both would merely relabel the axes.
    std::swap(extents[first], extents[second]);
    CUdeviceptr in = 0, out = 0;
    if (!resolve_storage_range_locked(input, 0, count, TensorStorage::float32, in, "transpose_f32(input)") ||
        !resolve_storage_range_locked(output, 0, count, TensorStorage::float32, out, "transpose_f32(output)")) {
        return false;
    }
    // The 21 slots are 5 leading arguments, then 8 extents at indices 5 to 12 and 8 strides at 13
    // to 20. Each array element is passed as a separate scalar argument.
    void* parameters[21] = {&in, &out, &n, &first, &second};
    for (int i = 0; i < 8; ++i) {
        parameters[5 + i] = &extents[i];
        parameters[13 + i] = &strides[i];
    }
    return launch_1d_locked(kernel_locked(CudaKernel::transpose_f32), parameters, n, "cuLaunchKernel(transpose_f32)",
                            KernelKind::transpose);
}

}  // namespace ZevoStd
