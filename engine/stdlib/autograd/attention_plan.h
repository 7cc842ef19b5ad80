#pragma once
// How a causal attention on the GPU is run: the forward kernel and the plan
// its backward pass follows, chosen from the precision option, the sequence
// length, whether a gradient is needed and three settings. The choice is a
// pure function of what its readers return, so every case can be tested
// without a device; the readers are called only where the choice needs them.

#include <cstdint>
#include <functional>

namespace ZevoStd {

enum class AgAttentionPrecision : uint8_t { automatic, fast, strict };

enum class AgAttentionKernel : uint8_t { reference, warp, warp_fast };

struct AgAttentionPlan {
    // "fast" cannot be honoured: the sequence is shorter than 8 or a switch
    // is off.
    bool refused = false;
    AgAttentionKernel kernel = AgAttentionKernel::reference;
    // At most one is set; neither selects the reference backward.
    bool parallel_plan = false;
    bool fused_plan = false;
};

// Each call is one reading of the setting.
struct AgAttentionSettings {
    std::function<bool()> parallel;               // ZEVO_CUDA_ATTENTION_PARALLEL
    std::function<bool()> fused;                  // ZEVO_CUDA_ATTENTION_FUSED
    std::function<uint64_t()> workspace_limit;    // bytes
};

// The shortest sequence the parallel kernels are chosen for.
inline constexpr uint64_t kAgAttentionParallelMinSequence = 8;

AgAttentionPlan ag_choose_attention_plan(AgAttentionPrecision precision, uint64_t batches, uint64_t t,
                                         bool requires_grad, const AgAttentionSettings& settings);

// The settings as the process environment holds them.
AgAttentionSettings ag_attention_environment();

// ZEVO_CUDA_ATTENTION_WORKSPACE_MB (1..4096, default 64) in bytes; read once.
uint64_t ag_cuda_attention_workspace_limit();
// ZEVO_CUDA_ATTENTION_PARALLEL and ZEVO_CUDA_ATTENTION_FUSED, read at every
// call: disabled only by exactly "0", "false" or "off".
bool ag_cuda_attention_parallel_enabled();
bool ag_cuda_attention_fused_enabled();

}  // namespace ZevoStd
