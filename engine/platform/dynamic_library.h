// Shared libraries opened at run time (plugins). Each library is bound
// eagerly and kept private: its symbols resolve at open time, so a missing
// dependency fails the open rather than a later call, and they never leak
// into the lookups of other libraries.
#pragma once

#include <cstddef>
#include <string>

// An open library, or null.
using ZevoLibrary = void*;

// Opens the library at path. Plugin callers pass a path containing '/', so
// the system search never picks some other file of the same name; the CUDA
// driver passes its versioned library name for the system search. Null on
// failure.
ZevoLibrary zevo_library_open(const char* path);

// zevo_library_open that also reports why it failed: error_number receives
// the errno the loader left or, for a path when it left none, why the file
// cannot be read (ENOEXEC for a readable file the loader refused).
ZevoLibrary zevo_library_open_reporting(const char* path, int& error_number);

// Whether path names an existing regular file (links followed).
bool zevo_is_regular_file(const char* path);

// Opens a library a script names for a foreign call. A text holding '/' goes
// to the loader unchanged; a bare name goes to the loader's own search first
// and, only when that finds nothing, to "./name" if such a file exists (so a
// library beside the script is found the way the Windows loader would find
// it). A text holding a zero byte opens nothing. Null on failure.
ZevoLibrary zevo_library_open_by_name(const std::string& name);

// The address of the exported symbol, or null when it is absent.
void* zevo_library_symbol(ZevoLibrary library, const char* name);

// Closes a library from zevo_library_open; null is ignored.
void zevo_library_close(ZevoLibrary library);

// A library file held open from the moment it is checked until it is
// loaded: the loader opens the same descriptor (through /proc/self/fd), so a
// file put in the path's place after the check is never the one loaded.
class ZevoHeldLibraryFile {
public:
    // Holds nothing (is_open false) unless path names a regular file.
    explicit ZevoHeldLibraryFile(const std::string& path);
    ~ZevoHeldLibraryFile();
    ZevoHeldLibraryFile(const ZevoHeldLibraryFile&) = delete;
    ZevoHeldLibraryFile& operator=(const ZevoHeldLibraryFile&) = delete;

    bool is_open() const noexcept { return fd_ >= 0; }
    // Feeds every byte, from the start, to sink in pieces. False when the
    // file could not be opened or read.
    bool read_all(void (*sink)(void* context, const char* data, std::size_t size), void* context) const;
    // Loads the held file as zevo_library_open would; null on failure.
    ZevoLibrary open_library() const;

private:
    int fd_ = -1;
};
