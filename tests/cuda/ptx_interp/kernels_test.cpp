// The module's kernels run by the interpreter from the engine's own module
// text, each against its CPU reference bit for bit, and the references
// against double-precision results within float32 tolerance.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel_test_support.h"
#include "ptx_interp/kernel_reference.h"

namespace {

namespace R = ZevoKernelReference;
using namespace ZevoPtxTest;

// ---- matrix products ------------------------------------------------------

struct Product {
    // From the indexing in the double check below, a is m by k, b is k by n and c is m by n, each
    // row-major.
    uint32_t m, n, k;
};
// Sizes that leave partial tiles in both directions, a single element and
// an empty inner dimension.
constexpr Product kProducts[] = {{1, 1, 1}, {3, 5, 7}, {17, 18, 4}, {2, 33, 3}, {4, 3, 0}};

// Two checks are chained for each size. The kernel must equal the CPU reference bit for bit, and
// the same output must lie near a double-precision product, so an error shared by kernel and
// reference still shows.
TEST(PtxKernels, MatmulMatchesReferenceAndDouble) {
    for (const Product p : kProducts) {
        SCOPED_TRACE(::testing::Message() << p.m << "x" << p.n << "x" << p.k);
        TestDevice d = device();
        const auto a = random_floats(static_cast<size_t>(p.m) * p.k, 1);
        const auto b = random_floats(static_cast<size_t>(p.k) * p.n, 2);
        // With k = 0 both inputs are empty vectors, while the output still has m * n elements (12
        // for the 4 by 3 case) that the kernel must write.
        const uint64_t da = d.put(a), db = d.put(b), dc = d.space<float>(static_cast<size_t>(p.m) * p.n);
        expect_ok(d.launch("zevo_matmul_f32", TestDevice::tile_grid(p.m, p.n), TestDevice::tile_block(),
                           {da, db, dc, p.m, p.n, p.k}));
        const auto c = d.get<float>(dc, static_cast<size_t>(p.m) * p.n);
        EXPECT_TRUE(same_bits(c, R::matmul_f32(a, b, p.m, p.n, p.k)));
        for (uint32_t i = 0; i < p.m; ++i) {
            for (uint32_t j = 0; j < p.n; ++j) {
                double exact = 0;
                // The cast comes before the multiplication, so each product is formed in double.
                // Two 24-bit significands need at most 48 bits, so the product is exact and only
                // the additions round.
                for (uint32_t q = 0; q < p.k; ++q) exact += static_cast<double>(a[i * p.k + q]) * b[q * p.n + j];
                // The tolerance grows with the number of accumulated terms: 1e-5 for k = 0, 8e-5
                // for k = 7.
                EXPECT_NEAR(c[i * p.n + j], exact, 1e-5 * (1 + p.k));
            }
        }
        if (p.k == 0) {
            // EXPECT_NEAR would accept -0.0 here, so the sign of the empty sum is pinned through
            // its bits.
            EXPECT_EQ(bits(c[0]), 0u);  // +0.0
        }
    }
}

TEST(PtxKernels, MatmulExTranspositionsAndComputePrecisions) {
    const uint32_t m = 5, n = 19, k = 6;
    for (uint32_t trans_a = 0; trans_a < 2; ++trans_a) {
        for (uint32_t trans_b = 0; trans_b < 2; ++trans_b) {
            // The value 7 lies outside 0 to 2 and is here so that kernel and reference must also
            // agree on a compute argument beyond that range.
            for (uint32_t compute : {0u, 1u, 2u, 7u}) {
                SCOPED_TRACE(::testing::Message() << "trans " << trans_a << trans_b << " compute " << compute);
                TestDevice d = device();
                // A transposed operand has the same element count, only its indexing differs, so
                // the buffer sizes do not depend on trans_a or trans_b.
                const auto a = random_floats(m * k, 3 + compute);
                const auto b = random_floats(k * n, 4 + compute);
                const uint64_t da = d.put(a), db = d.put(b), dc = d.space<float>(m * n);
                expect_ok(d.launch("zevo_matmul_ex_f32", TestDevice::tile_grid(m, n), TestDevice::tile_block(),
                                   {da, db, dc, m, n, k, trans_a, trans_b, compute}));
                EXPECT_TRUE(same_bits(d.get<float>(dc, m * n),
                                      R::matmul_ex_f32(a, b, m, n, k, trans_a, trans_b, compute)));
            }
        }
    }
}

// Operands that bfloat16 can already represent are not changed by rounding to it, so compute 2
// must give the same bits as compute 0. This ties the two paths to each other without going
// through the reference.
TEST(PtxKernels, MatmulExBfloat16OfExactOperandsEqualsFloat32) {
    const uint32_t m = 4, n = 4, k = 9;
    auto a = random_floats(m * k, 5), b = random_floats(k * n, 6);
    // Clearing the low 16 bits keeps the sign, the 8 exponent bits and the top 7 mantissa bits,
    // which is exactly what bfloat16 stores.
    for (float& x : a) x = from_bits(bits(x) & 0xFFFF0000u);
    for (float& x : b) x = from_bits(bits(x) & 0xFFFF0000u);
    // Indexed by the compute value itself, so slot 1 stays empty and the array needs three slots
    // for two runs.
    std::vector<float> results[3];
    for (uint32_t compute : {0u, 2u}) {
        TestDevice d = device();
        const uint64_t da = d.put(a), db = d.put(b), dc = d.space<float>(m * n);
        expect_ok(d.launch("zevo_matmul_ex_f32", TestDevice::tile_grid(m, n), TestDevice::tile_block(),
                           {da, db, dc, m, n, k, 0u, 0u, compute}));
        results[compute] = d.get<float>(dc, m * n);
    }
    EXPECT_TRUE(same_bits(results[2], results[0]));
}

// A NaN with high mantissa bits wraps to -0.0 under the rounding add; the
// product must stay NaN so loss scaling still sees the overflow.
TEST(PtxKernels, MatmulExBfloat16KeepsNaNOperands) {
    // The patterns cover a full mantissa with either sign, the plain quiet NaN, and 0x7F800001,
    // whose only mantissa bit is in the low half. Merely dropping that half would leave 0x7F80,
    // which is infinity and not NaN.
    for (const uint32_t nan : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x7FC00000u, 0x7F800001u}) {
        TestDevice d = device();
        const std::vector<float> a = {from_bits(nan), 1.0f}, b = {2.0f, 3.0f};
        const uint64_t da = d.put(a), db = d.put(b), dc = d.space<float>(1);
        // A 1 by 1 product with k = 2 computes NaN * 2 + 1 * 3. The finite second term must not
        // hide the NaN of the first.
        expect_ok(d.launch("zevo_matmul_ex_f32", TestDevice::tile_grid(1, 1), TestDevice::tile_block(),
                           {da, db, dc, 1u, 1u, 2u, 0u, 0u, 2u}));
        EXPECT_TRUE(std::isnan(d.get<float>(dc, 1)[0])) << std::hex << nan;
        // The reference reduces a NaN to one quiet pattern and keeps its sign: 0xFFFFFFFF becomes
        // 0xFFC00000 and 0x7F800001 becomes 0x7FC00000.
        EXPECT_EQ(R::round_to_bfloat16_bits(nan), (nan & 0x80000000u) | 0x7FC00000u);
    }
}

