// Launch wrappers of the optimiser step and of the layer-norm and
// cross-entropy backward kernels.

#include <cmath>
#include <mutex>

#include "stdlib/cuda/cuda_driver.h"

namespace ZevoStd {

namespace {

// Records the reason and yields false for the caller to return. The unnamed namespace gives it
// internal linkage, so it does not clash with a helper of the same name in another source file.
bool refuse(std::string& error, std::string_view text) {
    error.assign(text);
    return false;
}

// Both tests are needed: isfinite rejects NaN and infinity, and the comparison rejects zero and
// negative values. The comparison alone would let positive infinity through.
bool positive(float x) { return std::isfinite(x) && x > 0.0f; }

// Layer-norm epsilon bounds, compared as float32 values.
bool layer_norm_epsilon(float epsilon) {
    // Both ends are included. The f suffixes matter: 0.1f is slightly larger than the double 0.1,
    // so a caller's 0.1f would be refused if the bound were a double.
    return std::isfinite(epsilon) && epsilon >= 1e-12f && epsilon <= 0.1f;
}

}  // namespace

// Reads the old parameter, gradient and moments and writes the results to other buffers, so the
// state before the step remains available after the launch. Scalars are checked first, then the
// count, then aliasing, and last the handles are resolved.
bool ZevoCudaDriver::adam_f32(uint64_t old_parameter, uint64_t gradient, uint64_t old_first_moment,
                              uint64_t old_second_moment, uint64_t new_parameter, uint64_t new_first_moment,
                              uint64_t new_second_moment, uint64_t status, uint64_t count, float learning_rate,
                              float one_minus_beta1, float one_minus_beta2, float correction1, float correction2,
                              float epsilon, float weight_decay) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    // Each one_minus_beta must lie in (0, 1]: a beta of 0 gives 1 and is accepted, while a beta of
    // 1 gives 0 and is refused. Weight decay may be zero, so it cannot use positive(); it needs
    // its own isfinite test because NaN < 0 is false.
    if (!positive(learning_rate) || !positive(one_minus_beta1) || one_minus_beta1 > 1.0f ||
        !positive(one_minus_beta2) || one_minus_beta2 > 1.0f || !positive(correction1) || !positive(correction2) ||
        !positive(epsilon) || !std::isfinite(weight_decay) || weight_decay < 0.0f) {
        return refuse(last_error_, "adam_f32 received invalid hyperparameters");
    }
    uint32_t n = 0;
    if (!kernel_count_locked(count, n, "adam_f32")) return false;
    const uint64_t inputs[] = {old_parameter, gradient, old_first_moment, old_second_moment};
    const uint64_t outputs[] = {new_parameter, new_first_moment, new_second_moment, status};
    // Compares each of the four outputs with each of the four inputs. Inputs are not compared with
    // one another.
    for (uint64_t out : outputs) {
        for (uint64_t in : inputs) {
            if (out == in) return refuse(last_error_, "adam_f32 requires transactional non-aliasing outputs");
        }
    }
    // Starting j at i + 1 visits each of the six output pairs once and never compares a handle
    // with itself.
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            if (outputs[i] == outputs[j]) return refuse(last_error_, "adam_f32 output allocations must be distinct");
        }
    }
    // One index links handles, kLabels, addresses and the first eight kernel parameters, so a
    // reordering must be made in all of them. Status has to stay at index 7, which the loop below
    // treats as a single element instead of count.
    const uint64_t handles[] = {old_parameter, gradient, old_first_moment, old_second_moment,
                                new_parameter, new_first_moment, new_second_moment, status};
    static constexpr const char* kLabels[] = {
        "adam_f32(old_parameter)", "adam_f32(gradient)",         "adam_f32(old_first_moment)",
        "adam_f32(old_second_moment)", "adam_f32(new_parameter)", "adam_f32(new_first_moment)",
        "adam_f32(new_second_moment)", "adam_f32(status)"};
    CUdeviceptr addresses[8] = {};
    for (int i = 0; i < 8; ++i) {
        if (!resolve_storage_range_locked(handles[i], 0, i == 7 ? 1 : count, TensorStorage::float32, addresses[i],
                                          kLabels[i])) {
            return false;
        }
    }
    // The eight device addresses come first, then the count, then the scalars. The void pointers
    // hide the types, so a float moved out of place would still compile.
    void* parameters[] = {&addresses[0], &addresses[1], &addresses[2], &addresses[3], &addresses[4],
                          &addresses[5], &addresses[6], &addresses[7], &n,            &learning_rate,
                          &one_minus_beta1, &one_minus_beta2, &correction1, &correction2, &epsilon,
                          &weight_decay};
    return launch_1d_locked(kernel_locked(CudaKernel::adam_f32), parameters, n, "cuLaunchKernel(adam_f32)",
                            KernelKind::optimizer);
}

