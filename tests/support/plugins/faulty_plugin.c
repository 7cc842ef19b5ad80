/* Plugins that break one rule each, chosen by ZP_MODE at build time. Every
 * one sets state and a destroy that logs, so a test can see whether the
 * host released the plugin. */
#include <stdlib.h>
#include <time.h>

#include "stdlib/host/zevo_plugin.h"

/* ZP_MODE picks one fault, and the preprocessor compiles only that variant. zevo_plugin_init first
   fills in a complete descriptor, then the mode's branch spoils one field or returns failure, so
   the rest stays as in a working plugin. Three modes add an on_load hook instead, one adds a
   broken table entry, and ZP_NO_INIT leaves out every function. */
#define ZP_INIT_FAILS 1
#define ZP_ABI_9999 2
#define ZP_ABI_20000 3
#define ZP_ABI_10000 4
#define ZP_ABI_19999 5
#define ZP_NULL_NAME 6
#define ZP_NULL_TABLE 7
#define ZP_NULL_ENTRY 8
#define ZP_ON_LOAD_2 9
#define ZP_ON_LOAD_1 10
#define ZP_NO_INIT 11
#define ZP_SLOW_ON_LOAD 12

#ifndef ZP_MODE
#error ZP_MODE must be set
#endif

#if ZP_MODE != ZP_NO_INIT
static int32_t ex_ping(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    (void)ctx;
    (void)args;
    (void)argc;
    result->tag = ZEVO_PLUGIN_STRING;
    result->as.string = "pong";
    return ZEVO_PLUGIN_OK;
}

static const ZevoPluginExport kExports[] = {
    {"ping", ex_ping, 0, 0, NULL},
#if ZP_MODE == ZP_NULL_ENTRY
    {"broken", NULL, 0, 0, NULL},
#endif
};

/* Two steps are needed because # does not expand its argument: ZP_MODE_TEXT expands ZP_MODE first,
   so mode 4 logs "mode 4" and not "mode ZP_MODE". */
#define ZP_TEXT(x) #x
#define ZP_MODE_TEXT(x) ZP_TEXT(x)

static void destroy(const ZevoPluginHostApi* api, void* state) {
    api->log("faulty: destroy, mode " ZP_MODE_TEXT(ZP_MODE));
    free(state);
}

int32_t zevo_plugin_init(const ZevoPluginHostApi* api, ZevoPluginDescriptor* d) {
    (void)api;
    d->abi_version = 10100;
    d->name = "faulty";
    d->exports = kExports;
    /* Follows the table's size, so it is 2 under ZP_NULL_ENTRY and 1 otherwise. */
    d->export_count = sizeof kExports / sizeof kExports[0];
    d->state = malloc(1);
    d->destroy = destroy;
#if ZP_MODE == ZP_INIT_FAILS
    /* State and destroy are already set when this failure is returned. */
    return 1;
#elif ZP_MODE == ZP_ABI_9999
    d->abi_version = 9999;
#elif ZP_MODE == ZP_ABI_20000
    d->abi_version = 20000;
#elif ZP_MODE == ZP_ABI_10000
    d->abi_version = 10000;
#elif ZP_MODE == ZP_ABI_19999
    d->abi_version = 19999;
#elif ZP_MODE == ZP_NULL_NAME
    d->name = NULL;
#elif ZP_MODE == ZP_NULL_TABLE
    /* The count stays 1, so one export is still announced without a table. */
    d->exports = NULL;
#endif
    return ZEVO_PLUGIN_OK;
}
#endif

#if ZP_MODE == ZP_ON_LOAD_2 || ZP_MODE == ZP_ON_LOAD_1 || ZP_MODE == ZP_SLOW_ON_LOAD
int32_t zevo_plugin_on_load(ZevoPluginContext* ctx) {
    (void)ctx;
#if ZP_MODE == ZP_SLOW_ON_LOAD
    /* Runs until the deadline passes (about two seconds at most). */
    for (int i = 0; i < 2000 && !ctx->api->should_cancel(); ++i) {
        struct timespec ts = {0, 1000000L};
        nanosleep(&ts, NULL);
    }
    return ZEVO_PLUGIN_OK;
#else
    return ZP_MODE == ZP_ON_LOAD_2 ? 2 : 1;
#endif
}
#endif