// Lays the floats out as the raw bytes an operand has on the device, in host byte order: four
// bytes per element for storage 0, two otherwise. Storage 1 is float16, and any other non-zero
// value takes the bfloat16 branch.
std::vector<unsigned char> storage_bytes(const std::vector<float>& values, uint32_t storage) {
    std::vector<unsigned char> out;
    for (const float x : values) {
        if (storage == 0) {
            const uint32_t w = bits(x);
            out.insert(out.end(), reinterpret_cast<const unsigned char*>(&w), reinterpret_cast<const unsigned char*>(&w) + 4);
        } else {
            // A bfloat16 word is the upper half of the rounded float32 pattern, so 1.0f
            // (0x3F800000) is stored as 0x3F80.
            const uint16_t w = storage == 1 ? R::float_to_half(x) : static_cast<uint16_t>(R::round_to_bfloat16_bits(bits(x)) >> 16);
            out.insert(out.end(), reinterpret_cast<const unsigned char*>(&w), reinterpret_cast<const unsigned char*>(&w) + 2);
        }
    }
    return out;
}

// The two operands carry separate storage arguments, so the cases mix element widths as well as
// transpositions. A kernel that applied one operand's width to the other would read from the wrong
// offsets.
TEST(PtxKernels, MatmulTypedReadsEachOperandInItsStorage) {
    const uint32_t m = 6, n = 17, k = 5;
    struct Case {
        uint32_t storage_a, storage_b, trans_a, trans_b;
    };
    // In the last case storage_bytes packs a through its fallback branch, as two-byte bfloat16
    // words, and kernel and reference both receive the value 5.
    for (const Case c : {Case{0, 0, 0, 0}, Case{1, 1, 0, 1}, Case{2, 2, 1, 0}, Case{1, 0, 1, 1}, Case{0, 2, 0, 0},
                         Case{2, 1, 1, 1}, Case{5, 1, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "storage " << c.storage_a << c.storage_b << " trans " << c.trans_a
                                          << c.trans_b);
        TestDevice d = device();
        const auto a = storage_bytes(random_floats(m * k, 7), c.storage_a);
        const auto b = storage_bytes(random_floats(k * n, 8), c.storage_b);
        const uint64_t da = d.put(a), db = d.put(b), dc = d.space<float>(m * n);
        expect_ok(d.launch("zevo_matmul_typed_f32", TestDevice::tile_grid(m, n), TestDevice::tile_block(),
                           {da, db, dc, m, n, k, c.trans_a, c.trans_b, c.storage_a, c.storage_b}));
        EXPECT_TRUE(same_bits(d.get<float>(dc, m * n),
                              R::matmul_typed_f32(a, b, m, n, k, c.trans_a, c.trans_b, c.storage_a, c.storage_b)));
    }
}

// ---- storage conversion --------------------------------------------------

TEST(PtxKernels, UnpackWidensExactly) {
    // The same words are read under each storage, so one pattern tests different values: 0x3F80 is
    // 1.875 as float16 and 1.0 as bfloat16, and 0x7F80 is a float16 NaN but bfloat16 infinity.
    const std::vector<uint16_t> words = {0x0000, 0x8000, 0x3C00, 0x7C00, 0xFC00, 0x0001, 0x7BFF,
                                         0x7F80, 0x3F80, 0x7E00, 0xC2F7, 0x03FF};
    for (const uint32_t storage : {1u, 2u, 0u}) {
        TestDevice d = device();
        const uint64_t in = d.put(words), out = d.space<float>(words.size());
        const uint32_t count = static_cast<uint32_t>(words.size());
        expect_ok(d.launch_items("zevo_unpack_u16_f32", count, {in, out, count, storage}));
        const auto got = d.get<float>(out, words.size());
        const auto want = R::unpack_u16_f32(words, storage);
        for (size_t i = 0; i < words.size(); ++i) {
            // For a NaN only its being NaN is compared, so sign and payload are left free. Other
            // values are compared by bits, which keeps the sign of the zero from 0x8000 under
            // test.
            if (std::isnan(want[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << i;
            } else {
                EXPECT_EQ(bits(got[i]), bits(want[i])) << storage << " word " << i;
            }
        }
    }
    // The named edges: bfloat16 0x7F80 and float16 0x7C00 are +infinity.
    EXPECT_EQ(R::unpack_u16_f32({0x7F80}, 2)[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(R::unpack_u16_f32({0x7C00}, 1)[0], std::numeric_limits<float>::infinity());
    // The smallest float16 subnormal, 2^-24, is a normal float32, so widening has to renormalise
    // it.
    EXPECT_EQ(R::unpack_u16_f32({0x0001}, 1)[0], std::ldexp(1.0f, -24));
}

// A float16 NaN has its five exponent bits set and a non-zero mantissa: 0x7E00 qualifies, while
// 0x7C00 is infinity and does not. The sign bit is ignored.
bool half_nan(uint16_t w) { return (w & 0x7C00u) == 0x7C00u && (w & 0x3FFu); }

// The word and the status bit are separate results. The flag depends on the input value against
// max_finite, not on the rounded word, so a value can round to a finite word and still be flagged.
TEST(PtxKernels, PackRoundsAndFlagsOutOfRangeValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint32_t storage;
        float max_finite;
        float value;
        bool flagged;
        int word;  // expected word, -1 for a NaN of the value's sign
    };
    // 0x477FE000 is 65504, the largest finite float16. 0x7F7F0000 is the largest finite bfloat16,
    // widened to float32.
    const float half_max = from_bits(0x477FE000), bf_max = from_bits(0x7F7F0000);
    // Ties go to the even word. 65520 is halfway between 65504 and 65536 and becomes infinity;
    // 2^-25 is halfway between 0 and the smallest subnormal and becomes 0; 3 * 2^-25 is 1.5
    // subnormal steps and becomes 2. For bfloat16, 0x7F7F8000 is halfway and goes up to infinity,
    // while 0x7F7F7FFF is just below halfway and stays finite, though it exceeds max_finite and is
    // flagged.
    const Case cases[] = {
        {1, half_max, 65504.0f, false, 0x7BFF},
        {1, half_max, 65505.0f, true, 0x7BFF},  // rounds down to the largest finite value, still flagged
        {1, half_max, 65520.0f, true, 0x7C00},
        {1, half_max, -65504.0f, false, 0xFBFF},
        {1, half_max, inf, true, 0x7C00},
        {1, half_max, -inf, true, 0xFC00},
        {1, half_max, nan, true, -1},
        {1, half_max, 1.0f + std::ldexp(1.0f, -11), false, 0x3C00},  // tie to even
        {1, half_max, std::ldexp(1.0f, -25), false, 0x0000},
        {1, half_max, std::ldexp(3.0f, -25), false, 0x0002},
        {2, bf_max, 1.00390625f, false, 0x3F80},  // halfway, to even
        {2, bf_max, 1.01171875f, false, 0x3F82},  // halfway, to even (1.015625)
        {2, bf_max, -2.5f, false, 0xC020},
        {2, bf_max, bf_max, false, 0x7F7F},
        {2, bf_max, from_bits(0x7F7F8000), true, 0x7F80},
        {2, bf_max, from_bits(0x7F7F7FFF), true, 0x7F7F},
        {2, bf_max, inf, true, 0x7F80},
        {2, bf_max, from_bits(0x7FFFFFFF), true, 0x7FC0},  // the rounding add would wrap to 0x8000
        {2, bf_max, from_bits(0xFFFFFFFF), true, 0xFFC0},
        {2, bf_max, from_bits(0x7F800001), true, 0x7FC0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "storage " << c.storage << " value " << c.value << " (0x" << std::hex
                                          << bits(c.value) << ")");
        TestDevice d = device();
        const uint32_t bit = 4;
        const uint64_t in = d.put(std::vector<float>{c.value}), out = d.space<uint16_t>(1);
        const uint64_t status = d.put(std::vector<uint32_t>{1});  // earlier bits stay
        expect_ok(d.launch_items("zevo_pack_f32_u16", 1, {in, out, status, 1u, c.storage, bit, c.max_finite}));
        const uint16_t word = d.get<uint16_t>(out, 1)[0];
        // The status word starts at 1 and the kernel is given bit 4, so a flagged value yields 1 |
        // 4 = 5. A plain store instead of an OR would leave 4.
        EXPECT_EQ(d.get<uint32_t>(status, 1)[0], c.flagged ? 5u : 1u);
        if (c.word < 0) {
            EXPECT_TRUE(half_nan(word)) << word;
        } else {
            EXPECT_EQ(word, c.word);
        }
        // The reference runs on the same value, so the table checks it as well as the kernel; the
        // two are not merely compared with each other.
        bool flagged = false;
        const uint16_t want = R::pack_f32_u16({c.value}, c.storage, c.max_finite, flagged)[0];
        EXPECT_EQ(flagged, c.flagged);
        if (c.word >= 0) {
            EXPECT_EQ(want, c.word);
        }
    }
}

TEST(PtxKernels, PackMatchesReferenceOnRandomValues) {
    // The range reaches past 65504 on both sides, so some values overflow float16, while none
    // comes near the bfloat16 limit.
    auto values = random_floats(700, 9, -70000.0f, 70000.0f);
    // 70000 * 2^-30 is about 6.5e-5 and the smallest normal float16 is 2^-14, about 6.1e-5, so
    // only the largest of these values stay normal.
    for (size_t i = 0; i < 200; ++i) values[i] = std::ldexp(values[i], -30);  // mostly subnormal halves
    for (const uint32_t storage : {1u, 2u}) {
        TestDevice d = device();
        const float max_finite = from_bits(storage == 1 ? 0x477FE000 : 0x7F7F0000);
        const uint32_t count = static_cast<uint32_t>(values.size());
        const uint64_t in = d.put(values), out = d.space<uint16_t>(values.size()), status = d.put(std::vector<uint32_t>{0});
        expect_ok(d.launch_items("zevo_pack_f32_u16", count, {in, out, status, count, storage, 2u, max_finite}));
        bool flagged = false;
        EXPECT_EQ(d.get<uint16_t>(out, values.size()), R::pack_f32_u16(values, storage, max_finite, flagged));
        EXPECT_EQ(d.get<uint32_t>(status, 1)[0], flagged ? 2u : 0u);
        // Guards the test data: if a new seed or range no longer produced a value above 65504, the
        // flagged path would go untested and this fails.
        EXPECT_EQ(flagged, storage == 1);
    }
}

// ---- elementwise -----------------------------------------------------------

TEST(PtxKernels, BinaryOperationsAndAliasing) {
    auto a = random_floats(300, 10);
    auto b = random_floats(300, 11);
    a[0] = 1.0f, b[0] = 0.0f;  // division by zero gives infinity
    a[1] = 0.0f, b[1] = 0.0f;  // and NaN
    const uint32_t count = 300;
    // Op 4 divides, as the last check of the test shows. 200 lies beyond the other codes and must
    // give the same result in kernel and reference.
    for (const uint32_t op : {0u, 1u, 2u, 3u, 4u, 200u}) {
        SCOPED_TRACE(op);
        TestDevice d = device();
        const uint64_t da = d.put(a), db = d.put(b), out = d.space<float>(count);
        expect_ok(d.launch_items("zevo_binary_f32", count, {da, db, out, count, op}));
        // The separate-output launch is checked first because the in-place launch after it
        // overwrites the device copy of a. The 0 / 0 element is compared by bits too, so the NaN
        // pattern itself has to match.
        EXPECT_TRUE(same_bits(d.get<float>(out, count), R::binary_f32(a, b, op)));
        // In place: out is a.
        expect_ok(d.launch_items("zevo_binary_f32", count, {da, db, da, count, op}));
        // The reference still reads the host vector a, which the device run does not touch, so it
        // gives the result expected from the original operands.
        EXPECT_TRUE(same_bits(d.get<float>(da, count), R::binary_f32(a, b, op)));
    }
    EXPECT_EQ(R::binary_f32({1.0f}, {4.0f}, 4)[0], 0.25f);
}

TEST(PtxKernels, FillScaleAndAffine) {
    TestDevice d = device();
    const uint32_t count = 513;
    // One element more than the kernel is told about, so that a write past the count can be seen.
    const uint64_t out = d.space<float>(count + 1);
    // Negative zero is the fill value because it differs from +0.0 only in its sign bit, so a fill
    // that merely cleared the memory would fail the bit comparison.
    expect_ok(d.launch_items("zevo_fill_f32", count, {out, -0.0f, count}));
    auto filled = d.get<float>(out, count + 1);
    EXPECT_TRUE(same_bits(std::vector<float>(filled.begin(), filled.end() - 1), std::vector<float>(count, -0.0f)));
    EXPECT_EQ(bits(filled.back()), 0xA5A5A5A5u);  // nothing past the count

    const auto x = random_floats(count, 12);
    const uint64_t in = d.put(x), scaled = d.space<float>(count), affine = d.space<float>(count);
    expect_ok(d.launch_items("zevo_scale_f32", count, {in, scaled, 0.3f, count}));
    EXPECT_TRUE(same_bits(d.get<float>(scaled, count), R::scale_f32(x, 0.3f)));
    expect_ok(d.launch_items("zevo_affine_f32", count, {in, affine, 0.7f, -0.1f, count}));
    EXPECT_TRUE(same_bits(d.get<float>(affine, count), R::affine_f32(x, 0.7f, -0.1f)));

    // One rounding: (1 + 2^-12)^2 - 1 keeps its 2^-24 term, which a rounded
    // product would lose to the tie.
    const float e = 1.0f + std::ldexp(1.0f, -12);
    const uint64_t one = d.put(std::vector<float>{e}), result = d.space<float>(1);
    expect_ok(d.launch_items("zevo_affine_f32", 1, {one, result, e, -1.0f, 1u}));
    // The exact square is 1 + 2^-11 + 2^-24. Floats just above 1 are 2^-23 apart, so rounding the
    // product first would drop the last term and leave 2^-11. A fused multiply-add rounds only
    // after subtracting 1 and keeps both terms.
    EXPECT_EQ(d.get<float>(result, 1)[0], std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24));
}

TEST(PtxKernels, FiniteStatusSetsTheBitForAnyNonFiniteElement) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> values;
        bool flagged;
    };
    // The first case holds extreme but finite values: one just under the float32 maximum and the
    // subnormal 2^-140. Neither may count as non-finite.
    const Case cases[] = {{{1.0f, -2.0f, 3.4e38f, std::ldexp(1.0f, -140)}, false},
                          {{1.0f, inf}, true},
                          {{-inf}, true},
                          {{0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f}, true}};
    for (const Case& c : cases) {
        TestDevice d = device();
        const uint32_t count = static_cast<uint32_t>(c.values.size());
        // The status starts with an unrelated bit, 0x10. Passing bit 8 must lead to 0x18 when
        // flagged and leave 0x10 otherwise.
        const uint64_t in = d.put(c.values), status = d.put(std::vector<uint32_t>{0x10});
        expect_ok(d.launch_items("zevo_finite_status_f32", count, {in, status, count, 8u}));
        EXPECT_EQ(d.get<uint32_t>(status, 1)[0], c.flagged ? 0x18u : 0x10u);
        EXPECT_EQ(R::any_not_finite(c.values), c.flagged);
    }
}

// ---- Adam ------------------------------------------------------------------

struct AdamBuffers {
    // Device addresses, listed in the kernel's argument order: the old state, the candidate
    // outputs in buffers of their own, then the status word.
    uint64_t p, g, m, v, new_p, new_m, new_v, status;
};

// Runs one Adam step in fresh buffers on the caller's device and reads the results back into the
// reference's result type, so the two can be compared field by field.
R::AdamResult run_adam(TestDevice& d, const std::vector<float>& p, const std::vector<float>& g,
                       const std::vector<float>& m, const std::vector<float>& v, const R::AdamHyper& h) {
    const uint32_t count = static_cast<uint32_t>(p.size());
    // The status word starts at zero, so the value read back holds just the bits set by this
    // launch.
    AdamBuffers b{d.put(p), d.put(g), d.put(m), d.put(v), d.space<float>(count), d.space<float>(count),
                  d.space<float>(count), d.put(std::vector<uint32_t>{0})};
    expect_ok(d.launch_items("zevo_adam_f32", count,
                             {b.p, b.g, b.m, b.v, b.new_p, b.new_m, b.new_v, b.status, count, h.learning_rate,
                              h.one_minus_beta1, h.one_minus_beta2, h.correction1, h.correction2, h.epsilon,
                              h.weight_decay}));
    // The old state is only read.
    EXPECT_TRUE(same_bits(d.get<float>(b.p, count), p));
    EXPECT_TRUE(same_bits(d.get<float>(b.v, count), v));
    R::AdamResult r;
    r.parameter = d.get<float>(b.new_p, count);
    r.m = d.get<float>(b.new_m, count);
    r.v = d.get<float>(b.new_v, count);
    r.status = d.get<uint32_t>(b.status, 1)[0];
    return r;
}

// The two corrections match 1 - 0.9^2 = 0.19 and 1 - 0.999^2 = 0.001999, which makes these the
// second-step values for decay rates 0.9 and 0.999.
constexpr R::AdamHyper kAdam = {1e-3f, 0.1f, 0.001f, 0.19f, 0.001999f, 1e-8f, 0.01f};

TEST(PtxKernels, AdamMatchesReferenceAndDouble) {
    const size_t n = 260;
    const auto p = random_floats(n, 13), g = random_floats(n, 14), m = random_floats(n, 15, -0.1f, 0.1f);
    // Second moments are drawn from a non-negative range, because a negative one sets a status bit
    // and this test expects the status to be 0.
    const auto v = random_floats(n, 16, 0.0f, 0.01f);
    TestDevice d = device();
    const R::AdamResult got = run_adam(d, p, g, m, v, kAdam);
    const R::AdamResult want = R::adam_f32(p, g, m, v, kAdam);
    EXPECT_TRUE(same_bits(got.parameter, want.parameter));
    EXPECT_TRUE(same_bits(got.m, want.m));
    EXPECT_TRUE(same_bits(got.v, want.v));
    EXPECT_EQ(got.status, 0u);
    for (size_t i = 0; i < n; ++i) {
        // Weight decay is added to the gradient before the moments are updated, so it passes
        // through both of them and is not applied to the parameter directly.
        const double gd = static_cast<double>(g[i]) + static_cast<double>(p[i]) * kAdam.weight_decay;
        // The same as beta1 * m + (1 - beta1) * g, written so that only 1 - beta1 is needed, which
        // is the form the hyperparameters hold.
        const double md = m[i] + (gd - m[i]) * kAdam.one_minus_beta1;
        const double vd = v[i] + (gd * gd - v[i]) * kAdam.one_minus_beta2;
        const double step = (md / kAdam.correction1) / (std::sqrt(vd / kAdam.correction2) + kAdam.epsilon);
        // The double results are held against the reference; the bit comparisons above carry the
        // same bounds over to the kernel.
        EXPECT_NEAR(want.m[i], md, 1e-6);
        EXPECT_NEAR(want.v[i], vd, 1e-7);
        EXPECT_NEAR(want.parameter[i], p[i] - kAdam.learning_rate * step, 2e-6);
    }
}

// In these cases bit 1 goes with a non-finite parameter or gradient, 2 with a negative or NaN old
// second moment, 4 with a new second moment that is not finite and 8 with a new parameter that is
// not finite. The bits combine, so one bad input can set several.
TEST(PtxKernels, AdamStatusBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float p, g, m, v;
        uint32_t status;
    };
    // In the first case the decayed gradient is 0.105, its square about 0.011, and the new second
    // moment about -1e-6 + 1.1e-5, which is positive again, so only bit 2 is set. In the overflow
    // case 3e19 squared exceeds the float32 range; the step divides by infinity and the parameter
    // stays finite, so bit 8 is absent.
    const Case cases[] = {
        {0.5f, 0.1f, 0.0f, -1e-6f, 2},       // negative old second moment: bit 2, candidates still written
        {0.5f, nan, 0.0f, 0.0f, 1 | 4 | 8},  // NaN gradient
        {inf, 0.1f, 0.0f, 0.0f, 1 | 4 | 8},
        {0.5f, 0.1f, 0.0f, nan, 2 | 4 | 8},
        {0.5f, 3e19f, 0.0f, 0.0f, 4},        // the square overflows; the step is then 0
        {0.5f, 0.1f, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p << " " << c.g << " " << c.m << " " << c.v);
        TestDevice d = device();
        const R::AdamResult got = run_adam(d, {c.p}, {c.g}, {c.m}, {c.v}, kAdam);
        const R::AdamResult want = R::adam_f32({c.p}, {c.g}, {c.m}, {c.v}, kAdam);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(want.status, c.status);
        // Comparing by bits lets the NaN results match, which ordinary float equality would
        // reject.
        EXPECT_TRUE(same_bits(got.parameter, want.parameter));
        EXPECT_TRUE(same_bits(got.m, want.m));
        EXPECT_TRUE(same_bits(got.v, want.v));
    }
}

