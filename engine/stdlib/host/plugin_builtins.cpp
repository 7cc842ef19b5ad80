// plugin_load, plugin_call, plugin_info and plugin_unload, plus the entry
// for plugin_load_manifest.

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/host/plugin_manifest.h"
#include "stdlib/host/plugin_registry.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Being noreturn, it lets callers use a pointer or value straight after the check that called it.
[[noreturn]] void fail(std::string message, int line) { throw JitThrow(std::move(message), line); }

// Returns a reference into the registry, so the caller takes the registry lock first, as
// plugin_call and plugin_info do, and keeps it for as long as the reference is used.
LoadedPlugin& loaded_or_fail(const char* name, const Value& handle, int line) {
    LoadedPlugin* plugin = plugin_registry_find(plugin_id_from_value(name, handle, 0, line));
    if (!plugin) fail(std::string(name) + "(): plugin handle is not loaded", line);
    return *plugin;
}

Value b_plugin_load(const char* self, const Value* args, int, int line) {
    const std::string path = need_str(self, args[0], 0, line);
    // Checked before any loading starts, so under the locked policy a direct load never gets as
    // far as the library.
    if (plugin_policy_locked())
        fail(std::string(self) + "(): direct plugin loading blocked by ZEVO_PLUGIN_POLICY=manifest-locked; use "
             "plugin_load_manifest()",
             line);
    // A direct load has no manifest to narrow it, so it asks for the full set of capabilities.
    return plugin_load_checked(path, line, "", "", "", {}, plugin_all_capabilities(), "", 0, 0);
}

// Compares the stored length first, then the first byte, then the rest. For "add", "sub" stops at
// the first byte and "abs" goes on to memcmp. An empty name matches on length alone, without
// reading the name pointer. The result points into the plugin's own table.
const ZevoPluginExport* find_export(const LoadedPlugin& p, const std::string& name) {
    const ZevoPluginExport* table = p.descriptor.exports;
    const std::size_t n = name.size();
    for (std::size_t i = 0; i < p.export_name_lengths.size(); ++i)
        if (p.export_name_lengths[i] == n && (n == 0 || (table[i].name[0] == name[0] &&
                                                          std::memcmp(table[i].name, name.data(), n) == 0)))
            return &table[i];
    return nullptr;
}

// Words the accepted count for the error text: 2 and 2 give "2", 1 and -1 give "1+", 0 and 3 give
// "0..3".
std::string range_text(const ZevoPluginExport& e) {
    std::string s = std::to_string(e.min_args);
    if (e.max_args == e.min_args) return s;
    if (e.max_args < 0) return s + "+";
    return s + ".." + std::to_string(e.max_args);
}

// Argument buffers reused from call to call; touched only under the
// registry lock, so one set serves every thread.
struct CallScratch {
    std::vector<ZevoPluginValue> values;
    std::vector<char> text;
};
CallScratch& call_scratch() {
    // Built on first use and kept, so later calls reuse the memory the largest call so far needed.
    static CallScratch scratch;
    return scratch;
}

// The plugin's view of the arguments. Strings are copied into one buffer
// sized before the first copy, so no pointer handed over moves during the
// call. Valid until the next call.
ZevoPluginValue* convert_arguments(const char* self, const Value* args, int n, int line) {
    CallScratch& scratch = call_scratch();
    scratch.values.resize(static_cast<std::size_t>(n));
    std::size_t text_bytes = 0;
    // The first pass rejects unsupported types and adds up the text size, one extra byte per
    // string for its terminator: "ab" and "" need 3 + 1 = 4 bytes. The error adds 3 to the index
    // because people count from 1 and the handle and export name come first.
    for (int i = 0; i < n; ++i) {
        const Value& v = args[i];
        if (v.is_str()) text_bytes += v.as_string()->str.size() + 1;
        else if (!v.is_nil() && !v.is_num() && !v.is_bool())
            fail(std::string(self) + "(): arg " + std::to_string(i + 3) +
                     " must be nil, number, bool, or string for native plugin calls",
                 line);
    }
    // Grows only, and must come before the pointer below is taken, since a resize may move the
    // buffer.
    if (scratch.text.size() < text_bytes) scratch.text.resize(text_bytes);
    char* text = scratch.text.data();
    for (int i = 0; i < n; ++i) {
        const Value& v = args[i];
        ZevoPluginValue& out = scratch.values[static_cast<std::size_t>(i)];
        out.reserved0 = 0;
        // The slots are reused between calls, so the value is cleared first; a nil would otherwise
        // still carry the last call's bits.
        out.as.bits = 0;
        if (v.is_num()) {
            out.tag = ZEVO_PLUGIN_NUMBER;
            out.as.number = v.as_num();
        } else if (v.is_bool()) {
            out.tag = ZEVO_PLUGIN_BOOL;
            out.as.bits = v.as_bool() ? 1 : 0;
        } else if (v.is_str()) {
            const std::string& s = v.as_string()->str;
            std::memcpy(text, s.data(), s.size());
            text[s.size()] = '\0';
            out.tag = ZEVO_PLUGIN_STRING;
            out.as.string = text;
            // Steps past the terminator too, matching the size + 1 counted in the first pass.
            text += s.size() + 1;
        } else {
            out.tag = ZEVO_PLUGIN_NIL;
        }
    }
    return scratch.values.data();
}

