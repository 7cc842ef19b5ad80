// Optimizer steps and gradient management on CPU parameters: known first
// steps, lazily created and charged state, and refusals that change nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::num;
using builtin_test::thrown_message;

class Optimizer : public builtin_test::HeapTest {};

// A parameter whose gradient is given (charged like a real one).
Value param(std::vector<double> values, std::vector<double> gradient, TensorDType dtype = TensorDType::float64) {
    // The length has to be read here, before the next statement moves the values away.
    std::vector<uint64_t> shape = {values.size()};
    Value v = ZevoStd::ag_make_tensor("test", std::move(values), std::move(shape), true, TensorOp::leaf, {}, 1, dtype);
    if (!gradient.empty()) {
        // The reservation books the gradient's bytes on the tensor, as its destructor later takes
        // them off. It uses the size, so it must precede the move. An empty gradient means the
        // parameter has none.
        ZevoStd::ag_reserve_bytes(v.as_tensor(), gradient.size() * sizeof(double), "test", 1);
        v.as_tensor()->grad = std::move(gradient);
    }
    return v;
}

Value options(std::initializer_list<std::pair<const char*, double>> entries) {
    GCDict* d = GC::allocate<GCDict>();
    for (const auto& [key, value] : entries) d->entries[key] = num(value);
    return Value::object(d);
}

Value list(std::initializer_list<Value> items) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements = items;
    return Value::object(a);
}

// Reads through the buffer's own index operator, so a 16-bit parameter shows the value it really
// stores, widened to double.
double value(const Value& t, uint64_t i = 0) { return t.as_tensor()->host[i]; }

TEST_F(Optimizer, AdamFirstStepWithTheDefaults) {
    Value w = param({1}, {2});
    call("autograd_adam", {w, num(0.1)});
    const GCTensor* t = w.as_tensor();
    // The comparisons below are exact, so these expressions follow the step's own order of
    // operations: 1 - 0.9 is not quite 0.1 in binary, and v multiplies by the gradient twice
    // instead of squaring it first. In round numbers m = 0.2 and v = 0.004; bias correction turns
    // them into 2 and 4, so the update is 0.1 * 2 / 2 and the weight goes from 1 to about 0.9.
    const double m = (1 - 0.9) * 2.0;
    const double v = ((1 - 0.999) * 2.0) * 2.0;
    EXPECT_EQ(t->adam_m, std::vector<double>{m});
    EXPECT_EQ(t->adam_v, std::vector<double>{v});
    EXPECT_EQ(value(w), 1 - ((m / (1 - 0.9)) / (std::sqrt(v / (1 - 0.999)) + 1e-8)) * 0.1);
    // The same result from the closed formula, with a tolerance because its rounding differs.
    EXPECT_NEAR(value(w), 1 - 0.1 * 2 / (2 + 1e-8), 1e-15);
    EXPECT_EQ(t->adam_step, 1u);
    EXPECT_EQ(t->beta1_power, 0.9);
    EXPECT_EQ(t->beta2_power, 0.999);
    EXPECT_EQ(t->version, 1u);
    EXPECT_EQ(t->grad, std::vector<double>{2});  // a step never clears gradients
}

TEST_F(Optimizer, SgdMomentumRestartsAfterAPlainStep) {
    auto& live = tensor_external_bytes_storage();
    Value w = param({1, -1}, {0.5, 2});
    const uint64_t before = live.load();
    call("autograd_sgd", {w, num(0.1), options({{"momentum", 0.9}})});
    // Velocity starts at zero, so the first momentum step stores the gradient itself; the second
    // gives 0.5 * 0.9 + 0.5 = 0.95 and 2 * 0.9 + 2 = 3.8.
    EXPECT_EQ(w.as_tensor()->velocity, (std::vector<double>{0.5, 2}));
    EXPECT_EQ(live.load(), before + 16);  // the velocity is charged
    call("autograd_sgd", {w, num(0.1), options({{"momentum", 0.9}})});
    EXPECT_EQ(w.as_tensor()->velocity, (std::vector<double>{0.5 * 0.9 + 0.5, 2 * 0.9 + 2}));
    call("autograd_sgd", {w, num(0.1), options({{"momentum", 0}})});
    // A step with momentum 0 drops the buffer and gives back its 16 bytes, so old velocity cannot
    // leak into a later momentum step.
    EXPECT_TRUE(w.as_tensor()->velocity.empty());
    EXPECT_EQ(live.load(), before);

    // From zero velocity again: the update is lr * (w * lambda + g).
    const double w0 = value(w), w1 = value(w, 1);
    call("autograd_sgd", {w, num(0.1), options({{"momentum", 0.9}, {"weight_decay", 0.5}})});
    EXPECT_EQ(value(w), w0 - (w0 * 0.5 + 0.5) * 0.1);
    EXPECT_EQ(value(w, 1), w1 - (w1 * 0.5 + 2) * 0.1);
    EXPECT_EQ(w.as_tensor()->version, 4u);
}

