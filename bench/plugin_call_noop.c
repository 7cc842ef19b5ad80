/* The trivial C functions both sides of the plugin-call benchmark reach:
 * Zevo through the plugin interface, Python through ctypes. */
#include "stdlib/host/zevo_plugin.h"

int32_t bench_noop0(void) { return 0; }

int32_t bench_noop3(const char* a, const char* b, const char* c) { return a && b && c ? 0 : 1; }

static int32_t ex_noop(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    (void)ctx;
    (void)result;
    return argc == 3 ? bench_noop3(args[0].as.string, args[1].as.string, args[2].as.string) : bench_noop0();
}

static const ZevoPluginExport kExports[] = {{"noop", ex_noop, 0, 3, "does nothing"}};

int32_t zevo_plugin_init(const ZevoPluginHostApi* api, ZevoPluginDescriptor* d) {
    (void)api;
    d->abi_version = 10100;
    d->name = "bench";
    d->exports = kExports;
    d->export_count = 1;
    return 0;
}
