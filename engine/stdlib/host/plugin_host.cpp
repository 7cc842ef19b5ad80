// Host services lent to plugins, and the thread-local state that tells them
// which plugin is calling.

#include "stdlib/host/plugin_host.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <new>

namespace ZevoStd {

namespace {

thread_local PluginHostQuota* active_plugin_host_quota = nullptr;
thread_local std::uint64_t active_plugin_cancel_deadline = 0;
// Says whether the deadline counts. Disarming clears only this flag and leaves the old number in
// place, so the deadline must not be read without it.
thread_local bool active_plugin_cancel_deadline_enabled = false;

// These four fill the slots of capabilities not granted, so a plugin can call any slot without a
// null check; a refused alloc looks like running out of memory.
void plugin_host_log_disabled(const char*) {}
void* plugin_host_alloc_disabled(std::uint64_t) { return nullptr; }
void plugin_host_free_disabled(void*) {}
std::int32_t plugin_host_should_cancel_disabled() { return 0; }

// The C-allocator block behind every alloc; 0 bytes still yields a usable block.
void* raw_block(std::uint64_t size) noexcept {
    return std::malloc(size == 0 ? 1 : static_cast<std::size_t>(size));
}

}  // namespace

bool plugin_capability_known(const std::string& word) {
    return word == kPluginCapabilityLog || word == kPluginCapabilityMemory || word == kPluginCapabilityCancel;
}

PluginNameSet plugin_all_capabilities() {
    return {kPluginCapabilityLog, kPluginCapabilityMemory, kPluginCapabilityCancel};
}

ZevoPluginHostApi plugin_host_api_for(const PluginNameSet& capabilities) {
    const bool log = capabilities.count(kPluginCapabilityLog) != 0;
    const bool memory = capabilities.count(kPluginCapabilityMemory) != 0;
    const bool cancel = capabilities.count(kPluginCapabilityCancel) != 0;
    ZevoPluginHostApi api{};
    api.abi_version = ZEVO_PLUGIN_HOST_ABI_VERSION;
    api.log = log ? plugin_host_log : plugin_host_log_disabled;
    api.alloc = memory ? plugin_host_alloc : plugin_host_alloc_disabled;
    api.free = memory ? plugin_host_free : plugin_host_free_disabled;
    api.should_cancel = cancel ? plugin_host_should_cancel : plugin_host_should_cancel_disabled;
    return api;
}

void plugin_host_log(const char* text) {
    std::cerr << "[ZevoPlugin] " << (text ? text : "") << "\n";
}

// Checks the limit, takes the block, records it, then charges the requested size. With a limit of
// 100 and 60 lent out, 40 more is granted (100 - 40 is not below 60) and 50 is refused.
void* plugin_host_alloc(std::uint64_t size) {
    PluginHostQuota* quota = active_plugin_host_quota;
    if (!quota) return raw_block(size);
    // Written as a subtraction from the limit so no sum can overflow.
    if (quota->max_memory_bytes != 0 &&
        (size > quota->max_memory_bytes || quota->max_memory_bytes - size < quota->memory_bytes))
        return nullptr;
    void* block = raw_block(size);
    if (!block) return nullptr;
    try {
        // Recording can itself run out of memory. The block is then given back and the plugin sees
        // null, with memory_bytes not yet raised, so the count still matches the records.
        quota->allocations[block] = size;
    } catch (const std::bad_alloc&) {
        std::free(block);
        return nullptr;
    }
    quota->memory_bytes += size;
    return block;
}

// A block with no record under the active quota, such as one taken outside any callback, is freed
// without changing the count.
void plugin_host_free(void* block) {
    if (!block) return;
    if (PluginHostQuota* quota = active_plugin_host_quota) {
        const auto it = quota->allocations.find(block);
        if (it != quota->allocations.end()) {
            // Stops at 0, as an unsigned count would otherwise wrap to a huge value and block
            // every later alloc under a limit.
            quota->memory_bytes = it->second < quota->memory_bytes ? quota->memory_bytes - it->second : 0;
            quota->allocations.erase(it);
        }
    }
    std::free(block);
}

// Only answers when asked, so cancelling depends on the plugin polling it. Without an armed
// deadline the answer is 0.
std::int32_t plugin_host_should_cancel() {
    if (!active_plugin_cancel_deadline_enabled) return 0;
    return plugin_steady_now_ns() >= active_plugin_cancel_deadline ? 1 : 0;
}

void plugin_quota_release(PluginHostQuota& quota) noexcept {
    // Works on the quota passed in, so the plugin need not be active. The records are cleared
    // straight after, leaving no freed address behind for a second release.
    for (const auto& [block, size] : quota.allocations) std::free(block);
    quota.allocations.clear();
    quota.memory_bytes = 0;
}

std::uint64_t plugin_steady_now_ns() noexcept {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

// Leaves the deadline alone, so an activation of this form inside a timed call still runs under
// the outer deadline.
PluginActivation::PluginActivation(PluginHostQuota* quota) noexcept : saved_quota_(active_plugin_host_quota) {
    active_plugin_host_quota = quota;
}

PluginActivation::PluginActivation(PluginHostQuota* quota, std::uint64_t max_call_ms, std::uint64_t now_ns) noexcept
    : PluginActivation(quota) {
    // Saved before either value is overwritten, and also when the limit is 0, so an inner call
    // without a limit cannot disarm the outer one for good.
    saved_deadline_ = active_plugin_cancel_deadline;
    saved_enabled_ = active_plugin_cancel_deadline_enabled;
    deadline_saved_ = true;
    if (max_call_ms == 0) {
        active_plugin_cancel_deadline_enabled = false;
        return;
    }
    // A limit too large to add saturates instead of wrapping into the past,
    // which would report every call as cancelled at once.
    constexpr std::uint64_t kNsPerMs = 1000000;
    const std::uint64_t now = now_ns;
    // A limit of 250 ms becomes 250000000 ns, and the deadline is that much after now_ns.
    const std::uint64_t span = max_call_ms > UINT64_MAX / kNsPerMs ? UINT64_MAX : max_call_ms * kNsPerMs;
    active_plugin_cancel_deadline = span > UINT64_MAX - now ? UINT64_MAX : now + span;
    active_plugin_cancel_deadline_enabled = true;
}

PluginActivation::~PluginActivation() {
    active_plugin_host_quota = saved_quota_;
    // Only the timed form changed the deadline, so only it puts one back; the untimed form holds
    // just default values here.
    if (deadline_saved_) {
        active_plugin_cancel_deadline = saved_deadline_;
        active_plugin_cancel_deadline_enabled = saved_enabled_;
    }
}

}  // namespace ZevoStd