TEST_F(Optimizer, OnlySteppedParametersChange) {
    Value with = param({1}, {1});
    Value without = param({1}, {});
    call("autograd_sgd", {list({with, without}), num(0.5), options({{"momentum", 0.5}})});
    call("autograd_adam", {list({with, without}), num(0.5)});
    EXPECT_EQ(with.as_tensor()->version, 2u);
    // A parameter without a gradient is skipped, not refused: it gets no state and its version
    // stays at 0.
    EXPECT_EQ(without.as_tensor()->version, 0u);
    EXPECT_EQ(value(without), 1);
    EXPECT_TRUE(without.as_tensor()->velocity.empty());
    EXPECT_TRUE(without.as_tensor()->adam_m.empty());
    EXPECT_EQ(without.as_tensor()->adam_step, 0u);

    auto& live = tensor_external_bytes_storage();
    const uint64_t before = live.load();
    call("autograd_reset_optimizer", {list({with, without})});
    // Each of the three buffers holds one double. The gradient stays, and so does its charge.
    EXPECT_EQ(live.load(), before - 8 * 3);  // velocity and both moments
    const GCTensor* t = with.as_tensor();
    EXPECT_TRUE(t->adam_m.empty() && t->adam_v.empty() && t->velocity.empty());
    EXPECT_EQ(t->adam_step, 0u);
    // Back to 1 together with the step count, so the next Adam step is bias-corrected like a first
    // one.
    EXPECT_EQ(t->beta1_power, 1.0);
    // A reset changes no weights, so the version still counts just the two steps.
    EXPECT_EQ(t->version, 2u);
}

