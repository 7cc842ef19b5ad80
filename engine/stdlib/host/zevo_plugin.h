/*
 * Zevo native plugin interface.
 *
 * A plugin is a shared library (built with -fPIC -shared) that exports
 * zevo_plugin_init and, optionally, zevo_plugin_on_load and
 * zevo_plugin_on_unload as plain C functions. The engine hands it a table of
 * host services; the plugin fills in a descriptor naming its exports.
 *
 * Layout is fixed: 64-bit little-endian, natural alignment, 8-byte pointers.
 * Every width and offset below is checked at compile time, so a plugin built
 * against this header matches the engine byte for byte. All text is
 * NUL-terminated UTF-8. Padding bytes carry no meaning.
 *
 * Valid as C11 and as C++.
 */
#ifndef ZEVO_PLUGIN_H
#define ZEVO_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version of the host service table the engine hands out. */
#define ZEVO_PLUGIN_HOST_ABI_VERSION 10100u
/* Interface versions a plugin may declare, inclusive. */
#define ZEVO_PLUGIN_ABI_MIN 10000u
#define ZEVO_PLUGIN_ABI_MAX 19999u

/* Status codes of exports and of zevo_plugin_on_load; any other value is a failure. */
#define ZEVO_PLUGIN_OK 0
#define ZEVO_PLUGIN_CANCELLED 2

/* Tags of ZevoPluginValue. */
#define ZEVO_PLUGIN_NIL 0u
#define ZEVO_PLUGIN_NUMBER 1u
#define ZEVO_PLUGIN_BOOL 2u
#define ZEVO_PLUGIN_STRING 3u

/* Host services (40 bytes). Slots whose capability was not granted hold
 * harmless stand-ins: log and free do nothing, alloc returns null,
 * should_cancel returns 0. */
typedef struct ZevoPluginHostApi {
    uint32_t abi_version; /* always ZEVO_PLUGIN_HOST_ABI_VERSION */
    uint32_t reserved0;
    void (*log)(const char* text);        /* "log": one line on standard error */
    void* (*alloc)(uint64_t size);        /* "memory": null when the quota is exhausted */
    void (*free)(void* block);            /* "memory" */
    int32_t (*should_cancel)(void);       /* "cancel": 1 once the call's deadline has passed */
} ZevoPluginHostApi;

/* A tagged scalar (16 bytes): arguments and results of exports. */
typedef struct ZevoPluginValue {
    uint32_t tag;
    uint32_t reserved0;
    union {
        double number;      /* ZEVO_PLUGIN_NUMBER */
        int32_t boolean;    /* ZEVO_PLUGIN_BOOL: 0 false, anything else true */
        const char* string; /* ZEVO_PLUGIN_STRING */
        uint64_t bits;      /* ZEVO_PLUGIN_NIL: 0 */
    } as;
} ZevoPluginValue;

/* Passed to every export and to the load and unload hooks (16 bytes). Built
 * afresh for each call; changing it changes nothing for later calls. */
typedef struct ZevoPluginContext {
    const ZevoPluginHostApi* api;
    void* state;
} ZevoPluginContext;

/* An export: returns a status code; on success it may overwrite *result,
 * which the host has set to nil. Argument strings are valid until the export
 * returns; a string result must stay valid at least until then. */
typedef int32_t (*ZevoPluginExportFn)(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc,
                                      ZevoPluginValue* result);

/* One entry of the export table (32 bytes). */
typedef struct ZevoPluginExport {
    const char* name;   /* must not be null */
    ZevoPluginExportFn fn; /* must not be null */
    int32_t min_args;
    int32_t max_args;   /* negative: no upper bound */
    const char* doc;    /* may be null */
} ZevoPluginExport;

/* Filled in by zevo_plugin_init (56 bytes); the host zero-fills it first.
 * The texts and the export table must stay valid and unchanged until unload. */
