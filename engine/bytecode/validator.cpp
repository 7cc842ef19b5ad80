/*
 * Rejects a chunk whose tables, callable ranges and operands do not fit together, by throwing a
 * runtime_error that names the path and the first fault met. StructureCheck goes through the
 * tables first and collects a Span for each callable, then shows that the spans nest and works out
 * which span owns each instruction. With that owner known, the operands of an instruction are
 * tested against the frame it runs in, led by the role table of the opcodes.
 * validate_default_markers is a separate pass over the marker at a callable's start and the
 * class-default form of DEF_CLASS, and gathers its own spans.
 */
#include "bytecode/validator.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bytecode/opcodes.h"

namespace {

// The caps on instructions, functions and classes keep their indexes well inside std::int32_t, the
// type that owners, jump targets and span indexes are stored in.
constexpr std::size_t kMaxInstructions = 0x800000;
constexpr std::size_t kMaxTableEntries = 0x100000;
constexpr std::size_t kMaxFunctions = 0x40000;
constexpr std::size_t kMaxClasses = 0x10000;
// Equal to the highest register that CompilerEnv::alloc_reg hands out.
constexpr std::int32_t kMaxUpvalueIndex = 65534;
constexpr std::size_t kMaxParams = 65535;
// The value of c in a DEF_CLASS that takes its field defaults from registers; an ordinary
// DEF_CLASS has 0 there.
constexpr std::uint16_t kClassDefaultForm = 0x5346;
constexpr std::uint32_t kDefaultFunctionFrame = 32;
constexpr std::uint32_t kDefaultTopFrame = 256;
// Negative, so it cannot be mistaken for an index into the spans.
constexpr std::int32_t kTopLevel = -1;

// The literal is split because a hex escape takes every hex digit that follows: written in one
// piece, the f of field_init would become part of the escape.
const std::string& field_init_key() {
    static const std::string key = std::string("\x1f") + "field_init";
    return key;
}

// One function or method: its range, its frame and where it came from.
struct Span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint32_t frame = 0;   // nregs, or 32 when 0
    std::uint16_t nregs = 0;   // as stored
    std::int32_t func = -1;    // function index, or -1 for a method
    std::int32_t cls = -1;     // class index of a method
    const std::string* key = nullptr;  // method map key

    // Needs either func, or both cls and key. The spans built in validate_default_markers set none
    // of them, so this must not be called on those.
    std::string label() const {
        if (func >= 0) return "function[" + std::to_string(func) + "]";
        return "class[" + std::to_string(cls) + "]." + *key;
    }
};

std::uint32_t frame_of(std::uint16_t nregs) noexcept { return nregs == 0 ? kDefaultFunctionFrame : nregs; }

// Start ascending, and for equal starts the longer range first, so an
// enclosing range always comes before what it holds.
void sort_spans(std::vector<Span>& spans) {
    // With ranges 0..20, 0..8 and 5..7 the order is as listed here. The sort is stable, so
    // identical ranges keep table order and the message about them does not vary.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) {
        if (x.start != y.start) return x.start < y.start;
        return x.end > y.end;
    });
}

// Owner of every instruction: index of the innermost span holding it, or
// kTopLevel. Spans must be sorted and lie inside the code; empty ones hold
// nothing.
std::vector<std::int32_t> owner_table(const std::vector<Span>& sorted, std::size_t n) {
    // One sweep over the code, with open as a stack of the spans around instruction i, innermost
    // last. For spans 0..10 and 3..6, instructions 0 to 2 and 6 to 9 belong to the first and 3 to
    // 5 to the second.
    std::vector<std::int32_t> owner(n, kTopLevel);
    std::vector<std::int32_t> open;
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (!open.empty() && sorted[static_cast<std::size_t>(open.back())].end <= i) open.pop_back();
        while (next < sorted.size() && sorted[next].start <= i) {
            // An empty span is stepped over without being pushed; it would otherwise sit on the
            // stack for an instruction it does not hold.
            if (sorted[next].start == i && sorted[next].end > i) open.push_back(static_cast<std::int32_t>(next));
            ++next;
        }
        if (!open.empty()) owner[i] = open.back();
    }
    return owner;
}

