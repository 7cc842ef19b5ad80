// Reading bytecode files. Nothing in the stream is trusted: counts are
// capped before anything is allocated for them, tags and flags are
// range-checked, the stream must end exactly after the last class, and the
// chunk is validated before it is returned.
#include <algorithm>
#include <streambuf>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "bytecode/bytecode_file.h"
#include "bytecode/validator.h"
#include "jit/native_scratch.h"

namespace {

// Turns a byte stream into a JitChunk, reading fields in exactly the order write_chunk puts them
// out. Control runs from load_chunk, which picks how the source is opened, to read_chunk, which
// reads the header and then each table through the small readers below. They share one istream and
// its position, so a field read out of order or at the wrong width shifts everything after it.
// Problems leave as std::runtime_error, so a caller gets either a finished chunk or an exception.
// The validators run only once the tables are complete, and the scratch registers are prepared
// after them.
constexpr const char* kData = "bytecode data";

// Capacity reserved up front for a table read from the file. A forged count
// that passed its cap still costs at most this much before the stream runs
// dry; real tables grow past it as their entries arrive.
constexpr std::size_t kReserveCap = 4096;

// Strings are read in pieces of this size, so a forged length allocates
// only as much as the stream really delivers.
constexpr std::size_t kStringPiece = 1u << 16;

// Limits only the first allocation, not the number of entries: a count of 1,000,000 reserves 4096
// slots, and push_back grows the vector from there.
template <class T>
void reserve_bounded(std::vector<T>& v, std::uint32_t count) {
    v.reserve(std::min<std::size_t>(count, kReserveCap));
}

// Being noreturn lets read_value end its switch in a call to fail without a return statement after
// it.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::uint8_t ru8(std::istream& in, const char* what = kData) {
    unsigned char b[1];
    bytecode_read_exact(in, b, 1, what);
    return b[0];
}

// The low byte comes first on disk: bytes 34 12 (hex) give 0x1234 on any host.
std::uint16_t ru16(std::istream& in) {
    unsigned char b[2];
    bytecode_read_exact(in, b, 2, kData);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ru32(std::istream& in) {
    unsigned char b[4];
    bytecode_read_exact(in, b, 4, kData);
    // Each byte is widened to uint32_t before it is shifted. Left as a promoted int, a top byte of
    // 0x80 or more shifted by 24 would not fit a signed 32-bit value.
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Reinterprets the same 32 bits, so FF FF FF FF reads as -1, which is how an instruction without a
// string index is stored.
std::int32_t ri32(std::istream& in) { return static_cast<std::int32_t>(ru32(in)); }

std::uint64_t ru64(std::istream& in, const char* what = kData) {
    unsigned char b[8];
    bytecode_read_exact(in, b, 8, what);
    std::uint64_t v = 0;
    // Starts at the last byte, the most significant, and shifts it up as the lower ones are added,
    // so b[0] ends in the lowest eight bits.
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

// Reads one tag byte and then the payload that tag calls for. No tag holds further values, so this
// never recurses, however the data is arranged.
Value read_value(std::istream& in) {
    const std::uint8_t tag = ru8(in);
    switch (tag) {
    case static_cast<std::uint8_t>(BytecodeTag::Nil): return Value::nil();
    case static_cast<std::uint8_t>(BytecodeTag::Bool): {
        const std::uint8_t b = ru8(in);
        // Only 0 and 1 are accepted, the two bytes wvaluelist writes, so a boolean has a single
        // encoding.
        if (b > 1) fail("Invalid bytecode boolean value");
        return Value::boolean(b == 1);
    }
    case static_cast<std::uint8_t>(BytecodeTag::Number): {
        // The test masks out the sign and the fraction. 1.0 is 0x3ff0000000000000 and passes;
        // infinity is 0x7ff0000000000000 and is rejected, as is a NaN, whose exponent bits are the
        // same.
        const std::uint64_t bits = ru64(in, "bytecode number");
        // Exponent all ones: NaN or an infinity.
        if ((bits & 0x7ff0000000000000ull) == 0x7ff0000000000000ull) {
            fail("Non-finite bytecode number constant");
        }
        return Value::from_bits(bits);  // exact bits: -0.0 stays -0.0
    }
    case static_cast<std::uint8_t>(BytecodeTag::String):
        return Value::string(rstr(in, kBytecodeMaxStringBytes, "string"));
    default: fail("Invalid bytecode value tag " + std::to_string(tag));
    }
}

// Each record is 19 bytes: the opcode, then 18 bytes holding a, b, c, aux, str and line. Only the
// opcode and the line are checked here; the operands go into the chunk as read, and read_chunk
// validates the chunk as a whole afterwards.
void read_instructions(std::istream& in, JitChunk& chunk, std::uint8_t version) {
    const std::uint32_t count = bytecode_read_count(in, kBytecodeMaxInstructions, "instruction");
    reserve_bounded(chunk.code, count);
    // The highest opcode allowed depends on the file's version. Files before version 4 stop at
    // kJitLastV3Op, so a later opcode in one of them is an error even though this build knows it.
    const int last_op = version >= 4 ? kJitOpCount - 1 : kJitLastV3Op;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t op = ru8(in);
        // Checked before the rest of the record is read.
        if (op > last_op) fail("Invalid bytecode opcode " + std::to_string(op));
        unsigned char b[18];
        bytecode_read_exact(in, b, sizeof b, kData);
        // Both lambdas decode from the buffer at fixed offsets: a at 0, b at 2, c at 4, aux at 6,
        // str at 10 and line at 14. They must stay in step with write_instruction.
        auto u16 = [&](int at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); };
        auto i32 = [&](int at) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[at]) |
                                             (static_cast<std::uint32_t>(b[at + 1]) << 8) |
                                             (static_cast<std::uint32_t>(b[at + 2]) << 16) |
                                             (static_cast<std::uint32_t>(b[at + 3]) << 24));
        };
        const std::int32_t line = i32(14);
        if (line < 0) fail("Invalid negative bytecode source line");
        chunk.code.emplace_back(static_cast<JitOp>(op), u16(0), u16(2), u16(4), i32(6), i32(10), line);
    }
}

