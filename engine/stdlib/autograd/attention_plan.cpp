#include "stdlib/autograd/attention_plan.h"

#include <optional>
#include <string>

#include "platform/environment.h"
#include "stdlib/autograd/tensor_memory.h"

namespace ZevoStd {

namespace {

// Unset and empty mean enabled; the three words are case-sensitive, so "OFF"
// enables.
bool switch_enabled(const char* variable) {
    const std::optional<std::string> text = zevo_env_get(variable);
    if (!text) return true;
    return *text != "0" && *text != "false" && *text != "off";
}

// 4 * B * T * (T + 1) / 2 workspace bytes for the causal scores, when the
// score count computes without overflow and stays below 2^32.
std::optional<uint64_t> workspace_bytes(uint64_t batches, uint64_t t) {
    const uint64_t a = t % 2 == 0 ? t / 2 : t;
    const uint64_t b = t % 2 == 0 ? t + 1 : (t + 1) / 2;
    uint64_t per_batch, scores;
    if (t + 1 == 0 || __builtin_mul_overflow(a, b, &per_batch) ||
        __builtin_mul_overflow(batches, per_batch, &scores)) {
        return std::nullopt;
    }
    if (scores >= (uint64_t{1} << 32)) return std::nullopt;
    return 4 * scores;
}

}  // namespace

AgAttentionPlan ag_choose_attention_plan(AgAttentionPrecision precision, uint64_t batches, uint64_t t,
                                         bool requires_grad, const AgAttentionSettings& settings) {
    AgAttentionPlan plan;
    const bool fast = precision == AgAttentionPrecision::fast;
    if (precision == AgAttentionPrecision::strict) return plan;
    if (t < kAgAttentionParallelMinSequence || !settings.parallel()) {
        plan.refused = fast;
        return plan;
    }
    if (settings.fused()) {
        plan.kernel = AgAttentionKernel::warp_fast;
        plan.fused_plan = requires_grad;
        return plan;
    }
    if (fast) {
        plan.refused = true;
        return plan;
    }
    if (!requires_grad) {
        plan.kernel = AgAttentionKernel::warp;
        return plan;
    }
    // The parallel backward keeps every probability; it is planned only when
    // that workspace fits the limit, so the backward never needs more.
    if (!settings.parallel()) return plan;
    const std::optional<uint64_t> bytes = workspace_bytes(batches, t);
    if (bytes && *bytes <= settings.workspace_limit()) {
        plan.kernel = AgAttentionKernel::warp;
        plan.parallel_plan = true;
    }
    return plan;
}

AgAttentionSettings ag_attention_environment() {
    return {ag_cuda_attention_parallel_enabled, ag_cuda_attention_fused_enabled, ag_cuda_attention_workspace_limit};
}

uint64_t ag_cuda_attention_workspace_limit() {
    static const uint64_t megabytes = ag_environment_limit("ZEVO_CUDA_ATTENTION_WORKSPACE_MB", 64, 4096);
    return megabytes * 1048576;
}

bool ag_cuda_attention_parallel_enabled() { return switch_enabled("ZEVO_CUDA_ATTENTION_PARALLEL"); }

bool ag_cuda_attention_fused_enabled() { return switch_enabled("ZEVO_CUDA_ATTENTION_FUSED"); }

}  // namespace ZevoStd
