// Device-resident tensors against the fake driver, for what scripts cannot
// see: coherence states and host charges, the consistency checks on
// corrupted tensors, whole-buffer copies, and the attention plan with its
// saved statistics. Each test is its own process (its own ctest entry).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fake_device_support.h"
#include "vm/gc.h"
#include "platform/environment.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/tensor_creation.h"
#include "stdlib/autograd/tensor_memory.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;
using builtin_test::thrown_message;
using ZevoStd::TensorStorage;

// Adds nothing to the heap fixture. The tests read driver counters and change environment switches
// without resetting them, which relies on each one having its own process.
class ResidentTensors : public builtin_test::HeapTest {};

Value dict_of(std::initializer_list<std::pair<const char*, Value>> entries) {
    GCDict* d = GC::allocate<GCDict>();
    for (const auto& [key, value] : entries) d->entries[key] = value;
    return Value::object(d);
}

// A resident float32 tensor of the given values, with a valid mirror.
GCTensor* resident(std::vector<double> values, const char* dtype = "float32") {
    GCArray* data = GC::allocate<GCArray>();
    for (double v : values) data->elements.push_back(Value::number(v));
    const Value t = call("autograd_tensor", {Value::object(data), dict_of({{"device", str("cuda")}, {"dtype", str(dtype)}})});
    return t.as_tensor();
}

// The cast result starts on the device alone, with no host bytes and no charge. Materializing it
// must add the mirror's size once, and a repeated call must change nothing.
TEST_F(ResidentTensors, MaterializingAHalfTensorChargesItsMirrorOnce) {
    GCTensor* source = resident({0.5, 1, 2, 4, 8});
    const Value half = call("autograd_cast", {Value::object(source), str("float16")});
    GCTensor* h = half.as_tensor();
    ASSERT_EQ(h->coherence, device_only);
    EXPECT_TRUE(h->host.bytes.empty());
    EXPECT_EQ(h->charged_bytes, 0u);
    // Taken after the cast, so the source tensor's own mirror does not enter the difference.
    const uint64_t live = tensor_external_bytes.load();
    ZevoStd::ag_cuda_materialize_host(h, "test", 1);
    EXPECT_EQ(h->coherence, mirror_valid);
    EXPECT_TRUE(h->host.host_valid);
    // Five half elements of 2 bytes each make 10 bytes: the mirror is charged at its storage size,
    // not as float32 or double.
    EXPECT_EQ(h->charged_bytes, 10u);
    EXPECT_EQ(tensor_external_bytes.load() - live, 10u);
    EXPECT_EQ(h->host[3], 4.0);
    const uint64_t downloaded = FakeDevice::stats().d2h_bytes;
    ZevoStd::ag_cuda_materialize_host(h, "test", 1);
    EXPECT_EQ(h->charged_bytes, 10u);
    // The second call finds a valid mirror and must not download again.
    EXPECT_EQ(FakeDevice::stats().d2h_bytes, downloaded);
}

// A failed download must leave the tensor as it was: still device-only, no valid mirror, nothing
// charged to it or to the global count.
TEST_F(ResidentTensors, ANonFiniteDeviceValueKeepsTheTensorDeviceOnly) {
    const Value made = ZevoStd::ag_make_cuda_tensor("test", {3}, false, TensorOp::leaf, {}, 1, TensorDType::float32);
    // Keeps the tensor alive across the calls below, which may allocate and so collect.
    GCNativeRoot root(made);
    GCTensor* t = made.as_tensor();
    // Writes the NaN through the driver, behind the tensor's back, so that the download is the
    // first step to meet it.
    ASSERT_TRUE(FakeDevice::driver().fill_f32(t->device_data->handle, std::numeric_limits<float>::quiet_NaN(), 3, 0));
    const uint64_t live = tensor_external_bytes.load();
    EXPECT_EQ(error_of("autograd_data", {made}), "autograd_data(): CUDA tensor contains a non-finite value");
    EXPECT_EQ(t->coherence, device_only);
    EXPECT_FALSE(t->host.host_valid);
    EXPECT_EQ(t->charged_bytes, 0u);
    EXPECT_EQ(tensor_external_bytes.load(), live);
    // Creating a new resident tensor from this one needs its host values, and after the failed
    // download there are none to upload.
    EXPECT_EQ(error_of("autograd_tensor", {made, dict_of({{"device", str("cuda")}, {"dtype", str("f32")}})}),
              "autograd_tensor(): cannot upload a stale host mirror");
}