// The sequence of reads mirrors write_function, and neither side stores field names or a record
// length. A change to one needs the same change in the other.
JitFuncInfo read_function(std::istream& in) {
    JitFuncInfo fn;
    fn.name = rstr(in, kBytecodeMaxStringBytes, "string");
    fn.params = rstrlist(in);
    fn.defaults = rvaluelist(in);
    const std::uint32_t nup = bytecode_read_count(in, kBytecodeMaxUpvalues, "upvalue");
    reserve_bounded(fn.upvalues, nup);
    for (std::uint32_t i = 0; i < nup; ++i) {
        UpvalueDesc uv;
        uv.is_local = ru8(in);
        // Checked before the index is read; the flag chooses between a register of the enclosing
        // frame (1) and an upvalue of the enclosing closure (0).
        if (uv.is_local > 1) fail("Invalid bytecode upvalue locality flag");
        uv.index = ri32(in);
        if (uv.index < 0) fail("Invalid negative bytecode upvalue index");
        fn.upvalues.push_back(uv);
    }
    fn.code_start = ru64(in);
    fn.code_end = ru64(in);
    fn.nregs = ru16(in);
    fn.reserved = ru16(in);
    // scratch_base/scratch_count 0, reuse_flag_reg none, reg_names empty:
    // the record's own defaults.
    return fn;
}

JitClassInfo read_class(std::istream& in) {
    JitClassInfo cls;
    cls.name = rstr(in, kBytecodeMaxStringBytes, "string");
    cls.parent = rstr(in, kBytecodeMaxStringBytes, "string");
    const std::uint32_t nfields = bytecode_read_count(in, kBytecodeMaxClassFields, "class field");
    // The same bound as reserve_bounded, spelled out because field_index is a map and not a
    // vector.
    cls.field_index.reserve(std::min<std::size_t>(nfields, kReserveCap));
    for (std::uint32_t i = 0; i < nfields; ++i) {
        std::string name = rstr(in, kBytecodeMaxStringBytes, "string");
        const std::int32_t slot = ri32(in);
        if (slot < 0) fail("Invalid negative bytecode class field index");
        // emplace leaves the map alone when the key exists and reports false. Without the check
        // the second slot would be dropped silently.
        if (!cls.field_index.emplace(std::move(name), slot).second) {
            fail("Duplicate bytecode class field name");
        }
    }
    cls.field_defaults = rvaluelist(in);
    const std::uint32_t nmethods = bytecode_read_count(in, kBytecodeMaxClassMethods, "class method");
    cls.methods.reserve(std::min<std::size_t>(nmethods, kReserveCap));
    for (std::uint32_t i = 0; i < nmethods; ++i) {
        // The map key and the method's own name are stored as two separate strings, and nothing
        // here requires them to be equal.
        std::string key = rstr(in, kBytecodeMaxStringBytes, "string");
        JitMethodInfo m;
        m.name = rstr(in, kBytecodeMaxStringBytes, "string");
        m.params = rstrlist(in);
        m.defaults = rvaluelist(in);
        m.code_start = ru64(in);
        m.code_end = ru64(in);
        m.nregs = ru16(in);
        if (!cls.methods.emplace(std::move(key), std::move(m)).second) {
            fail("Duplicate bytecode class method name");
        }
    }
    return cls;
}

}  // namespace