// ---- bias --------------------------------------------------------------------

TEST(PtxKernels, BiasAddAndGradient) {
    const uint32_t rows = 37, cols = 9, count = rows * cols;
    const auto x = random_floats(count, 17), bias = random_floats(cols, 18);
    TestDevice d = device();
    const uint64_t in = d.put(x), db = d.put(bias), out = d.space<float>(count);
    expect_ok(d.launch_items("zevo_bias_add_f32", count, {in, db, out, count, cols}));
    EXPECT_TRUE(same_bits(d.get<float>(out, count), R::bias_add_f32(x, bias, cols)));
    // This overwrites the device input, so it runs after the separate-output launch. The gradient
    // below reads out, which it leaves alone.
    expect_ok(d.launch_items("zevo_bias_add_f32", count, {in, db, in, count, cols}));  // in place
    EXPECT_TRUE(same_bits(d.get<float>(in, count), R::bias_add_f32(x, bias, cols)));

    const uint64_t grad = d.space<float>(cols);
    // One item per column: each entry of the bias gradient is the sum of its column over the rows.
    expect_ok(d.launch_items("zevo_bias_gradient_f32", cols, {out, grad, rows, cols}));
    const auto got = d.get<float>(grad, cols);
    const auto summed = R::bias_add_f32(x, bias, cols);
    EXPECT_TRUE(same_bits(got, R::bias_gradient_f32(summed, rows, cols)));
    for (uint32_t c = 0; c < cols; ++c) {
        double exact = 0;
        for (uint32_t r = 0; r < rows; ++r) exact += summed[r * cols + c];
        EXPECT_NEAR(got[c], exact, 1e-4);
    }
    // No rows: a zero gradient.
    expect_ok(d.launch_items("zevo_bias_gradient_f32", cols, {out, grad, 0u, cols}));
    // The buffer still holds the sums of the previous launch, so this passes only if the kernel
    // writes zeros when there are no rows.
    EXPECT_TRUE(same_bits(d.get<float>(grad, cols), std::vector<float>(cols, 0.0f)));
}

