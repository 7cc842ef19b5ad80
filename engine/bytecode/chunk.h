// Compiled-program records: one flat instruction array for the whole
// program (top level, every function, lambda and method body, every
// imported file) plus the tables the instructions index.
//
// Jump targets and code ranges are absolute indexes into `JitChunk::code`.
// Register numbers are u16: a frame has at most 65535 registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bytecode/opcodes.h"
#include "frontend/source_origin.h"
#include "vm/value.h"

class JitVM;
struct JitClassInfo;
struct JitMethodInfo;

// Entry of native code: (vm, register 0 of the frame, the chunk's constants)
// -> the result's word. Generated code follows the Win64 convention.
using JitNativeEntry = std::uint64_t(__attribute__((ms_abi)) *)(JitVM*, Value*, const Value*);

// The default-argument marker: a NOP at `code_start` of a callable that has
// at least one defaulted parameter. a = argc register, b = kind (0 function
// or lambda, 1 method), c = parameter count, str = -1.
inline constexpr std::int32_t kDefaultArgMarker = 0x53444654;  // "TFDS" little-endian

// Native method calls get this many work registers above a callable's frame.
inline constexpr std::uint16_t kNativeScratchRegs = 160;
inline constexpr std::uint16_t kNoRegister = 0xFFFF;

// One instruction. The seven compile-time fields come first; the rest are
// in-memory caches of the interpreter and the native compiler, never stored
// in bytecode files. Native code addresses these fields by offset, so the
// layout is pinned by the static_asserts below.
struct JitInst {
    std::uint8_t op = static_cast<std::uint8_t>(JitOp::NOP);
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    std::int32_t aux = 0;
    std::int32_t str = -1;
    std::int32_t line = 0;

    // Inline caches (interpreter and native call paths).
    std::int32_t ic_slot = -1;
    JitClassInfo* ic_class = nullptr;
    JitMethodInfo* ic_method = nullptr;
    JitNativeEntry ic_native = nullptr;
    std::int32_t ic_native_regs = 0;

    // Planner annotations, set only on the native compiler's own copies.
    std::uint8_t escape_flag = 0;
    std::uint16_t reuse_guard_reg = kNoRegister;
    std::uint16_t reuse_record_reg = kNoRegister;
    std::uint8_t numeric_flag = 0;
    std::uint8_t proven_instance = 0;
    std::uint8_t field_num_guard = 0;

    JitInst() = default;
    JitInst(JitOp o, std::uint16_t ra, std::uint16_t rb, std::uint16_t rc, std::int32_t x,
            std::int32_t s, std::int32_t ln) noexcept
        : op(static_cast<std::uint8_t>(o)), a(ra), b(rb), c(rc), aux(x), str(s), line(ln) {}

    JitOp opcode() const noexcept { return static_cast<JitOp>(op); }
};

static_assert(offsetof(JitInst, op) == 0);
static_assert(offsetof(JitInst, a) == 2);
static_assert(offsetof(JitInst, b) == 4);
static_assert(offsetof(JitInst, c) == 6);
static_assert(offsetof(JitInst, aux) == 8);
static_assert(offsetof(JitInst, str) == 12);
static_assert(offsetof(JitInst, line) == 16);
static_assert(offsetof(JitInst, ic_slot) == 20);
static_assert(offsetof(JitInst, ic_class) == 24);
static_assert(offsetof(JitInst, ic_method) == 32);
static_assert(offsetof(JitInst, ic_native) == 40);
static_assert(offsetof(JitInst, ic_native_regs) == 48);
static_assert(offsetof(JitInst, escape_flag) == 52);
static_assert(offsetof(JitInst, reuse_guard_reg) == 54);
static_assert(offsetof(JitInst, reuse_record_reg) == 56);
static_assert(offsetof(JitInst, numeric_flag) == 58);
static_assert(offsetof(JitInst, proven_instance) == 59);
static_assert(offsetof(JitInst, field_num_guard) == 60);
static_assert(sizeof(JitInst) == 64);

// One captured variable: a register of the directly enclosing frame
// (is_local 1) or an upvalue of the enclosing closure (is_local 0).
struct UpvalueDesc {
    std::uint8_t is_local = 0;
    std::int32_t index = 0;
};