// Fills dest with exactly n bytes or throws, so callers can use their buffers without looking at
// the stream state. `what` names the item in the error text.
void bytecode_read_exact(std::istream& in, void* dest, std::size_t n, const char* what) {
    in.read(static_cast<char*>(dest), static_cast<std::streamsize>(n));
    if (!in || static_cast<std::size_t>(in.gcount()) != n) fail(std::string("Truncated ") + what);
}

// The limit is inclusive and is tested before the count is returned, so callers may reserve and
// loop on the result directly.
std::uint32_t bytecode_read_count(std::istream& in, std::uint32_t limit, const char* what) {
    const std::uint32_t n = ru32(in);
    if (n > limit) fail(std::string("Bytecode ") + what + " count exceeds limit");
    return n;
}

// Grows the string piece by piece: a length of 150000 is read as 65536, 65536 and 18928 bytes. A
// length of 0 skips the loop and gives an empty string. The bytes are kept as they are, embedded
// NULs included.
std::string rstr(std::istream& in, std::uint32_t limit, const char* what) {
    const std::uint32_t len = ru32(in);
    if (len > limit) fail(std::string("Bytecode ") + what + " length exceeds limit");
    std::string s;
    std::size_t have = 0;
    while (have < len) {
        const std::size_t piece = std::min<std::size_t>(len - have, kStringPiece);
        // The string has to be resized before the read, since the bytes are written straight into
        // its storage.
        s.resize(have + piece);
        bytecode_read_exact(in, s.data() + have, piece, what);
        have += piece;
    }
    return s;
}

std::vector<std::string> rstrlist(std::istream& in) {
    const std::uint32_t n = bytecode_read_count(in, kBytecodeMaxStringList, "string table");
    std::vector<std::string> list;
    reserve_bounded(list, n);
    for (std::uint32_t i = 0; i < n; ++i) list.push_back(rstr(in, kBytecodeMaxStringBytes, "string"));
    return list;
}

// Used for the constants, parameter defaults and class field defaults alike, so they share one cap
// and one set of tag checks.
std::vector<Value> rvaluelist(std::istream& in) {
    const std::uint32_t n = bytecode_read_count(in, kBytecodeMaxValueList, "value table");
    std::vector<Value> list;
    reserve_bounded(list, n);
    for (std::uint32_t i = 0; i < n; ++i) list.push_back(read_value(in));
    return list;
}

