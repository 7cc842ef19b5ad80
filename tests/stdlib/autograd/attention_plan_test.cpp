// The GPU attention kernel and backward plan as a pure choice: one case per
// line of the choice table, which settings each case reads, and the
// workspace boundary.

#include "stdlib/autograd/attention_plan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace {

using ZevoStd::AgAttentionKernel;
using ZevoStd::AgAttentionPlan;
using ZevoStd::AgAttentionPrecision;
using ZevoStd::ag_choose_attention_plan;

constexpr uint64_t kMiB = 1048576;

// Settings that count their readings.
struct Recorded {
    // Both switches start on with a 64 MiB workspace, so a test changes only the settings its case
    // depends on.
    bool parallel = true, fused = true;
    uint64_t workspace = 64 * kMiB;
    int parallel_reads = 0, fused_reads = 0, workspace_reads = 0;

    // The three callbacks go in the order parallel switch, fused switch, workspace. Each captures
    // this, so the Recorded object must outlive the settings and stay where it is; the chooser's
    // readings then show up in the counters of the object the test holds.
    ZevoStd::AgAttentionSettings settings() {
        return {[this] {
                    ++parallel_reads;
                    return parallel;
                },
                [this] {
                    ++fused_reads;
                    return fused;
                },
                [this] {
                    ++workspace_reads;
                    return workspace;
                }};
    }
};

// One value folds together the refused flag, the kernel and the two backward plans that a row
// expects. The two outcomes ending in plain have their kernel but neither plan.
enum Outcome { refused, reference, warp_fast_fused, warp_fast_plain, warp_parallel, warp_plain };

// Holds the inputs of one choice and its expected outcome. The line text serves only as the trace
// label of a failure, while t is the sequence length, whose boundary lies between 7 and 8.
struct Row {
    const char* line;
    AgAttentionPrecision precision;
    uint64_t t;
    bool parallel, fused, requires_grad;
    Outcome outcome;
};

constexpr AgAttentionPrecision kAuto = AgAttentionPrecision::automatic;
constexpr AgAttentionPrecision kFast = AgAttentionPrecision::fast;
constexpr AgAttentionPrecision kStrict = AgAttentionPrecision::strict;

// "any" in the table is tried both ways where it matters.
const Row kTable[] = {
    {"strict, any", kStrict, 3, true, true, true, reference},
    {"strict, any (long, switches off)", kStrict, 64, false, false, false, reference},
    {"fast, T < 8", kFast, 7, true, true, true, refused},
    {"fast, T >= 8, parallel off", kFast, 8, false, true, true, refused},
    {"fast, T >= 8, parallel on, fused off", kFast, 8, true, false, false, refused},
    {"fast, T >= 8, both on, gradient", kFast, 8, true, true, true, warp_fast_fused},
    {"auto, T >= 8, both on, gradient", kAuto, 100, true, true, true, warp_fast_fused},
    {"fast, T >= 8, both on, no gradient", kFast, 8, true, true, false, warp_fast_plain},
    {"auto, T >= 8, both on, no gradient", kAuto, 9, true, true, false, warp_fast_plain},
    {"auto, T < 8", kAuto, 7, true, true, true, reference},
    {"auto, T >= 8, parallel on, fused off, gradient, fits", kAuto, 8, true, false, true, warp_parallel},
    {"auto, T >= 8, parallel on, fused off, no gradient", kAuto, 8, true, false, false, warp_plain},
    {"auto, T >= 8, parallel off", kAuto, 8, false, true, true, reference},
};

TEST(AttentionPlan, EveryLineOfTheChoiceTable) {
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.line);
        // A fresh recorder for each row starts the counters at zero, so the read counts checked
        // below belong to a single call.
        Recorded r;
        r.parallel = row.parallel;
        r.fused = row.fused;
        const AgAttentionPlan plan = ag_choose_attention_plan(row.precision, 2, row.t, row.requires_grad, r.settings());
        EXPECT_EQ(plan.refused, row.outcome == refused);
        // The two backward plans exclude each other whatever the row, so this is checked before
        // looking at the outcome.
        EXPECT_FALSE(plan.parallel_plan && plan.fused_plan);
        switch (row.outcome) {
        // A refusal shares the checks of the reference outcome: the kernel field stays at
        // reference and no plan is set. Only the refused flag, compared above, tells the two
        // apart.
        case refused:
        case reference:
            EXPECT_EQ(plan.kernel, AgAttentionKernel::reference);
            EXPECT_FALSE(plan.parallel_plan || plan.fused_plan);
            break;
        case warp_fast_fused:
            EXPECT_EQ(plan.kernel, AgAttentionKernel::warp_fast);
            EXPECT_TRUE(plan.fused_plan);
            break;
        case warp_fast_plain:
            EXPECT_EQ(plan.kernel, AgAttentionKernel::warp_fast);
            EXPECT_FALSE(plan.parallel_plan || plan.fused_plan);
            break;
        case warp_parallel:
            EXPECT_EQ(plan.kernel, AgAttentionKernel::warp);
            EXPECT_TRUE(plan.parallel_plan);
            break;
        case warp_plain:
            EXPECT_EQ(plan.kernel, AgAttentionKernel::warp);
            EXPECT_FALSE(plan.parallel_plan || plan.fused_plan);
            break;
        }
        // The fused switch is read only for a long sequence with the
        // parallel switch on; strict reads nothing.
        const bool long_parallel = row.precision != kStrict && row.t >= 8 && row.parallel;
        // With T = 8 and the parallel switch off, the expected count is 0, because the parallel
        // switch already decides the case. With both switches on it is exactly 1, so a second
        // reading would fail too.
        EXPECT_EQ(r.fused_reads, long_parallel ? 1 : 0);
        // Only strict rows pin the parallel count. For the others it depends on the path taken:
        // the workspace case reads that switch twice.
        if (row.precision == kStrict) {
            EXPECT_EQ(r.parallel_reads, 0);
        }
    }
}