// Launches one item per row to produce the gradient for the layer's input. With 8 rows and 512
// features, the input and both gradients span 4096 elements, each saved statistic 8 and the weight
// 512, and the launch covers 8 items.
bool ZevoCudaDriver::layer_norm_backward_f32(uint64_t input, uint64_t weight, uint64_t gradient_output,
                                             uint64_t saved_mean, uint64_t saved_rstd, uint64_t gradient_input,
                                             uint32_t rows, uint32_t features, float epsilon, bool has_weight) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    // Computing this before the zero checks is harmless: a zero factor gives 0, and the product of
    // two 32-bit values always fits in 64 bits.
    const uint64_t elements = uint64_t{rows} * features;
    if (rows == 0 || features == 0 || !layer_norm_epsilon(epsilon) || elements > UINT32_MAX) {
        return refuse(last_error_, "layer_norm_backward_f32 received invalid dimensions or epsilon");
    }
    if (saved_mean == saved_rstd) return refuse(last_error_, "layer_norm_backward_f32 requires distinct saved statistics");
    // The output must differ from each buffer the kernel still needs as input, since a row written
    // early could otherwise change values yet to be read.
    if (gradient_input == input || gradient_input == gradient_output || gradient_input == saved_mean ||
        gradient_input == saved_rstd) {
        return refuse(last_error_, "layer_norm_backward_f32 requires a fresh gradient output");
    }
    // The weight handle counts only when has_weight is set. Otherwise it is neither compared nor
    // resolved, so the caller may pass any value.
    if (has_weight && gradient_input == weight) return refuse(last_error_, "layer_norm_backward_f32 gradient aliases weight");
    constexpr TensorStorage f32 = TensorStorage::float32;
    CUdeviceptr x = 0, w = 0, dy = 0, mean = 0, rstd = 0, dx = 0;
    if (!resolve_storage_range_locked(input, 0, elements, f32, x, "layer_norm_backward_f32(input)") ||
        !resolve_storage_range_locked(gradient_output, 0, elements, f32, dy,
                                      "layer_norm_backward_f32(gradient_output)") ||
        !resolve_storage_range_locked(saved_mean, 0, rows, f32, mean, "layer_norm_backward_f32(saved_mean)") ||
        !resolve_storage_range_locked(saved_rstd, 0, rows, f32, rstd, "layer_norm_backward_f32(saved_rstd)") ||
        !resolve_storage_range_locked(gradient_input, 0, elements, f32, dx,
                                      "layer_norm_backward_f32(gradient_input)")) {
        return false;
    }
    // Without a weight the kernel does not read the parameter.
    w = x;
    // The && skips the resolve when there is no weight, leaving w at the input's address. With a
    // weight, a successful resolve replaces that placeholder.
    if (has_weight && !resolve_storage_range_locked(weight, 0, features, f32, w, "layer_norm_backward_f32(weight)")) {
        return false;
    }
    // The launch copies raw bytes through the pointer, so the flag is widened from bool to the
    // size of a 32-bit kernel parameter.
    uint32_t weighted = has_weight ? 1 : 0;
    void* parameters[] = {&x, &w, &dy, &mean, &rstd, &dx, &rows, &features, &epsilon, &weighted};
    return launch_1d_locked(kernel_locked(CudaKernel::layer_norm_backward_f32), parameters, rows,
                            "cuLaunchKernel(layer_norm_backward_f32)", KernelKind::layer_norm);
}

