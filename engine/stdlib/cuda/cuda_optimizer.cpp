/*
 * Runs SGD and Adam steps on tensors whose weights, gradients and optimizer state live in CUDA
 * memory. Each step first checks its settings and all the parameters, then computes every result
 * into new buffers while the kernels record non-finite values in one shared status word. Only if
 * that word reads zero does a final loop move the new buffers into the tensors, so a step that
 * fails earlier leaves weights, state and counters as they were. Parameters without a gradient are
 * checked but not updated. For 16-bit parameters the arithmetic runs in float32, and the result is
 * kept as master weights beside the packed data.
 */
#include "stdlib/cuda/cuda_optimizer.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

namespace {

constexpr uint32_t kOpAdd = 0;
constexpr uint32_t kOpSubtract = 1;

using Ref = AgCudaAllocationRef;

// One computed SGD result waiting for the commit. The tensor is borrowed; the references keep the
// new buffers alive until they are moved into it. The master is null for float32 parameters, and
// momentum is null when the step runs without it.
struct PendingCudaSgd {
    GCTensor* tensor;
    Ref data;
    Ref master;
    Ref momentum;
};

// One Adam result waiting for the commit. The source and old moments are inputs that must stay
// alive for the launch; the remaining buffers and the counters replace the tensor's own at commit.
struct PendingCudaAdam {
    GCTensor* tensor;
    Ref source;
    Ref old_first;
    Ref old_second;
    Ref data;
    Ref master;
    Ref first;
    Ref second;
    uint64_t step;
    double beta1_power;
    double beta2_power;
};

// A state buffer usable for the parameter: float32 of its count on its device.
bool valid_state(const GCTensor* t, const Ref& a) {
    // Reads the tensor's device_data, so the tensor must already be known to have some. A null
    // buffer simply gives false.
    return a && a->handle != 0 && a->count == t->host.count && a->device == t->device_data->device &&
           a->storage == TensorStorage::float32;
}

bool narrow(const GCTensor* t) {
    return t->host.dtype == TensorDType::float16 || t->host.dtype == TensorDType::bfloat16;
}

// The checks both optimizers make on each parameter, in list order; the
// per-optimizer state checks come in between through state.
template <class State>
void validate(const char* name, const std::vector<GCTensor*>& parameters, int line, State state) {
    int32_t device = 0;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const GCTensor* t = parameters[i];
        if (t->op != TensorOp::leaf || !t->requires_grad) {
            ag_fail(name, "(): optimizers require leaf tensors with requires_grad=true", line);
        }
        if (!ag_tensor_is_resident(t)) ag_fail(name, "(): mixed CPU/CUDA parameter lists are not supported", line);
        ag_cuda_require_tensor(name, t, line);
        // The first parameter sets the device that the others must match.
        if (i == 0) device = t->device_data->device;
        if (t->device_data->device != device) ag_fail(name, "(): parameters span multiple CUDA devices", line);
        if (!t->grad.empty()) ag_fail(name, "(): CUDA parameter has a legacy host gradient", line);
        if (t->device_grad && !valid_state(t, t->device_grad)) {
            ag_fail(name, "(): corrupted CUDA gradient buffer", line);
        }
        // The state callback runs twice per parameter: phase 0 here, for the form of the state
        // buffers, and phase 1 after the master and scale checks. This order decides which error
        // is reported when several things are wrong.
        state(t, 0);
        if (!narrow(t) && t->device_master) {
            ag_fail(name, "(): float32 CUDA parameters must not have master-weight state", line);
        }
        if (narrow(t) && t->device_master && !valid_state(t, t->device_master)) {
            ag_fail(name, "(): corrupted CUDA master-weight buffer", line);
        }
        // Without a gradient the scale must be exactly 0. With one, 0 and 1 both pass, and other
        // finite positive values are turned away below as still scaled.
        const float s = t->device_grad_scale;
        if (!std::isfinite(s) || s < 0 || (!t->device_grad && s != 0)) {
            ag_fail(name, "(): corrupted CUDA gradient scale", line);
        }
        if (t->device_grad && s != 0 && s != 1) {
            ag_fail(name,
                    "(): scaled CUDA gradient must be passed through unscale_gradients() before the optimizer step",
                    line);
        }
        state(t, 1);
    }
}

// Launches that run with the driver mutex taken here.
void binary(const char* name, uint64_t a, uint64_t b, uint64_t out, uint64_t n, uint32_t op, int line) {
    // The lock's block ends before a failure is reported, so the mutex is free by then. That
    // matters because releasing a buffer while this thread holds it aborts the process.
    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    bool ok;
    {
        std::lock_guard lock(driver.mutex());
        ok = driver.prepare_locked() &&
             driver.binary_handles_locked(a, b, out, n, op,
                                          op == kOpAdd ? "cuLaunchKernel(add_f32)" : "cuLaunchKernel(subtract_f32)");
    }
    if (!ok) ag_cuda_fail(name, line);
}