// The only case that compares the workspace: auto, fused off, a gradient.
TEST(AttentionPlan, ParallelPlanNeedsTheWorkspaceToFit) {
    // 4 * 64 * 511 * 512 / 2 bytes: just under 32 MiB.
    struct Case {
        uint64_t limit;
        bool parallel;
    };
    // The need is 33,488,896 bytes. A limit of 32 MiB is 33,554,432 and leaves 65,536 to spare,
    // while 31 MiB is 32,505,856 and falls short. The two limits therefore bracket the need
    // closely enough to catch a wrong triangle count, such as T * T in place of T * (T + 1) / 2
    // doubled.
    for (const Case& c : {Case{64 * kMiB, true}, Case{32 * kMiB, true}, Case{31 * kMiB, false}}) {
        SCOPED_TRACE(c.limit / kMiB);
        Recorded r;
        r.fused = false;
        r.workspace = c.limit;
        const AgAttentionPlan plan = ag_choose_attention_plan(kAuto, 64, 511, true, r.settings());
        EXPECT_FALSE(plan.refused);
        // When the workspace does not fit, auto goes back to the reference kernel; it does not
        // keep warp without the parallel plan, as it does when no gradient is wanted.
        EXPECT_EQ(plan.kernel, c.parallel ? AgAttentionKernel::warp : AgAttentionKernel::reference);
        EXPECT_EQ(plan.parallel_plan, c.parallel);
        EXPECT_FALSE(plan.fused_plan);
        // The parallel switch is read again just before the comparison.
        EXPECT_EQ(r.parallel_reads, 2);
        // One reading means the limit that was compared is the one recorded here.
        EXPECT_EQ(r.workspace_reads, 1);
    }
    // Without a gradient the workspace is irrelevant and never read.
    Recorded r;
    r.fused = false;
    // One byte could hold no score at all, so getting the warp kernel shows that the limit took no
    // part in the choice.
    r.workspace = 1;
    EXPECT_EQ(ag_choose_attention_plan(kAuto, 64, 511, false, r.settings()).kernel, AgAttentionKernel::warp);
    EXPECT_EQ(r.workspace_reads, 0);
}

TEST(AttentionPlan, ScoreCountsPastThirtyTwoBitsUseTheReferenceKernels) {
    Recorded r;
    r.fused = false;
    // The largest 64-bit limit rules out the byte comparison as the cause, which leaves the score
    // count itself to turn the parallel plan down.
    r.workspace = ~uint64_t{0};
    // 2 * 65536 * 65537 / 2 scores: past 2^32, whatever the limit.
    AgAttentionPlan plan = ag_choose_attention_plan(kAuto, 2, 65536, true, r.settings());
    // The count is 65536 * 65537 = 4,295,032,832, which is 65,536 more than 2^32.
    EXPECT_EQ(plan.kernel, AgAttentionKernel::reference);
    EXPECT_FALSE(plan.parallel_plan);
    // A product that overflows 64 bits is no parallel plan either.
    plan = ag_choose_attention_plan(kAuto, uint64_t{1} << 40, uint64_t{1} << 32, true, r.settings());
    // The true count is 2^40 * 2^32 * (2^32 + 1) / 2, a multiple of 2^64. Plain 64-bit arithmetic
    // would wrap it to 0, which would seem to fit any limit, so the overflow has to be noticed
    // before comparing.
    EXPECT_EQ(plan.kernel, AgAttentionKernel::reference);
}

// The variables change between calls within one process, so a switch cached at its first reading
// would fail as soon as the expected answer flips from true to false.
TEST(AttentionPlan, SwitchesAreReadAtEveryCallAndOnlyThreeWordsDisable) {
    struct Case {
        const char* value;  // nullptr: unset
        bool enabled;
    };
    // Matching is exact and case-sensitive: "off" disables, but "OFF" and "no" leave the switch
    // on.
    const Case cases[] = {{nullptr, true}, {"0", false},  {"false", false}, {"off", false},
                          {"OFF", true},   {"False", true}, {"1", true},     {"no", true}};
    for (const char* variable : {"ZEVO_CUDA_ATTENTION_PARALLEL", "ZEVO_CUDA_ATTENTION_FUSED"}) {
        // Selects which of the two switch functions must follow the variable being changed.
        const bool parallel = std::string(variable) == "ZEVO_CUDA_ATTENTION_PARALLEL";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(variable) + "=" + (c.value ? c.value : "(unset)"));
            ASSERT_TRUE(zevo_env_set(variable, c.value ? c.value : ""));
            EXPECT_EQ(parallel ? ZevoStd::ag_cuda_attention_parallel_enabled() : ZevoStd::ag_cuda_attention_fused_enabled(),
                      c.enabled);
        }
        // Resets the variable once its cases are done, so the last value tried does not stay in
        // the environment for later tests in this process.
        ASSERT_TRUE(zevo_env_set(variable, ""));
    }
}

}  // namespace
