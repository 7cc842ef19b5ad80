// The embedding interface's calls, forwarded to the engine library libzevo,
// which is loaded with dlopen at the first call. Where it is looked for, in
// order:
//   1. ZEVO_LIBRARY, when set: that file only;
//   2. the release build of this source tree: build/release/lib/libzevo.so
//      beside the folder holding this file;
//   3. libzevo.so on the dynamic loader's search path (LD_LIBRARY_PATH, an
//      installed copy).
#include "zevo_ffi.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <iostream>
#include <string>
#include <vector>

#include "zevo_engine_abi.h"
#include "zevo_ffi_loader.h"

namespace {

struct LoadedEngine {
    const ZevoEngineApi* api = nullptr;  // whatever version it speaks
    std::string error;                   // why no usable engine, else empty
};

// The folder this file was compiled from, made absolute when the compiler
// was given a relative path.
std::string source_folder() {
    std::string file = __FILE__;
    const std::string::size_type slash = file.rfind('/');
    std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    if (folder.empty()) folder = "/";
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved)) folder = resolved;
    return folder;
}

std::vector<std::string> candidates() {
    const char* setting = getenv("ZEVO_LIBRARY");
    if (setting && *setting) return {setting};
    return {source_folder() + "/../build/release/lib/libzevo.so", "libzevo.so"};
}

LoadedEngine load_engine() {
    LoadedEngine engine;
    std::string tried;
    for (const std::string& path : candidates()) {
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            tried += "\n  " + (why ? std::string(why) : path);
            continue;
        }
        auto entry = reinterpret_cast<ZevoEngineEntry>(dlsym(library, ZEVO_ENGINE_ENTRY));
        const ZevoEngineApi* api = entry ? entry() : nullptr;
        if (!api) {
            tried += "\n  " + path + ": not a Zevo engine library";
            dlclose(library);
            continue;
        }
        // Kept loaded for the life of the process.
        engine.api = api;
        if (api->abi_version != ZEVO_FFI_ABI_VERSION)
            engine.error = "the Zevo engine library " + path + " speaks interface version " +
                           std::to_string(api->abi_version) + ", this host " +
                           std::to_string(ZEVO_FFI_ABI_VERSION);
        return engine;
    }
    engine.error = "cannot load the Zevo engine library (build libzevo, or set ZEVO_LIBRARY to its path):" + tried;
    // The host's own message cannot name the reason.
    std::cerr << "[zevo] " << engine.error << "\n";
    return engine;
}

const LoadedEngine& engine() {
    static const LoadedEngine loaded = load_engine();
    return loaded;
}

}  // namespace

const ZevoEngineApi* zevo_ffi_engine() {
    const LoadedEngine& e = engine();
    return e.error.empty() ? e.api : nullptr;
}

extern "C" {

int zevo_abi_version(void) {
    const ZevoEngineApi* api = engine().api;
    return api ? api->abi_version : 0;
}

ZevoHandle zevo_new(void) {
    const ZevoEngineApi* api = zevo_ffi_engine();
    return api ? reinterpret_cast<ZevoHandle>(api->create()) : nullptr;
}

int zevo_set_number(ZevoHandle vm, const char* name, double value) {
    const ZevoEngineApi* api = zevo_ffi_engine();
    return api && vm ? api->set_number(zevo_ffi_instance(vm), name, value) : 1;
}

int zevo_set_bool(ZevoHandle vm, const char* name, int value) {
    const ZevoEngineApi* api = zevo_ffi_engine();
    return api && vm ? api->set_bool(zevo_ffi_instance(vm), name, value) : 1;
}

int zevo_set_string(ZevoHandle vm, const char* name, const char* value) {
    const ZevoEngineApi* api = zevo_ffi_engine();
    return api && vm ? api->set_string(zevo_ffi_instance(vm), name, value) : 1;
}

int zevo_run(ZevoHandle vm, const char* source) {
    const ZevoEngineApi* api = zevo_ffi_engine();
    return api && vm ? api->run(zevo_ffi_instance(vm), source) : 1;
}

const char* zevo_last_error(ZevoHandle vm) {
    if (!vm) return engine().error.c_str();
    const ZevoEngineApi* api = zevo_ffi_engine();
    return api ? api->last_error(zevo_ffi_instance(vm)) : "";
}

int zevo_has(ZevoHandle vm, const char* name) {
    const ZevoEngineApi* api = zevo_ffi_engine();
    return api && vm ? api->has(zevo_ffi_instance(vm), name) : 0;
}

double zevo_get_number(ZevoHandle vm, const char* name) {
    const ZevoEngineApi* api = zevo_ffi_engine();
    return api && vm ? api->get_number(zevo_ffi_instance(vm), name) : 0.0;
}

const char* zevo_get_string(ZevoHandle vm, const char* name) {
    const ZevoEngineApi* api = zevo_ffi_engine();
    return api && vm ? api->get_string(zevo_ffi_instance(vm), name) : "";
}

}  // extern "C"
