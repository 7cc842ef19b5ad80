// Writing bytecode files: the fields in file order, little-endian.
#include <cstring>
#include <stdexcept>

#include "bytecode/bytecode_file.h"
#include "platform/atomic_file.h"
#include "vm/objects.h"

namespace {

// Little-endian packing into a small stack buffer, so one record is one
// stream write.
class Packer {
public:
    // The appends do not check for room, so a record must fit in buf_ before it is flushed. The
    // largest one written here is the tail of a function, 8 + 8 + 2 + 2 = 20 bytes.
    void u8(std::uint8_t v) noexcept { buf_[n_++] = static_cast<char>(v); }
    void u16(std::uint16_t v) noexcept { put(v, 2); }
    void u32(std::uint32_t v) noexcept { put(v, 4); }
    void i32(std::int32_t v) noexcept { put(static_cast<std::uint32_t>(v), 4); }
    void u64(std::uint64_t v) noexcept { put(v, 8); }
    // Resetting n_ empties the buffer, so bytes already written are not sent again if the packer
    // is reused.
    void flush(std::ostream& out) {
        out.write(buf_, static_cast<std::streamsize>(n_));
        n_ = 0;
    }

private:
    // Emits the lowest byte first by shifting, so the result does not depend on the host's byte
    // order: 0x1234 with two bytes becomes 34 12.
    void put(std::uint64_t v, int bytes) noexcept {
        for (int i = 0; i < bytes; ++i) buf_[n_++] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    char buf_[32];
    std::size_t n_ = 0;
};

void wu32(std::ostream& out, std::uint32_t v) {
    Packer p;
    p.u32(v);
    p.flush(out);
}

// Goes through the checked conversion, so a table too large for 32 bits throws instead of being
// stored with a shortened count.
void wcount(std::ostream& out, std::size_t n, const char* what) { wu32(out, bytecode_u32_size(n, what)); }

void wstrlist(std::ostream& out, const std::vector<std::string>& list) {
    wcount(out, list.size(), "string table");
    for (const std::string& s : list) wstr(out, s);
}

// A callable's register count without the scratch block, which the reader
// reserves again.
template <class Callable>
std::uint16_t stored_nregs(const Callable& c) noexcept {
    // With 20 registers of its own and 160 scratch registers above them, a callable has
    // scratch_base 20 and is stored as 20. Storing 180 would make the frame grow with each save
    // and load.
    return c.scratch_count != 0 ? c.scratch_base : c.nregs;
}

// Writes 1 + 3 * 2 + 3 * 4 = 19 bytes, matching the opcode byte and 18-byte buffer in
// read_instructions. The fields are packed one at a time because the struct has padding and
// in-memory caches that must not reach the file.
void write_instruction(std::ostream& out, const JitInst& in) {
    Packer p;
    p.u8(in.op);
    p.u16(in.a);
    p.u16(in.b);
    p.u16(in.c);
    p.i32(in.aux);
    p.i32(in.str);
    p.i32(in.line);
    p.flush(out);
}

void write_function(std::ostream& out, const JitFuncInfo& fn) {
    wstr(out, fn.name);
    wstrlist(out, fn.params);
    wvaluelist(out, fn.defaults);
    // The count has to come before the entries, since the reader has no other way to tell where
    // the list ends.
    wcount(out, fn.upvalues.size(), "upvalue");
    for (const UpvalueDesc& uv : fn.upvalues) {
        Packer p;
        p.u8(uv.is_local);
        p.i32(uv.index);
        p.flush(out);
    }
    Packer p;
    p.u64(fn.code_start);
    p.u64(fn.code_end);
    p.u16(stored_nregs(fn));
    p.u16(fn.reserved);
    p.flush(out);
}

void write_class(std::ostream& out, const JitClassInfo& cls) {
    wstr(out, cls.name);
    wstr(out, cls.parent);
    wcount(out, cls.field_index.size(), "class field");
    // Hash map order is unspecified, so fields may come out in any order. Nothing is lost, because
    // each name carries its slot number and the reader rebuilds the map by name.
    for (const auto& [name, slot] : cls.field_index) {
        wstr(out, name);
        Packer p;
        p.i32(slot);
        p.flush(out);
    }
    wvaluelist(out, cls.field_defaults);
    wcount(out, cls.methods.size(), "class method");
    for (const auto& [key, m] : cls.methods) {
        wstr(out, key);
        wstr(out, m.name);
        wstrlist(out, m.params);
        wvaluelist(out, m.defaults);
        Packer p;
        p.u64(m.code_start);
        p.u64(m.code_end);
        p.u16(stored_nregs(m));
        p.flush(out);
    }
}

}  // namespace

// The largest size that passes is 0xFFFFFFFF, the highest a 32-bit prefix can hold. is_length only
// selects the wording of the error.
std::uint32_t bytecode_u32_size(std::size_t size, const char* what, bool is_length) {
    if (size > 0xFFFFFFFFu) {
        throw std::runtime_error(std::string("Bytecode ") + what + (is_length ? " length" : " count") +
                                 " exceeds limit");
    }
    return static_cast<std::uint32_t>(size);
}

// The length prefix is what delimits the text, so strings with NUL bytes survive, such as the
// command encodings that compile_cmd adds to the string table.
void wstr(std::ostream& out, const std::string& text) {
    wu32(out, bytecode_u32_size(text.size(), "string", true));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void wvaluelist(std::ostream& out, const std::vector<Value>& values) {
    wcount(out, values.size(), "value table");
    for (const Value v : values) {
        Packer p;
        if (v.is_bool()) {
            p.u8(static_cast<std::uint8_t>(BytecodeTag::Bool));
            p.u8(v.is_true() ? 1 : 0);
        } else if (v.is_num()) {
            // Any double, NaN and infinities included: the reader decides.
            p.u8(static_cast<std::uint8_t>(BytecodeTag::Number));
            // Stores the raw 64 bits and not a printed number, so the value returns exactly, the
            // sign of -0.0 included.
            p.u64(v.bits);
        } else if (v.is_str()) {
            p.u8(static_cast<std::uint8_t>(BytecodeTag::String));
            // The tag is still in the packer while wstr writes directly to the stream, so it must
            // be flushed first or it would land after the text. The continue then skips the shared
            // flush below.
            p.flush(out);
            wstr(out, v.as_string()->str);
            continue;
        } else {
            // nil, and every value a file cannot hold (arrays, dictionaries,
            // closures, instances, tensors, unknown patterns): read back as nil.
            p.u8(static_cast<std::uint8_t>(BytecodeTag::Nil));
        }
        p.flush(out);
    }
}

// This sequence is the file layout, and read_chunk must consume it in the same order. The version
// written is always the current one.
void write_chunk(std::ostream& out, const JitChunk& chunk) {
    out.write(kBytecodeMagic, sizeof kBytecodeMagic);
    Packer head;
    head.u8(kBytecodeVersion);
    head.u16(chunk.top_regs);
    head.flush(out);
    wstrlist(out, chunk.strings);
    wvaluelist(out, chunk.constants);
    wstrlist(out, chunk.global_names);
    wcount(out, chunk.code.size(), "instruction");
    for (const JitInst& in : chunk.code) write_instruction(out, in);
    wcount(out, chunk.functions.size(), "function");
    for (const JitFuncInfo& fn : chunk.functions) write_function(out, fn);
    wcount(out, chunk.classes.size(), "class");
    for (const JitClassInfo& cls : chunk.classes) write_class(out, cls);
}

void save_chunk(const JitChunk& chunk, const std::string& path) {
    const std::string failure = "Cannot write bytecode file: " + path;
    try {
        AtomicFileWriter file(path);
        write_chunk(file.stream(), chunk);
        // Reached only when the whole chunk was written without an exception. A size error thrown
        // inside write_chunk skips it and is reported with the same fixed text.
        file.commit();
    } catch (const std::exception&) {
        // The platform layer's reason is replaced by the one fixed text; the
        // temporary is already gone and any previous file is untouched.
        throw std::runtime_error(failure);
    }
}
