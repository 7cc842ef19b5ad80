// One optimisation step over a parameter list, in place: autograd_sgd and
// autograd_adam, plus autograd_reset_optimizer. Their state lives on the
// parameters. A step validates and computes every new value first, creates
// missing state second, and writes only when nothing can fail any more.

#include <cmath>
#include <string>
#include <vector>

#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/cuda/cuda_optimizer.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/autograd/tensor_builtins.h"
#include "stdlib/autograd/tensor_graph.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_options.h"
#include "stdlib/autograd/tensor_parameters.h"
#include "stdlib/autograd/tensor_values.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The reset row carries its 1, 1 bounds because that function ignores argc and reads args[0]
// directly. The two step functions have their count checked in read_step.
constexpr BuiltinEntry kEntries[] = {
    named<"autograd_sgd", b_autograd_sgd>("autograd_sgd(parameters, learning_rate, [options])",
        "Applies one SGD step to parameters."),
    named<"autograd_adam", b_autograd_adam>("autograd_adam(parameters, learning_rate, [options])",
        "Applies one Adam step to parameters."),
    named<"autograd_reset_optimizer", b_autograd_reset_optimizer, 1, 1>("autograd_reset_optimizer(parameters)",
        "Clears the optimizer state of parameters."),
};

// The arguments common to both optimizers, after checking. The pointers are borrowed from the
// script's arguments, and options stays null when the third argument is absent or nil.
struct Step {
    std::vector<GCTensor*> parameters;
    double learning_rate = 0;
    const GCDict* options = nullptr;
};

// Each optimizer passes the option names it knows, so an Adam option such as beta1 given to SGD is
// tested against SGD's own list.
Step read_step(const char* name, const Value* args, int argc, int line,
               std::initializer_list<std::string_view> option_keys) {
    need_args(name, argc, 2, 3, line);
    Step step;
    step.parameters = ag_parameter_list(name, args[0], line, true);
    step.learning_rate = need_num(name, args[1], 1, line);
    // The finiteness test is needed beside the sign test: NaN <= 0 is false, so NaN would
    // otherwise pass.
    if (!std::isfinite(step.learning_rate) || step.learning_rate <= 0) {
        ag_fail(name, "(): learning_rate must be positive", line);
    }
    if (argc == 3 && !args[2].is_nil()) {
        step.options = need_dict(name, args[2], 2, line);
        ag_validate_options(name, step.options, option_keys, line);
    }
    return step;
}

// Frees one state vector and takes its bytes off the tensor's charge.
void drop_state(GCTensor* t, std::vector<double>& state) {
    // The size is read before the swap, which leaves the vector empty. A vector that is already
    // empty costs nothing and releases 0 bytes, so callers need not test first.
    const uint64_t bytes = static_cast<uint64_t>(state.size()) * sizeof(double);
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity allocated.
    std::vector<double>().swap(state);
    ag_release_bytes(t, bytes);
}

// Creates zero state for each tensor of needs (vectors_per_tensor vectors of
// one double per element), checking the limit for the sum first. A failure
// frees what this call created.
template <class Create, class Drop>
void create_state(const char* name, const std::vector<GCTensor*>& needs, uint64_t vectors_per_tensor,
                  const char* limit_message, int line, Create create, Drop drop) {
    const uint64_t limit = ag_max_external_bytes();
    uint64_t total = 0;
    for (const GCTensor* t : needs) {
        const uint64_t need = vectors_per_tensor * sizeof(double) * t->host.count;
        // total never exceeds limit, so the subtraction cannot wrap. With a limit of 100 bytes and
        // one vector each, two tensors of 6 elements need 48 + 48 = 96 and pass; a third finds 4
        // bytes left and fails.
        if (limit - total < need) ag_fail(name, limit_message, line);
        total += need;
    }
    // The sum is checked as a whole before the first tensor is charged, so a step that cannot fit
    // is turned down with nothing to undo.
    ag_preflight_bytes(total, name, line);
    std::size_t made = 0;
    try {
        for (; made < needs.size(); ++made) {
            GCTensor* t = needs[made];
            ag_reserve_bytes(t, vectors_per_tensor * sizeof(double) * t->host.count, name, line);
            try {
                create(t);
            } catch (...) {
                drop(t);
                throw;
            }
        }
    } catch (...) {
        // made counts only the tensors whose create call returned, so the loop drops exactly the
        // finished ones.
        for (std::size_t i = 0; i < made; ++i) drop(needs[i]);
        throw;
    }
}

// The checks both optimizers start a parameter with.
void validate_parameter_gradient(const char* name, const GCTensor* t, int line) {
    ag_validate_parameter(name, t, line);
    if (!t->grad.empty() && t->grad.size() != t->host.count) ag_fail(name, "(): corrupted gradient buffer", line);
}

// The update is computed in double, but the tensor may store a narrower type. With float16, whose
// largest finite value is 65504, an update to 70000 is fine as a double and refused here.
void check_storage(const char* name, const GCTensor* t, double w, int line) {
    if (std::fabs(w) > tensor_dtype_info(t->host.dtype).max_finite) {
        ag_fail(name, "(): parameter update overflows storage dtype", line);
    }
}

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_optimizer_builtin_entries() noexcept { return kEntries; }

