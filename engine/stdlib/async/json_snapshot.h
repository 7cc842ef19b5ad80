// What an isolated sub-program is handed: the JSON text of one plain script
// value, written by a bounded encoder, and snapshot files of unique name in
// the temporary folder. Both run on the script thread before submission;
// their failures are script errors of async_zevo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "vm/value.h"

class GCObject;

namespace ZevoStd {

struct AsyncJsonSnapshotEncoder {
    static constexpr std::size_t kMaxBytes = 67108864;  // 64 MiB of text
    static constexpr std::uint64_t kMaxNodes = 1000000;
    static constexpr std::uint64_t kMaxDepth = 128;  // the root is at depth 0

    explicit AsyncJsonSnapshotEncoder(int line_) : line(line_) { out.reserve(1024); }

    // Appends the compact JSON of v: nil, booleans, finite numbers, strings,
    // arrays and dicts only; a container that holds itself is refused, one
    // that merely appears twice is written twice.
    void encode(const Value& v, std::uint64_t depth);
    // Appends what fits within kMaxBytes, then fails if anything was left.
    void append(const char* data, std::size_t size);
    void append_string(const std::string& text);
    // Throws JitThrow "async_zevo(): input <message>" at line.
    [[noreturn]] void fail(const std::string& message) const;

    std::string out;
    std::unordered_set<const GCObject*> visiting;
    std::uint64_t node_count = 0;
    int line;
};

// Writes bytes to a new temporary file "zevo_async_isolate_<random><suffix>",
// created exclusively with mode 0600 (platform/temp_file.h). Returns the
// path; the caller removes the file. Failures throw JitThrow at line and
// leave no file behind.
std::string async_write_snapshot_temp(const std::string& bytes, const char* suffix, int line);

}  // namespace ZevoStd
