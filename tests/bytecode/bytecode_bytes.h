// Builds bytecode files byte by byte for the reader and validator tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "bytecode/bytecode_file.h"

namespace zevo_test {

// Each append returns the same object, so a test can spell out a whole file as one chained
// expression in file order. Numbers are written little-endian, with no padding between fields.
class Bytes {
public:
    Bytes& raw(const std::string& s) {
        data += s;
        return *this;
    }
    Bytes& u8(std::uint8_t v) {
        data.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(std::uint16_t v) { return le(v, 2); }
    Bytes& u32(std::uint32_t v) { return le(v, 4); }
    Bytes& i32(std::int32_t v) { return le(static_cast<std::uint32_t>(v), 4); }
    Bytes& u64(std::uint64_t v) { return le(v, 8); }
    Bytes& f64(double d) {
        std::uint64_t bits;
        // Copying the bits keeps the sign of zero and the payload of a NaN.
        std::memcpy(&bits, &d, 8);
        return u64(bits);
    }
    Bytes& str(const std::string& s) {
        // The prefix counts bytes and no terminator follows, so strings may contain zeros.
        u32(static_cast<std::uint32_t>(s.size()));
        return raw(s);
    }
    // Header up to and including the top register count.
    Bytes& header(std::uint8_t version = 3, std::uint16_t top_regs = 0) {
        return raw("ZEVB").u8(version).u16(top_regs);
    }
    Bytes& inst(std::uint8_t op, std::uint16_t a = 0, std::uint16_t b = 0, std::uint16_t c = 0,
                std::int32_t aux = 0, std::int32_t s = -1, std::int32_t line = 0) {
        // Takes 1 + 3*2 + 3*4 = 19 bytes. The opcode is a plain byte, so tests can also write
        // invalid ones.
        return u8(op).u16(a).u16(b).u16(c).i32(aux).i32(s).i32(line);
    }

    std::string data;

private:
    Bytes& le(std::uint64_t v, int n) {
        // Lowest byte first: 0x0102 with n = 2 becomes 02 01.
        for (int i = 0; i < n; ++i) data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
};

inline std::string to_bytes(const JitChunk& chunk) {
    std::ostringstream out(std::ios::binary);
    write_chunk(out, chunk);
    return out.str();
}

inline JitChunk from_bytes(const std::string& bytes, const std::string& path = "t.zevo.bc") {
    std::istringstream in(bytes, std::ios::binary);
    return read_chunk(in, path);
}

// The message that reading the bytes throws, or "" when they load.
inline std::string load_error(const std::string& bytes, const std::string& path = "t.zevo.bc") {
    // Only runtime errors become text; any other exception passes through and fails the test.
    try {
        from_bytes(bytes, path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace zevo_test
