#pragma once
// Reading and rewriting the JSON files behind the database builtins. There
// is no handle or cache: each call reads the whole file, and each change
// replaces the whole file through a temporary in the same folder, so a
// failed write leaves the previous database as it was.

#include <cstddef>
#include <string>

#include "platform/file_lock.h"
#include "vm/value.h"

class GCArray;
class GCDict;

namespace ZevoStd {

// A key/value database. A missing or empty file is a new empty dict, and so
// is a file holding JSON that is not an object.
GCDict* db_read_dict_file(const std::string& path, int line);

// The same for a builtin about to rewrite the file: JSON that is not an
// object throws "<name>(): database file must contain an object", so the
// rewrite cannot replace content it does not understand.
GCDict* db_read_dict_file_to_change(const std::string& path, int line, const char* name);

// A row database: a bare array, or the array under "rows" of an object.
// Any other JSON throws "<name>(): database file must contain an array or
// {rows: [...]}". A missing or empty file is a new empty array.
GCArray* db_read_rows_file(const std::string& path, int line, const char* name);

// Replaces the file with the compact JSON of v, creating missing parent
// folders; returns the number of bytes written. Failures throw
// "file_write(): cannot open '<path>'" or "file_write(): failed writing
// '<path>'" and leave any existing file untouched.
std::size_t db_write_file(const std::string& path, const Value& v, int line);

// Held by a builtin from before it reads a database it may change until
// after the rewrite: an exclusive lock on "<path>.lock" beside the file, so
// writers in other processes take turns and each reads what the last one
// wrote (links are resolved first, so every path text naming one database
// shares its lock). Readers take no lock; the file is only ever replaced whole. With
// `only_if_present`, a missing database is not locked (there is nothing to
// change, and nothing is created). Waiting is bounded: a writer that cannot
// get the lock throws "<name>(): database '<path>' is locked by another
// writer"; a lock file that cannot be made throws "file_write(): cannot
// open '<path>'".
class DbChangeLock {
public:
    DbChangeLock(const std::string& path, int line, const char* name, bool only_if_present = false);

private:
    ZevoFileLock lock_;
};

// Tests only: how long a change waits for the lock (30 s unless set).
void db_set_lock_wait_for_testing(int milliseconds) noexcept;

}  // namespace ZevoStd