// ---- activations -------------------------------------------------------------

std::vector<float> activation_inputs() {
    const float inf = std::numeric_limits<float>::infinity();
    // The activation tests refer to these leading values by position, for example 2 for NaN, 4 for
    // -infinity, 5 for 2^-140 and 11 to 13 for 40, -40 and 3e38. Inserting or reordering entries
    // shifts those checks; new values belong after them.
    std::vector<float> x = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), inf, -inf,
                            std::ldexp(1.0f, -140), -std::ldexp(1.0f, -140), 1.0f, -1.0f, 12.0f, -12.0f,
                            40.0f, -40.0f, 3e38f, -3e38f, 0.5f, -0.5f};
    const auto more = random_floats(300, 19, -6.0f, 6.0f);
    x.insert(x.end(), more.begin(), more.end());
    return x;
}

std::vector<float> run_unary(const char* kernel, const std::vector<float>& x) {
    TestDevice d = device();
    const uint32_t count = static_cast<uint32_t>(x.size());
    const uint64_t in = d.put(x), out = d.space<float>(count);
    expect_ok(d.launch_items(kernel, count, {in, out, count}));
    return d.get<float>(out, count);
}

// Backward kernels take the forward input x and the gradient u of the output, and write the
// gradient of the input to a third buffer.
std::vector<float> run_backward(const char* kernel, const std::vector<float>& x, const std::vector<float>& u) {
    TestDevice d = device();
    const uint32_t count = static_cast<uint32_t>(x.size());
    const uint64_t in = d.put(x), grad_out = d.put(u), grad_in = d.space<float>(count);
    expect_ok(d.launch_items(kernel, count, {in, grad_out, grad_in, count}));
    return d.get<float>(grad_in, count);
}

