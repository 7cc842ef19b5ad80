// Checkpoints of GPU-resident tensors against the fake device: what a save
// stages and writes, the host reservation, the refusals of device state,
// and restores to the device with their float32 state. Each test is its
// own process (its own ctest entry).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_device_support.h"
#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/cuda/cuda_tensors.h"
#include "stdlib/autograd/files/checkpoint_cuda.h"
#include "stdlib/autograd/tensor_memory.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;
using ZevoStd::TensorStorage;

class CheckpointDevice : public builtin_test::HeapTest {
protected:
    std::string path(const char* name) const {
        // The process id keeps tests that ctest runs in parallel from writing to the same file.
        return testing::TempDir() + "zevo_ckpt_" + std::to_string(getpid()) + "_" + name;
    }
    void TearDown() override {
        // Covers the two names used in this file; a test that saves under another name has to add
        // it here. Removing a file that was not written has no effect, as the result is ignored.
        for (const char* n : {"a", "b"}) std::remove(path(n).c_str());
        // The override replaces the base version, so the base cleanup has to be called explicitly.
        builtin_test::HeapTest::TearDown();
    }
};

// The result is not rooted here. Tests that keep a tensor across further calls hold a GCNativeRoot
// on the tensor itself.
Value dict_of(std::initializer_list<std::pair<const char*, Value>> entries) {
    GCDict* d = GC::allocate<GCDict>();
    for (const auto& [key, value] : entries) d->entries[key] = value;
    return Value::object(d);
}

Value array_of(const std::vector<double>& values) {
    GCArray* a = GC::allocate<GCArray>();
    for (double v : values) a->elements.push_back(num(v));
    return Value::object(a);
}

Value parameter(const std::vector<double>& values, const char* dtype, const char* device = "cuda") {
    return call("autograd_parameter", {array_of(values), dict_of({{"device", str(device)}, {"dtype", str(dtype)}})});
}

// One Adam step on sum(p * p), computed in float32.
void adam_step(Value p) {
    const std::string failure = builtin_test::thrown_message([&] {
        // The cast lets one helper serve float16, bfloat16 and float32 parameters. The gradient of
        // sum(p * p) is 2p, so each nonzero value gets a nonzero gradient.
        const Value wide = call("autograd_cast", {p, str("float32")});
        call("autograd_backward", {call("autograd_sum", {call("autograd_mul", {wide, wide})})});
        call("autograd_adam", {p, num(0.01)});
    });
    // ASSERT returns from this helper only; the calling test goes on with its next line after a
    // failure.
    ASSERT_EQ(failure, "");
}

