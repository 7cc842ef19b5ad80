/*
 * Derives record ids by chaining two hashes: the hash of the bytes is the second argument when the
 * clock reading's decimal text is hashed.
 */
#include "registry/local_ids.h"

#include <chrono>

#include "core/digests.h"
#include "trust/package_hash.h"

namespace ZevoPkg {

std::uint64_t monotonic_clock_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::string registry_local_id(std::string_view bytes, std::uint64_t clock_ns) {
    return hex64(fallback_hash64(std::to_string(clock_ns), fallback_hash64(bytes)));
}

}  // namespace ZevoPkg