template <typename F>
std::vector<float> map(const std::vector<float>& x, F f) {
    std::vector<float> out;
    for (const float v : x) out.push_back(f(v));
    return out;
}

TEST(PtxKernels, Relu) {
    const auto x = activation_inputs();
    const auto got = run_unary("zevo_relu_f32", x);
    EXPECT_TRUE(same_bits(got, map(x, R::relu)));
    EXPECT_EQ(bits(got[1]), 0u);  // -0.0 gives +0.0
    EXPECT_EQ(bits(got[2]), 0u);  // NaN gives +0.0
    // The subnormal must come through unchanged, so a kernel that flushed subnormals to zero would
    // fail here.
    EXPECT_EQ(got[5], std::ldexp(1.0f, -140));
    const auto u = random_floats(x.size(), 20);
    std::vector<float> want;
    for (size_t i = 0; i < x.size(); ++i) want.push_back(R::relu_backward(x[i], u[i]));
    EXPECT_TRUE(same_bits(run_backward("zevo_relu_backward_f32", x, u), want));
}

TEST(PtxKernels, GeluForward) {
    const auto x = activation_inputs();
    const auto got = run_unary("zevo_gelu_f32", x);
    EXPECT_TRUE(same_bits(got, map(x, R::gelu)));
    EXPECT_EQ(got[0], 0.0f);
    EXPECT_EQ(got[3], std::numeric_limits<float>::infinity());
    // GELU is x times the normal distribution function, which is 0 at -infinity, and infinity
    // times 0 is NaN.
    EXPECT_TRUE(std::isnan(got[4]));  // -inf
    EXPECT_TRUE(std::isnan(got[2]));
    EXPECT_EQ(got[11], 40.0f);
    // The result equals the input, which is close to the float32 maximum, so an intermediate step
    // that doubled it would overflow.
    EXPECT_EQ(got[13], 3e38f);
    EXPECT_LE(got[12], 0.0f);
    // The true value at -40 is far below the float32 range, so zero of either sign or a tiny
    // negative number is accepted.
    EXPECT_GT(got[12], -1e-30f);
    for (size_t i = 0; i < x.size(); ++i) {
        // Non-finite inputs have no usable double comparison, and an absolute tolerance says
        // little at large magnitudes. The checks above cover several of the skipped values.
        if (!std::isfinite(x[i]) || std::fabs(x[i]) > 20) continue;
        // erfc(-x / sqrt(2)) / 2 is the normal distribution function. Using erfc keeps the small
        // tail for negative x, where 1 + erf would cancel.
        const double exact = 0.5 * x[i] * std::erfc(-x[i] / std::sqrt(2.0));
        EXPECT_NEAR(got[i], exact, 2e-6 * (1 + std::fabs(x[i]))) << x[i];
    }
}

