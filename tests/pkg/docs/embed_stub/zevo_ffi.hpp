#pragma once
// STUB, for tests only: declarations shaped like the embedding interface
// the embed template's host program calls, so that program can be
// compile-checked. Nothing here is implemented and nothing links to it;
// it shows the template compiles, not that embedding works.

#define ZEVO_FFI_ABI_VERSION 1
#define ZEVO_OK 0

typedef struct ZevoInstance* ZevoHandle;

extern "C" {
int zevo_abi_version(void);
ZevoHandle zevo_new(void);
void zevo_free(ZevoHandle vm);
void zevo_set_number(ZevoHandle vm, const char* name, double value);
void zevo_set_bool(ZevoHandle vm, const char* name, int value);
void zevo_set_string(ZevoHandle vm, const char* name, const char* value);
int zevo_run(ZevoHandle vm, const char* source);
const char* zevo_last_error(ZevoHandle vm);
int zevo_has(ZevoHandle vm, const char* name);
double zevo_get_number(ZevoHandle vm, const char* name);
const char* zevo_get_string(ZevoHandle vm, const char* name);
}
