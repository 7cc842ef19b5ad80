#pragma once
// The embedding interface: a C++ host creates engine instances, gives each
// global numbers, booleans and strings, runs source text in it and reads
// globals back. Build the host with zevo_ffi.cpp and gc.cpp (and -ldl on
// Linux); they load the engine library libzevo at the first call (see
// zevo_ffi.cpp for where it is looked for).
//
// Each instance is a virtual machine of its own: globals are never shared
// between instances, and globals persist from one zevo_run to the next in
// the same instance. No call throws; calls from several threads are
// serialised inside the engine.

#define ZEVO_FFI_ABI_VERSION 1
// What zevo_run and the setters return on success; failures are non-zero.
#define ZEVO_OK 0

typedef struct ZevoInstance* ZevoHandle;

extern "C" {

// The interface version the loaded engine speaks; 0 when no engine library
// could be loaded (the reason is then in zevo_last_error(nullptr)).
int zevo_abi_version(void);

// A new instance, or null when the engine cannot be loaded or the instance
// cannot be made.
ZevoHandle zevo_new(void);

// Define (or replace) the global `name`. A boolean is given as an integer,
// non-zero meaning true; a string is NUL-terminated UTF-8 and is copied.
int zevo_set_number(ZevoHandle vm, const char* name, double value);
int zevo_set_bool(ZevoHandle vm, const char* name, int value);
int zevo_set_string(ZevoHandle vm, const char* name, const char* value);

// Compiles and runs one source text in the instance: ZEVO_OK, or non-zero
// after a syntax, type or runtime error (zevo_last_error then says which).
// A script that calls `exit` ends the run, not the host, with ZEVO_OK.
int zevo_run(ZevoHandle vm, const char* source);

// The text of the last failed zevo_run (empty after a successful one).
// Never null; valid until the next call on the instance.
const char* zevo_last_error(ZevoHandle vm);

// Non-zero when the global `name` is defined.
int zevo_has(ZevoHandle vm, const char* name);

// The global as a number, by the language's conversion (true is 1, a
// numeric string its number); 0 when it is not defined.
double zevo_get_number(ZevoHandle vm, const char* name);

// The global as text (a string itself, any other value as the language
// displays it); empty when it is not defined. Never null; valid until the
// next call on the instance.
const char* zevo_get_string(ZevoHandle vm, const char* name);

// Releases the instance and everything it holds; null is ignored.
void zevo_free(ZevoHandle vm);

}  // extern "C"
