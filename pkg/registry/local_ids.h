#pragma once
// Ids of the records a command adds to a local registry folder.

#include <cstdint>
#include <string>
#include <string_view>

namespace ZevoPkg {

// The monotonic clock's reading in nanoseconds since its epoch.
std::uint64_t monotonic_clock_ns();

// hex64 of fallback_hash64 over `bytes` followed by the decimal clock
// reading: the reading keeps two records made from equal bytes apart.
std::string registry_local_id(std::string_view bytes, std::uint64_t clock_ns = monotonic_clock_ns());

}  // namespace ZevoPkg
