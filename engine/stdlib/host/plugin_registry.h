#pragma once
// Loaded plugins and the process-wide registry that owns them. Scripts name
// a plugin by a handle "plugin:<slot>:<name>" (or the bare slot number);
// only the slot counts. Slots of unloaded plugins are reused lowest first.
//
// One mutex guards the registry; plugin_call holds it across the native
// export, so calls into all plugins are serialised process-wide. Loading runs
// the library's init and load hooks without it, before the plugin is
// reachable by any handle.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "stdlib/host/plugin_host.h"
#include "stdlib/host/zevo_plugin.h"
#include "vm/value.h"

namespace ZevoStd {

struct LoadedPlugin {
    std::string path;           // as the caller gave it
    std::string manifest_path;  // empty for a direct load
    ZevoLibrary module = nullptr;
    ZevoPluginDescriptor descriptor{};
    ZevoPluginHostApi api{};    // the plugin's own table, valid until unload
    PluginHostQuota quota;
    ZevoPluginHookFn on_load = nullptr;
    ZevoPluginHookFn on_unload = nullptr;
    std::uint64_t max_call_ms = 0;
    std::uint64_t call_count = 0;
    double last_call_ms = 0;
    double total_call_ms = 0;
    PluginNameSet allowed_exports;  // empty: every export may be called
    PluginNameSet host_capabilities;
    bool manifest_policy = false;
    // strlen of each export name, so the per-call scan compares lengths
    // before bytes without measuring the plugin's texts again.
    std::vector<std::size_t> export_name_lengths;
};

// Guards every access to the slots below.
std::mutex& plugin_registry_mutex();

// The plugin in slot id, or null when the slot is empty or out of range.
// Call with plugin_registry_mutex held.
LoadedPlugin* plugin_registry_find(int id);

// Empties slot id and tears its plugin down (unload hook, destroy, leftover
// memory, library). False when the slot held nothing. Takes the lock itself.
bool plugin_registry_unload(int id);

// Called, when set, between the digest check and the library's opening:
// tests swap the file there. Null in every real run.
extern void (*plugin_before_library_open_for_tests)(const std::string& path);

// Opens, checks and registers a plugin; returns its handle string. Empty
// expectations are not checked; an empty allowed set allows every export.
// Messages quote path exactly as given.
Value plugin_load_checked(const std::string& path, int line, const std::string& expected_name,
                          const std::string& expected_version, const std::string& expected_sha256,
                          PluginNameSet allowed_exports, PluginNameSet host_capabilities,
                          const std::string& manifest_path, std::uint64_t max_memory_bytes,
                          std::uint64_t max_call_ms);

// The slot a handle value names: a non-negative integral number, or a text
// "plugin:<n>" optionally followed by ":..." Anything else throws
// "<name>(): arg <index+1> must be a plugin handle from plugin_load()".
int plugin_id_from_value(const char* name, const Value& v, int index, int line);

}  // namespace ZevoStd
