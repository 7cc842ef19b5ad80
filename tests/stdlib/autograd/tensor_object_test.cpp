/*
 * Exercises the garbage-collected tensor object: its initial state, how raw bytes are read as
 * numbers per dtype, how it marks its parents, and how its charged bytes leave the live counter.
 * The later tests move on to the memory limit built on that counter: a preflight compares live
 * plus temporary bytes with the limit and may run one collection through a registered callback.
 * The collector, the byte counter and the callback slots outlive a test, so the fixture resets the
 * heap and the slots, while tests measure the counter relative to its starting value.
 */
#include "stdlib/autograd/tensor_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "vm/gc.h"
#include "stdlib/autograd/tensor_memory.h"
#include "vm/jit_throw.h"

namespace {

class TensorObjectTest : public ::testing::Test {
protected:
    void SetUp() override { GC::shutdown(); }
    void TearDown() override {
        // The registered context can be a probe on a test's stack, so both slots are cleared here
        // before that pointer could be used by a later test.
        ZevoStd::ag_gc_callback_storage() = nullptr;
        ZevoStd::ag_gc_callback_context_storage() = nullptr;
        GC::shutdown();
    }
};

TEST_F(TensorObjectTest, FreshTensorIsAnEmptyHostLeaf) {
    GCTensor* t = GC::allocate<GCTensor>();
    EXPECT_EQ(t->kind, 6);
    EXPECT_EQ(t->marked, 0);
    EXPECT_TRUE(t->host.bytes.empty());
    EXPECT_EQ(t->host.count, 0u);
    EXPECT_EQ(t->host.dtype, TensorDType::float64);
    EXPECT_TRUE(t->host.host_valid);
    EXPECT_FALSE(t->device_data);
    EXPECT_FALSE(t->device_grad);
    for (const auto& saved : t->device_saved) EXPECT_FALSE(saved);
    EXPECT_EQ(t->device_grad_scale, 0.0f);
    EXPECT_EQ(t->matmul_compute, TensorDType::float32);
    EXPECT_EQ(t->coherence, host_only);
    // The beta powers start at 1 because each Adam step multiplies them by its beta; starting at 0
    // would keep them at 0.
    EXPECT_EQ(t->beta1_power, 1.0);
    EXPECT_EQ(t->beta2_power, 1.0);
    EXPECT_EQ(t->adam_step, 0u);
    EXPECT_EQ(t->version, 0u);
    EXPECT_EQ(t->charged_bytes, 0u);
    EXPECT_EQ(t->saved_scalar, 0.0);
    EXPECT_EQ(t->op, TensorOp::leaf);
    EXPECT_FALSE(t->requires_grad);
    EXPECT_FALSE(t->graph_freed);
    EXPECT_TRUE(t->shape.empty() && t->parents.empty() && t->grad.empty());
}

TEST_F(TensorObjectTest, DTypeTable) {
    struct Case {
        TensorDType dtype;
        const char* name;
        unsigned size;
        double max_finite;
    };
    // The last two rows are values outside the four known dtypes. They must still yield a
    // printable name, and size 0 rather than a read past the table.
    const Case cases[] = {
        {TensorDType::float64, "float64", 8, 1.7976931348623157e308},
        {TensorDType::float32, "float32", 4, 3.4028234663852886e38},
        {TensorDType::float16, "float16", 2, 65504},
        {TensorDType::bfloat16, "bfloat16", 2, 3.3895313892515355e38},
        {static_cast<TensorDType>(4), "unknown", 0, 0},
        {static_cast<TensorDType>(255), "unknown", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(tensor_dtype_info(c.dtype).name, c.name);
        EXPECT_EQ(tensor_dtype_size(c.dtype), c.size);
        EXPECT_EQ(tensor_dtype_info(c.dtype).max_finite, c.max_finite);
    }
}

TEST_F(TensorObjectTest, HalfAndBfloat16Widening) {
    struct Case {
        uint16_t half;
        double value;
    };
    // With a zero exponent field the value is the mantissa times 2^-24: 0x0200 is 512 * 2^-24 =
    // 2^-15, and 0x03ff is 1023 * 2^-24, just under the smallest normal, 0x0400.
    const Case halves[] = {
        {0x0000, 0.0},          {0x3c00, 1.0},          {0xc000, -2.0},
        {0x7bff, 65504.0},      {0x0400, std::ldexp(1.0, -14)},
        {0x0001, std::ldexp(1.0, -24)},                 {0x03ff, 1023 * std::ldexp(1.0, -24)},
        {0x0200, std::ldexp(1.0, -15)},                 {0x8001, -std::ldexp(1.0, -24)},
        {0x7c00, INFINITY},     {0xfc00, -INFINITY},    {0x3555, 0.333251953125},
    };
    for (const Case& c : halves) {
        SCOPED_TRACE(c.half);
        EXPECT_EQ(tensor_half_to_float(c.half), c.value);
    }
    // Negative zero compares equal to zero and NaN to nothing, so these two need their own
    // predicates instead of a row above.
    EXPECT_TRUE(std::signbit(tensor_half_to_float(0x8000)));
    EXPECT_TRUE(std::isnan(tensor_half_to_float(0x7e00)));
    EXPECT_EQ(tensor_bfloat16_to_float(0x3f80), 1.0f);
    EXPECT_EQ(tensor_bfloat16_to_float(0xc040), -3.0f);
    EXPECT_EQ(tensor_bfloat16_to_float(0x7f80), INFINITY);
}

TEST_F(TensorObjectTest, ElementReadsPerDType) {
    TensorBuffer b;
    auto fill = [&](TensorDType dtype, const void* src, std::size_t bytes, uint64_t count) {
        b.dtype = dtype;
        b.count = count;
        b.bytes.assign(static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + bytes);
    };
    const double d[] = {1.5, -2.25};
    fill(TensorDType::float64, d, sizeof d, 2);
    EXPECT_EQ(b[1], -2.25);
    const float f[] = {0.1f, 3.0f};
    fill(TensorDType::float32, f, sizeof f, 2);
    // The float nearest 0.1 widens to a double other than 0.1, so the expected value goes through
    // float as well.
    EXPECT_EQ(b[0], static_cast<double>(0.1f));
    const uint16_t h[] = {0x3c00, 0x0001};
    fill(TensorDType::float16, h, sizeof h, 2);
    EXPECT_EQ(b[1], std::ldexp(1.0, -24));
    const uint16_t bf[] = {0x4040};
    fill(TensorDType::bfloat16, bf, sizeof bf, 1);
    EXPECT_EQ(b[0], 3.0);
    // The stored bytes are still 0x4040, so the zero comes from the unknown dtype and not from the
    // data.
    b.dtype = static_cast<TensorDType>(7);
    EXPECT_EQ(b[0], 0.0);

    b.dtype = TensorDType::float64;
    // The buffer now claims float64 but holds only two bytes, so the host_valid check has to throw
    // before an element is loaded.
    b.host_valid = false;
    try {
        (void)b[0];
        ADD_FAILURE();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "CUDA tensor host data is stale; use an explicit host observation or to(cpu)");
    }
}

// A long ancestry is marked without recursion, through the collector and
// through the tensor's own entry point.
TEST_F(TensorObjectTest, LongParentChainIsMarkedIteratively) {
    // Deep enough that one stack frame per ancestor would be likely to overflow the stack.
    constexpr std::size_t kDepth = 200000;
    GCTensor* prev = nullptr;
    for (std::size_t i = 0; i < kDepth; ++i) {
        GCTensor* t = GC::allocate<GCTensor>();
        if (prev) t->parents = {prev, nullptr, prev};  // null and repeated parents are fine
        prev = t;
    }
    GCArray* holder = GC::allocate<GCArray>();
    holder->elements.push_back(Value::object(prev));
    {
        GCNativeRoot guard(holder);
        // The holder is the only root, so the survivors are the whole chain plus the holder
        // itself.
        EXPECT_EQ(GC::run_gc(nullptr, nullptr).survivors, kDepth + 1);
    }
    prev->mark();
    EXPECT_FALSE(prev->marked);  // marks the ancestors, not itself
    EXPECT_TRUE(GC::get_objects().front()->marked);
    // The direct mark() call left the ancestors marked outside a collection. The flags are cleared
    // by hand so that the next run does not start with objects that already look reached.
    for (GCObject* obj : GC::get_objects()) obj->marked = 0;
    // The guard has gone out of scope, so nothing roots the chain or its holder any more.
    EXPECT_EQ(GC::run_gc(nullptr, nullptr).freed, kDepth + 1);
}

TEST_F(TensorObjectTest, DestructionUnchargesExactlyItsBytes) {
    auto& live = tensor_external_bytes_storage();
    const uint64_t start = live.load();
    GCTensor* kept = GC::allocate<GCTensor>();
    GCTensor* dropped = GC::allocate<GCTensor>();
    kept->charged_bytes = 300;
    dropped->charged_bytes = 1234;
    dropped->grad.assign(100, 0.5);
    // Setting charged_bytes does not move the counter, so the test adds 300 + 1234 = 1534 itself.
    // Collecting the second tensor must take off exactly 1234; its 800 bytes of gradient were
    // never charged and must not be subtracted.
    live += 1534;
    {
        GCNativeRoot guard(kept);
        GC::run_gc(nullptr, nullptr);
    }
    EXPECT_EQ(live.load(), start + 300);
    GC::shutdown();
    EXPECT_EQ(live.load(), start);
}

TEST_F(TensorObjectTest, EnvironmentLimitParsing) {
    const char* var = "ZEVO_HEAP_TEST_LIMIT";
    struct Case {
        const char* text;  // null: unset
        uint64_t expected;
    };
    // A value counts only if the whole text is a number from 1 to 65536; everything else gives the
    // fallback 512. Leading space and a plus sign are accepted, trailing characters are not.
    const Case cases[] = {
        {nullptr, 512}, {"", 512},        {"0", 512},     {"65537", 512}, {"12abc", 512},
        {"12 ", 512},   {"-1", 512},      {"99999999999999999999999", 512}, {"65536", 65536},
        {" 12", 12},    {"+12", 12},      {"1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        if (c.text)
            setenv(var, c.text, 1);
        else
            unsetenv(var);
        EXPECT_EQ(ZevoStd::ag_environment_limit(var, 512, 65536), c.expected);
    }
    unsetenv(var);
    // Cached for the process, so it is a whole number of MiB.
    EXPECT_EQ(ZevoStd::ag_max_external_bytes() % 1048576, 0u);
    EXPECT_EQ(ZevoStd::ag_max_external_bytes(), ZevoStd::ag_max_external_bytes());
}

struct CallbackProbe {
    int calls = 0;
    // The callback slot takes a plain function and a context pointer, so this is static and gets
    // its object back through the cast.
    static void collect(void* context) {
        static_cast<CallbackProbe*>(context)->calls++;
        GC::run_gc(nullptr, nullptr);
    }
};

TEST_F(TensorObjectTest, PreflightCollectsOnceBeforeGivingUp) {
    const uint64_t limit = ZevoStd::ag_max_external_bytes();
    auto& live = tensor_external_bytes_storage();
    const uint64_t start = live.load();
    // Keeps the unsigned subtractions from the limit below from wrapping around.
    ASSERT_LT(start, limit / 2);
    const std::string expected = "autograd_zeros(): allocation would exceed the configured " +
                                 std::to_string(limit >> 20) + " MiB tensor memory limit";
    CallbackProbe probe;
    ZevoStd::ag_gc_callback_storage() = &CallbackProbe::collect;
    ZevoStd::ag_gc_callback_context_storage() = &probe;

    // Fits: no collection.
    ZevoStd::ag_preflight_bytes(1024, "autograd_zeros", 1);
    EXPECT_EQ(probe.calls, 0);

    // Does not fit until one collection frees an unreachable tensor.
    GCTensor* garbage = GC::allocate<GCTensor>();
    // Leaves 100 KiB free, so the 200 KiB request fits only after this unrooted tensor has been
    // collected.
    garbage->charged_bytes = limit - start - 100 * 1024;
    live += garbage->charged_bytes;
    ZevoStd::ag_preflight_bytes(200 * 1024, "autograd_zeros", 2);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(live.load(), start);

    // Larger than the whole limit: exactly one attempt, then the error.
    probe.calls = 0;
    try {
        ZevoStd::ag_preflight_bytes(limit + 1, "autograd_zeros", 9);
        ADD_FAILURE();
    } catch (const JitThrow& e) {
        EXPECT_EQ(e.message, expected);
        EXPECT_EQ(e.line, 9);
        EXPECT_TRUE(e.value.is_nil());
    }
    EXPECT_EQ(probe.calls, 1);

    // The thread's temporary bytes count against the limit too.
    ZevoStd::ag_temporary_bytes_storage() = limit - start;
    // Live bytes are at start, so the temporary bytes fill the limit exactly and a single byte
    // more is refused, even after a collection.
    EXPECT_THROW(ZevoStd::ag_preflight_bytes(1, "autograd_zeros", 3), JitThrow);
    ZevoStd::ag_temporary_bytes_storage() = 0;

    // Without a callback the request fails at once.
    ZevoStd::ag_gc_callback_storage() = nullptr;
    EXPECT_THROW(ZevoStd::ag_preflight_bytes(limit + 1, "autograd_zeros", 4), JitThrow);
    // Ending exactly at the limit is allowed; only going over it throws.
    EXPECT_NO_THROW(ZevoStd::ag_preflight_bytes(limit - start, "autograd_zeros", 5));
}

}  // namespace