TEST(PtxKernels, GeluBackward) {
    const auto x = activation_inputs();
    const auto u = random_floats(x.size(), 21);
    const auto got = run_backward("zevo_gelu_backward_f32", x, u);
    std::vector<float> want;
    for (size_t i = 0; i < x.size(); ++i) want.push_back(R::gelu_backward(x[i], u[i]));
    EXPECT_TRUE(same_bits(got, want));
    for (size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || std::fabs(x[i]) > 20) continue;
        const double xd = x[i];
        // The product rule on x times the distribution function gives that function plus x times
        // the normal density.
        const double derivative = 0.5 * std::erfc(-xd / std::sqrt(2.0)) + xd * std::exp(-0.5 * xd * xd) / std::sqrt(2 * M_PI);
        // The kernel multiplies by u, so its error scales with |u|. The added 1e-7 keeps the bound
        // above zero when u is close to zero.
        EXPECT_NEAR(got[i], u[i] * derivative, 4e-6 * (1 + std::fabs(xd)) * std::fabs(u[i]) + 1e-7) << x[i];
    }
}

// ---- transpose and sum -------------------------------------------------------

// The host's launch parameters: output extents and input strides of rank 8.
std::vector<float> run_transpose(const std::vector<float>& in, const std::vector<uint32_t>& shape, uint32_t first,
                                 uint32_t second) {
    uint32_t od[8], is[8];
    // Unused trailing dimensions keep extent 1 and stride 1, so a lower-rank shape fits the
    // kernel's fixed rank of 8 without changing the element order.
    for (int i = 0; i < 8; ++i) od[i] = 1, is[i] = 1;
    uint32_t stride = 1;
    // Walks from the last axis to the first to build row-major strides. Shape [2, 3] gives strides
    // [3, 1]; the test in the condition comes before the decrement takes effect, so the unsigned
    // index never wraps inside the body.
    for (size_t i = shape.size(); i-- > 0;) {
        is[i] = stride;
        stride *= shape[i];
        od[i] = shape[i];
    }
    // Only the extents are swapped. The strides stay in input order, and the kernel receives both
    // axis numbers to relate the two.
    std::swap(od[first], od[second]);
    TestDevice d = device();
    const uint32_t count = static_cast<uint32_t>(in.size());
    const uint64_t din = d.put(in), dout = d.space<float>(count);
    // The argument list is positional: five leading values, then eight output extents, then eight
    // input strides, 21 in total.
    std::vector<TestDevice::Arg> args = {din, dout, count, first, second};
    for (uint32_t e : od) args.emplace_back(e);
    for (uint32_t s : is) args.emplace_back(s);
    expect_ok(d.launch_items("zevo_transpose_f32", count, args));
    return d.get<float>(dout, count);
}

