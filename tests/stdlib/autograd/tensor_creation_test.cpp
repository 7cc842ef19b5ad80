// Internals of tensor creation that scripts cannot reach directly: buffer
// packing and staleness, accounting, graph recording, the CUDA index parser,
// the option readers and gradient dropping.

#include "stdlib/autograd/tensor_creation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <memory>
#include <stdexcept>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/nn/option_readers.h"
#include "stdlib/autograd/tensor_memory.h"
#include "stdlib/autograd/tensor_options.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using builtin_test::str;

// Exercises the C++ functions beneath the tensor builtins, from the packed host buffer up to whole
// tensors, and checks the exact text of their refusals. Misuse of a buffer raises
// std::logic_error, while errors meant for scripts arrive as JitThrow, so each kind has its own
// catching helper. Several tests set tensor fields by hand to reach states such as a freed graph
// or stale host data. The accounting tests compare a global counter with a value read earlier in
// the same test, so the order of reads and allocations matters.
class TensorCreation : public builtin_test::HeapTest {};

// Returns an empty string when f throws nothing. An exception of an unrelated type passes through
// and fails the test.
template <class F>
std::string logic_error_of(F f) {
    try {
        f();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "";
}

// For functions called directly from C++; builtins called by name go through error_of instead. An
// empty result means that f did not throw, which lets tables list successes and failures together.
template <class F>
std::string script_error_of(F f) {
    try {
        f();
    } catch (const JitThrow& e) {
        return e.message;
    }
    return "";
}

TEST_F(TensorCreation, BufferPacksAndUnpacksEachDType) {
    // 65504 is the largest finite float16 and 2^-24 its smallest subnormal, so both ends of that
    // format are covered; -0.1 has no exact binary form and shows the rounding of each width.
    const std::vector<double> values = {1.5, -0.1, 65504, std::ldexp(1.0, -24)};
    struct Case {
        TensorDType dtype;
        std::size_t bytes;
        std::vector<double> back;
    };
    // bfloat16 keeps 8 significant bits, so values just below 65536 are 256 apart: 65504 is
    // 255.875 steps and rounds up to 65536.
    const Case cases[] = {
        {TensorDType::float64, 32, values},
        {TensorDType::float32, 16, {1.5, static_cast<double>(-0.1f), 65504, std::ldexp(1.0, -24)}},
        {TensorDType::float16, 8, {1.5, -0.0999755859375, 65504, std::ldexp(1.0, -24)}},
        {TensorDType::bfloat16, 8, {1.5, -0.10009765625, 65536, std::ldexp(1.0, -24)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tensor_dtype_info(c.dtype).name);
        TensorBuffer b;
        b.assign(values, c.dtype);
        EXPECT_EQ(b.count, 4u);
        EXPECT_EQ(b.bytes.size(), c.bytes);
        EXPECT_EQ(b.to_vector(), c.back);
        b.set(0, 2.0);
        EXPECT_EQ(b[0], 2.0);
        // The neighbour must survive the write, which would fail if set() used the wrong element
        // width.
        EXPECT_EQ(b[1], c.back[1]);
    }
    TensorBuffer b;
    b.assign({1.0}, TensorDType::float16);
    EXPECT_EQ(b.bytes, (std::vector<uint8_t>{0x00, 0x3c}));  // little-endian
}

TEST_F(TensorCreation, BufferStalenessAndRawCopies) {
    TensorBuffer b;
    const uint16_t raw[] = {0x3c00, 0xc000};
    b.assign_packed(raw, 2, TensorDType::float16);
    EXPECT_EQ(b.to_vector(), (std::vector<double>{1.0, -2.0}));
    EXPECT_EQ(logic_error_of([&] { b.assign_packed(nullptr, 1, TensorDType::float32); }),
              "packed tensor source is null");
    // Four bytes for each of UINT64_MAX / 2 elements does not fit in 64 bits. The size has to be
    // refused before any copying, since raw holds only two elements.
    EXPECT_EQ(logic_error_of([&] { b.assign_packed(raw, UINT64_MAX / 2, TensorDType::float32); }),
              "packed tensor byte size overflow");
    EXPECT_EQ(b.count, 2u);  // a refused copy leaves the buffer as it was
    // A null source is allowed when there is nothing to copy.
    b.assign_packed(nullptr, 0, TensorDType::float32);
    EXPECT_TRUE(b.bytes.empty());

    // The assign before the comma fills the buffer, so the metadata call finds it non-empty and
    // throws. It also leaves the dtype at float64, which the check after the release relies on.
    EXPECT_EQ(logic_error_of([&] { b.assign({1.0}, TensorDType::float64), b.init_device_metadata(4, TensorDType::float32); }),
              "device metadata can only initialize an empty TensorBuffer");
    b.clear_and_release();
    // clear() on a vector would keep its capacity; here the memory itself must be given back.
    EXPECT_EQ(b.bytes.capacity(), 0u);
    EXPECT_EQ(b.dtype, TensorDType::float64);  // kept
    b.init_device_metadata(0, TensorDType::float32);
    EXPECT_TRUE(b.to_vector().empty());  // a stale buffer of no elements reads as empty
    b.clear_and_release();
    // Sets a count and dtype while the host copy stays invalid, so reading and writing are both
    // refused.
    b.init_device_metadata(3, TensorDType::bfloat16);
    EXPECT_FALSE(b.host_valid);
    EXPECT_EQ(logic_error_of([&] { (void)b.to_vector(); }),
              "CUDA tensor host data is stale; use an explicit host observation or to(cpu)");
    EXPECT_EQ(logic_error_of([&] { b.set(0, 1.0); }),
              "CUDA tensor host data is stale; synchronize it before CPU mutation");
}

TEST_F(TensorCreation, NumelChecksRankZeroAndLimit) {
    const uint64_t limit = ZevoStd::ag_max_elements();
    struct Case {
        std::vector<uint64_t> shape;
        uint64_t count;  // 0: error
        std::string message;
    };
    // An empty shape is a scalar with one element. 2^32 * 2^32 already wraps to 0 in 64 bits, so
    // the limit must be checked without trusting a wrapped product. Nine axes of size 1 are
    // refused for their rank although they hold a single element.
    const Case cases[] = {
        {{}, 1, ""},
        {{2, 3, 4}, 24, ""},
        {{limit}, limit, ""},
        {{2, 0}, 0, "t(): tensor dimensions must be positive"},
        {{limit, 2}, 0, "t(): tensor exceeds the " + std::to_string(limit) + " element safety limit"},
        {{1ull << 32, 1ull << 32, 1ull << 32}, 0, "t(): tensor exceeds the " + std::to_string(limit) + " element safety limit"},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, "t(): tensor rank exceeds 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Stays 0 when the call throws, which is why the error rows list 0 as their count.
        uint64_t got = 0;
        EXPECT_EQ(script_error_of([&] { got = ZevoStd::ag_numel("t", c.shape, 1); }), c.message);
        EXPECT_EQ(got, c.count);
    }
}

TEST_F(TensorCreation, AttentionLimitAcceptsUpToFiveBillion) {
    const char* var = "ZEVO_TENSOR_TEST_SCORES";
    // A value outside the accepted range falls back to the default instead of being clamped:
    // 5000000001 gives 50000000, not 5000000000.
    const std::pair<const char*, uint64_t> cases[] = {
        {"5000000000", 5000000000ULL}, {"5000000001", 50000000}, {"1", 1}, {"0", 50000000}};
    for (const auto& [text, expected] : cases) {
        setenv(var, text, 1);
        EXPECT_EQ(ZevoStd::ag_environment_limit(var, 50000000, 5000000000ULL), expected) << text;
    }
    unsetenv(var);
    EXPECT_EQ(ZevoStd::ag_max_attention_scores(), ZevoStd::ag_max_attention_scores());
}

TEST_F(TensorCreation, ReserveAndReleaseKeepTheCounterExact) {
    auto& live = tensor_external_bytes_storage();
    const uint64_t start = live.load();
    const uint64_t limit = ZevoStd::ag_max_external_bytes();
    GCTensor* t = GC::allocate<GCTensor>();
    ZevoStd::ag_reserve_bytes(t, 1000, "t", 1);
    ZevoStd::ag_reserve_bytes(t, 0, "t", 1);
    EXPECT_EQ(t->charged_bytes, 1000u);
    EXPECT_EQ(live.load(), start + 1000);
    // The 1000 bytes already charged push a request for the full limit over it. The message gives
    // the limit in MiB, hence the shift by 20.
    EXPECT_EQ(script_error_of([&] { ZevoStd::ag_reserve_bytes(t, limit, "t", 7); }),
              "t(): live tensor buffers exceed the configured " + std::to_string(limit >> 20) + " MiB safety limit");
    EXPECT_EQ(live.load(), start + 1000);  // a refused charge leaves nothing behind
    ZevoStd::ag_release_bytes(t, 400);
    EXPECT_EQ(t->charged_bytes, 600u);
    // Only 600 bytes are still charged, so a request for 5000 takes 600 off the global counter.
    // Taking more would eat into the charges of other tensors.
    ZevoStd::ag_release_bytes(t, 5000);  // never more than the tensor's charge
    EXPECT_EQ(t->charged_bytes, 0u);
    EXPECT_EQ(live.load(), start);
}

TEST_F(TensorCreation, MakeTensorRecordsAGraphOnlyWhenTracked) {
    GCTensor* parent = GC::allocate<GCTensor>();
    parent->version = 5;
    struct Case {
        bool requires_grad;
        TensorOp op;
        bool recorded;
    };
    // A graph is recorded only if the result needs gradients and its operation is not a leaf. In
    // the last row the parent is dropped, yet requires_grad stays set.
    const Case cases[] = {
        {true, TensorOp::cast, true},
        {false, TensorOp::cast, false},
        {true, TensorOp::leaf, false},
    };
    for (const Case& c : cases) {
        Value v = ZevoStd::ag_make_tensor("t", {1, 2}, {2}, c.requires_grad, c.op, {parent}, 1, TensorDType::float32);
        const GCTensor* t = v.as_tensor();
        EXPECT_EQ(t->op, c.recorded ? c.op : TensorOp::leaf);
        EXPECT_EQ(t->parents.size(), c.recorded ? 1u : 0u);
        EXPECT_EQ(t->parent_versions, c.recorded ? std::vector<uint64_t>{5} : std::vector<uint64_t>{});
        // Two float32 elements of 4 bytes; the parent links add nothing to the charge.
        EXPECT_EQ(t->charged_bytes, 8u);
        EXPECT_EQ(t->requires_grad, c.requires_grad);
    }
    EXPECT_EQ(script_error_of([&] {
                  ZevoStd::ag_make_tensor("t", {1, 2, 3}, {2}, false, TensorOp::leaf, {}, 1, TensorDType::float64);
              }),
              "t(): internal tensor shape mismatch");
    EXPECT_EQ(script_error_of([&] {
                  ZevoStd::ag_make_tensor("t", {1, INFINITY}, {2}, false, TensorOp::leaf, {}, 1, TensorDType::float64);
              }),
              "t(): tensor data must remain finite");
    // -3.5e38 is finite as a double but beyond float32's largest magnitude of about 3.4e38, so it
    // gets the overflow message and not the one about finite data.
    EXPECT_EQ(script_error_of([&] {
                  ZevoStd::ag_make_tensor("t", {-3.5e38}, {}, false, TensorOp::leaf, {}, 1, TensorDType::float32);
              }),
              "t(): value overflows float32");
}

TEST_F(TensorCreation, CudaDeviceIndexSaturates) {
    struct Case {
        const char* digits;
        std::optional<int32_t> index;
    };
    // Values up to 4294967295 keep their low 32 bits read as signed, so 2147483648 becomes
    // INT32_MIN and 4294967295 becomes -1. Larger ones stay at -1. An empty string, a sign, a
    // space or a letter gives no index at all.
    const Case cases[] = {
        {"0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", -1},  // saturates; never wraps to device 0
        {"99999999999999999999999", -1},
        {"", std::nullopt},
        {"1a", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(ZevoStd::ag_parse_cuda_device_index(c.digits), c.index);
    }
}

TEST_F(TensorCreation, OptionReaders) {
    GCDict* d = GC::allocate<GCDict>();
    d->entries["flag"] = Value::boolean(true);
    d->entries["one"] = num(1);
    d->entries["half"] = num(2.5);
    d->entries["negzero"] = num(-0.0);
    d->entries["inf"] = num(INFINITY);
    d->entries["none"] = Value::nil();
    d->entries["word"] = str("He-LLO é");
    using namespace ZevoStd;
    // A key that holds nil counts as present here, yet the option readers treat it as absent and
    // return the default.
    EXPECT_TRUE(nn_dict_get(d, "none"));
    EXPECT_FALSE(nn_dict_get(d, "absent"));
    EXPECT_TRUE(nn_option_bool("f", d, "flag", false, 1));
    EXPECT_TRUE(nn_option_bool("f", d, "none", true, 1));
    // With a null dictionary the default is returned.
    EXPECT_FALSE(nn_option_bool("f", nullptr, "flag", false, 1));
    EXPECT_EQ(nn_option_number("f", d, "absent", -5, 0, 1, 1), -5);  // defaults are not range-checked
    EXPECT_EQ(nn_option_number("f", d, "one", 0, 1, 1, 1), 1);       // bounds are inclusive
    EXPECT_EQ(nn_option_integer("f", d, "negzero", 9, 0, 10, 1), 0u);
    EXPECT_EQ(nn_option_integer("f", d, "absent", 42, 0, 10, 1), 42u);
    EXPECT_EQ(nn_option_string("f", d, "word", "x", 1), "he-llo é");
    // Text from the dictionary is lowercased, but a default comes back exactly as passed.
    EXPECT_EQ(nn_option_string("f", d, "absent", "Relu", 1), "Relu");

    // The range is checked before integrality: 2.5 within [0, 10] is reported as not an integer,
    // but within [0, 2] as out of range. Bools are not accepted as numbers, nor numbers as bools.
    const std::pair<std::function<void()>, std::string> failures[] = {
        {[&] { nn_option_bool("f", d, "one", false, 1); }, "f(): option one must be a bool"},
        {[&] { nn_option_number("f", d, "flag", 0, 0, 1, 1); }, "f(): option flag must be a finite number"},
        {[&] { nn_option_number("f", d, "inf", 0, 0, 1, 1); }, "f(): option inf must be a finite number"},
        {[&] { nn_option_number("f", d, "half", 0, -1e12, 1, 1); },
         "f(): option half must be between -1000000000000.000000 and 1.000000"},
        {[&] { nn_option_integer("f", d, "half", 0, 0, 10, 1); }, "f(): option half must be an integer"},
        {[&] { nn_option_integer("f", d, "half", 0, 0, 2, 1); }, "f(): option half must be between 0.000000 and 2.000000"},
        {[&] { nn_option_integer("f", d, "half", 0, 3, 9007199254740991ULL, 1); },
         "f(): option half must be between 3.000000 and 9007199254740991.000000"},
        {[&] { nn_option_string("f", d, "one", "", 1); }, "f(): option one must be a string"},
    };
    for (const auto& [f, message] : failures) EXPECT_EQ(script_error_of(f), message);
}

// Dropping requires_grad frees a leaf's gradient and its bytes.
TEST_F(TensorCreation, SetRequiresGradFalseDropsTheGradient) {
    auto& live = tensor_external_bytes_storage();
    Value v = call("autograd_tensor", {num(3), Value::boolean(true)});
    GCTensor* t = v.as_tensor();
    t->grad.assign(1, 0.5);
    // The gradient was planted directly, so its 8 bytes have to be charged by hand too. Without
    // this, dropping it would release bytes that belong to the elements.
    ZevoStd::ag_reserve_bytes(t, 8, "t", 1);
    t->device_grad_scale = 4.0f;
    const uint64_t before = live.load();
    // Equal bits mean that the same tensor comes back, changed in place.
    EXPECT_EQ(call("autograd_set_requires_grad", {v, Value::boolean(false)}).bits, v.bits);
    EXPECT_TRUE(t->grad.empty());
    EXPECT_EQ(t->grad.capacity(), 0u);
    EXPECT_EQ(live.load(), before - 8);
    EXPECT_EQ(t->charged_bytes, 8u);  // the element bytes stay charged
    EXPECT_EQ(t->device_grad_scale, 0.0f);
    EXPECT_EQ(t->version, 1u);
    call("autograd_set_requires_grad", {v, Value::boolean(false)});
    EXPECT_EQ(t->version, 1u);  // no change, no new version

    // Makes the leaf look like the result of an operation, for which turning the flag back on is
    // refused.
    t->op = TensorOp::add;
    EXPECT_EQ(error_of("autograd_set_requires_grad", {v, Value::boolean(true)}),
              "autograd_set_requires_grad(): only leaf tensors can change requires_grad");
}

TEST_F(TensorCreation, CastRefusesAReleasedGraph) {
    Value v = call("autograd_tensor", {num(1), Value::boolean(true)});
    // These two fields imitate a tensor whose graph a backward pass has released.
    v.as_tensor()->op = TensorOp::add;
    v.as_tensor()->graph_freed = true;
    EXPECT_EQ(error_of("autograd_cast", {v, str("float32")}),
              "autograd_cast(): an input graph was freed; call detach() before reusing it");
    // An untracked source adds no graph edge, so the freed graph no longer matters.
    v.as_tensor()->requires_grad = false;
    EXPECT_EQ(error_of("autograd_cast", {v, str("float32")}), "");

    // A cast of a tracked tensor is recorded with the source as its parent.
    Value w = call("autograd_parameter", {num(1)});
    Value c = call("autograd_cast", {w, str("float64")});
    ASSERT_NE(c.as_tensor(), w.as_tensor());
    EXPECT_EQ(c.as_tensor()->op, TensorOp::cast);
    EXPECT_EQ(c.as_tensor()->parents, std::vector<GCTensor*>{w.as_tensor()});
}

TEST_F(TensorCreation, CoercionAndCloneOfTensors) {
    Value t = call("autograd_tensor", {num(2), str("bf16")});
    // A tensor operand is returned as it is: it stays bf16 although float32 was asked for. The
    // dtype argument applies to plain numbers, which become untracked constants.
    EXPECT_EQ(ZevoStd::ag_coerce_tensor("autograd_add", t, 1, TensorDType::float32).bits, t.bits);
    Value n = ZevoStd::ag_coerce_tensor("autograd_add", num(1.5), 1, TensorDType::float16);
    EXPECT_EQ(n.as_tensor()->host.dtype, TensorDType::float16);
    EXPECT_FALSE(n.as_tensor()->requires_grad);
    EXPECT_EQ(script_error_of([&] { ZevoStd::ag_coerce_tensor("autograd_add", str("x"), 1, TensorDType::float64); }),
              "autograd_add(): operands must be tensors, numbers, or numeric arrays");

    // A clone is an equal, independent leaf of the same dtype and flag.
    Value p = call("autograd_parameter", {num(0.1), str("f16")});
    Value c = call("clone", {p});
    ASSERT_NE(c.as_tensor(), p.as_tensor());
    // Compares the packed bytes, so the clone cannot have been rounded a second time.
    EXPECT_EQ(c.as_tensor()->host.bytes, p.as_tensor()->host.bytes);
    EXPECT_EQ(c.as_tensor()->host.dtype, TensorDType::float16);
    EXPECT_TRUE(c.as_tensor()->requires_grad);
    EXPECT_EQ(c.as_tensor()->charged_bytes, 2u);
    // Writing to the clone must not reach the source, which still holds 0.1 rounded to float16.
    c.as_tensor()->host.set(0, 5.0);
    EXPECT_EQ(p.as_tensor()->host[0], 0.0999755859375);
    p.as_tensor()->host.host_valid = false;
    EXPECT_EQ(error_of("clone", {p}), "clone(): source tensor host data is stale");
}

// A chain a million tensors deep is marked without recursion.
TEST_F(TensorCreation, MillionDeepParentChainIsMarked) {
    constexpr std::size_t kDepth = 1000000;
    // The tensors sit in a plain array outside the GC heap, and mark() is called directly. Each
    // one's only parent is its predecessor, so marking starts at the last and has to walk to the
    // first.
    std::unique_ptr<GCTensor[]> chain(new GCTensor[kDepth]);
    for (std::size_t i = 1; i < kDepth; ++i) chain[i].parents.push_back(&chain[i - 1]);
    chain[kDepth - 1].mark();
    EXPECT_TRUE(chain[0].marked);
    EXPECT_TRUE(chain[kDepth / 2].marked);
    // mark() sets the flag on the ancestors it reaches, not on the tensor it is called on.
    EXPECT_FALSE(chain[kDepth - 1].marked);
}

}  // namespace
