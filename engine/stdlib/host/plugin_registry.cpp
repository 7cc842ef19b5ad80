// Opening plugin libraries, checking what they declare, and the registry
// that owns them until unload or process exit.

#include "stdlib/host/plugin_registry.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "base/path_text.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/host/plugin_manifest.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

void plugin_teardown(LoadedPlugin& p) noexcept {
    PluginActivation active(&p.quota);
    if (p.on_unload) {
        ZevoPluginContext ctx{&p.api, p.descriptor.state};
        // Reported through the plugin's own log slot, so it is heard only
        // when the plugin was granted "log".
        if (p.on_unload(&ctx) != 0) p.api.log("zevo_plugin_on_unload returned a non-zero status");
    }
    if (p.descriptor.state && p.descriptor.destroy) p.descriptor.destroy(&p.api, p.descriptor.state);
    p.descriptor.state = nullptr;
    p.descriptor.destroy = nullptr;
    plugin_quota_release(p.quota);
    zevo_library_close(p.module);
    p.module = nullptr;
}

struct PluginRegistry {
    std::mutex mutex;
    std::vector<std::unique_ptr<LoadedPlugin>> slots;

    // Process exit: every plugin still loaded goes, lowest slot first. No
    // other thread can reach the registry any more, so no lock is taken.
    ~PluginRegistry() {
        for (auto& slot : slots) {
            if (!slot) continue;
            plugin_teardown(*slot);
            slot.reset();
        }
    }
};

// Built on first use, so it is destroyed before the statics the host
// services rely on (the standard streams among them).
PluginRegistry& plugin_registry() {
    static PluginRegistry registry;
    return registry;
}

// Undoes a load that fails after init ran: destroy with the temporary
// table, leftover memory, the library. Dismissed once registered.
class LoadUndo {
public:
    LoadUndo(LoadedPlugin& plugin, const ZevoPluginHostApi& api) : plugin_(plugin), api_(api) {}
    ~LoadUndo() {
        if (!armed_) return;
        {
            PluginActivation active(&plugin_.quota);
            ZevoPluginDescriptor& d = plugin_.descriptor;
            if (d.state && d.destroy) d.destroy(&api_, d.state);
            d.state = nullptr;
            d.destroy = nullptr;
            plugin_quota_release(plugin_.quota);
        }
        zevo_library_close(plugin_.module);
        plugin_.module = nullptr;
    }
    void dismiss() noexcept { armed_ = false; }
    LoadUndo(const LoadUndo&) = delete;
    LoadUndo& operator=(const LoadUndo&) = delete;

private:
    LoadedPlugin& plugin_;
    const ZevoPluginHostApi& api_;
    bool armed_ = true;
};

[[noreturn]] void fail(std::string message, int line) { throw JitThrow(std::move(message), line); }

double elapsed_ms(std::uint64_t start_ns, std::uint64_t end_ns) {
    return static_cast<double>(end_ns - start_ns) / 1000000.0;
}

Value plugin_register_loaded(std::unique_ptr<LoadedPlugin> plugin) {
    PluginRegistry& reg = plugin_registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    std::size_t slot = 0;
    while (slot < reg.slots.size() && reg.slots[slot]) ++slot;
    std::string handle = "plugin:" + std::to_string(slot) + ":" + plugin->descriptor.name;
    if (slot == reg.slots.size()) reg.slots.emplace_back();
    reg.slots[slot] = std::move(plugin);
    return Value::string(std::move(handle));
}

// The text after "plugin:" up to the next ':' must be a decimal integer,
// optionally preceded by white space and a sign, from 0 to INT32_MAX.
bool parse_slot_text(std::string_view s, int& out) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
        if (value > INT32_MAX) return false;
    }
    if (negative && value != 0) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

std::mutex& plugin_registry_mutex() { return plugin_registry().mutex; }

LoadedPlugin* plugin_registry_find(int id) {
    PluginRegistry& reg = plugin_registry();
    if (id < 0 || static_cast<std::size_t>(id) >= reg.slots.size()) return nullptr;
    return reg.slots[static_cast<std::size_t>(id)].get();
}

bool plugin_registry_unload(int id) {
    PluginRegistry& reg = plugin_registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (id < 0 || static_cast<std::size_t>(id) >= reg.slots.size()) return false;
    std::unique_ptr<LoadedPlugin> plugin = std::move(reg.slots[static_cast<std::size_t>(id)]);
    if (!plugin) return false;
    plugin_teardown(*plugin);
    return true;
}

int plugin_id_from_value(const char* name, const Value& v, int index, int line) {
    if (v.is_num()) {
        const double d = v.as_num();
        const std::int32_t id = trunc_to_i32(d);
        if (id >= 0 && static_cast<double>(id) == d) return id;
    } else if (v.is_str()) {
        const std::string& s = v.as_string()->str;
        constexpr std::size_t kPrefix = 7;  // "plugin:"
        if (s.size() >= kPrefix && std::memcmp(s.data(), "plugin:", kPrefix) == 0) {
            std::size_t end = kPrefix;
            while (end < s.size() && s[end] != ':') ++end;
            int id = 0;
            if (parse_slot_text(std::string_view(s.data() + kPrefix, end - kPrefix), id)) return id;
        }
    }
    fail(std::string(name) + "(): arg " + std::to_string(index + 1) + " must be a plugin handle from plugin_load()",
         line);
}

void (*plugin_before_library_open_for_tests)(const std::string& path) = nullptr;