std::vector<uint8_t> file_of(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The single record of a one-tensor file: its state flags and arrays.
struct Record {
    // Judging by the values tested below, 1 marks Adam state, 2 SGD velocity and 4 master weights.
    // 8 is set in the device saves here that carry optimizer state.
    uint8_t flags = 0;
    std::vector<std::vector<double>> arrays;
};

Record single_record(const std::vector<uint8_t>& f) {
    // Skips a 16-byte header, then reads the name length and name, four bytes with the rank first
    // and the flags third, the element count and the dimensions. For name "p", three values in one
    // dimension and flags 13, the rank is at 21, the flags at 23 and the count at 25. The arrays
    // start at 65, four of them end at 161, and the file has 193 bytes.
    Record r;
    std::size_t off = 16;
    uint32_t name_len;
    // The fields follow a name of any length and may be unaligned, so they are copied out and not
    // read through a cast pointer.
    std::memcpy(&name_len, &f[off], 4);
    off += 4 + name_len;
    const uint8_t rank = f[off];
    r.flags = f[off + 2];
    off += 4;
    uint64_t n;
    std::memcpy(&n, &f[off], 8);
    off += 8 + 8 * rank;
    // Adam records carry 24 more bytes before the arrays. They are skipped, as the tests compare
    // the step and power on the tensors instead.
    if (r.flags & 1) off += 24;
    // The last 32 bytes are not array data. The arrays are counted by what fits before them, so
    // the check after the loop fails if the remaining bytes are not a whole number of arrays.
    while (off + 32 < f.size()) {
        std::vector<double> a(n);
        std::memcpy(a.data(), &f[off], 8 * n);
        off += 8 * n;
        r.arrays.push_back(std::move(a));
    }
    EXPECT_EQ(off + 32, f.size());
    return r;
}

// Reads the allocation as float32, so it suits master weights, velocity and moments but not 16-bit
// data. The reference must not be null.
std::vector<float> device_floats(const AgCudaAllocationRef& a) { return FakeDevice::download(a->handle, a->count); }

TEST_F(CheckpointDevice, Float16AdamParameterSavesMasterAndMomentsAndResumesExactly) {
    Value p = parameter({0.1, 0.7, -3.0}, "float16");
    GCNativeRoot root(p);
    adam_step(p);
    // Zero before the save, so that the same check afterwards shows the save returned the host
    // memory it reserved.
    ASSERT_EQ(ZevoStd::ag_temporary_bytes_storage(), 0u);
    call("autograd_save_checkpoint", {dict_of({{"p", p}}), str(path("a").c_str())});
    EXPECT_EQ(ZevoStd::ag_temporary_bytes_storage(), 0u);

    const Record r = single_record(file_of(path("a")));
    // 13 is 8 + 4 + 1: master weights and Adam moments, but no velocity.
    EXPECT_EQ(r.flags, 13);
    ASSERT_EQ(r.arrays.size(), 4u);  // values, master weights, m, v
    TensorBuffer rounded;
    // Rounds the saved master weights to float16, to compare them with the saved visible values.
    rounded.assign(r.arrays[1], TensorDType::float16);
    for (std::size_t i = 0; i < 3; ++i) {
        // The file holds doubles; surviving a trip through float shows that the master weight is
        // exactly a float32 value.
        EXPECT_EQ(static_cast<double>(static_cast<float>(r.arrays[1][i])), r.arrays[1][i]);
        EXPECT_EQ(rounded[i], r.arrays[0][i]);
        // The second moment averages squared gradients, so it cannot be negative.
        EXPECT_GE(r.arrays[3][i], 0.0);
    }

    // Taken before the load: the restored tensor lives on the device, so it may add nothing to the
    // host memory count.
    const uint64_t live = tensor_external_bytes.load();
    Value loaded = call("autograd_load_checkpoint", {str(path("a").c_str()), dict_of({{"device", str("cuda")}})});
    GCNativeRoot loaded_root(loaded);
    Value q = loaded.as_dict()->entries.at("p");
    GCTensor* t = q.as_tensor();
    EXPECT_EQ(t->coherence, device_only);
    EXPECT_EQ(t->charged_bytes, 0u);
    EXPECT_TRUE(t->host.bytes.empty());
    EXPECT_EQ(tensor_external_bytes.load(), live);
    ASSERT_TRUE(t->device_master && t->device_adam_m && t->device_adam_v);
    EXPECT_FALSE(t->device_velocity);

    // p still holds the gradient of its first step, while q was just loaded. Clearing p lets both
    // take the next step from the same gradient.
    call("autograd_zero_grad", {p});
    adam_step(p);
    adam_step(q);
    GCTensor* o = p.as_tensor();
    EXPECT_EQ(t->adam_step, o->adam_step);
    EXPECT_EQ(t->beta1_power, o->beta1_power);
    // Compared without tolerance: a restored run has to continue bit for bit like the one that was
    // not interrupted.
    EXPECT_EQ(device_floats(t->device_master), device_floats(o->device_master));
    EXPECT_EQ(device_floats(t->device_adam_m), device_floats(o->device_adam_m));
    EXPECT_EQ(device_floats(t->device_adam_v), device_floats(o->device_adam_v));
    std::vector<uint16_t> a, b;
    // The visible values are compared as raw 16-bit patterns, with no conversion in between.
    ASSERT_TRUE(FakeDevice::driver().download_u16(o->device_data->handle, TensorStorage::float16, a, 3, 0));
    ASSERT_TRUE(FakeDevice::driver().download_u16(t->device_data->handle, TensorStorage::float16, b, 3, 0));
    EXPECT_EQ(a, b);
}

// SGD with momentum, then Adam, on a float16 and a float32 parameter.
TEST_F(CheckpointDevice, FlagsFollowTheDeviceStateAndRoundTrip) {
    // float16 gives 14 = 8 + 4 + 2 after SGD and 15 once Adam is added. float32 needs no master
    // weights, so the 4 is missing: 10 and 11.
    const struct {
        const char* dtype;
        uint8_t after_sgd, after_both;
    } cases[] = {{"float16", 14, 15}, {"float32", 10, 11}};
    for (const auto& c : cases) {
        Value p = parameter({0.5, -1.5}, c.dtype);
        GCNativeRoot root(p);
        const Value wide = call("autograd_cast", {p, str("float32")});
        // The loss is a plain sum, so each gradient is 1.
        call("autograd_backward", {call("autograd_sum", {wide})});
        call("autograd_sgd", {p, num(0.1), dict_of({{"momentum", num(0.9)}})});
        call("autograd_save_checkpoint", {dict_of({{"p", p}}), str(path("a").c_str())});
        Record r = single_record(file_of(path("a")));
        EXPECT_EQ(r.flags, c.after_sgd) << c.dtype;
        EXPECT_EQ(r.arrays.size(), ZevoStd::checkpoint_record_arrays(c.after_sgd)) << c.dtype;
        // No new backward call is needed: the gradient from above is still there, and Adam state
        // joins the velocity.
        call("autograd_adam", {p, num(0.01)});
        call("autograd_save_checkpoint", {dict_of({{"p", p}}), str(path("a").c_str())});
        r = single_record(file_of(path("a")));
        EXPECT_EQ(r.flags, c.after_both) << c.dtype;
        EXPECT_EQ(r.arrays.size(), ZevoStd::checkpoint_record_arrays(c.after_both)) << c.dtype;
        EXPECT_EQ(ZevoStd::ag_temporary_bytes_storage(), 0u);

        Value loaded = call("autograd_load_checkpoint", {str(path("a").c_str()), dict_of({{"device", str("cuda")}})});
        GCNativeRoot loaded_root(loaded);
        GCTensor* t = loaded.as_dict()->entries.at("p").as_tensor();
        GCTensor* o = p.as_tensor();
        EXPECT_EQ(device_floats(t->device_velocity), device_floats(o->device_velocity)) << c.dtype;
        EXPECT_EQ(device_floats(t->device_adam_v), device_floats(o->device_adam_v)) << c.dtype;
        // Only presence is compared, because a float32 parameter has no master weights to
        // download.
        EXPECT_EQ(t->device_master != nullptr, o->device_master != nullptr) << c.dtype;
        EXPECT_EQ(t->adam_step, o->adam_step);
    }
}

TEST_F(CheckpointDevice, RefusedDeviceStateGivesBackEveryReservation) {
    // bfloat16 velocity without master weights.
    Value low = parameter({1.0, 2.0}, "bfloat16");
    GCNativeRoot low_root(low);
    // Attached by hand to get a state that fails one check. The buffer itself has the right length
    // and type; what is missing is the master weights.
    low.as_tensor()->device_velocity = ZevoStd::ag_cuda_allocate_kind("test", 2, TensorStorage::float32, 1);
    // State on a tensor that is not a leaf.
    Value w = parameter({1.0, 2.0}, "float32");
    GCNativeRoot w_root(w);
    // The result of an operation is not a parameter, so it may not carry optimizer state.
    Value product = call("autograd_mul", {w, w});
    GCNativeRoot product_root(product);
    product.as_tensor()->device_velocity = ZevoStd::ag_cuda_allocate_kind("test", 2, TensorStorage::float32, 1);
    // Master weights that no longer round to the visible values, behind a
    // good tensor whose reservation is already taken.
    Value good = parameter({1.0, 2.0}, "float32");
    GCNativeRoot good_root(good);
    Value half = parameter({0.5, 0.25}, "float16");
    GCNativeRoot half_root(half);
    adam_step(half);
    // Overwrites the master weights with 3.0 while the visible values stay near 0.49 and 0.24, so
    // rounding the one no longer gives the other.
    ASSERT_TRUE(FakeDevice::driver().fill_f32(half.as_tensor()->device_master->handle, 3.0f, 2, 0));
    const auto f32 = [](uint64_t n) { return ZevoStd::ag_cuda_allocate_kind("test", n, TensorStorage::float32, 1); };
    Value legacy = parameter({1.0, 2.0}, "float32");
    GCNativeRoot legacy_root(legacy);
    // A velocity kept on the host side of a tensor that lives on the device.
    legacy.as_tensor()->velocity = {0.0, 0.0};
    Value short_velocity = parameter({1.0, 2.0}, "float32");
    GCNativeRoot short_root(short_velocity);
    // One element for a tensor of two values, so the length check fails.
    short_velocity.as_tensor()->device_velocity = f32(1);
    Value lone_moment = parameter({1.0, 2.0}, "float32");
    GCNativeRoot lone_root(lone_moment);
    // A first moment without a second one; the two are valid only as a pair.
    lone_moment.as_tensor()->device_adam_m = f32(2);
    Value f32_master = parameter({1.0, 2.0}, "float32");
    GCNativeRoot master_root(f32_master);
    f32_master.as_tensor()->device_master = f32(2);
    const struct {
        Value dict;
        const char* message;
    } cases[] = {
        {dict_of({{"legacy", legacy}}), "CUDA tensor has legacy CPU optimizer state"},
        {dict_of({{"short", short_velocity}}), "corrupted CUDA SGD velocity buffer"},
        {dict_of({{"lone", lone_moment}}), "corrupted CUDA Adam moment buffers"},
        {dict_of({{"master", f32_master}}), "float32 CUDA tensor must not have master weights"},
        {dict_of({{"low", low}}), "low-precision CUDA optimizer state requires f32 master weights"},
        {dict_of({{"product", product}}), "CUDA optimizer state requires a trainable leaf tensor"},
        {dict_of({{"a", good}, {"b", half}}), "CUDA master weights do not match visible storage"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of("autograd_save_checkpoint", {c.dict, str(path("a").c_str())}),
                  std::string("autograd_save_checkpoint(): ") + c.message);
        // Checked after each refusal, so a reservation left behind is traced to the case that
        // caused it.
        EXPECT_EQ(ZevoStd::ag_temporary_bytes_storage(), 0u) << c.message;
    }
    // The cases share this path, so its absence shows that the state is checked before a file
    // appears under that name.
    EXPECT_FALSE(std::ifstream(path("a")).good());
}

TEST_F(CheckpointDevice, AFailedDownloadIsTheDriverTextAndLeavesTheTensor) {
    Value w = parameter({1.0, 2.0}, "float32");
    GCNativeRoot root(w);
    GCTensor* t = w.as_tensor();
    // With the host copy marked invalid, the save cannot use it and has to download from the
    // device.
    t->coherence = device_only;
    t->host.host_valid = false;
    const AgCudaAllocationRef real = t->device_data;
    auto bogus = std::make_shared<AgCudaAllocation>();
    // The handle points away from the real allocation, while count, device and storage are copied.
    // The tensor therefore passes the checks on its buffer, and the failure comes from the driver.
    bogus->handle = real->handle + 0x100000;
    bogus->count = real->count;
    bogus->device = real->device;
    bogus->storage = real->storage;
    t->device_data = bogus;
    const std::string message = error_of("autograd_save_checkpoint", {dict_of({{"w", w}}), str(path("a").c_str())});
    // rfind with position 0 can match only at the start, so this tests for a prefix. The next
    // check requires driver text after it.
    EXPECT_EQ(message.rfind("autograd_save_checkpoint(): CUDA backend failed: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::strlen("autograd_save_checkpoint(): CUDA backend failed: "));
    EXPECT_EQ(ZevoStd::ag_temporary_bytes_storage(), 0u);
    EXPECT_EQ(t->device_data, bogus);
    // Puts the real allocation back, so that the tensor owns its own memory again for cleanup.
    t->device_data = real;
    bogus->handle = 0;  // never allocated, so never freed
}

TEST_F(CheckpointDevice, WithoutOptimizerADeviceTensorIsItsValuesLikeAHostTensor) {
    Value d = parameter({0.5, -1.25, 3.0}, "float32");
    GCNativeRoot d_root(d);
    adam_step(d);
    Value h = parameter({0.0, 0.0, 0.0}, "float32", "cpu");
    GCNativeRoot h_root(h);
    // Takes the values after the Adam step, so the host parameter built from them holds the same
    // numbers as d.
    const Value values = call("autograd_data", {d});
    h = call("autograd_parameter", {values, dict_of({{"dtype", str("float32")}})});
    // d has Adam state from its step, and this option leaves it out of the file: flags are 0 and
    // just the values are written.
    const Value off = dict_of({{"optimizer", Value::boolean(false)}});
    call("autograd_save_checkpoint", {dict_of({{"w", d}}), str(path("a").c_str()), off});
    call("autograd_save_checkpoint", {dict_of({{"w", h}}), str(path("b").c_str()), off});
    const std::vector<uint8_t> a = file_of(path("a"));
    EXPECT_EQ(single_record(a).flags, 0);
    // Compares whole files, so where a tensor lives may not show anywhere in the bytes.
    EXPECT_EQ(a, file_of(path("b")));
}

// Host tensors with CPU optimizer state, restored to the device.
TEST_F(CheckpointDevice, RestoringHostStateToTheDevice) {
    Value low = parameter({1.5, -2.0}, "bfloat16", "cpu");
    GCNativeRoot low_root(low);
    adam_step(low);
    call("autograd_save_checkpoint", {dict_of({{"low", low}}), str(path("a").c_str())});
    Value loaded = call("autograd_load_checkpoint", {str(path("a").c_str()), dict_of({{"device", str("cuda")}})});
    GCNativeRoot loaded_root(loaded);
    GCTensor* t = loaded.as_dict()->entries.at("low").as_tensor();
    ASSERT_TRUE(t->device_master);
    const std::vector<float> master = device_floats(t->device_master);
    // The device master weights come from the host tensor's values, narrowed to float32.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(master[i], static_cast<float>(low.as_tensor()->host[i]));
    EXPECT_EQ(device_floats(t->device_adam_v)[0], static_cast<float>(low.as_tensor()->adam_v[0]));

    // A first moment beyond float32 fails in the scan, before any device
    // memory is taken; a second moment of -0.0 passes.
    Value w = parameter({1.0}, "float32", "cpu");
    GCNativeRoot w_root(w);
    adam_step(w);
    GCTensor* wt = w.as_tensor();
    // -0.0 is not less than zero, so a scan for negative second moments must let it through.
    wt->adam_v[0] = -0.0;
    call("autograd_save_checkpoint", {dict_of({{"w", w}}), str(path("b").c_str())});
    const Value cuda = dict_of({{"device", str("cuda")}});
    EXPECT_TRUE(call("autograd_load_checkpoint", {str(path("b").c_str()), cuda}).is_dict());
    // Far above the float32 maximum of about 3.4e38. The save still succeeds because the file
    // stores doubles; the load to the device is what refuses it.
    wt->adam_m[0] = 1e300;
    call("autograd_save_checkpoint", {dict_of({{"w", w}}), str(path("b").c_str())});
    // Both counters are taken just before the failing load, to show that it changes neither device
    // nor host memory.
    const uint64_t allocated = FakeDevice::stats().allocated_bytes;
    const uint64_t live = tensor_external_bytes.load();
    EXPECT_EQ(error_of("autograd_load_checkpoint", {str(path("b").c_str()), cuda}),
              "autograd_load_checkpoint(): optimizer state is not representable as CUDA float32");
    EXPECT_EQ(FakeDevice::stats().allocated_bytes, allocated);
    EXPECT_EQ(tensor_external_bytes.load(), live);

    Value wide = parameter({1.0}, "float64", "cpu");
    GCNativeRoot wide_root(wide);
    call("autograd_save_checkpoint", {dict_of({{"wide", wide}}), str(path("b").c_str())});
    // Refused for its type alone: this tensor has no optimizer state.
    EXPECT_EQ(error_of("autograd_load_checkpoint", {str(path("b").c_str()), cuda}),
              "autograd_load_checkpoint(): float64 tensors cannot be restored to resident CUDA storage");
    EXPECT_EQ(FakeDevice::stats().allocated_bytes, allocated);
}

// Run with a 4096-byte fake device whose second allocation fails.
TEST_F(CheckpointDevice, SmallDeviceRefusesAndFailedUploadsEmptyTheRestore) {
    const char* total = std::getenv("ZFAKE_CUDA_TOTAL_MEMORY");
    if (!total || std::string(total) != "4096") GTEST_SKIP() << "needs the small fake device";
    const Value cuda = dict_of({{"device", str("cuda")}});
    // 2000 float32 values take 8000 bytes, more than the 4096 of the whole device, so the load is
    // refused for lack of memory.
    Value big = parameter(std::vector<double>(2000, 1.0), "float32", "cpu");
    GCNativeRoot big_root(big);
    call("autograd_save_checkpoint", {dict_of({{"big", big}}), str(path("a").c_str())});
    EXPECT_EQ(error_of("autograd_load_checkpoint", {str(path("a").c_str()), cuda}),
              "autograd_load_checkpoint(): insufficient CUDA memory for transactional restore");

    Value w = parameter({1.0, 2.0}, "float32", "cpu");
    GCNativeRoot w_root(w);
    // The Adam state gives the restore more than one buffer to allocate. They are small enough to
    // pass the memory check, so the load fails at the second allocation, with the first already
    // made.
    adam_step(w);
    call("autograd_save_checkpoint", {dict_of({{"w", w}}), str(path("b").c_str())});
    const uint64_t live = tensor_external_bytes.load();
    const std::string message = error_of("autograd_load_checkpoint", {str(path("b").c_str()), cuda});
    EXPECT_EQ(message.rfind("autograd_load_checkpoint(): CUDA backend failed: ", 0), 0u) << message;
    EXPECT_EQ(tensor_external_bytes.load(), live);
    // Zero works as the expected value because the parameters in this test are on the host;
    // anything left would come from the failed restore.
    EXPECT_EQ(FakeDevice::stats().allocated_bytes, 0u);
}

}  // namespace