// What a function's upvalue list needs of the frame that creates the
// closure, summarised so MAKE_LAMBDA checks cost the same however often a
// function is instantiated.
struct CaptureNeeds {
    // The minimum and maximum of a kind mean something only when its flag is set.
    bool has_local = false;
    bool has_outer = false;
    std::int64_t min_local = 0, max_local = 0;
    std::int64_t min_outer = 0, max_outer = 0;
};

// Each index has to lie between 0 and a limit, so the extremes decide for the whole list: indexes
// 2, 7 and 4 fit exactly when 2 is not negative and 7 is below the limit.
CaptureNeeds capture_needs(const JitFuncInfo& fn) {
    CaptureNeeds n;
    for (const UpvalueDesc& uv : fn.upvalues) {
        if (uv.is_local == 1) {
            if (!n.has_local) n.min_local = n.max_local = uv.index;
            n.has_local = true;
            n.min_local = std::min<std::int64_t>(n.min_local, uv.index);
            n.max_local = std::max<std::int64_t>(n.max_local, uv.index);
        } else {
            // Every is_local value other than 1 counts as an outer upvalue; lambda_captures
            // divides the list the same way.
            if (!n.has_outer) n.min_outer = n.max_outer = uv.index;
            n.has_outer = true;
            n.min_outer = std::min<std::int64_t>(n.min_outer, uv.index);
            n.max_outer = std::max<std::int64_t>(n.max_outer, uv.index);
        }
    }
    return n;
}

// What the messages call each register field of an opcode; a Window
// field's label names its whole run, and `args` the arguments of a run
// counted after its first register.
struct FieldLabels {
    const char* a = nullptr;
    const char* b = nullptr;
    const char* c = nullptr;
    const char* args = nullptr;
};

struct FieldLabelTable {
    FieldLabels of[kJitOpCount];
};

// Evaluated at compile time. Fields without a register role keep a null label, so opcodes such as
// JUMP and HALT need no entry.
constexpr FieldLabelTable field_labels() {
    constexpr FieldLabels result{"destination"};
    constexpr FieldLabels unary{"destination", "source"};
    constexpr FieldLabels binary{"destination", "left/source", "right/key"};
    constexpr FieldLabels source{"source"};
    constexpr FieldLabels value{"value"};
    FieldLabelTable t;
    // Relies on the opcodes from ADD to CMP_GTE being neighbours in the list and all having a
    // destination and two sources.
    for (int op = static_cast<int>(JitOp::ADD); op <= static_cast<int>(JitOp::CMP_GTE); ++op) t.of[op] = binary;
    const auto set = [&t](JitOp op, FieldLabels l) { t.of[static_cast<int>(op)] = l; };
    set(JitOp::LOAD_CONST, result);
    set(JitOp::LOAD_NIL, result);
    set(JitOp::LOAD_BOOL, result);
    set(JitOp::MOVE, unary);
    set(JitOp::LOAD_GLOBAL, result);
    set(JitOp::STORE_GLOBAL, source);
    set(JitOp::LOAD_UPVAL, result);
    set(JitOp::STORE_UPVAL, source);
    set(JitOp::NEG, unary);
    set(JitOp::BIT_NOT, unary);
    set(JitOp::LOGICAL_NOT, unary);
    set(JitOp::JUMP_IF_FALSE, {"condition"});
    set(JitOp::JUMP_IF_TRUE, {"condition"});
    set(JitOp::CALL_FUNC, {"destination", "callee", "argument"});
    set(JitOp::CALL_BUILTIN, {"destination", "builtin argument"});
    set(JitOp::METHOD_CALL, {"destination", "receiver", nullptr, "method argument"});
    set(JitOp::SUPER_CALL, {"destination", "super argument"});
    set(JitOp::RETURN_VAL, value);
    set(JitOp::MAKE_ARRAY, {"destination", "array element"});
    set(JitOp::MAKE_DICT, {"destination", "dict entry"});
    set(JitOp::INDEX_GET, binary);
    set(JitOp::INDEX_SET, {"collection", "key", "value"});
    set(JitOp::DOT_GET, {"destination", "receiver"});
    set(JitOp::DOT_SET, {"receiver", "value"});
    set(JitOp::OP_IN, binary);
    set(JitOp::NEW_INSTANCE, {"destination", "constructor argument"});
    set(JitOp::MAKE_LAMBDA, result);
    set(JitOp::TRY_BEGIN, {"catch value"});
    set(JitOp::OP_THROW, value);
    set(JitOp::FOREACH_NEXT, {"value", "iterator", "collection"});
    set(JitOp::DICT_KEYS, unary);
    set(JitOp::PRINT, {"print argument"});
    set(JitOp::PRINT_NO_NL, {"print argument"});
    set(JitOp::CLOSE_UPVALS, {"first closed"});
    return t;
}

