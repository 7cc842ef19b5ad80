#pragma once
// Governed plugin loading: manifests that pin a library's identity, exports,
// capabilities and limits, and the optional policy file zevo.plugins.json in
// the current directory that approves manifests and narrows them further.
// The variable and the policy file are read once, when the engine starts
// (plugin_policy_capture_at_startup), so a run cannot widen its own policy;
// so are the manifests it lists, which a locked load takes from that
// snapshot; without the lock a manifest is read afresh at every load.

#include <cstdint>
#include <string>

#include "platform/dynamic_library.h"

#include "stdlib/host/plugin_host.h"
#include "vm/value.h"

class GCDict;

namespace ZevoStd {

// What the policy file contributes to one manifest load; all empty when the
// policy is off.
struct RuntimePluginPolicy {
    PluginNameSet allowed_exports;
    PluginNameSet host_capabilities;
    std::uint64_t max_memory_bytes = 0;
    std::uint64_t max_call_ms = 0;
    bool has_host_capabilities = false;
    bool has_max_memory_bytes = false;
    bool has_max_call_ms = false;
    // Under the lock: the approved manifest as read at start-up (null when
    // it could not be read then) and where it was read.
    bool locked = false;
    const std::string* manifest_text = nullptr;
    std::string manifest_file;
};

// Whether ZEVO_PLUGIN_POLICY, trimmed and lower-cased, is one of
// "manifest-locked", "locked", "require", "required", "1", "true".
bool plugin_manifest_policy_required();

// Records the lock and zevo.plugins.json of the current folder as they are
// now; later calls change nothing. The engine calls it first thing; any
// other use of the policy captures it then.
void plugin_policy_capture_at_startup();

// Tests only: captures the lock and the policy file again, now.
void plugin_policy_recapture_for_testing();

// Whether the lock was on at start-up.
bool plugin_policy_locked();

// Under the lock, what ffi_call may open: a library that a manifest listed
// in the start-up policy pins by path (links resolved) and SHA-256, held
// open from the digest to the load. Throws "ffi_call(): ..." otherwise.
ZevoLibrary plugin_open_pinned_library(const std::string& library, int line);

// Approves the manifest against the start-up zevo.plugins.json when the
// policy is on.
RuntimePluginPolicy plugin_enforce_runtime_manifest_policy(const std::string& manifest_path, int line);

// The manifest's path relative to the current directory, lexically normal,
// with '/' separators; the script's text normalised when no relative form
// exists.
std::string plugin_policy_manifest_ref(const std::string& manifest_path);

// A limit field: absent gives 0 and clears *present; otherwise a finite,
// non-negative integer below 2^64, else
// "plugin_load_manifest(): <label> <key> must be a non-negative integer".
std::uint64_t plugin_nonnegative_size_field(const GCDict* dict, const char* key, const char* label, int line,
                                            bool* present);

// 64 lower-case hex digits of the SHA-256 of the file at path. Messages
// quote shown, the path as the script gave it.
std::string plugin_file_sha256(const std::string& path, int line, const std::string& shown);
// The same for a file already held open.
std::string plugin_file_sha256(const ZevoHeldLibraryFile& file, int line);

// The builtin plugin_load_manifest(path); its argument checks carry the
// name self.
Value b_plugin_load_manifest(const char* self, const Value* args, int argc, int line);

}  // namespace ZevoStd
