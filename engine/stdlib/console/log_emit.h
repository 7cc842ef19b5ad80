#pragma once
// Levelled log records: one line per record on standard output and, when a
// log file is set, appended to it. One mutex serialises every record and
// every read or change of the level, the JSON switch and the file, so
// records never interleave within a line.

#include <string>

#include "vm/value.h"

namespace ZevoStd {

// Writes one record unless its level ranks below the current level.
// fields is used only when it is a dict. File errors throw at line after
// the record has reached standard output.
void log_emit(const std::string& level, const std::string& message, const Value& fields, int line);

// The canonical level for a name ("warning" is "WARN", case ignored), or
// an empty string when the name is no level.
std::string log_canonical_level(const std::string& name);

// The stored level, JSON switch and file path.
std::string log_get_level();
void log_store_level(const std::string& canonical);
bool log_store_json(bool on);

// Stores the path (empty turns the file off); with append false also
// empties or creates the file now, throwing
// "<self>(): cannot open '<path>'" when it cannot.
void log_store_file(const char* self, const std::string& path, bool append, int line);

}  // namespace ZevoStd