constexpr FieldLabelTable kFieldLabels = field_labels();

// Every register field the table gives a role has a label here, and no
// other; a run counted after its register has one for its arguments.
constexpr bool labels_match_roles() {
    // A missing label would be a null pointer turned into a std::string when a message is built,
    // which is undefined behaviour; a needless one would hide a mismatch with the role table.
    for (int op = 0; op < kJitOpCount; ++op) {
        const OpOperands& o = kJitOpOperands[op];
        const FieldLabels& l = kFieldLabels.of[op];
        if ((o.a != OperandRole::None) != (l.a != nullptr) || (o.b != OperandRole::None) != (l.b != nullptr) ||
            (o.c != OperandRole::None) != (l.c != nullptr) || (o.aux == IndexRole::Args) != (l.args != nullptr)) {
            return false;
        }
    }
    return true;
}
// An opcode added to the list without its labels stops the build here.
static_assert(labels_match_roles());

// Holds references to the chunk and the path, so both must outlive it. The spans pile up in a
// member, so an object is good for one run.
class StructureCheck {
public:
    StructureCheck(const JitChunk& chunk, const std::string& path) : chunk_(chunk), path_(path) {}

    // The order matters. The size limits bound the work that follows, the function and class
    // checks fill spans_ with ranges known to lie inside the code, check_nesting sorts them, and
    // only then can owner_table use them. The instruction checks come last because they index the
    // tables and owners prepared before.
    void run() {
        check_limits();
        check_globals();
        check_functions();
        check_classes();
        check_nesting();
        owner_ = owner_table(spans_, chunk_.code.size());
        // Filled in by lambda_captures the first time a function is instantiated.
        captures_.resize(chunk_.functions.size());
        captures_known_.assign(chunk_.functions.size(), false);
        for (std::size_t j = 0; j < chunk_.code.size(); ++j) check_instruction(j);
    }

private:
    [[noreturn]] void fail(const std::string& detail) const {
        throw std::runtime_error("Invalid bytecode in " + path_ + ": " + detail);
    }
    [[noreturn]] void fail_at(std::size_t j, const std::string& text) const {
        fail("instruction " + std::to_string(j) + ": " + text);
    }

    // A count equal to its limit is still accepted.
    void check_limits() const {
        if (chunk_.code.size() > kMaxInstructions || chunk_.strings.size() > kMaxTableEntries ||
            chunk_.constants.size() > kMaxTableEntries || chunk_.global_names.size() > kMaxTableEntries ||
            chunk_.functions.size() > kMaxFunctions || chunk_.classes.size() > kMaxClasses) {
            fail("section count exceeds loader limit");
        }
    }

    void check_globals() const {
        // The views point at the names in the chunk, which stays unchanged here, so no string is
        // copied.
        std::unordered_set<std::string_view> seen;
        seen.reserve(chunk_.global_names.size());
        for (const std::string& name : chunk_.global_names) {
            if (!seen.insert(name).second) fail("duplicate global name '" + name + "'");
        }
    }

    // The end is exclusive and may equal the code size. An empty range is refused too, so each
    // span kept by this class owns at least its first instruction or shares it with a nested one.
    void check_range(const Span& s) const {
        if (!(s.start < s.end && s.end <= chunk_.code.size())) fail("callable range is outside code: " + s.label());
    }