// Each case starts from a sound tensor and breaks one field, so the message shows which check
// caught it.
TEST_F(ResidentTensors, ConsistencyChecksNameWhatIsCorrupt) {
    struct Case {
        const char* what;
        void (*corrupt)(GCTensor*);
        const char* message;
    };
    // All cases begin with 4 elements and a valid mirror. That is why device_only alone is corrupt
    // here: the state denies a mirror that is still marked valid. A count of 5 contradicts the 4
    // elements, and bfloat16 storage contradicts the float32 dtype.
    const Case cases[] = {
        {"host state", [](GCTensor* t) { t->coherence = host_only; }, "test(): corrupted CUDA tensor coherence state"},
        {"valid device-only", [](GCTensor* t) { t->coherence = device_only; },
         "test(): corrupted CUDA tensor coherence state"},
        {"dtype", [](GCTensor* t) { t->device_data->storage = TensorStorage::bfloat16; },
         "test(): corrupted CUDA allocation dtype metadata"},
        {"count", [](GCTensor* t) { t->device_data->count = 5; }, "test(): corrupted CUDA allocation size"},
        {"device", [](GCTensor* t) { t->device_data->device = 3; },
         "test(): CUDA allocation belongs to a different active device"},
        {"float64", [](GCTensor* t) { t->host.dtype = TensorDType::float64; },
         "test(): resident CUDA storage supports float32, float16, or bfloat16"},
    };
    for (const Case& c : cases) {
        GCTensor* t = resident({1, 2, 3, 4});
        // Only these two fields are put back after the check. The other corrupted fields stay as
        // they are.
        const auto storage = t->device_data->storage;
        const auto count = t->device_data->count;
        c.corrupt(t);
        EXPECT_EQ(thrown_message([&] { ZevoStd::ag_cuda_require_tensor("test", t, 1); }), c.message) << c.what;
        // Restored, so the buffer is freed with its true size.
        t->device_data->storage = storage;
        t->device_data->count = count;
    }
    // An empty shape with no device option gives a host tensor, which is reported as a mixed
    // operand and not as corruption.
    GCTensor* host = call("autograd_ones", {Value::object(GC::allocate<GCArray>())}).as_tensor();
    EXPECT_EQ(thrown_message([&] { ZevoStd::ag_cuda_require_tensor("test", host, 1); }),
              "test(): mixed CPU/CUDA operands are not supported; use to() explicitly");
    // State and mirror flag are changed together, so the tensor is a consistent device-only one
    // whose allocation is gone. Neither side has the values any more, and materializing has to
    // fail.
    GCTensor* lost = resident({1});
    lost->coherence = device_only;
    lost->host.host_valid = false;
    lost->device_data.reset();
    EXPECT_EQ(thrown_message([&] { ZevoStd::ag_cuda_materialize_host(lost, "test", 1); }),
              "test(): tensor lost its authoritative CUDA allocation");
    GCTensor* t = resident({1, 2});
    // The same check runs twice: first with no gradient buffer, which is an error, then with a
    // float32 buffer of 2 elements that matches the tensor. The empty string means nothing was
    // thrown.
    EXPECT_EQ(thrown_message([&] {
                  ZevoStd::ag_cuda_require_f32_allocation("test", t, t->device_grad, "gradient buffer", 1);
              }),
              "test(): corrupted CUDA gradient buffer");
    t->device_grad = ZevoStd::ag_cuda_allocate_kind("test", 2, TensorStorage::float32, 1);
    EXPECT_EQ(thrown_message([&] {
                  ZevoStd::ag_cuda_require_f32_allocation("test", t, t->device_grad, "gradient buffer", 1);
              }),
              "");
}