// Checks the handle, the manifest's permission, the export and the argument count in that order,
// then converts the arguments and runs the export. Any failure throws, and the guard gives the
// lock back.
Value b_plugin_call(const char* self, const Value* args, int argc, int line) {
    // Held through the native call as well, because the plugin entry and the shared argument
    // buffers are in use until it returns. Calls into plugins therefore run one at a time.
    std::lock_guard<std::mutex> lock(plugin_registry_mutex());
    LoadedPlugin& p = loaded_or_fail(self, args[0], line);
    const std::string& export_name = need_str_ref(self, args[1], 1, line);
    // Asked before the lookup, so a name the manifest leaves out gets the same message whether or
    // not the plugin exports it.
    if (p.manifest_policy && p.allowed_exports.count(export_name) == 0)
        fail(std::string(self) + "(): export not allowed by manifest: " + export_name, line);
    const ZevoPluginExport* entry = find_export(p, export_name);
    if (!entry) fail(std::string(self) + "(): export not found: " + export_name, line);
    // The handle and the export name are not passed on. A negative max_args leaves the count open
    // at the top.
    const int n = argc - 2;
    if (n < entry->min_args || (entry->max_args >= 0 && n > entry->max_args))
        fail(std::string(self) + "(): " + export_name + " expects " + range_text(*entry) + " arg(s), got " +
                 std::to_string(n),
             line);

    // Strings are copied into one buffer sized before the first copy, so no
    // pointer handed to the plugin moves during the call.
    ZevoPluginValue* values = nullptr;
    // With no arguments the export receives a null pointer and a count of 0.
    if (n > 0) values = convert_arguments(self, args + 2, n, line);
    ZevoPluginValue result{};
    ZevoPluginContext ctx{&p.api, p.descriptor.state};
    const std::uint64_t start = plugin_steady_now_ns();
    std::int32_t status;
    {
        // The inner block ends the activation right after the export returns, so the quota and
        // deadline no longer apply while the outcome is handled.
        PluginActivation active(&p.quota, p.max_call_ms, start);
        status = entry->fn(&ctx, values, n, &result);
    }
    const std::uint64_t end = plugin_steady_now_ns();
    // Counted before the status is examined, so failed, cancelled and overlong calls show up in
    // plugin_info too.
    p.call_count += 1;
    // Nanoseconds to milliseconds: 2500000 becomes 2.5.
    p.last_call_ms = static_cast<double>(end - start) / 1000000.0;
    p.total_call_ms += p.last_call_ms;

    // Tested ahead of the general non-zero check so that a cancelled call gets its own message.
    if (status == ZEVO_PLUGIN_CANCELLED) fail(std::string(self) + "(): native export cancelled: " + export_name, line);
    if (status != 0) fail(std::string(self) + "(): native export failed: " + export_name, line);
    // The limit is also applied after the fact: an export that never polls for cancellation runs
    // to its end, and its result is then dropped. With a limit of 250, exactly 250 ms passes and
    // 250.5 fails.
    if (p.max_call_ms > 0 && p.last_call_ms > static_cast<double>(p.max_call_ms))
        fail(std::string(self) + "(): native export exceeded max_call_ms for " + export_name, line);

    // Any non-zero bool is true, a null string becomes empty text, and a tag other than these
    // three gives nil.
    switch (result.tag) {
        case ZEVO_PLUGIN_BOOL: return Value::boolean(result.as.boolean != 0);
        case ZEVO_PLUGIN_STRING: return Value::string(result.as.string ? result.as.string : "");
        case ZEVO_PLUGIN_NUMBER: return Value::number(result.as.number);
        default: return Value::nil();
    }
}