    void check_functions() {
        for (std::size_t i = 0; i < chunk_.functions.size(); ++i) {
            const JitFuncInfo& fn = chunk_.functions[i];
            for (const UpvalueDesc& uv : fn.upvalues) {
                // Only the upper bound is tested here; lambda_captures compares the index with the
                // actual frame, negative values included, where a MAKE_LAMBDA names the function.
                if (uv.index > kMaxUpvalueIndex) {
                    fail("upvalue index exceeds VM register/index range in function[" + std::to_string(i) + "]");
                }
            }
            Span s;
            s.start = fn.code_start;
            s.end = fn.code_end;
            s.nregs = fn.nregs;
            s.frame = frame_of(fn.nregs);
            s.func = static_cast<std::int32_t>(i);
            check_range(s);
            // Parameters have to fit in the frame's registers. A function stored with nregs 0 has
            // a frame of 32, so 32 parameters pass and 33 fail.
            if (fn.params.size() > kMaxParams || fn.params.size() > s.frame) {
                fail("parameter registers exceed frame: " + s.label());
            }
            if (fn.defaults.size() > fn.params.size()) fail("too many parameter defaults: " + s.label());
            spans_.push_back(s);
        }
    }

    void check_classes() {
        for (std::size_t j = 0; j < chunk_.classes.size(); ++j) {
            const JitClassInfo& cls = chunk_.classes[j];
            if (cls.name.empty()) fail("class[" + std::to_string(j) + "] has an empty name");
            // A name may be defined again and parents may loop: each
            // DEF_CLASS replaces the name's entry and every walk of the
            // parent chain at run time is bounded.
            const std::size_t nslots = cls.field_defaults.size();
            if (cls.field_index.size() != nslots) fail("class field index/default counts differ: " + cls.name);
            // With as many entries as slots, each in range and none repeated, the fields map one
            // to one onto the slots. For three slots, the entries 0, 2, 2 fail at the second 2,
            // which also means that slot 1 could not have been left out unseen.
            std::vector<bool> used(nslots, false);
            for (const auto& [field, slot] : cls.field_index) {
                if (slot < 0 || static_cast<std::size_t>(slot) >= nslots) {
                    fail("class field index is out of range: " + cls.name + "." + field);
                }
                if (used[static_cast<std::size_t>(slot)]) fail("duplicate class field slot in " + cls.name);
                used[static_cast<std::size_t>(slot)] = true;
            }
            for (const auto& [key, m] : cls.methods) {
                // The test is on the map key, so it applies to this one hidden method and not to a
                // method that merely has a similar name.
                if (key == field_init_key() && (!m.params.empty() || !m.defaults.empty())) {
                    fail("hidden field initializer must not have parameters: " + cls.name);
                }
                Span s;
                s.start = m.code_start;
                s.end = m.code_end;
                s.nregs = m.nregs;
                s.frame = frame_of(m.nregs);
                s.cls = static_cast<std::int32_t>(j);
                // The loop variable refers to the key inside the map, so the pointer stays good as
                // long as the chunk does.
                s.key = &key;
                check_range(s);
                // Register 0 holds the receiver.
                if (m.params.size() > kMaxParams || m.params.size() + 1 > s.frame) {
                    fail("parameter registers exceed frame: " + s.label());
                }
                if (m.defaults.size() > m.params.size()) fail("too many parameter defaults: " + s.label());
                spans_.push_back(s);
            }
        }
    }

