/* A well-behaved plugin covering every value kind, argument ranges, slow and
 * cancellable exports, the memory services and the lifecycle hooks. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "stdlib/host/zevo_plugin.h"

/* Offers the host a table of small exports that exercise values, argument counts, sleeping,
   cancelling and host memory. zevo_plugin_init allocates one GoodState and hands it over in the
   descriptor; exports reach it again through ctx->state, and destroy frees it. The state links
   separate calls: alloc pushes blocks that free_last pops, and set_unload_status stores what
   on_unload later returns. kinds and probe build their answers in the same text buffer, so a later
   call of either overwrites the earlier string. */
#define MAX_BLOCKS 64

typedef struct GoodState {
    /* Used as a stack: entries 0 to block_count - 1 are the blocks still held. */
    void* blocks[MAX_BLOCKS];
    int block_count;
    int unload_status;
    char text[128];
} GoodState;

/* Splits the time because tv_nsec must stay below one second: 2500 ms becomes 2 s and 500000000
   ns. An interrupted nanosleep writes the time left back into ts, so the loop sleeps only the
   remainder. */
static void sleep_ms(long ms) {
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}

static GoodState* state_of(ZevoPluginContext* ctx) { return (GoodState*)ctx->state; }

/* Returns its first argument unchanged, whatever its kind. */
static int32_t ex_echo(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    (void)ctx;
    (void)argc;
    *result = args[0];
    /* A string goes back as the same pointer, since only the struct was copied. */
    return ZEVO_PLUGIN_OK;
}

/* The tags and payloads it was given, as text: "nil number:2.5 bool:1 string:x". */
static int32_t ex_kinds(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    GoodState* s = state_of(ctx);
    size_t used = 0;
    s->text[0] = '\0';
    for (int32_t i = 0; i < argc && used < sizeof s->text; ++i) {
        const char* sep = i ? " " : "";
        int n = 0;
        switch (args[i].tag) {
            /* A nil whose reserved field or payload is not zero shows as "nil!", so leftover bits
               become visible in the text. */
            case ZEVO_PLUGIN_NIL: n = snprintf(s->text + used, sizeof s->text - used, "%snil%s", sep,
                                               args[i].reserved0 || args[i].as.bits ? "!" : ""); break;
            case ZEVO_PLUGIN_NUMBER: n = snprintf(s->text + used, sizeof s->text - used, "%snumber:%g", sep, args[i].as.number); break;
            /* Prints the whole 64-bit payload, not just true or false, so stray upper bits show up
               as a number other than 0 or 1. */
            case ZEVO_PLUGIN_BOOL: n = snprintf(s->text + used, sizeof s->text - used, "%sbool:%llu", sep,
                                                (unsigned long long)args[i].as.bits); break;
            case ZEVO_PLUGIN_STRING: n = snprintf(s->text + used, sizeof s->text - used, "%sstring:%s", sep, args[i].as.string); break;
            default: n = snprintf(s->text + used, sizeof s->text - used, "%s?", sep); break;
        }
        /* snprintf returns the length it wanted, not what fitted. With used at 120, a 20-character
           string adds 28 and gives 148; the loop condition then stops before the size subtraction
           could wrap, and the text stays cut but terminated. */
        if (n > 0) used += (size_t)n;
    }
    result->tag = ZEVO_PLUGIN_STRING;
    result->as.string = s->text;
    return ZEVO_PLUGIN_OK;
}

/* Returns its argument count; registered under several ranges. */
static int32_t ex_count(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    (void)ctx;
    (void)args;
    result->tag = ZEVO_PLUGIN_NUMBER;
    result->as.number = argc;
    return ZEVO_PLUGIN_OK;
}

static int32_t ex_slow(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    (void)ctx;
    (void)args;
    (void)argc;
    (void)result;
    sleep_ms(80);
    return ZEVO_PLUGIN_OK;
}

/* Polls should_cancel; gives up with "cancelled" once it says so, or
 * returns "not cancelled" after about two seconds. */
static int32_t ex_wait_cancel(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    (void)args;
    (void)argc;
    for (int i = 0; i < 2000; ++i) {
        /* The result is left untouched here; the status alone reports the cancellation. */
        if (ctx->api->should_cancel()) return ZEVO_PLUGIN_CANCELLED;
        sleep_ms(1);
    }
    result->tag = ZEVO_PLUGIN_STRING;
    result->as.string = "not cancelled";
    return ZEVO_PLUGIN_OK;
}

/* alloc(size): true when the host lent the block (kept until free_last). */
static int32_t ex_alloc(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    GoodState* s = state_of(ctx);
    (void)argc;
    /* A full table is refused before the host is asked, so no block is obtained that could not be
       recorded. */
    if (s->block_count == MAX_BLOCKS) return 1;
    void* block = ctx->api->alloc((uint64_t)args[0].as.number);
    result->tag = ZEVO_PLUGIN_BOOL;
    result->as.boolean = block != NULL;
    /* A null block is an ordinary answer: the result is false, the status is still OK, and no slot
       is used. */
    if (block) {
        memset(block, 0xAB, args[0].as.number > 0 ? (size_t)args[0].as.number : 1);
        s->blocks[s->block_count++] = block;
    }
    return ZEVO_PLUGIN_OK;
}

