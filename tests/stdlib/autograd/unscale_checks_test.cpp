// The device-side decisions of autograd_unscale_gradients: which gradients
// are divided by which scale, and each refusal, in list order.

#include "stdlib/autograd/unscale_checks.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "stdlib/core/builtin_test_util.h"

namespace {

using ZevoStd::AgUnscaleChecker;
using ZevoStd::AgUnscaleDecision;
using ZevoStd::AgUnscaleParameter;

// The fields are the device, whether a host gradient exists, the recorded scale, and whether a
// device gradient exists. A scale of 0 means none is recorded, which is valid with or without a
// gradient; neither constant gives anything to divide.
constexpr AgUnscaleParameter kEmpty{0, false, 0.0f, false};
constexpr AgUnscaleParameter kCleared{0, false, 0.0f, true};

AgUnscaleParameter scaled(float s, int32_t device = 0) { return {device, false, s, true}; }

// The checker sees the parameters one by one in list order and decides in finish(). A refusal can
// surface from either call, so tests wrap the whole helper.
AgUnscaleDecision decide(const std::vector<AgUnscaleParameter>& list, std::optional<float> supplied) {
    AgUnscaleChecker checker("autograd_unscale_gradients", supplied, 1);
    for (const AgUnscaleParameter& p : list) checker.add(p);
    return checker.finish();
}

TEST(UnscaleChecks, OneSharedScaleDecidesWhatIsDivided) {
    AgUnscaleDecision d = decide({kEmpty, kCleared}, std::nullopt);
    EXPECT_TRUE(d.listed.empty());
    EXPECT_EQ(d.scale, 0.0f);
    // With nothing to divide, a supplied scale is passed through and does not count as a mismatch.
    d = decide({kEmpty, kCleared}, 512.0f);
    EXPECT_TRUE(d.listed.empty());
    EXPECT_EQ(d.scale, 512.0f);
    d = decide({scaled(1024), kEmpty, scaled(1024), kCleared}, std::nullopt);
    // The list holds positions in the input, so skipped parameters leave gaps: entries 0 and 2
    // here.
    EXPECT_EQ(d.listed, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(d.scale, 1024.0f);
    EXPECT_EQ(d.reciprocal, 1.0f / 1024);
    d = decide({kCleared, scaled(3)}, 3.0f);
    EXPECT_EQ(d.listed, (std::vector<std::size_t>{1}));
    // One third is not exact, so the expected value is the double quotient rounded once to float.
    EXPECT_EQ(d.reciprocal, static_cast<float>(1.0 / 3));
}

TEST(UnscaleChecks, RefusalsInListOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* label;
        std::vector<AgUnscaleParameter> list;
        std::optional<float> supplied;
        const char* message;
    };
    // Each row but the last has one fault. For the tiny scale, 1 / 1e-39 is 1e39, beyond the
    // largest float32 of about 3.4e38, so the reciprocal would be infinite.
    const Case cases[] = {
        {"two devices", {scaled(2, 0), scaled(2, 1)}, std::nullopt, "parameters span multiple CUDA devices"},
        {"host gradient", {{0, true, 0.0f, false}}, std::nullopt, "CUDA parameter has a legacy host gradient"},
        {"negative record", {scaled(-2)}, std::nullopt, "corrupted CUDA gradient scale"},
        {"NaN record", {scaled(nan)}, std::nullopt, "corrupted CUDA gradient scale"},
        {"record without a gradient", {{0, false, 8.0f, false}}, std::nullopt, "corrupted CUDA gradient scale"},
        {"supplied differs", {scaled(1024)}, 512.0f, "supplied scale does not match the persistent CUDA gradient scale"},
        {"records differ", {scaled(1024), kEmpty, scaled(2048)}, std::nullopt,
         "parameters contain gradients with different loss scales"},
        {"already unscaled", {scaled(1), scaled(1)}, std::nullopt, "gradients are already unscaled"},
        {"tiny scale", {scaled(1e-39f)}, std::nullopt, "reciprocal scale is not representable as positive CUDA float32"},
        // The first failing parameter decides, even when a later one fails earlier checks.
        {"first failure wins", {scaled(4), scaled(8), {1, true, 0.0f, false}}, std::nullopt,
         "parameters contain gradients with different loss scales"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(builtin_test::thrown_message([&] { decide(c.list, c.supplied); }),
                  std::string("autograd_unscale_gradients(): ") + c.message);
    }
}

}  // namespace
