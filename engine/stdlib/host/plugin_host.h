#pragma once
// The engine side of the plugin host services: the per-plugin memory quota,
// the per-thread call deadline, the service table built from a capability
// set, and the guard that makes one plugin "active" around each callback.
//
// The active quota and the deadline are thread-local, so a service call is
// always charged to the plugin whose callback runs on the calling thread;
// memory taken outside any callback is plain, untracked C-allocator memory.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "stdlib/host/zevo_plugin.h"

namespace ZevoStd {

// Memory lent to one plugin through alloc. A limit of 0 means none.
struct PluginHostQuota {
    std::uint64_t max_memory_bytes = 0;
    std::uint64_t memory_bytes = 0;  // sum of the requested sizes still lent out
    std::unordered_map<void*, std::uint64_t> allocations;
};

// The capability words; no others exist.
inline constexpr const char* kPluginCapabilityLog = "log";
inline constexpr const char* kPluginCapabilityMemory = "memory";
inline constexpr const char* kPluginCapabilityCancel = "cancel";

using PluginNameSet = std::set<std::string>;

// True for exactly "log", "memory" and "cancel".
bool plugin_capability_known(const std::string& word);
// All three capabilities.
PluginNameSet plugin_all_capabilities();

// A full table: each slot live when its capability is granted, else its
// harmless stand-in.
ZevoPluginHostApi plugin_host_api_for(const PluginNameSet& capabilities);

// The live services, callable directly by the engine's own tests.
void plugin_host_log(const char* text);
void* plugin_host_alloc(std::uint64_t size);
void plugin_host_free(void* block);
std::int32_t plugin_host_should_cancel();

// Frees every block still recorded and empties the quota. Blocks the plugin
// took from its own allocator are not touched.
void plugin_quota_release(PluginHostQuota& quota) noexcept;

// Nanoseconds on the steady clock.
std::uint64_t plugin_steady_now_ns() noexcept;

// Makes quota the active one for this thread for the guard's lifetime and,
// in the second form, arms the call deadline max_call_ms after now_ns (a
// limit of 0 disarms it). Callers pass the start time they measure the call
// from, so arming costs no extra clock read.
// Restores whatever was active before on destruction, so activations nest.
class PluginActivation {
public:
    explicit PluginActivation(PluginHostQuota* quota) noexcept;
    PluginActivation(PluginHostQuota* quota, std::uint64_t max_call_ms, std::uint64_t now_ns) noexcept;
    ~PluginActivation();
    PluginActivation(const PluginActivation&) = delete;
    PluginActivation& operator=(const PluginActivation&) = delete;

private:
    PluginHostQuota* saved_quota_;
    std::uint64_t saved_deadline_ = 0;
    bool saved_enabled_ = false;
    bool deadline_saved_ = false;
};

}  // namespace ZevoStd