static int32_t ex_free_last(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    GoodState* s = state_of(ctx);
    (void)args;
    (void)argc;
    (void)result;
    if (s->block_count == 0) return 1;
    /* The count drops first, so the newest block goes back: with 3 held, entry 2 is freed and 2
       remain. */
    ctx->api->free(s->blocks[--s->block_count]);
    return ZEVO_PLUGIN_OK;
}

/* Whether the memory service is live: a disabled alloc returns null. */
static int32_t ex_probe(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    void* block = ctx->api->alloc(8);
    (void)args;
    (void)argc;
    /* Also reached with a null block. The text below only tests the pointer and does not read the
       memory. */
    ctx->api->free(block);
    ctx->api->log("probe log");
    snprintf(state_of(ctx)->text, sizeof state_of(ctx)->text, "alloc:%s cancel:%d", block ? "live" : "null",
             (int)ctx->api->should_cancel());
    result->tag = ZEVO_PLUGIN_STRING;
    result->as.string = state_of(ctx)->text;
    return ZEVO_PLUGIN_OK;
}

static int32_t ex_status(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    (void)ctx;
    (void)argc;
    (void)result;
    /* The argument itself becomes the call's status, with any fraction dropped: 2.9 returns 2. */
    return (int32_t)args[0].as.number;
}

/* A result the host must read defensively: an unknown tag, a null string,
 * a boolean that is neither 0 nor 1, a NaN. */
static int32_t ex_odd(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    (void)ctx;
    (void)argc;
    switch ((int)args[0].as.number) {
        case 0: result->tag = 7; result->as.bits = 42; break;
        case 1: result->tag = ZEVO_PLUGIN_STRING; result->as.string = NULL; break;
        /* The low 32 bits are zero and the high 32 are all ones, so reading the whole payload and
           reading only its low half give different truth values. */
        case 2: result->tag = ZEVO_PLUGIN_BOOL; result->as.bits = 0xFFFFFFFF00000000ull; break;
        case 3: result->tag = ZEVO_PLUGIN_BOOL; result->as.boolean = 5; break;
        default: result->tag = ZEVO_PLUGIN_NUMBER; result->as.number = nan(""); break;
    }
    return ZEVO_PLUGIN_OK;
}

static int32_t ex_set_unload_status(ZevoPluginContext* ctx, const ZevoPluginValue* args, int32_t argc, ZevoPluginValue* result) {
    (void)argc;
    (void)result;
    state_of(ctx)->unload_status = (int)args[0].as.number;
    return ZEVO_PLUGIN_OK;
}

/* Each row gives name, function, fewest and most arguments, and a help text or NULL; a most of -1
   sets no upper limit. Exports that read args[0] do not check argc themselves, so their minimum
   here must stay at least 1. */
static const ZevoPluginExport kExports[] = {
    {"echo", ex_echo, 1, 1, "returns its argument"},
    {"kinds", ex_kinds, 0, -1, "describes its arguments"},
    {"one", ex_count, 1, 1, NULL},
    {"two_plus", ex_count, 2, -1, NULL},
    {"one_to_three", ex_count, 1, 3, NULL},
    {"none", ex_count, 0, 0, NULL},
    {"slow", ex_slow, 0, 0, "sleeps 80 ms"},
    {"wait_cancel", ex_wait_cancel, 0, 0, NULL},
    {"alloc", ex_alloc, 1, 1, NULL},
    {"free_last", ex_free_last, 0, 0, NULL},
    {"probe", ex_probe, 0, 0, NULL},
    {"status", ex_status, 1, 1, NULL},
    {"odd", ex_odd, 1, 1, NULL},
    {"set_unload_status", ex_set_unload_status, 1, 1, NULL},
};

static void destroy(const ZevoPluginHostApi* api, void* state) {
    api->log("good: destroy");
    free(state);
}

int32_t zevo_plugin_init(const ZevoPluginHostApi* api, ZevoPluginDescriptor* d) {
    /* Checked before anything is allocated, so a refusal leaves nothing to release. */
    if (api->abi_version != ZEVO_PLUGIN_HOST_ABI_VERSION) return 1;
    /* Zeroed memory matters: it starts the block stack empty and makes on_unload return 0 until
       set_unload_status is called. */
    GoodState* s = (GoodState*)calloc(1, sizeof *s);
    if (!s) return 1;
    d->abi_version = 10100;
    d->name = "good";
    d->version = "1.2.3";
    d->exports = kExports;
    d->export_count = sizeof kExports / sizeof kExports[0];
    d->state = s;
    d->destroy = destroy;
    return ZEVO_PLUGIN_OK;
}

int32_t zevo_plugin_on_load(ZevoPluginContext* ctx) {
    ctx->api->log("good: on_load");
    return ZEVO_PLUGIN_OK;
}

int32_t zevo_plugin_on_unload(ZevoPluginContext* ctx) {
    ctx->api->log("good: on_unload");
    /* Reads the state, so it has to run before destroy frees it. */
    return state_of(ctx)->unload_status;
}