typedef struct ZevoPluginDescriptor {
    uint32_t abi_version; /* ZEVO_PLUGIN_ABI_MIN .. ZEVO_PLUGIN_ABI_MAX */
    uint32_t reserved0;
    const char* name;     /* must not be null */
    const char* version;  /* null reads as "" */
    const ZevoPluginExport* exports;
    uint64_t export_count;
    void* state;          /* handed back in every context */
    void (*destroy)(const ZevoPluginHostApi* api, void* state); /* may be null */
} ZevoPluginDescriptor;

/* Entry points, looked up by these exact names. The api pointer given to
 * init and on_load is valid only during that call. */
typedef int32_t (*ZevoPluginInitFn)(const ZevoPluginHostApi* api, ZevoPluginDescriptor* descriptor);
typedef int32_t (*ZevoPluginHookFn)(ZevoPluginContext* ctx);

#define ZEVO_PLUGIN_INIT_SYMBOL "zevo_plugin_init"
#define ZEVO_PLUGIN_ON_LOAD_SYMBOL "zevo_plugin_on_load"
#define ZEVO_PLUGIN_ON_UNLOAD_SYMBOL "zevo_plugin_on_unload"

#ifdef __cplusplus
#define ZEVO_PLUGIN_LAYOUT(cond, what) static_assert(cond, what)
#else
#define ZEVO_PLUGIN_LAYOUT(cond, what) _Static_assert(cond, what)
#endif

ZEVO_PLUGIN_LAYOUT(sizeof(void*) == 8, "plugins need 8-byte pointers");
ZEVO_PLUGIN_LAYOUT(sizeof(double) == 8, "plugins need 8-byte doubles");

ZEVO_PLUGIN_LAYOUT(sizeof(ZevoPluginHostApi) == 40, "ZevoPluginHostApi size");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginHostApi, abi_version) == 0, "ZevoPluginHostApi.abi_version");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginHostApi, log) == 8, "ZevoPluginHostApi.log");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginHostApi, alloc) == 16, "ZevoPluginHostApi.alloc");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginHostApi, free) == 24, "ZevoPluginHostApi.free");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginHostApi, should_cancel) == 32, "ZevoPluginHostApi.should_cancel");

ZEVO_PLUGIN_LAYOUT(sizeof(ZevoPluginDescriptor) == 56, "ZevoPluginDescriptor size");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginDescriptor, abi_version) == 0, "ZevoPluginDescriptor.abi_version");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginDescriptor, name) == 8, "ZevoPluginDescriptor.name");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginDescriptor, version) == 16, "ZevoPluginDescriptor.version");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginDescriptor, exports) == 24, "ZevoPluginDescriptor.exports");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginDescriptor, export_count) == 32, "ZevoPluginDescriptor.export_count");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginDescriptor, state) == 40, "ZevoPluginDescriptor.state");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginDescriptor, destroy) == 48, "ZevoPluginDescriptor.destroy");

ZEVO_PLUGIN_LAYOUT(sizeof(ZevoPluginContext) == 16, "ZevoPluginContext size");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginContext, api) == 0, "ZevoPluginContext.api");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginContext, state) == 8, "ZevoPluginContext.state");

ZEVO_PLUGIN_LAYOUT(sizeof(ZevoPluginExport) == 32, "ZevoPluginExport size");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginExport, name) == 0, "ZevoPluginExport.name");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginExport, fn) == 8, "ZevoPluginExport.fn");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginExport, min_args) == 16, "ZevoPluginExport.min_args");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginExport, max_args) == 20, "ZevoPluginExport.max_args");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginExport, doc) == 24, "ZevoPluginExport.doc");

ZEVO_PLUGIN_LAYOUT(sizeof(ZevoPluginValue) == 16, "ZevoPluginValue size");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginValue, tag) == 0, "ZevoPluginValue.tag");
ZEVO_PLUGIN_LAYOUT(offsetof(ZevoPluginValue, as) == 8, "ZevoPluginValue payload");

#undef ZEVO_PLUGIN_LAYOUT

#ifdef __cplusplus
}
#endif

#endif /* ZEVO_PLUGIN_H */