// The first pair differs only in size. The second has equal sizes, 6 elements of 2 bytes, so byte
// length alone does not make a copy legal and the storage type must match too.
TEST_F(ResidentTensors, WholeCopiesNeedEqualSizesAndStorages) {
    const auto ten = ZevoStd::ag_cuda_allocate_kind("test", 10, TensorStorage::float32, 1);
    const auto twelve = ZevoStd::ag_cuda_allocate_kind("test", 12, TensorStorage::float32, 1);
    const auto half = ZevoStd::ag_cuda_allocate_kind("test", 6, TensorStorage::float16, 1);
    const auto brain = ZevoStd::ag_cuda_allocate_kind("test", 6, TensorStorage::bfloat16, 1);
    EXPECT_EQ(thrown_message([&] { ZevoStd::ag_cuda_copy_all("test", *ten, *twelve, 1); }),
              "test(): CUDA copy requires equal allocation sizes");
    EXPECT_EQ(thrown_message([&] { ZevoStd::ag_cuda_copy_all("test", *half, *brain, 1); }),
              "test(): CUDA copy requires identical storage types");
    const auto other = ZevoStd::ag_cuda_allocate_kind("test", 6, TensorStorage::float16, 1);
    EXPECT_EQ(thrown_message([&] { ZevoStd::ag_cuda_copy_all("test", *half, *other, 1); }), "");
    // Just the accepted copy counts, 6 * 2 = 12 bytes. The two refused ones moved nothing.
    EXPECT_EQ(FakeDevice::stats().d2d_bytes, 12u);
}

// Checks that a tensor's device memory goes when the collector destroys the tensor, using the
// driver's own byte count.
TEST_F(ResidentTensors, ReleasedResultsFreeTheirDeviceBuffers) {
    const uint64_t before = FakeDevice::stats().allocated_bytes;
    {
        GCTensor* t = resident({1, 2, 3});
        call("autograd_relu", {Value::object(t)});
        // The input and the relu result each hold 3 floats, 12 bytes apiece. The result is dropped
        // by the caller but has not been collected yet.
        EXPECT_EQ(FakeDevice::stats().allocated_bytes - before, 24u);
    }
    // Destroys the remaining heap objects, and their device buffers with them. No tensor pointer
    // may be used after this, hence the scope above.
    GC::shutdown();
    EXPECT_EQ(FakeDevice::stats().allocated_bytes, before);
}

// One attention call on resident [2, T, width] inputs; the plan flags, whether
// slots 7 and 8 hold statistics, and the forward kernel the fake launched.
struct PlanRow {
    const char* precision;
    uint64_t t;
    bool requires_grad;
    // The two plan flags are what the result records. They stay false without gradients even when
    // a warp kernel runs, so the kernel name is checked separately.
    bool parallel;
    bool fused;
    const char* kernel;
};

// One random tensor serves as query, key and value. The options give only the precision, so the
// environment switches and the input shape decide the rest.
void expect_plan(const PlanRow& row, double width = 4) {
    GCArray* shape = GC::allocate<GCArray>();
    for (double d : {2.0, static_cast<double>(row.t), width}) shape->elements.push_back(num(d));
    const Value q = call("autograd_randn", {Value::object(shape), dict_of({{"device", str("cuda")},
                                                                            {"requires_grad", Value::boolean(row.requires_grad)}})});
    GCNativeRoot root(q);
    // Read after the input is created, so launches made for it are not counted.
    const int launches = FakeDevice::launch_count();
    const Value y = call("autograd_causal_attention", {q, q, q, dict_of({{"precision", str(row.precision)}})});
    const GCTensor* out = y.as_tensor();
    const std::string what = std::string(row.precision) + " T=" + std::to_string(row.t) +
                             (row.requires_grad ? " grad" : " no grad");
    EXPECT_EQ(out->attention_parallel_plan, row.parallel ? 1 : 0) << what;
    EXPECT_EQ(out->attention_fused_plan, row.fused ? 1 : 0) << what;
    // The array counts from 0, so indices 6 and 7 are the seventh and eighth slots.
    EXPECT_EQ(out->device_saved[6] != nullptr, row.requires_grad) << what;
    EXPECT_EQ(out->device_saved[7] != nullptr, row.requires_grad) << what;
    if (row.requires_grad) {
        // One statistic per row of each of the 2 leading entries: T = 9 gives 18.
        EXPECT_EQ(out->device_saved[6]->count, 2 * row.t) << what;
        // The saved scale is the reciprocal root of the width, 0.5 for the default width of 4.
        EXPECT_EQ(out->saved_scalar, 1 / std::sqrt(width)) << what;
    }
    // Exactly one launch may happen. The old count is then the index of the new launch, and the
    // assertion keeps the lookup below within range.
    ASSERT_EQ(FakeDevice::launch_count(), launches + 1) << what;
    EXPECT_EQ(FakeDevice::launch_at(launches).name, row.kernel) << what;
}

