// Releasing an instance: the engine frees the instance's VM and collects
// its objects at once, and the last instance released takes the whole heap
// with it, so a host that frees every handle holds no engine memory.
#include "zevo_ffi.hpp"
#include "zevo_ffi_loader.h"

extern "C" void zevo_free(ZevoHandle vm) {
    if (!vm) return;
    // A handle exists only when the engine was loaded.
    if (const ZevoEngineApi* api = zevo_ffi_engine()) api->destroy(zevo_ffi_instance(vm));
}