    // Walks the sorted spans with a stack of those still open, and compares each new span with the
    // innermost one. That is enough, because the spans further down the stack already hold the
    // innermost.
    void check_nesting() {
        sort_spans(spans_);
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < spans_.size(); ++i) {
            const Span& cur = spans_[i];
            while (!open.empty() && spans_[open.back()].end <= cur.start) open.pop_back();
            if (!open.empty()) {
                const Span& top = spans_[open.back()];
                // Sorting and the pops above settle the first two conditions; the last one
                // decides. A nested range must start after the outer one and end no later: inside
                // 0..10, the range 5..10 passes, while 5..12 and 0..4 are refused.
                if (top.start <= cur.start && cur.start < top.end && !(cur.start > top.start && cur.end <= top.end)) {
                    fail("overlapping callable ranges: " + top.label() + " and " + cur.label());
                }
            }
            // The index refers to the sorted order, the same order that the owner table uses
            // later.
            open.push_back(i);
        }
    }

    // ---- per-instruction checks ------------------------------------------

    struct Frame {
        // What an instruction's operands are measured against: the owning span or kTopLevel, the
        // number of registers, and the range of code with an exclusive end.
        std::int32_t owner;
        std::uint32_t size;
        std::uint64_t start;
        std::uint64_t end;
    };

    // Code outside all callables gets the whole chunk as its range, and a frame of 256 registers
    // when top_regs is 0.
    Frame frame_at(std::size_t j) const {
        const std::int32_t o = owner_[j];
        if (o == kTopLevel) {
            return {o, chunk_.top_regs == 0 ? kDefaultTopFrame : chunk_.top_regs, 0, chunk_.code.size()};
        }
        const Span& s = spans_[static_cast<std::size_t>(o)];
        return {o, s.frame, s.start, s.end};
    }

    // Registers count from 0, so a frame of 32 takes R0 to R31 and refuses R32.
    void reg(std::size_t j, const Frame& f, const char* role, std::uint32_t r) const {
        if (r >= f.size) {
            fail_at(j, std::string(role) + " register R" + std::to_string(r) + " exceeds frame size " +
                           std::to_string(f.size));
        }
    }

    void window(std::size_t j, const Frame& f, const char* role, std::uint32_t base, std::int64_t count,
                std::uint64_t width) const {
        if (count < 0) fail_at(j, std::string(role) + " count is negative");
        const auto n = static_cast<std::uint64_t>(count);
        // Guards the multiplication below, which could otherwise wrap to a small number and pass.
        if (width != 0 && n > std::numeric_limits<std::uint64_t>::max() / width) {
            fail_at(j, std::string(role) + " count overflows");
        }
        // Subtracting after the base test avoids a sum that could wrap. In a frame of 32 with base
        // 30, one pair needs two registers and fits, but two pairs need four and fail. An empty
        // run may even start at 32, just past the last register.
        if (base > f.size || f.size - base < n * width) fail_at(j, std::string(role) + " register window exceeds frame");
    }

    // A target equal to the frame's end is accepted; there is no instruction of the frame there,
    // so the owner is not looked up.
    void target(std::size_t j, const Frame& f, std::int32_t t) const {
        if (t < 0 || static_cast<std::uint64_t>(t) < f.start || static_cast<std::uint64_t>(t) > f.end) {
            fail_at(j, "control-flow target escapes its frame");
        }
        const auto ut = static_cast<std::size_t>(t);
        // Being inside the range is not enough, since a nested callable lies in it as well. With a
        // function at 10..20 in top-level code, a top-level jump to 12 is refused and one to 20 is
        // accepted, if no other callable begins there.
        if (ut < f.end && owner_[ut] != f.owner) fail_at(j, "control-flow target enters another callable frame");
    }

    void string_index(std::size_t j, std::int32_t s, bool none_allowed) const {
        if (none_allowed && s == -1) return;
        if (s < 0 || static_cast<std::size_t>(s) >= chunk_.strings.size()) {
            fail_at(j, "string table index is out of range");
        }
    }

    void global_index(std::size_t j, std::int32_t g) const {
        if (g < 0 || static_cast<std::size_t>(g) >= chunk_.global_names.size()) {
            fail_at(j, "global table index is out of range");
        }
    }

    // The function record behind an owner, or null for top level and methods.
    const JitFuncInfo* owner_function(const Frame& f) const {
        // The owner has to be tested before it is used as an index, because kTopLevel is negative.
        if (f.owner == kTopLevel) return nullptr;
        const Span& s = spans_[static_cast<std::size_t>(f.owner)];
        return s.func >= 0 ? &chunk_.functions[static_cast<std::size_t>(s.func)] : nullptr;
    }

    void function_index(std::size_t j, std::int32_t idx) const {
        if (idx < 0 || static_cast<std::size_t>(idx) >= chunk_.functions.size()) {
            fail_at(j, "function table index is out of range");
        }
    }

    // Compares the function's capture summary with the frame creating the closure. The caller must
    // have checked fidx already.
    void lambda_captures(std::size_t j, const Frame& f, std::size_t fidx) {
        if (!captures_known_[fidx]) {
            captures_[fidx] = capture_needs(chunk_.functions[fidx]);
            captures_known_[fidx] = true;
        }
        const CaptureNeeds& need = captures_[fidx];
        const JitFuncInfo* enclosing = owner_function(f);
        // Top-level code and methods have no upvalues of their own, so a function created there
        // can capture registers only; any outer capture fails against a count of 0.
        const std::int64_t outer_count = enclosing ? static_cast<std::int64_t>(enclosing->upvalues.size()) : 0;
        // The limits are compared as 64-bit signed values, so a negative index is not turned into
        // a large unsigned one.
        const bool locals_ok = !need.has_local || (need.min_local >= 0 && need.max_local < f.size);
        const bool outer_ok = !need.has_outer || (need.min_outer >= 0 && need.max_outer < outer_count);
        if (locals_ok && outer_ok) return;
        // Something fails: the first failing descriptor names the fault.
        for (const UpvalueDesc& uv : chunk_.functions[fidx].upvalues) {
            if (uv.is_local == 1) {
                if (uv.index < 0 || static_cast<std::uint32_t>(uv.index) >= f.size) {
                    fail_at(j, "lambda captures a register outside the enclosing frame");
                }
            } else if (uv.index < 0 || uv.index >= outer_count) {
                fail_at(j, "lambda captures an upvalue outside the enclosing closure");
            }
        }
    }

    void check_instruction(std::size_t j) {
        const JitInst& in = chunk_.code[j];
        const Frame f = frame_at(j);
        // Comes before all lookups by opcode, because the role, label and flow tables end at
        // kJitOpCount.
        if (in.op >= kJitOpCount) fail_at(j, "unknown opcode");
        const JitOp op = in.opcode();
        const OpOperands& o = jit_op_operands(op);
        const FieldLabels& labels = kFieldLabels.of[in.op];
        check_field(j, f, in, o.a, in.a, labels.a);
        check_field(j, f, in, o.b, in.b, labels.b);
        check_field(j, f, in, o.c, in.c, labels.c);
        check_index(j, f, o.aux, in.aux);
        check_index(j, f, o.str, in.str);
        // The Func role made check_index prove that aux is a valid function index, so the cast
        // cannot produce a wild one.
        if (op == JitOp::MAKE_LAMBDA) lambda_captures(j, f, static_cast<std::size_t>(in.aux));
        if (op == JitOp::DEF_CLASS) {
            // Both lookups are in range because check_index has just tested aux as a Class and str
            // as a Global.
            if (chunk_.global_names[static_cast<std::size_t>(in.str)] !=
                chunk_.classes[static_cast<std::size_t>(in.aux)].name) {
                fail_at(j, "class table name does not match its global name");
            }
            if (in.c != 0 && in.c != kClassDefaultForm) fail_at(j, "class definition marker is invalid");
        }
        check_fallthrough(j, f, op);
    }

    // A register field; a Window field with a counted aux is the whole run.
    void check_field(std::size_t j, const Frame& f, const JitInst& in, OperandRole role, std::uint32_t r,
                     const char* label) const {
        if (role == OperandRole::None) return;
        const IndexRole count = jit_op_operands(in.opcode()).aux;
        // A Window without a count, as in CLOSE_UPVALS, runs to the top of the frame, so testing
        // its first register covers it.
        if (role != OperandRole::Window || count == IndexRole::None) {
            reg(j, f, label, r);
            return;
        }
        if (count == IndexRole::Args) {
            // The Window field's register, then the arguments after it.
            const char* args = kFieldLabels.of[in.op].args;
            reg(j, f, label, r);
            if (in.aux < 0) fail_at(j, std::string(args) + " count is negative");
            // The reg call has shown that r is below the frame size, so the subtraction cannot
            // wrap. In a frame of 8 with the receiver in R5, two registers remain: aux 2 passes
            // and 3 fails.
            if (f.size - r - 1u < static_cast<std::uint32_t>(in.aux)) {
                fail_at(j, std::string(label) + " and " + args + " register window exceeds frame");
            }
            return;
        }
        // Each pair takes two registers, so the width doubles the count for MAKE_DICT.
        window(j, f, label, r, in.aux, count == IndexRole::Pairs ? 2 : 1);
    }

    // What aux or str names, by its role; counts were checked with their run.
    void check_index(std::size_t j, const Frame& f, IndexRole role, std::int32_t v) const {
        switch (role) {
        case IndexRole::None:
        case IndexRole::Count:
        case IndexRole::Pairs:
        case IndexRole::Args: return;
        case IndexRole::Const:
            if (v < 0 || static_cast<std::size_t>(v) >= chunk_.constants.size()) {
                fail_at(j, "constant table index is out of range");
            }
            return;
        case IndexRole::Global: global_index(j, v); return;
        case IndexRole::OptGlobal:
            // Negative values mean that there is no global name, so they pass without a lookup.
            if (v >= 0) global_index(j, v);
            return;
        case IndexRole::Upval: {
            // The index refers to the closure of the function owning the instruction, so upvalue
            // access in a method or in top-level code is refused whatever the index.
            const JitFuncInfo* fn = owner_function(f);
            if (!fn || v < 0 || static_cast<std::size_t>(v) >= fn->upvalues.size()) {
                fail_at(j, "upvalue access is not valid for this callable frame");
            }
            return;
        }
        case IndexRole::Func: function_index(j, v); return;
        case IndexRole::Class:
            if (v < 0 || static_cast<std::size_t>(v) >= chunk_.classes.size()) {
                fail_at(j, "class table index is out of range");
            }
            return;
        case IndexRole::String: string_index(j, v, false); return;
        case IndexRole::OptString: string_index(j, v, true); return;
        case IndexRole::Jump:
        // A handler obeys the same rule as a jump: it has to stay in the frame that sets it up.
        case IndexRole::Handler: target(j, f, v); return;
        case IndexRole::Bool:
            if (v != 0 && v != 1) fail_at(j, "boolean operand must be 0 or 1");
            return;
        case IndexRole::Flag:
            if (v != -1 && v != 1) fail_at(j, "LOAD_GLOBAL missing-value flag is invalid");
            return;
        }
    }

    // Keeps straight-line flow from running into a nested callable's body. With a function at
    // 10..20, instruction 9 of the surrounding code must be one that leaves, such as a JUMP to 20.
    void check_fallthrough(std::size_t j, const Frame& f, JitOp op) const {
        if (!jit_op_falls_through(op)) return;
        if (j + 1 < f.end && owner_[j + 1] != f.owner) fail_at(j, "fallthrough enters another callable frame");
    }

    const JitChunk& chunk_;
    const std::string& path_;
    std::vector<Span> spans_;
    // Holds indexes into spans_ as sorted by check_nesting, so spans_ must not be reordered or
    // changed once this is built.
    std::vector<std::int32_t> owner_;
    std::vector<CaptureNeeds> captures_;
    std::vector<bool> captures_known_;
};