// Produces the weight gradient, the bias gradient or both, with one launch item per feature.
// Unlike layer_norm_backward_f32, which launches over rows, each output here has features elements
// and gathers contributions from the rows.
bool ZevoCudaDriver::layer_norm_parameter_backward_f32(uint64_t input, uint64_t gradient_output, uint64_t saved_mean,
                                                       uint64_t saved_rstd, uint64_t gradient_weight,
                                                       uint64_t gradient_bias, uint32_t rows, uint32_t features,
                                                       float epsilon, bool write_weight, bool write_bias) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    const uint64_t elements = uint64_t{rows} * features;
    // With both flags off there would be nothing to write, so that case is refused along with the
    // bad dimensions.
    if (rows == 0 || features == 0 || (!write_weight && !write_bias) || !layer_norm_epsilon(epsilon) ||
        elements > UINT32_MAX) {
        return refuse(last_error_, "layer_norm_parameter_backward_f32 received invalid arguments");
    }
    if (saved_mean == saved_rstd) {
        return refuse(last_error_, "layer_norm_parameter_backward_f32 requires distinct saved statistics");
    }
    // The two handles are compared only when both are written. An unused one may hold any value,
    // even the same as the other.
    if (write_weight && write_bias && gradient_weight == gradient_bias) {
        return refuse(last_error_, "LayerNorm weight and bias gradients must be distinct");
    }
    // True when a handle names one of the four input buffers. Both gradient handles go through
    // this test, each only if its flag is set.
    auto read_only = [&](uint64_t h) {
        return h == input || h == gradient_output || h == saved_mean || h == saved_rstd;
    };
    if ((write_weight && read_only(gradient_weight)) || (write_bias && read_only(gradient_bias))) {
        return refuse(last_error_, "LayerNorm parameter gradient aliases a read-only input");
    }
    constexpr TensorStorage f32 = TensorStorage::float32;
    CUdeviceptr x = 0, dy = 0, mean = 0, rstd = 0;
    if (!resolve_storage_range_locked(input, 0, elements, f32, x, "layer_norm_parameter_backward_f32(input)") ||
        !resolve_storage_range_locked(gradient_output, 0, elements, f32, dy,
                                      "layer_norm_parameter_backward_f32(gradient_output)") ||
        !resolve_storage_range_locked(saved_mean, 0, rows, f32, mean,
                                      "layer_norm_parameter_backward_f32(saved_mean)") ||
        !resolve_storage_range_locked(saved_rstd, 0, rows, f32, rstd,
                                      "layer_norm_parameter_backward_f32(saved_rstd)")) {
        return false;
    }
    // An unwritten gradient's parameter carries the input's address.
    CUdeviceptr dw = x, db = x;
    // Runs after dw has been given the input's address, and replaces it only for a gradient that
    // is to be written. The bias below follows the same pattern.
    if (write_weight && !resolve_storage_range_locked(gradient_weight, 0, features, f32, dw,
                                                      "layer_norm_parameter_backward_f32(gradient_weight)")) {
        return false;
    }
    if (write_bias && !resolve_storage_range_locked(gradient_bias, 0, features, f32, db,
                                                    "layer_norm_parameter_backward_f32(gradient_bias)")) {
        return false;
    }
    // A flag is 0 exactly when its address is still the input's. It is how the kernel can tell
    // that it must not write through that pointer, so flag and address have to be kept in step.
    uint32_t ww = write_weight ? 1 : 0;
    uint32_t wb = write_bias ? 1 : 0;
    void* parameters[] = {&x, &dy, &mean, &rstd, &dw, &db, &rows, &features, &epsilon, &ww, &wb};
    return launch_1d_locked(kernel_locked(CudaKernel::layer_norm_parameter_backward_f32), parameters, features,
                            "cuLaunchKernel(layer_norm_parameter_backward_f32)", KernelKind::layer_norm);
}