// Two parameters, the second refused: the first is not touched either.
TEST_F(Optimizer, ARefusedStepChangesNothing) {
    struct Case {
        const char* builtin;
        std::vector<double> second_value, second_grad;
        TensorDType second_dtype;
        const char* message;
    };
    // The learning rate is 1. 1e308 + 1e308 exceeds a double, and 1e200 squared does too. 65504 +
    // 1 is over the largest finite float16 and is refused before rounding, although 65505 would
    // round back to 65504. Two values with one gradient element make the corrupted buffers.
    const Case cases[] = {
        {"autograd_sgd", {1}, {INFINITY}, TensorDType::float64, "autograd_sgd(): gradient is not finite"},
        {"autograd_sgd", {1e308}, {-1e308}, TensorDType::float64, "autograd_sgd(): parameter update is not finite"},
        {"autograd_sgd", {65504}, {-1}, TensorDType::float16, "autograd_sgd(): parameter update overflows storage dtype"},
        {"autograd_sgd", {1, 2}, {1}, TensorDType::float64, "autograd_sgd(): corrupted gradient buffer"},
        {"autograd_adam", {1}, {1e200}, TensorDType::float64, "autograd_adam(): gradient magnitude is too large"},
        {"autograd_adam", {65504}, {-1}, TensorDType::float16, "autograd_adam(): parameter update overflows storage dtype"},
        {"autograd_adam", {1, 2}, {1}, TensorDType::float64, "autograd_adam(): corrupted gradient buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Value first = param({1}, {1});
        Value second = param(c.second_value, {}, c.second_dtype);
        // Set directly, without charging, so that the gradient's length can disagree with the
        // value count.
        second.as_tensor()->grad = c.second_grad;
        auto& live = tensor_external_bytes_storage();
        const uint64_t bytes = live.load();
        EXPECT_EQ(thrown_message([&] { call(c.builtin, {list({first, second}), num(1)}); }), c.message);
        for (const Value& p : {first, second}) {
            const GCTensor* t = p.as_tensor();
            EXPECT_EQ(t->version, 0u);
            EXPECT_TRUE(t->adam_m.empty() && t->velocity.empty());
            EXPECT_EQ(t->adam_step, 0u);
        }
        EXPECT_EQ(value(first), 1);
        EXPECT_EQ(value(second), c.second_value[0]);
        // State buffers are charged when they are created, so an unchanged counter shows that none
        // was left behind for the first parameter.
        EXPECT_EQ(live.load(), bytes);
    }
}

TEST_F(Optimizer, CorruptedStateIsRefused) {
    Value a = param({1, 2}, {1, 1});
    a.as_tensor()->velocity = {0};
    EXPECT_EQ(thrown_message([&] { call("autograd_sgd", {a, num(1), options({{"momentum", 0.5}})}); }),
              "autograd_sgd(): corrupted momentum buffer");
    // Only one of the two moments is present here. Each block then repairs the fault just reported
    // and plants the next, so the later checks are reached one at a time. The bad velocity stays,
    // since Adam does not look at it.
    a.as_tensor()->adam_m = {0, 0};
    EXPECT_EQ(thrown_message([&] { call("autograd_adam", {a, num(1)}); }), "autograd_adam(): corrupted moment buffers");
    a.as_tensor()->adam_v = {0, 0};
    a.as_tensor()->beta2_power = 1.5;
    EXPECT_EQ(thrown_message([&] { call("autograd_adam", {a, num(1)}); }),
              "autograd_adam(): corrupted beta-product state");
    a.as_tensor()->beta2_power = 1;
    // One more step would wrap the counter to 0 and make the state look fresh.
    a.as_tensor()->adam_step = UINT64_MAX;
    EXPECT_EQ(thrown_message([&] { call("autograd_adam", {a, num(1)}); }),
              "autograd_adam(): optimizer step counter overflow");
    EXPECT_EQ(value(a), 1);
}

// A 16-bit parameter keeps no master copy: an update under half a unit in
// the last place of the format is lost.
TEST_F(Optimizer, HalfPrecisionParametersRoundEveryStep) {
    // Just below 1024 float16 values are 0.5 apart, so 1023.75 lies midway between 1023.5 and 1024
    // and the tie goes to the even pattern, 1024. The version still rises, since it counts steps
    // and not visible changes. With a rate of 1 the result 1023 is representable and sticks.
    Value h = param({1024}, {1}, TensorDType::float16);
    call("autograd_sgd", {h, num(0.25)});
    EXPECT_EQ(value(h), 1024);
    EXPECT_EQ(h.as_tensor()->version, 1u);
    EXPECT_TRUE(h.as_tensor()->adam_m.empty());
    call("autograd_sgd", {h, num(1)});
    EXPECT_EQ(value(h), 1023);
}

// An inconsistent CPU gradient is refused instead of read past its end.
TEST_F(Optimizer, GradOfACorruptedBufferIsRefused) {
    Value t = param({1, 2, 3}, {1, 2, 3});
    // Shows that the intact buffer is readable, so the refusals below come from the resize alone.
    call("autograd_grad", {t});
    t.as_tensor()->grad.resize(2);
    EXPECT_EQ(thrown_message([&] { call("autograd_grad", {t}); }), "autograd_grad(): corrupted CPU gradient state");
    EXPECT_EQ(thrown_message([&] { call("autograd_grad_info", {t}); }),
              "autograd_grad_info(): corrupted CPU gradient state");
    // An empty gradient is the normal state of having none, so it gives nil and no error.
    t.as_tensor()->grad.clear();
    EXPECT_TRUE(call("autograd_grad", {t}).is_nil());
}

TEST_F(Optimizer, ZeroGradChecksEverythingFirst) {
    Value fresh = param({1, 2}, {});
    Value used = param({1}, {5});
    // The product is not a leaf, and it stands last in the list. Zeroing parameter by parameter
    // would already have given fresh a buffer and wiped used before reaching it.
    Value node = call("autograd_mul", {used, num(2)});
    EXPECT_EQ(thrown_message([&] { call("autograd_zero_grad", {list({fresh, used, node})}); }),
              "autograd_zero_grad(): parameters must be leaf tensors with requires_grad=true");
    EXPECT_TRUE(fresh.as_tensor()->grad.empty());
    EXPECT_EQ(used.as_tensor()->grad, std::vector<double>{5});
    Value bad = param({1, 2}, {1});
    EXPECT_EQ(thrown_message([&] { call("autograd_zero_grad", {list({fresh, bad})}); }),
              "autograd_zero_grad(): corrupted gradient buffer");
    EXPECT_TRUE(fresh.as_tensor()->grad.empty());

    auto& live = tensor_external_bytes_storage();
    // Read before the constant exists, so its 8 bytes are part of the expected growth. The buffer
    // of used is overwritten in place and adds nothing.
    const uint64_t before = live.load();
    Value constant = call("autograd_tensor", {num(1)});
    call("autograd_zero_grad", {list({fresh, used, constant})});
    EXPECT_EQ(fresh.as_tensor()->grad, (std::vector<double>{0, 0}));
    EXPECT_EQ(used.as_tensor()->grad, std::vector<double>{0});
    // A leaf that needs no gradient is accepted in the list but gets no buffer.
    EXPECT_TRUE(constant.as_tensor()->grad.empty());
    EXPECT_EQ(live.load(), before + 8 + 16);  // the constant and fresh's new buffer
}

}  // namespace