void check(const char* name, bool ok, int line) {
    if (!ok) ag_cuda_fail(name, line);
}

Ref fresh(const char* name, uint64_t n, int line) { return ag_cuda_allocate_kind(name, n, TensorStorage::float32, line); }

// Allocates the single element in which the kernels collect their status bits. It is filled with
// 0.0f, whose bits are all zero, so it reads back as word 0 unless something is flagged.
Ref status_word(const char* name, int line) {
    Ref status = fresh(name, 1, line);
    check(name, ZevoCudaDriver::instance().fill_f32(status->handle, 0.0f, 1, 0), line);
    return status;
}

// The float32 weights a step reads: the data, the master weights, or the
// exact widening of the packed 16-bit data.
Ref source_weights(const char* name, GCTensor* t, int line) {
    // May return the tensor's own buffer and not a copy, so callers must treat the result as
    // read-only. A 16-bit parameter has no master before its first step; the widened copy serves
    // that step, and the step's result becomes the master.
    if (!narrow(t)) return t->device_data;
    if (t->device_master) return t->device_master;
    Ref wide = fresh(name, t->host.count, line);
    check(name, ZevoCudaDriver::instance().unpack_u16_to_f32(t->device_data->handle, wide->handle, t->host.count),
          line);
    return wide;
}

// The packed candidate of a 16-bit parameter, its overflow ORed into status.
Ref packed(const char* name, GCTensor* t, const Ref& weights, uint64_t status, uint32_t bit, int line) {
    // The packed buffer takes the parameter's own 16-bit format. The weights stay untouched, since
    // they go on to become the master weights.
    Ref out = ag_cuda_allocate_kind(name, t->host.count, ag_cuda_storage_for_dtype(name, t->host.dtype, line), line);
    check(name, ZevoCudaDriver::instance().pack_f32_to_u16(weights->handle, out->handle, status, bit, t->host.count),
          line);
    return out;
}

void reject_nonzero(const char* name, uint64_t status, int line) {
    const uint32_t word = ag_cuda_read_status_word(name, status, line);
    if (word != 0) {
        ag_fail(name,
                "(): non-finite CUDA update rejected transactionally (status " + std::to_string(word) + ")",
                line);
    }
}

// Replaces the weights and marks the host copy as stale, so the host values must not be read until
// they are refreshed. The buffers replaced here may be freed at once, which takes the driver
// mutex, so the caller must not hold it.
void install(GCTensor* t, Ref&& data, Ref&& master) {
    t->device_data = std::move(data);
    t->device_master = std::move(master);
    ++t->version;
    t->coherence = device_only;
    t->host.host_valid = false;
}

}  // namespace

bool ag_cuda_any_resident(const std::vector<GCTensor*>& parameters) noexcept {
    for (const GCTensor* t : parameters)
        if (ag_tensor_is_resident(t)) return true;
    return false;
}