// A register named only for part of a callable's code: a loop or catch
// variable, or a local first assigned inside a block. Not kept in files.
struct JitScopedName {
    std::string name;
    std::uint16_t reg = 0;
    std::uint64_t start = 0;  // first instruction index where it is in scope
    std::uint64_t end = 0;    // one past the last
};

struct JitFuncInfo {
    std::string name;                     // "" for a lambda
    std::vector<std::string> params;      // parameter i lives in register i
    std::vector<std::string> reg_names;   // per register, "" for temporaries; not stored in files
    std::vector<JitScopedName> scoped_names;  // block-scoped registers
    std::vector<Value> defaults;          // one nil per parameter; the prologue computes the real ones
    std::vector<UpvalueDesc> upvalues;    // in upvalue-index order
    std::vector<std::string> upvalue_names;  // per upvalue, for the debugger; not stored in files
    std::uint64_t code_start = 0;         // the marker when there is one
    std::uint64_t code_end = 0;           // one past the final RETURN_NONE
    std::uint16_t nregs = 0;
    std::uint16_t reserved = 0;
    std::uint16_t scratch_base = 0;
    std::uint16_t scratch_count = 0;
    std::uint16_t reuse_flag_reg = kNoRegister;
};

// A method: register 0 is the receiver "self", parameter i is register i + 1.
struct JitMethodInfo {
    std::string name;
    std::vector<std::string> params;
    std::vector<std::string> reg_names;
    std::vector<JitScopedName> scoped_names;  // block-scoped registers
    std::vector<Value> defaults;
    std::uint64_t code_start = 0;
    std::uint64_t code_end = 0;
    std::uint16_t nregs = 0;
    std::uint16_t scratch_base = 0;
    std::uint16_t scratch_count = 0;
};

struct JitClassInfo {
    std::string name;  // first member: native code reads the name through the record
    std::string parent;  // "" when none
    std::unordered_map<std::string, std::int32_t> field_index;  // slot order = field list order
    std::vector<Value> field_defaults;  // one nil per slot; the field initializer sets real values
    std::unordered_map<std::string, JitMethodInfo> methods;
    // Counts redefinitions of this record in the VM's class table: native
    // code that baked the class in checks it is still the one it saw.
    std::uint32_t generation = 0;
};

// Interned-text lookup kept beside a string table, so interning stays O(1)
// however many names a program has. It only ever answers "first index of this
// text", the same as a scan from the start would.
class JitInternIndex {
public:
    int find_or_add(std::vector<std::string>& table, const std::string& text);
    void clear() noexcept {
        map_.clear();
        covered_ = 0;
    }

private:
    void catch_up(const std::vector<std::string>& table);
    std::unordered_map<std::string, int> map_;
    std::size_t covered_ = 0;
};

// Instructions [begin, end) compiled from an imported file.
struct JitSourceRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    SourceOriginPtr origin;
};

// The compiled program. Value semantics: a copy has every table, record and
// instruction of its own; string constants are heap objects shared by copies.
struct JitChunk {
    std::vector<JitInst> code;
    std::vector<Value> constants;
    std::vector<std::string> strings;       // interned
    std::vector<std::string> global_names;  // interned; the VM's globals use the same indexes
    std::vector<JitFuncInfo> functions;
    std::vector<JitClassInfo> classes;
    std::uint16_t top_regs = 0;  // 0 means 256 to consumers
    // Where imported files' code lies, so errors can name the file. A nested
    // import's range lies inside its importer's. Not kept in bytecode files.
    std::vector<JitSourceRange> source_ranges;
    // Block-scoped registers of the top-level code (a top-level loop or
    // catch variable). Not kept in bytecode files.
    std::vector<JitScopedName> top_scoped_names;

    // The imported file instruction `index` came from; null for the main script.
    SourceOriginPtr origin_at(std::uint64_t index) const;

    // First index of an equal text, appending the text when there is none.
    int add_string(const std::string& text);
    int add_global(const std::string& name);
    // Always appends: constants are never shared between literals.
    int add_const(Value value);
    // The entry, or an empty text for a negative or too large index.
    const std::string& get_string(int index) const;

    // Empties every table (and the intern indexes).
    void clear();

private:
    JitInternIndex string_index_;
    JitInternIndex global_index_;
};
