// Bytecode files ("ZEVB"): a compiled program stored byte for byte,
// little-endian, no padding. The writer always writes version 4; the reader
// accepts versions 2, 3 and 4. All three have the same layout; version 4 adds
// the opcode CLOSE_UPVALS, which an older file may not hold.
//
// The reader trusts nothing: every count and length is checked against its
// cap before anything is allocated for it, every tag and flag is
// range-checked, the whole stream must be consumed, and the finished chunk
// passes the structural validator before it is handed out. Every failure is
// std::runtime_error with a fixed text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "bytecode/chunk.h"

inline constexpr char kBytecodeMagic[4] = {'Z', 'E', 'V', 'B'};
inline constexpr std::uint8_t kBytecodeVersion = 4;
inline constexpr std::uint8_t kBytecodeOldestVersion = 2;

// Reader caps: a count equal to its cap is accepted.
inline constexpr std::uint32_t kBytecodeMaxStringList = 0x100000;
inline constexpr std::uint32_t kBytecodeMaxValueList = 0x100000;
inline constexpr std::uint32_t kBytecodeMaxStringBytes = 0x1000000;
inline constexpr std::uint32_t kBytecodeMaxInstructions = 0x800000;
inline constexpr std::uint32_t kBytecodeMaxFunctions = 0x40000;
inline constexpr std::uint32_t kBytecodeMaxUpvalues = 0x40000;
inline constexpr std::uint32_t kBytecodeMaxClasses = 0x10000;
inline constexpr std::uint32_t kBytecodeMaxClassFields = 0x100000;
inline constexpr std::uint32_t kBytecodeMaxClassMethods = 0x40000;
inline constexpr std::uint64_t kBytecodeMaxFileBytes = 0x10000000;  // 256 MiB

// Value tags of constants, defaults and field defaults.
enum class BytecodeTag : std::uint8_t { Nil = 0, Bool = 1, Number = 2, String = 3 };

// ---- files ---------------------------------------------------------------

// Reads, validates and prepares the chunk stored at path.
JitChunk load_chunk(const std::string& path);

// Replaces the file at path with the chunk. The bytes go to a temporary file
// beside the target that is renamed over it only after every write and the
// close succeeded, so a failure ("Cannot write bytecode file: " + path)
// leaves any previous file untouched.
void save_chunk(const JitChunk& chunk, const std::string& path);

// Throws what + " exceeds 256 MiB loader limit: " + path when the size is
// known and too large; does nothing when it cannot be determined.
void validate_bytecode_file_size(const std::string& path, const std::string& what);

// ---- streams ---------------------------------------------------------------

// `path` is used only in messages.
JitChunk read_chunk(std::istream& in, const std::string& path);
void write_chunk(std::ostream& out, const JitChunk& chunk);

// ---- byte-level helpers ------------------------------------------------------

// Reads exactly n bytes; "Truncated " + what when fewer arrive.
void bytecode_read_exact(std::istream& in, void* dest, std::size_t n, const char* what);
// A u32 count; "Bytecode " + what + " count exceeds limit" above `limit`.
std::uint32_t bytecode_read_count(std::istream& in, std::uint32_t limit, const char* what);
// A length-prefixed string; "Bytecode " + what + " length exceeds limit"
// above `limit`, "Truncated " + what when its bytes run out.
std::string rstr(std::istream& in, std::uint32_t limit, const char* what);
std::vector<std::string> rstrlist(std::istream& in);
std::vector<Value> rvaluelist(std::istream& in);

void wstr(std::ostream& out, const std::string& text);
void wvaluelist(std::ostream& out, const std::vector<Value>& values);

// The u32 that stands for a size in the file. A size that does not fit would
// make the file unreadable, so it throws "Bytecode " + what + " count exceeds
// limit" (or "length" for a string) instead of writing a wrong count.
std::uint32_t bytecode_u32_size(std::size_t size, const char* what, bool is_length = false);