// The marker is a NOP whose spare fields carry data: b tells a function (0) from a method (1), and
// c repeats the parameter count. If any of these differs, the instruction is treated as a plain
// NOP.
bool is_marker(const JitInst& in, std::uint16_t kind, std::size_t nparams) noexcept {
    return in.opcode() == JitOp::NOP && in.aux == kDefaultArgMarker && in.str == -1 && in.b == kind &&
           in.c == nparams;
}

}  // namespace

void validate_chunk_structure(const JitChunk& chunk, const std::string& path) { StructureCheck(chunk, path).run(); }

void validate_default_markers(const JitChunk& chunk, const std::string& path) {
    const std::size_t n = chunk.code.size();
    // Tests one callable. The range test also serves the owner table built further down, which
    // needs every range to end inside the code.
    auto check_callable = [&](const std::string& label, std::uint64_t start, std::uint64_t end,
                              std::size_t nparams, std::uint16_t nregs, std::uint16_t kind) {
        if (end < start || end > n) throw std::runtime_error("Invalid callable bytecode range in " + path + ": " + label);
        // An empty range at the end of the code has no first instruction to read, and a parameter
        // count above 65535 cannot match the 16-bit c.
        if (start >= n || nparams > kMaxParams) return;
        if (!is_marker(chunk.code[start], kind, nparams)) return;
        // A method's frame also holds its receiver.
        const std::size_t needed = nparams + kind;
        // Uses nregs as stored, without the default frame of 32, so a callable that has a marker
        // and nregs 0 is refused.
        if (!(chunk.code[start].a < nregs && nregs >= needed)) {
            throw std::runtime_error("Invalid default-argument marker register in " + path + ": " + label);
        }
    };
    for (std::size_t i = 0; i < chunk.functions.size(); ++i) {
        const JitFuncInfo& fn = chunk.functions[i];
        check_callable("function[" + std::to_string(i) + "]", fn.code_start, fn.code_end, fn.params.size(), fn.nregs, 0);
    }
    for (std::size_t j = 0; j < chunk.classes.size(); ++j) {
        for (const auto& [key, m] : chunk.classes[j].methods) {
            check_callable("class[" + std::to_string(j) + "]." + key, m.code_start, m.code_end, m.params.size(),
                           m.nregs, 1);
        }
    }

    // The class-default form of DEF_CLASS reads its field defaults from
    // registers of the frame that holds it. The compiler never emits it, so
    // the owner table is only built when one is present.
    bool any = false;
    for (const JitInst& in : chunk.code) {
        if (in.opcode() == JitOp::DEF_CLASS && in.c == kClassDefaultForm) {
            any = true;
            break;
        }
    }
    if (!any) return;
    // Only the range and the register count are filled in, which is what owner_table and the frame
    // lookup below read.
    std::vector<Span> spans;
    for (const JitFuncInfo& fn : chunk.functions) {
        Span s;
        s.start = fn.code_start;
        s.end = fn.code_end;
        s.nregs = fn.nregs;
        spans.push_back(s);
    }
    for (const JitClassInfo& cls : chunk.classes) {
        for (const auto& [key, m] : cls.methods) {
            Span s;
            s.start = m.code_start;
            s.end = m.code_end;
            s.nregs = m.nregs;
            spans.push_back(s);
        }
    }
    // The owners are indexes into this sorted order, so the sort must come before owner_table and
    // nothing may move the spans afterwards.
    sort_spans(spans);
    const std::vector<std::int32_t> owner = owner_table(spans, n);
    for (std::size_t k = 0; k < n; ++k) {
        const JitInst& in = chunk.code[k];
        if (in.opcode() != JitOp::DEF_CLASS || in.c != kClassDefaultForm) continue;
        // This pass makes its own test of the class index before using it, rather than counting on
        // the structure check having run.
        if (in.aux < 0 || static_cast<std::size_t>(in.aux) >= chunk.classes.size()) {
            throw std::runtime_error("Invalid class-default marker class index in " + path);
        }
        const std::size_t nfields = chunk.classes[static_cast<std::size_t>(in.aux)].field_defaults.size();
        // In this form b repeats the class's number of field defaults, and the two must agree.
        if (in.b != nfields) throw std::runtime_error("Invalid class-default marker field count in " + path);
        // The stored counts are used here as well, so a 0 means no registers and not the default
        // of 32 or 256.
        const std::uint32_t frame =
            owner[k] == kTopLevel ? chunk.top_regs : spans[static_cast<std::size_t>(owner[k])].nregs;
        // The defaults fill nfields registers starting at a: with a 4 and three fields they are R4
        // to R6, so a frame of 7 is enough and one of 6 is refused.
        if (frame < in.a + nfields) throw std::runtime_error("Invalid class-default marker register range in " + path);
    }
}
