#pragma once
// The small routines shared by the tokenizer and token-dataset builtins:
// option and entry readers with exact messages, path checks, the 64-bit
// FNV-1a checksum and its text form, and the output file that is written
// beside its target and moved over it only when complete. Every failure is
// JitThrow "<name>(): ..." at line, name being the calling builtin's.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "stdlib/autograd/tensor_options.h"
#include "vm/value.h"

class AtomicFileWriter;
class GCDict;

namespace ZevoStd {

inline constexpr std::uint64_t kTokDataFnvBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kTokDataFnvPrime = 0x100000001b3ull;

// FNV-1a-64 of n bytes, continuing from hash.
inline std::uint64_t tokdata_fnv1a64(const void* data, std::size_t n, std::uint64_t hash = kTokDataFnvBasis) noexcept {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * kTokDataFnvPrime;
    return hash;
}

// Little-endian fields of the tokenizer and shard files.
inline void tokdata_put_le(unsigned char* out, std::uint64_t value, int bytes) noexcept {
    for (int i = 0; i < bytes; ++i, value >>= 8) out[i] = static_cast<unsigned char>(value & 0xff);
}
inline std::uint64_t tokdata_get_le(const unsigned char* in, int bytes) noexcept {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

// A whole number in [min, max], compared in double precision. Anything but a
// number gives "<field> must be a number"; a number that is not finite, out
// of range or fractional gives "<field> must be an integer from <min> to
// <max>" (NaN included).
std::uint64_t tokdata_safe_integer(const char* name, const Value& v, std::string_view field, std::uint64_t min,
                                   std::uint64_t max, int line);

// The value stored under key (a nil value is found), or null when the key is
// absent or there is no dictionary.
const Value* tokdata_dict_find(const GCDict* dict, std::string_view key);

// Absent gives fallback; anything but a boolean, nil included, gives
// "option <key> must be a bool".
bool tokdata_option_bool(const char* name, const GCDict* dict, std::string_view key, bool fallback, int line);

// The first key, in the dictionary's order, that is not allowed gives
// "unknown option '<key>'". Called before any single option is read.
inline void tokdata_validate_options(const char* name, const GCDict* dict,
                                     std::initializer_list<std::string_view> allowed, int line) {
    ag_validate_options(name, dict, allowed, line);
}

// Empty, longer than 32768 bytes or holding a NUL byte: "invalid path".
void tokdata_validate_path(const char* name, const std::string& path, int line);

// The value as 16 lower-case hexadecimal digits.
std::string tokdata_hex64(std::uint64_t value);

// An output file under construction: a temporary created exclusively in the
// target's folder (missing parent folders are made first). Destroyed before
// tokdata_commit_file succeeded, it removes the temporary, so a failed call
// leaves the target exactly as it was.
class TokDataTempGuard {
public:
    // Throws "<name>(): cannot create parent directory: <reason>", or
    // "<name>(): <open_failure>" when no temporary can be created.
    TokDataTempGuard(const char* name, const std::string& target, const char* open_failure, int line);
    ~TokDataTempGuard();
    TokDataTempGuard(const TokDataTempGuard&) = delete;
    TokDataTempGuard& operator=(const TokDataTempGuard&) = delete;

    // Buffered; a failed write or seek leaves it in a failed state.
    std::ostream& stream();
    const std::string& temp_path() const;

private:
    friend void tokdata_commit_file(const char* name, TokDataTempGuard& temp, int line);
    std::string target_;
    std::unique_ptr<AtomicFileWriter> writer_;
};

// Refuses a target that is a symbolic link ("refusing to replace a
// symlink") or not a regular file ("target must be a regular file"), then
// syncs, closes and renames the temporary over it ("atomic commit failed
// (errno <n>: <text>)"). A new target gets the mode of a plain create, a
// replaced one keeps its mode.
void tokdata_commit_file(const char* name, TokDataTempGuard& temp, int line);

}  // namespace ZevoStd