Value plugin_load_checked(const std::string& path, int line, const std::string& expected_name,
                          const std::string& expected_version, const std::string& expected_sha256,
                          PluginNameSet allowed_exports, PluginNameSet host_capabilities,
                          const std::string& manifest_path, std::uint64_t max_memory_bytes,
                          std::uint64_t max_call_ms) {
    namespace fs = std::filesystem;
    // The existence check, the digest and the loader all see one absolute,
    // lexically normal path. Handing the loader the script's text instead
    // would let a bare name go to the system search and load a library
    // other than the one that was checked.
    std::error_code ec;
    fs::path target = fs::absolute(fs_path_from_utf8(path), ec);
    if (!ec) target = target.lexically_normal();
    if (ec || !fs::exists(target, ec)) fail("plugin_load(): library not found: " + path, line);
    const std::string target_text = fs_path_to_utf8(target);

    // A checked library is held open from the digest to the load, so the
    // bytes checked are the bytes run even if the path is swapped between.
    std::optional<ZevoHeldLibraryFile> held;
    if (!expected_sha256.empty()) {
        std::string want = expected_sha256;
        for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        held.emplace(target_text);
        if (plugin_file_sha256(*held, line) != want)
            fail("plugin_load_manifest(): sha256 mismatch for " + path, line);
    }
    if (plugin_before_library_open_for_tests) plugin_before_library_open_for_tests(target_text);

    auto plugin = std::make_unique<LoadedPlugin>();
    plugin->module = held ? held->open_library() : zevo_library_open(target_text.c_str());
    if (!plugin->module) fail("plugin_load(): failed to load library: " + path, line);
    auto init = reinterpret_cast<ZevoPluginInitFn>(zevo_library_symbol(plugin->module, ZEVO_PLUGIN_INIT_SYMBOL));
    if (!init) {
        zevo_library_close(plugin->module);
        fail("plugin_load(): zevo_plugin_init symbol not found: " + path, line);
    }
    plugin->on_load = reinterpret_cast<ZevoPluginHookFn>(zevo_library_symbol(plugin->module, ZEVO_PLUGIN_ON_LOAD_SYMBOL));
    plugin->on_unload =
        reinterpret_cast<ZevoPluginHookFn>(zevo_library_symbol(plugin->module, ZEVO_PLUGIN_ON_UNLOAD_SYMBOL));

    // init and on_load see this table only for their call; the plugin keeps
    // its own copy in the record once registered.
    const ZevoPluginHostApi api = plugin_host_api_for(host_capabilities);
    plugin->quota.max_memory_bytes = max_memory_bytes;
    std::memset(&plugin->descriptor, 0, sizeof plugin->descriptor);
    ZevoPluginDescriptor& d = plugin->descriptor;

    std::int32_t status;
    {
        PluginActivation active(&plugin->quota);
        status = init(&api, &d);
    }
    LoadUndo undo(*plugin, api);

    if (status != 0 || d.abi_version < ZEVO_PLUGIN_ABI_MIN || d.abi_version > ZEVO_PLUGIN_ABI_MAX || !d.name)
        fail("plugin_load(): plugin rejected by ABI/version check: " + path, line);
    if (d.export_count != 0) {
        if (!d.exports) fail("plugin_load(): invalid export table: " + path, line);
        plugin->export_name_lengths.reserve(d.export_count);
        for (std::uint64_t i = 0; i < d.export_count; ++i) {
            if (!d.exports[i].name || !d.exports[i].fn) fail("plugin_load(): invalid export entry: " + path, line);
            plugin->export_name_lengths.push_back(std::strlen(d.exports[i].name));
        }
    }
    const std::string name = d.name;
    const std::string version = d.version ? d.version : "";
    if (!expected_name.empty() && expected_name != name)
        fail("plugin_load_manifest(): expected plugin name '" + expected_name + "', got '" + name + "'", line);
    if (!expected_version.empty() && expected_version != version)
        fail("plugin_load_manifest(): expected plugin version '" + expected_version + "', got '" + version + "'",
             line);
    for (const std::string& wanted : allowed_exports) {
        bool found = false;
        for (std::uint64_t i = 0; i < d.export_count && !found; ++i)
            found = plugin->export_name_lengths[i] == wanted.size() &&
                    std::memcmp(d.exports[i].name, wanted.data(), wanted.size()) == 0;
        if (!found) fail("plugin_load_manifest(): allowed export not found: " + wanted, line);
    }

    if (plugin->on_load) {
        ZevoPluginContext ctx{&api, d.state};
        const std::uint64_t start = plugin_steady_now_ns();
        {
            PluginActivation active(&plugin->quota, max_call_ms, start);
            status = plugin->on_load(&ctx);
        }
        const double took = elapsed_ms(start, plugin_steady_now_ns());
        if (status == ZEVO_PLUGIN_CANCELLED) fail("plugin_load(): zevo_plugin_on_load cancelled: " + path, line);
        if (status != 0) fail("plugin_load(): zevo_plugin_on_load rejected plugin: " + path, line);
        if (max_call_ms > 0 && took > static_cast<double>(max_call_ms))
            fail("plugin_load(): zevo_plugin_on_load exceeded max_call_ms: " + path, line);
    }

    plugin->path = path;
    plugin->manifest_path = manifest_path;
    plugin->api = api;
    plugin->max_call_ms = max_call_ms;
    plugin->manifest_policy = !allowed_exports.empty();
    plugin->allowed_exports = std::move(allowed_exports);
    plugin->host_capabilities = std::move(host_capabilities);
    undo.dismiss();
    return plugin_register_loaded(std::move(plugin));
}

}  // namespace ZevoStd
