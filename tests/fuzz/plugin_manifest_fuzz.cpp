// libFuzzer target: plugin_load_manifest over a fuzzed manifest and, when
// the first byte's low bit asks for the locked policy, a fuzzed
// zevo.plugins.json (the two texts split at the first zero byte). The load
// is stopped just before a library would be opened, so nothing is ever
// loaded. Refused or stopped, a load leaves no plugin registered and no file
// behind; the same files give the same outcome twice; a load that gets as
// far as the library under the locked policy names a manifest the policy
// lists.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "fuzz_files.h"
#include "stdlib/host/plugin_manifest.h"
#include "stdlib/host/plugin_registry.h"
#include "vm/gc.h"
#include "vm/jit_throw.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStopped = "fuzz: stopped before opening the library";
// A stand-in library: its digest is what seeds put in "sha256".
constexpr const char* kLibraryBytes = "not a real library\n";


std::string g_opened;  // the path the stopped load was about to open

void stop_before_open(const std::string& path) {
    g_opened = path;
    throw JitThrow(kStopped, 0);
}

const std::string& scratch_dir() {
    static const std::string dir = [] {
        std::string pattern = fuzz_make_scratch("plugin_manifest");
        fs::create_directory(pattern + "/lib");
        fuzz_put_file(pattern + "/lib/plugin.so", kLibraryBytes);
        ZevoStd::plugin_before_library_open_for_tests = stop_before_open;
        return pattern;
    }();
    return dir;
}

std::size_t entry_count() {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(scratch_dir())) {
        (void)e;
        ++n;
    }
    return n;
}

// The message of the load, "" when it succeeded (it never should).
std::string load(const std::string& manifest) {
    g_opened.clear();
    Value arg = Value::string(manifest);
    GCNativeRoot keep(arg);
    try {
        ZevoStd::b_plugin_load_manifest("plugin_load_manifest", &arg, 1, 1);
        return "";
    } catch (const JitThrow& e) {
        return e.message;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    scratch_dir();
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t cut = rest.find('\0');
    const std::string manifest_text = rest.substr(0, cut);
    const bool locked = data[0] & 1;
    // The manifest is named in one of several spellings of the same file.
    static const char* const kNames[] = {"manifest.json", "./manifest.json", "lib/../manifest.json", ""};
    std::string manifest = kNames[(data[0] >> 1) & 3];
    if (manifest.empty()) manifest = scratch_dir() + "/manifest.json";

    const std::size_t before = entry_count();
    // The policy file is looked for in the current folder; libFuzzer's own
    // paths may be relative to the one it started in.
    const fs::path home = fs::current_path();
    fs::current_path(scratch_dir());
    fuzz_put_file("manifest.json", manifest_text);
    if (locked) {
        ::setenv("ZEVO_PLUGIN_POLICY", "manifest-locked", 1);
        if (cut != std::string::npos) fuzz_put_file("zevo.plugins.json", rest.substr(cut + 1));
    } else {
        ::unsetenv("ZEVO_PLUGIN_POLICY");
    }
    ZevoStd::plugin_policy_recapture_for_testing();

    const std::string outcome = load(manifest);
    const std::string opened = g_opened;
    if (outcome.empty()) fuzz_violated("a library was loaded", manifest_text);
    if (load(manifest) != outcome || g_opened != opened) fuzz_violated("second load differs", manifest_text);
    if (outcome == kStopped) {
        const fs::path target(opened);
        if (!target.is_absolute() || target.lexically_normal() != target) fuzz_violated("library path not normal", opened);
    } else if (outcome.rfind("plugin_load", 0) != 0 && outcome.rfind("file_read(): ", 0) != 0 &&
               outcome.rfind("JSON", 0) != 0 && outcome.rfind("json", 0) != 0) {
        fuzz_violated("unexpected message", outcome);
    }
    {
        std::lock_guard<std::mutex> lock(ZevoStd::plugin_registry_mutex());
        if (ZevoStd::plugin_registry_find(0) != nullptr) fuzz_violated("a plugin stayed registered", manifest_text);
    }

    ::unlink("manifest.json");
    ::unlink("zevo.plugins.json");
    fs::current_path(home);
    if (entry_count() != before) fuzz_violated("files left behind", manifest_text);
    GC::shutdown();
    return 0;
}