TEST(PtxKernels, Transpose) {
    // [2, 3] -> [3, 2].
    const std::vector<float> small = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(same_bits(run_transpose(small, {2, 3}, 0, 1), {1, 4, 2, 5, 3, 6}));
    EXPECT_TRUE(same_bits(R::transpose_f32(small, {2, 3}, 0, 1), {1, 4, 2, 5, 3, 6}));
    struct Case {
        std::vector<uint32_t> shape;
        uint32_t first, second;
    };
    // The rank 8 shapes have 576 elements each and use every dimension the kernel takes. The 3-d
    // cases and the last one swap axes of different extents, so mixed-up extents would show.
    const Case cases[] = {{{4, 3, 5}, 0, 2}, {{4, 3, 5}, 1, 2}, {{2, 3, 2, 2, 3, 2, 2, 2}, 2, 6},
                          {{2, 3, 2, 2, 3, 2, 2, 2}, 0, 7}, {{3, 2, 2, 3, 2, 2, 2, 2}, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.shape.size() << "-d, axes " << c.first << " " << c.second);
        size_t n = 1;
        for (const uint32_t e : c.shape) n *= e;
        std::vector<float> x(n);
        // Each element holds its own index, so a misplaced element is visible; integers this small
        // are exact in float32.
        for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i);
        const auto got = run_transpose(x, c.shape, c.first, c.second);
        EXPECT_TRUE(same_bits(got, R::transpose_f32(x, c.shape, c.first, c.second)));
        // Swapping back restores the input.
        std::vector<uint32_t> swapped = c.shape;
        std::swap(swapped[c.first], swapped[c.second]);
        EXPECT_TRUE(same_bits(run_transpose(got, swapped, c.first, c.second), x));
    }
}

