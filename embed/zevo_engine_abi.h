#pragma once
// The C ABI of the engine library libzevo, which the embedding interface
// loads at run time: one exported function hands out a table of entry
// points. The table's first member is its version, so a reader can check it
// before touching anything else; any change to the table is a new version.
// No entry point throws.

#define ZEVO_ENGINE_ABI_VERSION 1
#define ZEVO_ENGINE_ENTRY "zevo_engine_api"
// What the entry points that report a status return on success.
#define ZEVO_ENGINE_OK 0

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZevoEngineInstance ZevoEngineInstance;

typedef struct ZevoEngineApi {
    int abi_version;
    ZevoEngineInstance* (*create)(void);
    void (*destroy)(ZevoEngineInstance* instance);
    int (*set_number)(ZevoEngineInstance* instance, const char* name, double value);
    int (*set_bool)(ZevoEngineInstance* instance, const char* name, int value);
    int (*set_string)(ZevoEngineInstance* instance, const char* name, const char* value);
    int (*run)(ZevoEngineInstance* instance, const char* source);
    const char* (*last_error)(ZevoEngineInstance* instance);
    int (*has)(ZevoEngineInstance* instance, const char* name);
    double (*get_number)(ZevoEngineInstance* instance, const char* name);
    const char* (*get_string)(ZevoEngineInstance* instance, const char* name);
} ZevoEngineApi;

typedef const ZevoEngineApi* (*ZevoEngineEntry)(void);

#ifdef __cplusplus
}
#endif