// The set iterates in sorted order, so the array is sorted and free of duplicates.
Value names_array(const PluginNameSet& names) {
    GCArray* out = GC::allocate<GCArray>();
    out->elements.reserve(names.size());
    for (const std::string& s : names) out->elements.push_back(Value::string(s));
    return Value::object(out);
}

// Builds a snapshot under the registry lock; later calls do not change a dictionary already
// returned.
Value b_plugin_info(const char* self, const Value* args, int, int line) {
    std::lock_guard<std::mutex> lock(plugin_registry_mutex());
    const LoadedPlugin& p = loaded_or_fail(self, args[0], line);
    const ZevoPluginDescriptor& d = p.descriptor;
    GCArray* exports = GC::allocate<GCArray>();
    for (std::uint64_t i = 0; i < d.export_count; ++i) {
        const ZevoPluginExport& e = d.exports[i];
        GCDict* entry = GC::allocate<GCDict>();
        entry->entries["name"] = Value::string(e.name ? e.name : "");
        entry->entries["min_args"] = Value::number(e.min_args);
        entry->entries["max_args"] = Value::number(e.max_args);
        entry->entries["doc"] = Value::string(e.doc ? e.doc : "");
        exports->elements.push_back(Value::object(entry));
    }
    GCDict* info = GC::allocate<GCDict>();
    auto& m = info->entries;
    m["name"] = Value::string(d.name);
    m["version"] = Value::string(d.version ? d.version : "");
    m["abi_version"] = Value::number(d.abi_version);
    m["path"] = Value::string(p.path);
    m["manifest"] = Value::string(p.manifest_path);
    m["policy"] = Value::string(p.manifest_policy ? "manifest" : "direct");
    m["has_state"] = Value::boolean(d.state != nullptr);
    m["has_on_load"] = Value::boolean(p.on_load != nullptr);
    m["has_on_unload"] = Value::boolean(p.on_unload != nullptr);
    m["exports"] = Value::object(exports);
    // This list restricts plugin_call only when policy is "manifest"; a direct load is not held to
    // it.
    m["allowed_exports"] = names_array(p.allowed_exports);
    m["host_capabilities"] = names_array(p.host_capabilities);
    // Sizes and counts become doubles, which are exact up to 2^53. A limit of 0 here or in
    // max_call_ms means no limit.
    m["max_memory_bytes"] = Value::number(static_cast<double>(p.quota.max_memory_bytes));
    m["memory_bytes"] = Value::number(static_cast<double>(p.quota.memory_bytes));
    m["max_call_ms"] = Value::number(static_cast<double>(p.max_call_ms));
    m["call_count"] = Value::number(static_cast<double>(p.call_count));
    m["last_call_ms"] = Value::number(p.last_call_ms);
    m["total_call_ms"] = Value::number(p.total_call_ms);
    return Value::object(info);
}

// Does not go through loaded_or_fail, so a handle that is no longer loaded is left for
// plugin_registry_unload to answer.
Value b_plugin_unload(const char* self, const Value* args, int, int line) {
    return Value::boolean(plugin_registry_unload(plugin_id_from_value(self, args[0], 0, line)));
}

// plugin_call needs its minimum of 2, since it reads the handle and export name without checking
// argc.
constexpr BuiltinEntry kEntries[] = {
    named<"plugin_load", b_plugin_load, 1, 1>("plugin_load(path)",
        "Loads a native plugin library and returns its handle."),
    named<"plugin_load_manifest", b_plugin_load_manifest>("plugin_load_manifest(path)",
        "Loads a native plugin described by a manifest file after checking the plugin policy."),
    named<"plugin_call", b_plugin_call, 2, -1>("plugin_call(plugin, export, ...args)",
        "Calls an export from a loaded native plugin."),
    named<"plugin_info", b_plugin_info, 1, 1>("plugin_info(plugin)",
        "Describes a loaded native plugin and its exports."),
    named<"plugin_unload", b_plugin_unload, 1, 1>("plugin_unload(plugin)",
        "Unloads a native plugin."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> plugin_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