TEST(PtxKernels, SumInOrderInOneThread) {
    struct Case {
        std::vector<float> values;
        ZevoPtx::Dim3 grid, block;
    };
    // Floats near 1e8 are 8 apart, so 1e8 + 1 rounds back to 1e8 and the in-order sum is 0, while
    // adding the 1 last would give 1. The third case launches 192 threads for 50 values, and the
    // sum must still be counted once.
    const Case cases[] = {{{1e8f, 1.0f, -1e8f}, {1, 1, 1}, {1, 1, 1}},
                          {random_floats(1000, 22), {1, 1, 1}, {1, 1, 1}},
                          {random_floats(50, 23), {3, 1, 1}, {64, 1, 1}},  // other threads return
                          {{}, {1, 1, 1}, {1, 1, 1}}};
    for (const Case& c : cases) {
        TestDevice d = device();
        const uint32_t count = static_cast<uint32_t>(c.values.size());
        const uint64_t in = d.put(c.values), out = d.space<float>(1);
        expect_ok(d.launch("zevo_sum_f32", c.grid, c.block, {in, out, count}));
        const float got = d.get<float>(out, 1)[0];
        EXPECT_EQ(bits(got), bits(R::sum_f32(c.values)));
        double exact = 0;
        for (const float x : c.values) exact += x;
        // The three-element case is left out because its float32 sum is 0 while the exact sum is
        // 1.
        if (count != 3) {
            EXPECT_NEAR(got, exact, 1e-4);
        }
    }
    EXPECT_EQ(bits(R::sum_f32({1e8f, 1.0f, -1e8f})), 0u);
}

}  // namespace