// Makes two passes over the parameters with the same arithmetic. The first only checks; the second
// writes values and velocity. A change to the formula in one pass must be made in the other, or
// the values checked are no longer the values stored.
Value b_autograd_sgd(const char* self, const Value* args, int argc, int line) {
    const Step step = read_step(self, args, argc, line, {"momentum", "weight_decay"});
    const double mu = nn_option_number(self, step.options, "momentum", 0, 0, 0.999999, line);
    const double lambda = nn_option_number(self, step.options, "weight_decay", 0, 0, 100, line);
    const double lr = step.learning_rate;
    // A single resident parameter sends the whole list to the device step, and none of the host
    // code below runs.
    if (ag_cuda_any_resident(step.parameters)) {
        ag_cuda_sgd_step(step.parameters, {lr, mu, lambda}, line);
        return Value::nil();
    }

    for (const GCTensor* t : step.parameters) {
        validate_parameter_gradient(self, t, line);
        const uint64_t n = t->host.count;
        // Velocity matters only when momentum is on; otherwise it is dropped unread further down.
        if (mu > 0 && !t->velocity.empty() && t->velocity.size() != n) {
            ag_fail(self, "(): corrupted momentum buffer", line);
        }
        for (uint64_t i = 0; i < t->grad.size(); ++i) {
            const double w = t->host[i];
            // Weight decay joins the gradient before momentum. With w = 1, gradient 0.5, lambda
            // 0.1, velocity 2, mu 0.9 and lr 0.1, d is 0.6, then 0.6 + 1.8 = 2.4, and the new
            // weight is 1 - 0.24 = 0.76.
            double d = w * lambda + t->grad[i];
            if (!ag_bounded(d)) ag_fail(self, "(): gradient is not finite", line);
            // A missing velocity is read as zero, which is what create_state fills in later, so
            // the check matches the first momentum step.
            if (mu > 0) d = d + (t->velocity.empty() ? 0.0 : t->velocity[i]) * mu;
            const double updated = w - lr * d;
            if (!ag_bounded(d) || !ag_bounded(updated)) ag_fail(self, "(): parameter update is not finite", line);
            check_storage(self, t, updated, line);
        }
    }

    // Only parameters that have a gradient and no velocity get a buffer, so unused parameters cost
    // no memory.
    if (mu > 0) {
        std::vector<GCTensor*> needs;
        for (GCTensor* t : step.parameters)
            if (!t->grad.empty() && t->velocity.empty()) needs.push_back(t);
        create_state(
            self, needs, 1, "(): momentum buffers exceed the tensor memory limit", line,
            [](GCTensor* t) { t->velocity.assign(t->host.count, 0.0); },
            [](GCTensor* t) { drop_state(t, t->velocity); });
    } else {
        for (GCTensor* t : step.parameters) drop_state(t, t->velocity);  // plain SGD keeps no stale velocity
    }

    for (GCTensor* t : step.parameters) {
        if (t->grad.empty()) continue;
        for (uint64_t i = 0; i < t->grad.size(); ++i) {
            const double w = t->host[i];
            double d = w * lambda + t->grad[i];
            if (mu > 0) {
                const double v = t->velocity[i] * mu + d;
                // Velocity is kept without the learning rate, so a new rate in a later call
                // applies to the whole accumulated direction.
                t->velocity[i] = v;
                d = v;
            }
            t->host.set(i, w - d * lr);
        }
        // Counts once per updated tensor, not per element. Parameters without a gradient keep
        // their version.
        ++t->version;
    }
    return Value::nil();
}