JitChunk read_chunk(std::istream& in, const std::string& path) {
    char magic[4];
    bytecode_read_exact(in, magic, sizeof magic, "bytecode header");
    // Compared by length because the four bytes read carry no terminator.
    if (std::memcmp(magic, kBytecodeMagic, sizeof magic) != 0) fail("Not a Zevo bytecode file: " + path);
    const std::uint8_t version = ru8(in);
    if (version < kBytecodeOldestVersion || version > kBytecodeVersion) {
        std::string accepted;
        // Lists every version in the accepted range, so a range of 3 to 4 would read "3 or 4".
        for (int v = kBytecodeOldestVersion; v <= kBytecodeVersion; ++v)
            accepted += (accepted.empty() ? "" : " or ") + std::to_string(v);
        fail("Bytecode version mismatch (got " + std::to_string(version) + ", expected " + accepted + ")");
    }

    JitChunk chunk;
    chunk.top_regs = ru16(in);
    chunk.strings = rstrlist(in);
    chunk.constants = rvaluelist(in);
    chunk.global_names = rstrlist(in);
    // The version is passed on because it decides which opcodes are legal.
    read_instructions(in, chunk, version);

    const std::uint32_t nfuncs = bytecode_read_count(in, kBytecodeMaxFunctions, "function");
    reserve_bounded(chunk.functions, nfuncs);
    for (std::uint32_t i = 0; i < nfuncs; ++i) chunk.functions.push_back(read_function(in));

    const std::uint32_t nclasses = bytecode_read_count(in, kBytecodeMaxClasses, "class");
    reserve_bounded(chunk.classes, nclasses);
    for (std::uint32_t i = 0; i < nclasses; ++i) chunk.classes.push_back(read_class(in));

    // Peeking looks for a further byte without consuming it, and sets eofbit when the source is at
    // its end.
    if (in.peek() != std::istream::traits_type::eof()) {
        fail("Trailing data after Zevo bytecode payload: " + path);
    }
    // peek also returns eof when the stream has failed, but then eofbit need not be set. This
    // tells a read error from a real end of data.
    if (!in.eof()) fail("Cannot finish reading Zevo bytecode payload: " + path);

    validate_chunk_structure(chunk, path);
    validate_default_markers(chunk, path);
    // Must follow validation. The file holds register counts without the scratch block, so the
    // block is set up on the counts just checked.
    jit_prepare_native_scratch(chunk);
    return chunk;
}

// A size equal to the limit is accepted. The error_code overload keeps a missing path or a pipe
// from throwing here.
void validate_bytecode_file_size(const std::string& path, const std::string& what) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return;  // unknown: the open that follows reports the problem
    if (size > kBytecodeMaxFileBytes) throw std::runtime_error(what + " exceeds 256 MiB loader limit: " + path);
}

namespace {

// Passes at most `limit` bytes of `src` through and remembers whether the
// source had more. Used when the size cannot be known in advance (a pipe, a
// device): the per-table caps alone would still let such a source feed
// terabytes of strings.
class CappedSource final : public std::streambuf {
public:
    // Keeps a plain pointer and does not own the source, so the stream behind it must outlive this
    // object. No get area is set yet, so the first read goes to underflow.
    CappedSource(std::streambuf* src, std::uint64_t limit) : src_(src), left_(limit), buf_(kStringPiece) {}
    bool exceeded() const noexcept { return exceeded_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (left_ == 0) {
            // sgetc looks at the next byte without taking it. A source of exactly `limit` bytes
            // therefore ends normally, while one more byte sets the flag.
            if (!traits_type::eq_int_type(src_->sgetc(), traits_type::eof())) exceeded_ = true;
            return traits_type::eof();
        }
        const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(left_, buf_.size()));
        const std::streamsize got = src_->sgetn(buf_.data(), want);
        if (got <= 0) return traits_type::eof();
        // Charges what was delivered, not what was asked for, since a pipe may return less than a
        // full buffer.
        left_ -= static_cast<std::uint64_t>(got);
        setg(buf_.data(), buf_.data(), buf_.data() + got);
        // to_int_type keeps a data byte of 0xFF distinct from the end-of-file value.
        return traits_type::to_int_type(*gptr());
    }

private:
    std::streambuf* src_;
    std::uint64_t left_;
    std::vector<char> buf_;
    bool exceeded_ = false;
};

}  // namespace

JitChunk load_chunk(const std::string& path) {
    validate_bytecode_file_size(path, "Bytecode file");
    // A folder opens on Linux but cannot be read; report it like a missing
    // file rather than as a truncated header.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) fail("Cannot read bytecode file: " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) fail("Cannot read bytecode file: " + path);
    // A regular file had its size checked above and is read directly; anything else goes through
    // the byte cap below.
    if (std::filesystem::is_regular_file(path, ec)) return read_chunk(in, path);

    CappedSource capped(in.rdbuf(), kBytecodeMaxFileBytes);
    std::istream limited(&capped);
    try {
        return read_chunk(limited, path);
    } catch (const std::runtime_error&) {
        // Hitting the cap looks like an ordinary end of input to read_chunk, which would report
        // truncated data. The flag allows the real cause to be named; other errors pass on
        // unchanged.
        if (capped.exceeded()) fail("Bytecode file exceeds 256 MiB loader limit: " + path);
        throw;
    }
}
