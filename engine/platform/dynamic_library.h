// Shared libraries opened at run time (plugins). Each library is bound
// eagerly and kept private: its symbols resolve at open time, so a missing
// dependency fails the open rather than a later call, and they never leak
// into the lookups of other libraries.
#pragma once

// An open library, or null.
using ZevoLibrary = void*;

// Opens the library at path. Plugin callers pass a path containing '/', so
// the system search never picks some other file of the same name; the CUDA
// driver passes its versioned library name for the system search. Null on
// failure.
ZevoLibrary zevo_library_open(const char* path);

// The address of the exported symbol, or null when it is absent.
void* zevo_library_symbol(ZevoLibrary library, const char* name);

// Closes a library from zevo_library_open; null is ignored.
void zevo_library_close(ZevoLibrary library);