// Like the SGD step, a checking pass, then state creation, then a writing pass that repeats the
// formulas. Bias correction uses running products of the betas kept on each parameter, so it stays
// right when the betas change between calls.
Value b_autograd_adam(const char* self, const Value* args, int argc, int line) {
    const Step step = read_step(self, args, argc, line, {"beta1", "beta2", "epsilon", "weight_decay"});
    const double beta1 = nn_option_number(self, step.options, "beta1", 0.9, 0, 0.999999, line);
    const double beta2 = nn_option_number(self, step.options, "beta2", 0.999, 0, 0.999999999, line);
    const double epsilon = nn_option_number(self, step.options, "epsilon", 1e-8, 1e-16, 1, line);
    const double lambda = nn_option_number(self, step.options, "weight_decay", 0, 0, 100, line);
    const double lr = step.learning_rate;
    if (ag_cuda_any_resident(step.parameters)) {
        ag_cuda_adam_step(step.parameters, {lr, beta1, beta2, epsilon, lambda}, line);
        return Value::nil();
    }

    for (const GCTensor* t : step.parameters) {
        validate_parameter_gradient(self, t, line);
        const uint64_t n = t->host.count;
        // Both moment buffers must be missing to count as a first step. If just one is missing,
        // the size test below reports it.
        const bool fresh = t->adam_m.empty() && t->adam_v.empty();
        if (!fresh && (t->adam_m.size() != n || t->adam_v.size() != n)) {
            ag_fail(self, "(): corrupted moment buffers", line);
        }
        // Comes after the buffer test, so damaged moments are reported even for a parameter that
        // has no gradient this time.
        if (t->grad.empty()) continue;
        // The writing pass increments this counter, and at its maximum it would wrap to 0.
        if (t->adam_step == UINT64_MAX) ag_fail(self, "(): optimizer step counter overflow", line);
        // A product of betas, each from 0 to just under 1, cannot leave the range 0 to 1. Holding
        // to that also keeps the divisors c1 and c2 below above zero.
        for (double power : {t->beta1_power, t->beta2_power}) {
            if (!std::isfinite(power) || power < 0 || power > 1) ag_fail(self, "(): corrupted beta-product state", line);
        }
        // Looks one step ahead without storing the new power. On a first step with beta1 = 0.9 the
        // power is 1, c1 is 0.1 and m is 0.1 * d, so m / c1 gives back d in full.
        const double c1 = 1 - t->beta1_power * beta1;
        const double c2 = 1 - t->beta2_power * beta2;
        for (uint64_t i = 0; i < n; ++i) {
            const double w = t->host[i];
            const double d = w * lambda + t->grad[i];
            const double m0 = fresh ? 0.0 : t->adam_m[i];
            const double v0 = fresh ? 0.0 : t->adam_v[i];
            const double m = beta1 * m0 + (1 - beta1) * d;
            const double v = beta2 * v0 + (1 - beta2) * (d * d);
            // d * d is tested on its own because it overflows long before d does: 1e200 is finite,
            // its square is not. A negative v, possible only from damaged state, would make the
            // square root NaN.
            if (!ag_bounded(d) || !ag_bounded(d * d) || !ag_bounded(m) || !ag_bounded(v) || v < 0) {
                ag_fail(self, "(): gradient magnitude is too large", line);
            }
            // epsilon is at least 1e-16, so a zero gradient with zero moments gives 0 / epsilon =
            // 0 instead of 0 / 0. On a first step u is close to +1 or -1, and the weight moves by
            // about the learning rate.
            const double u = (m / c1) / (std::sqrt(v / c2) + epsilon);
            const double updated = w - lr * u;
            if (!ag_bounded(u) || !ag_bounded(updated)) ag_fail(self, "(): parameter update is not finite", line);
            check_storage(self, t, updated, line);
        }
    }

    std::vector<GCTensor*> needs;
    for (GCTensor* t : step.parameters)
        if (!t->grad.empty() && t->adam_m.empty() && t->adam_v.empty()) needs.push_back(t);
    // Two vectors per tensor, m and v, so a parameter of 6 elements needs 2 * 8 * 6 = 96 bytes.
    create_state(
        self, needs, 2, "(): moment buffers exceed the tensor memory limit", line,
        [](GCTensor* t) {
            t->adam_m.assign(t->host.count, 0.0);
            t->adam_v.assign(t->host.count, 0.0);
        },
        [](GCTensor* t) {
            drop_state(t, t->adam_m);
            drop_state(t, t->adam_v);
        });

    for (GCTensor* t : step.parameters) {
        if (t->grad.empty()) continue;
        ++t->adam_step;
        // The powers advance before c1 and c2 are taken, which yields the same divisors the
        // checking pass computed ahead of time.
        t->beta1_power *= beta1;
        t->beta2_power *= beta2;
        const double c1 = 1 - t->beta1_power;
        const double c2 = 1 - t->beta2_power;
        for (uint64_t i = 0; i < t->grad.size(); ++i) {
            const double w = t->host[i];
            const double d = w * lambda + t->grad[i];
            const double m = t->adam_m[i] * beta1 + (1 - beta1) * d;
            const double v = ((1 - beta2) * d) * d + t->adam_v[i] * beta2;
            t->adam_m[i] = m;
            t->adam_v[i] = v;
            t->host.set(i, w - ((m / c1) / (std::sqrt(v / c2) + epsilon)) * lr);
        }
        ++t->version;
    }
    return Value::nil();
}

// Clears the host and device state of both optimizers whichever one was used. Gradients, host
// values and the version counter are left alone.
Value b_autograd_reset_optimizer(const char* self, const Value* args, int, int line) {
    for (GCTensor* t : ag_parameter_list(self, args[0], line, false)) {
        drop_state(t, t->adam_m);
        drop_state(t, t->adam_v);
        drop_state(t, t->velocity);
        // Gives up this tensor's references to the device buffers. Only the host vectors above go
        // through drop_state and its byte accounting.
        t->device_master.reset();
        t->device_velocity.reset();
        t->device_adam_m.reset();
        t->device_adam_v.reset();
        t->adam_step = 0;
        // 1 is the empty product, so the next Adam step corrects its bias as a first step does.
        // Leaving an old power beside zeroed moments would make that step far too small.
        t->beta1_power = 1.0;
        t->beta2_power = 1.0;
    }
    return Value::nil();
}

}  // namespace ZevoStd