// With auto the change comes between T = 7, which runs the reference kernel, and T = 8, which runs
// the fused one. Strict keeps the reference kernel even at 9. Without gradients the same fast
// kernel runs, but no plan is recorded.
TEST_F(ResidentTensors, AttentionPlansWithBothSwitchesOn) {
    const PlanRow rows[] = {
        {"strict", 9, true, false, false, "zevo_causal_attention_f32"},
        {"auto", 7, true, false, false, "zevo_causal_attention_f32"},
        {"auto", 8, true, false, true, "zevo_causal_attention_warp_fast_f32"},
        {"fast", 9, true, false, true, "zevo_causal_attention_warp_fast_f32"},
        {"auto", 9, false, false, false, "zevo_causal_attention_warp_fast_f32"},
        {"fast", 9, false, false, false, "zevo_causal_attention_warp_fast_f32"},
    };
    for (const PlanRow& row : rows) expect_plan(row);
}

// With the fused kernels off, auto falls to the plain warp kernel and records the parallel plan
// when gradients are needed. T = 5 is short enough for the reference kernel.
TEST_F(ResidentTensors, AttentionPlansWithoutTheFusedKernels) {
    ASSERT_TRUE(zevo_env_set("ZEVO_CUDA_ATTENTION_FUSED", "off"));
    const PlanRow rows[] = {
        {"auto", 9, true, true, false, "zevo_causal_attention_warp_f32"},
        {"auto", 9, false, false, false, "zevo_causal_attention_warp_f32"},
        {"auto", 5, true, false, false, "zevo_causal_attention_f32"},
        {"strict", 9, true, false, false, "zevo_causal_attention_f32"},
    };
    for (const PlanRow& row : rows) expect_plan(row);
    // Turning off the second switch as well leaves auto with the reference kernel. The change has
    // to take effect after earlier calls in the same process, so the setting must not be cached
    // from them.
    ASSERT_TRUE(zevo_env_set("ZEVO_CUDA_ATTENTION_PARALLEL", "false"));
    expect_plan({"auto", 9, true, false, false, "zevo_causal_attention_f32"});
}

TEST_F(ResidentTensors, AttentionWorkspaceOverTheLimitFallsBackToTheReference) {
    // One MiB holds 262144 packed scores: two heads of 512 rows need 262656.
    ASSERT_TRUE(zevo_env_set("ZEVO_CUDA_ATTENTION_WORKSPACE_MB", "1"));
    // Leaves the parallel plan as the one to be accepted or refused, so the workspace limit
    // decides the outcome.
    ASSERT_TRUE(zevo_env_set("ZEVO_CUDA_ATTENTION_FUSED", "0"));
    // Each head packs T * (T + 1) / 2 scores: 512 * 513 / 2 = 131328, twice that is 262656, just
    // over the limit. A width of 1 keeps the inputs small.
    expect_plan({"auto", 512, true, false, false, "zevo_causal_attention_f32"}, 1);
    // One row fewer needs 2 * 511 * 512 / 2 = 261632 scores, which fits, so the warp kernel runs
    // and its plan is recorded.
    expect_plan({"auto", 511, true, true, false, "zevo_causal_attention_warp_f32"}, 1);
}

}  // namespace