// Computes the gradient for the logits from the class ids and the maximum and inverse sum saved
// for each row. With 4 rows and 1000 classes, the logits and their gradient span 4000 elements,
// the ids and saved values 4 each, and the loss gradient is one scalar.
bool ZevoCudaDriver::cross_entropy_ids_backward_f32(uint64_t logits, uint64_t ids, uint64_t gradient_loss,
                                                    uint64_t saved_max, uint64_t saved_inv_sum,
                                                    uint64_t gradient_logits, uint32_t rows, uint32_t classes) {
    std::lock_guard lock(mutex_);
    if (!prepare_locked()) return false;
    const uint64_t elements = uint64_t{rows} * classes;
    // The lower limit of two classes also rules out zero, so classes needs no separate zero test.
    if (rows == 0 || classes < 2 || elements > UINT32_MAX) {
        return refuse(last_error_, "cross_entropy_ids_backward_f32 received invalid dimensions");
    }
    const uint64_t handles[] = {logits, ids, gradient_loss, saved_max, saved_inv_sum, gradient_logits};
    // Checks all 15 pairs of the six handles. This is stricter than the layer-norm wrappers, as
    // two inputs may not share a buffer either.
    for (int i = 0; i < 6; ++i) {
        for (int j = i + 1; j < 6; ++j) {
            if (handles[i] == handles[j]) {
                return refuse(last_error_, "cross_entropy_ids_backward_f32 requires pairwise-distinct logical buffers");
            }
        }
    }
    constexpr TensorStorage f32 = TensorStorage::float32;
    CUdeviceptr z = 0, y = 0, dl = 0, mx = 0, inv = 0, dz = 0;
    // The ids are resolved as uint32, unlike the other five buffers, so a float32 buffer of ids
    // does not match the requested type.
    if (!resolve_storage_range_locked(logits, 0, elements, f32, z, "cross_entropy_ids_backward_f32(logits)") ||
        !resolve_storage_range_locked(ids, 0, rows, TensorStorage::uint32, y, "cross_entropy_ids_backward_f32(ids)") ||
        !resolve_storage_range_locked(gradient_loss, 0, 1, f32, dl, "cross_entropy_ids_backward_f32(gradient_loss)") ||
        !resolve_storage_range_locked(saved_max, 0, rows, f32, mx, "cross_entropy_ids_backward_f32(saved_max)") ||
        !resolve_storage_range_locked(saved_inv_sum, 0, rows, f32, inv,
                                      "cross_entropy_ids_backward_f32(saved_inv_sum)") ||
        !resolve_storage_range_locked(gradient_logits, 0, elements, f32, dz,
                                      "cross_entropy_ids_backward_f32(gradient_logits)")) {
        return false;
    }
    // The limit check above makes this narrowing exact. The kernel takes the count as well as rows
    // and classes, and its address must refer to a 32-bit variable, not to the 64-bit elements.
    uint32_t count = static_cast<uint32_t>(elements);
    void* parameters[] = {&z, &y, &dl, &mx, &inv, &dz, &count, &rows, &classes};
    // The launch covers one item per logit, so its size is rows times classes and not rows alone.
    return launch_1d_locked(kernel_locked(CudaKernel::cross_entropy_ids_backward_f32), parameters, count,
                            "cuLaunchKernel(cross_entropy_ids_backward_f32)", KernelKind::cross_entropy);
}

}  // namespace ZevoStd