// The word holds bits, not a number, but travels through the float download. Copying the bytes
// keeps the pattern exact, where a numeric cast would turn a small bit value into 0.
uint32_t ag_cuda_read_status_word(const char* name, uint64_t handle, int line) {
    float value = 0;
    check(name, ZevoCudaDriver::instance().download_f32(handle, 0, &value, 1), line);
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// Computes g = grad + weight_decay * w, then v = momentum * v + g, then w - learning_rate * v.
// With w 1, grad 0.5, decay 0.1, old v 1, momentum 0.9 and rate 0.1: g is 0.6, v is 1.5 and the
// new weight is 0.85.
void ag_cuda_sgd_step(const std::vector<GCTensor*>& parameters, const AgCudaSgdSettings& settings, int line) {
    constexpr const char* name = "autograd_sgd";
    const double mu = settings.momentum, lambda = settings.weight_decay;
    const float lr = static_cast<float>(settings.learning_rate), muf = static_cast<float>(mu),
                lambdaf = static_cast<float>(lambda);
    if (!std::isfinite(lr) || !(lr > 0)) {
        ag_fail(name, "(): learning_rate is not representable as positive CUDA float32", line);
    }
    // A tiny positive setting can become 0 in float32, which would silently switch the feature
    // off, so it is refused.
    if (mu > 0 && muf == 0) ag_fail(name, "(): momentum underflows CUDA float32", line);
    if (lambda > 0 && lambdaf == 0) ag_fail(name, "(): weight_decay underflows CUDA float32", line);
    ag_cuda_require_driver(name, line);
    validate(name, parameters, line, [&](const GCTensor* t, int phase) {
        if (phase == 0 && t->device_velocity && !valid_state(t, t->device_velocity)) {
            ag_fail(name, "(): corrupted CUDA momentum buffer", line);
        }
        if (phase == 1 && !t->velocity.empty()) ag_fail(name, "(): CUDA parameter has CPU momentum state", line);
    });

    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::vector<PendingCudaSgd> pending;
    Ref status;
    for (GCTensor* t : parameters) {
        if (!t->device_grad) continue;
        if (!status) status = status_word(name, line);
        const uint64_t n = t->host.count;
        const Ref w = source_weights(name, t, line);
        // The decay and momentum sums are built in new buffers, so the tensor's own gradient and
        // velocity are still intact if the step is rejected.
        Ref g = fresh(name, n, line);
        if (lambda != 0) {
            check(name, driver.scale_f32(w->handle, g->handle, lambdaf, n), line);
            binary(name, t->device_grad->handle, g->handle, g->handle, n, kOpAdd, line);
        } else {
            ag_cuda_copy_all(name, *t->device_grad, *g, line);
        }
        Ref v;
        if (mu > 0) {
            v = fresh(name, n, line);
            if (t->device_velocity) {
                check(name, driver.scale_f32(t->device_velocity->handle, v->handle, muf, n), line);
                binary(name, v->handle, g->handle, v->handle, n, kOpAdd, line);
            } else {
                // With no earlier velocity the first one equals g, as if the old value had been
                // zero.
                ag_cuda_copy_all(name, *g, *v, line);
            }
        }
        // Without momentum v is null and the step uses g directly. The commit then stores that
        // null, which drops any velocity left from earlier steps.
        const Ref& d = v ? v : g;
        Ref s = fresh(name, n, line);
        check(name, driver.scale_f32(d->handle, s->handle, lr, n), line);
        Ref updated = fresh(name, n, line);
        binary(name, w->handle, s->handle, updated->handle, n, kOpSubtract, line);
        // The bits 1, 2 and 4 stand for the new weights, the velocity and the packing, so a
        // rejected status can be traced to its cause: 5 would mean 1 and 4.
        check(name, driver.finite_status_f32(updated->handle, status->handle, n, 1), line);
        if (v) check(name, driver.finite_status_f32(v->handle, status->handle, n, 2), line);
        if (narrow(t)) {
            Ref p = packed(name, t, updated, status->handle, 4, line);
            pending.push_back({t, std::move(p), std::move(updated), std::move(v)});
        } else {
            pending.push_back({t, std::move(updated), nullptr, std::move(v)});
        }
    }
    // No status word means that no parameter had a gradient, so there is nothing to commit.
    if (!status) return;
    reject_nonzero(name, status->handle, line);
    // Runs after the status of all parameters has been read, so one bad parameter holds back the
    // whole list.
    for (PendingCudaSgd& p : pending) {
        p.tensor->device_velocity = std::move(p.momentum);
        install(p.tensor, std::move(p.data), std::move(p.master));
    }
}

void ag_cuda_adam_step(const std::vector<GCTensor*>& parameters, const AgCudaAdamSettings& settings, int line) {
    constexpr const char* name = "autograd_adam";
    const float lr = static_cast<float>(settings.learning_rate), eps = static_cast<float>(settings.epsilon),
                lambdaf = static_cast<float>(settings.weight_decay);
    if (!std::isfinite(lr) || !(lr > 0)) {
        ag_fail(name, "(): learning_rate is not representable as positive CUDA float32", line);
    }
    if (!std::isfinite(eps) || !(eps > 0)) {
        ag_fail(name, "(): epsilon is not representable as positive CUDA float32", line);
    }
    if (!std::isfinite(lambdaf) || (settings.weight_decay > 0 && lambdaf == 0)) {
        ag_fail(name, "(): weight_decay is not representable as CUDA float32", line);
    }
    ag_cuda_require_driver(name, line);
    validate(name, parameters, line, [&](const GCTensor* t, int phase) {
        if (phase == 0) {
            if (t->device_adam_m && !valid_state(t, t->device_adam_m)) {
                ag_fail(name, "(): corrupted CUDA first-moment buffer", line);
            }
            if (t->device_adam_v && !valid_state(t, t->device_adam_v)) {
                ag_fail(name, "(): corrupted CUDA second-moment buffer", line);
            }
            return;
        }
        // The moments exist as a pair or not at all. With them the step count must be non-zero and
        // both powers within 0 to 1; without them the count must be 0 and both powers exactly 1.
        const bool m = t->device_adam_m != nullptr, v = t->device_adam_v != nullptr;
        if (m != v) ag_fail(name, "(): corrupted CUDA moment buffers", line);
        if (!t->adam_m.empty() || !t->adam_v.empty()) ag_fail(name, "(): CUDA parameter has CPU Adam state", line);
        const auto power_ok = [](double p) { return std::isfinite(p) && p >= 0 && p <= 1; };
        const bool counters_ok = m ? (t->adam_step != 0 && power_ok(t->beta1_power) && power_ok(t->beta2_power))
                                   : (t->adam_step == 0 && t->beta1_power == 1.0 && t->beta2_power == 1.0);
        if (!counters_ok) ag_fail(name, "(): corrupted CUDA Adam counters", line);
        // The next step number would wrap to 0, which is the value for a parameter that has no
        // moments yet. Parameters without a gradient do not advance, so they are exempt.
        if (t->device_grad && t->adam_step == UINT64_MAX) ag_fail(name, "(): optimizer step counter overflow", line);
    });
    // The subtraction is done in double and narrowed afterwards; narrowing a beta close to 1 first
    // would lose digits of the small difference.
    const float a1 = static_cast<float>(1 - settings.beta1), a2 = static_cast<float>(1 - settings.beta2);
    if (!(a1 > 0) || !(a2 > 0)) ag_fail(name, "(): beta complement underflows CUDA float32", line);

    ZevoCudaDriver& driver = ZevoCudaDriver::instance();
    std::vector<PendingCudaAdam> pending;
    Ref status;
    for (GCTensor* t : parameters) {
        if (!t->device_grad) continue;
        if (!status) status = status_word(name, line);
        const uint64_t n = t->host.count;
        // The counters are advanced in this pending copy, not in the tensor, so a rejected step
        // does not count.
        PendingCudaAdam p{t, source_weights(name, t, line), t->device_adam_m, t->device_adam_v, nullptr, nullptr,
                          nullptr, nullptr, t->adam_step + 1, t->beta1_power * settings.beta1,
                          t->beta2_power * settings.beta2};
        // On the first step both moments start as zeros. Validation has shown that they are
        // missing together, so testing one is enough.
        if (!p.old_first) {
            p.old_first = fresh(name, n, line);
            check(name, driver.fill_f32(p.old_first->handle, 0.0f, n, 0), line);
            p.old_second = fresh(name, n, line);
            check(name, driver.fill_f32(p.old_second->handle, 0.0f, n, 0), line);
        }
        Ref updated = fresh(name, n, line);
        p.first = fresh(name, n, line);
        p.second = fresh(name, n, line);
        // The powers already include this step. With beta1 0.9 the first step has power 0.9 and c1
        // 0.1, the second 0.81 and 0.19. A zero here would leave nothing to divide by when the
        // moments are corrected for their zero start.
        const double c1 = 1 - p.beta1_power, c2 = 1 - p.beta2_power;
        const float c1f = static_cast<float>(c1), c2f = static_cast<float>(c2);
        if (!std::isfinite(c1) || !(c1 > 0) || !std::isfinite(c2) || !(c2 > 0) || !(c1f > 0) || !(c2f > 0)) {
            ag_fail(name, "(): bias correction underflow", line);
        }
        check(name,
              driver.adam_f32(p.source->handle, t->device_grad->handle, p.old_first->handle, p.old_second->handle,
                              updated->handle, p.first->handle, p.second->handle, status->handle, n, lr, a1, a2, c1f,
                              c2f, eps, lambdaf),
              line);
        // The float32 result becomes the master, so updates too small for the packed format still
        // add up. Near 1.0 bfloat16 moves in steps of about 0.0078, so a change of 0.00001 would
        // vanish without it.
        if (narrow(t)) {
            p.data = packed(name, t, updated, status->handle, 16, line);
            p.master = std::move(updated);
        } else {
            p.data = std::move(updated);
        }
        pending.push_back(std::move(p));
    }
    if (!status) return;
    reject_nonzero(name, status->handle, line);
    // Moments, step count and powers are replaced together, which keeps the pairing that the next
    // call's validation demands.
    for (PendingCudaAdam& p : pending) {
        GCTensor* t = p.tensor;
        t->device_adam_m = std::move(p.first);
        t->device_adam_v = std::move(p.second);
        t->adam_step = p.step;
        t->beta1_power = p.beta1_power;
        t->beta2_power = p.beta2_power;
        install(t, std::move(p.data), std::move(p.master));
    }
}

}  // namespace ZevoStd
