#include "bytecode/validator.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::size_t kMaxInstructions = 0x800000;
constexpr std::size_t kMaxTableEntries = 0x100000;
constexpr std::size_t kMaxFunctions = 0x40000;
constexpr std::size_t kMaxClasses = 0x10000;
constexpr std::int32_t kMaxUpvalueIndex = 65534;
constexpr std::size_t kMaxParams = 65535;
constexpr std::uint16_t kClassDefaultForm = 0x5346;
constexpr std::uint32_t kDefaultFunctionFrame = 32;
constexpr std::uint32_t kDefaultTopFrame = 256;
constexpr std::int32_t kTopLevel = -1;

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

    std::string label() const {
        if (func >= 0) return "function[" + std::to_string(func) + "]";
        return "class[" + std::to_string(cls) + "]." + *key;
    }
};

std::uint32_t frame_of(std::uint16_t nregs) noexcept { return nregs == 0 ? kDefaultFunctionFrame : nregs; }

// Start ascending, and for equal starts the longer range first, so an
// enclosing range always comes before what it holds.
void sort_spans(std::vector<Span>& spans) {
    std::stable_sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) {
        if (x.start != y.start) return x.start < y.start;
        return x.end > y.end;
    });
}

// Owner of every instruction: index of the innermost span holding it, or
// kTopLevel. Spans must be sorted and lie inside the code; empty ones hold
// nothing.
std::vector<std::int32_t> owner_table(const std::vector<Span>& sorted, std::size_t n) {
    std::vector<std::int32_t> owner(n, kTopLevel);
    std::vector<std::int32_t> open;
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (!open.empty() && sorted[static_cast<std::size_t>(open.back())].end <= i) open.pop_back();
        while (next < sorted.size() && sorted[next].start <= i) {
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
    bool has_local = false;
    bool has_outer = false;
    std::int64_t min_local = 0, max_local = 0;
    std::int64_t min_outer = 0, max_outer = 0;
};

CaptureNeeds capture_needs(const JitFuncInfo& fn) {
    CaptureNeeds n;
    for (const UpvalueDesc& uv : fn.upvalues) {
        if (uv.is_local == 1) {
            if (!n.has_local) n.min_local = n.max_local = uv.index;
            n.has_local = true;
            n.min_local = std::min<std::int64_t>(n.min_local, uv.index);
            n.max_local = std::max<std::int64_t>(n.max_local, uv.index);
        } else {
            if (!n.has_outer) n.min_outer = n.max_outer = uv.index;
            n.has_outer = true;
            n.min_outer = std::min<std::int64_t>(n.min_outer, uv.index);
            n.max_outer = std::max<std::int64_t>(n.max_outer, uv.index);
        }
    }
    return n;
}

class StructureCheck {
public:
    StructureCheck(const JitChunk& chunk, const std::string& path) : chunk_(chunk), path_(path) {}

    void run() {
        check_limits();
        check_globals();
        check_functions();
        check_classes();
        check_inheritance();
        check_nesting();
        owner_ = owner_table(spans_, chunk_.code.size());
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

    void check_limits() const {
        if (chunk_.code.size() > kMaxInstructions || chunk_.strings.size() > kMaxTableEntries ||
            chunk_.constants.size() > kMaxTableEntries || chunk_.global_names.size() > kMaxTableEntries ||
            chunk_.functions.size() > kMaxFunctions || chunk_.classes.size() > kMaxClasses) {
            fail("section count exceeds loader limit");
        }
    }

    void check_globals() const {
        std::unordered_set<std::string_view> seen;
        seen.reserve(chunk_.global_names.size());
        for (const std::string& name : chunk_.global_names) {
            if (!seen.insert(name).second) fail("duplicate global name '" + name + "'");
        }
    }

    void check_range(const Span& s) const {
        if (!(s.start < s.end && s.end <= chunk_.code.size())) fail("callable range is outside code: " + s.label());
    }

    void check_functions() {
        for (std::size_t i = 0; i < chunk_.functions.size(); ++i) {
            const JitFuncInfo& fn = chunk_.functions[i];
            for (const UpvalueDesc& uv : fn.upvalues) {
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
            if (!class_index_.emplace(cls.name, static_cast<std::int32_t>(j)).second) {
                fail("duplicate class name '" + cls.name + "'");
            }
            const std::size_t nslots = cls.field_defaults.size();
            if (cls.field_index.size() != nslots) fail("class field index/default counts differ: " + cls.name);
            std::vector<bool> used(nslots, false);
            for (const auto& [field, slot] : cls.field_index) {
                if (slot < 0 || static_cast<std::size_t>(slot) >= nslots) {
                    fail("class field index is out of range: " + cls.name + "." + field);
                }
                if (used[static_cast<std::size_t>(slot)]) fail("duplicate class field slot in " + cls.name);
                used[static_cast<std::size_t>(slot)] = true;
            }
            for (const auto& [key, m] : cls.methods) {
                if (key == field_init_key() && (!m.params.empty() || !m.defaults.empty())) {
                    fail("hidden field initializer must not have parameters: " + cls.name);
                }
                Span s;
                s.start = m.code_start;
                s.end = m.code_end;
                s.nregs = m.nregs;
                s.frame = frame_of(m.nregs);
                s.cls = static_cast<std::int32_t>(j);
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

    void check_inheritance() const {
        enum : std::uint8_t { Unvisited, OnPath, Done };
        std::vector<std::uint8_t> state(chunk_.classes.size(), Unvisited);
        std::vector<std::size_t> path;
        for (std::size_t j = 0; j < chunk_.classes.size(); ++j) {
            if (state[j] == Done) continue;
            path.clear();
            std::size_t k = j;
            for (;;) {
                state[k] = OnPath;
                path.push_back(k);
                const auto it = class_index_.find(chunk_.classes[k].parent);
                if (it == class_index_.end()) break;
                const auto p = static_cast<std::size_t>(it->second);
                if (state[p] == Done) break;
                if (state[p] == OnPath) {
                    fail("class inheritance cycle involving '" + chunk_.classes[p].name + "'");
                }
                k = p;
            }
            for (std::size_t c : path) state[c] = Done;
        }
    }

    void check_nesting() {
        sort_spans(spans_);
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < spans_.size(); ++i) {
            const Span& cur = spans_[i];
            while (!open.empty() && spans_[open.back()].end <= cur.start) open.pop_back();
            if (!open.empty()) {
                const Span& top = spans_[open.back()];
                if (top.start <= cur.start && cur.start < top.end && !(cur.start > top.start && cur.end <= top.end)) {
                    fail("overlapping callable ranges: " + top.label() + " and " + cur.label());
                }
            }
            open.push_back(i);
        }
    }

    // ---- per-instruction checks ------------------------------------------

    struct Frame {
        std::int32_t owner;
        std::uint32_t size;
        std::uint64_t start;
        std::uint64_t end;
    };

    Frame frame_at(std::size_t j) const {
        const std::int32_t o = owner_[j];
        if (o == kTopLevel) {
            return {o, chunk_.top_regs == 0 ? kDefaultTopFrame : chunk_.top_regs, 0, chunk_.code.size()};
        }
        const Span& s = spans_[static_cast<std::size_t>(o)];
        return {o, s.frame, s.start, s.end};
    }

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
        if (width != 0 && n > std::numeric_limits<std::uint64_t>::max() / width) {
            fail_at(j, std::string(role) + " count overflows");
        }
        if (base > f.size || f.size - base < n * width) fail_at(j, std::string(role) + " register window exceeds frame");
    }

    void target(std::size_t j, const Frame& f, std::int32_t t) const {
        if (t < 0 || static_cast<std::uint64_t>(t) < f.start || static_cast<std::uint64_t>(t) > f.end) {
            fail_at(j, "control-flow target escapes its frame");
        }
        const auto ut = static_cast<std::size_t>(t);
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
        if (f.owner == kTopLevel) return nullptr;
        const Span& s = spans_[static_cast<std::size_t>(f.owner)];
        return s.func >= 0 ? &chunk_.functions[static_cast<std::size_t>(s.func)] : nullptr;
    }

    void function_index(std::size_t j, std::int32_t idx) const {
        if (idx < 0 || static_cast<std::size_t>(idx) >= chunk_.functions.size()) {
            fail_at(j, "function table index is out of range");
        }
    }

    void lambda_captures(std::size_t j, const Frame& f, std::size_t fidx) {
        if (!captures_known_[fidx]) {
            captures_[fidx] = capture_needs(chunk_.functions[fidx]);
            captures_known_[fidx] = true;
        }
        const CaptureNeeds& need = captures_[fidx];
        const JitFuncInfo* enclosing = owner_function(f);
        const std::int64_t outer_count = enclosing ? static_cast<std::int64_t>(enclosing->upvalues.size()) : 0;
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
        if (in.op >= kJitOpCount) fail_at(j, "unknown opcode");
        const JitOp op = in.opcode();
        switch (op) {
        case JitOp::LOAD_CONST:
            reg(j, f, "destination", in.a);
            if (in.aux < 0 || static_cast<std::size_t>(in.aux) >= chunk_.constants.size()) {
                fail_at(j, "constant table index is out of range");
            }
            break;
        case JitOp::LOAD_NIL: reg(j, f, "destination", in.a); break;
        case JitOp::LOAD_BOOL:
            reg(j, f, "destination", in.a);
            if (in.aux != 0 && in.aux != 1) fail_at(j, "boolean operand must be 0 or 1");
            break;
        case JitOp::MOVE:
        case JitOp::NEG:
        case JitOp::BIT_NOT:
        case JitOp::LOGICAL_NOT:
        case JitOp::DICT_KEYS:
            reg(j, f, "destination", in.a);
            reg(j, f, "source", in.b);
            break;
        case JitOp::LOAD_GLOBAL:
            reg(j, f, "destination", in.a);
            global_index(j, in.aux);
            if (in.str != -1 && in.str != 1) fail_at(j, "LOAD_GLOBAL missing-value flag is invalid");
            break;
        case JitOp::STORE_GLOBAL:
            reg(j, f, "source", in.a);
            global_index(j, in.aux);
            break;
        case JitOp::LOAD_UPVAL:
        case JitOp::STORE_UPVAL: {
            reg(j, f, op == JitOp::LOAD_UPVAL ? "destination" : "source", in.a);
            const JitFuncInfo* fn = owner_function(f);
            if (!fn || in.aux < 0 || static_cast<std::size_t>(in.aux) >= fn->upvalues.size()) {
                fail_at(j, "upvalue access is not valid for this callable frame");
            }
            break;
        }
        case JitOp::ADD:
        case JitOp::SUB:
        case JitOp::MUL:
        case JitOp::DIV:
        case JitOp::MOD:
        case JitOp::BIT_AND:
        case JitOp::BIT_OR:
        case JitOp::BIT_XOR:
        case JitOp::LSHIFT:
        case JitOp::RSHIFT:
        case JitOp::CMP_EQ:
        case JitOp::CMP_NEQ:
        case JitOp::CMP_LT:
        case JitOp::CMP_LTE:
        case JitOp::CMP_GT:
        case JitOp::CMP_GTE:
        case JitOp::INDEX_GET:
        case JitOp::OP_IN:
            reg(j, f, "destination", in.a);
            reg(j, f, "left/source", in.b);
            reg(j, f, "right/key", in.c);
            break;
        case JitOp::JUMP: target(j, f, in.aux); break;
        case JitOp::JUMP_IF_FALSE:
        case JitOp::JUMP_IF_TRUE:
            reg(j, f, "condition", in.a);
            target(j, f, in.aux);
            break;
        case JitOp::CALL_FUNC:
            reg(j, f, "destination", in.a);
            reg(j, f, "callee", in.b);
            window(j, f, "argument", in.c, in.aux, 1);
            string_index(j, in.str, true);
            break;
        case JitOp::CALL_BUILTIN:
            reg(j, f, "destination", in.a);
            window(j, f, "builtin argument", in.b, in.aux, 1);
            string_index(j, in.str, false);
            break;
        case JitOp::METHOD_CALL:
            reg(j, f, "destination", in.a);
            reg(j, f, "receiver", in.b);
            if (in.aux < 0) fail_at(j, "method argument count is negative");
            if (f.size - in.b - 1u < static_cast<std::uint32_t>(in.aux)) {
                fail_at(j, "receiver and method argument register window exceeds frame");
            }
            string_index(j, in.str, false);
            break;
        case JitOp::SUPER_CALL:
            reg(j, f, "destination", in.a);
            window(j, f, "super argument", in.b, in.aux, 1);
            string_index(j, in.str, false);
            break;
        case JitOp::RETURN_VAL:
        case JitOp::OP_THROW: reg(j, f, "value", in.a); break;
        case JitOp::RETURN_NONE:
        case JitOp::TRY_END:
        case JitOp::HALT:
        case JitOp::NOP: break;
        case JitOp::MAKE_ARRAY:
            reg(j, f, "destination", in.a);
            window(j, f, "array element", in.b, in.aux, 1);
            break;
        case JitOp::MAKE_DICT:
            reg(j, f, "destination", in.a);
            window(j, f, "dict entry", in.b, in.aux, 2);
            break;
        case JitOp::INDEX_SET:
            reg(j, f, "collection", in.a);
            reg(j, f, "key", in.b);
            reg(j, f, "value", in.c);
            break;
        case JitOp::DOT_GET:
            reg(j, f, "destination", in.a);
            reg(j, f, "receiver", in.b);
            string_index(j, in.str, false);
            break;
        case JitOp::DOT_SET:
            reg(j, f, "receiver", in.a);
            reg(j, f, "value", in.b);
            string_index(j, in.str, false);
            break;
        case JitOp::NEW_INSTANCE:
            reg(j, f, "destination", in.a);
            window(j, f, "constructor argument", in.b, in.aux, 1);
            string_index(j, in.str, false);
            break;
        case JitOp::USE_LIB: string_index(j, in.str, false); break;
        case JitOp::DEF_FUNC:
            function_index(j, in.aux);
            if (in.str >= 0) global_index(j, in.str);
            break;
        case JitOp::MAKE_LAMBDA:
            reg(j, f, "destination", in.a);
            function_index(j, in.aux);
            lambda_captures(j, f, static_cast<std::size_t>(in.aux));
            break;
        case JitOp::DEF_CLASS:
            if (in.aux < 0 || static_cast<std::size_t>(in.aux) >= chunk_.classes.size()) {
                fail_at(j, "class table index is out of range");
            }
            global_index(j, in.str);
            if (chunk_.global_names[static_cast<std::size_t>(in.str)] !=
                chunk_.classes[static_cast<std::size_t>(in.aux)].name) {
                fail_at(j, "class table name does not match its global name");
            }
            if (in.c != 0 && in.c != kClassDefaultForm) fail_at(j, "class definition marker is invalid");
            break;
        case JitOp::TRY_BEGIN:
            reg(j, f, "catch value", in.a);
            target(j, f, in.aux);
            break;
        case JitOp::FOREACH_NEXT:
            reg(j, f, "value", in.a);
            reg(j, f, "iterator", in.b);
            reg(j, f, "collection", in.c);
            target(j, f, in.aux);
            break;
        case JitOp::PRINT:
        case JitOp::PRINT_NO_NL: window(j, f, "print argument", in.a, in.aux, 1); break;
        case JitOp::CLOSE_UPVALS: reg(j, f, "first closed", in.a); break;
        }
        check_fallthrough(j, f, op);
    }

    void check_fallthrough(std::size_t j, const Frame& f, JitOp op) const {
        switch (op) {
        case JitOp::JUMP:
        case JitOp::RETURN_VAL:
        case JitOp::RETURN_NONE:
        case JitOp::OP_THROW:
        case JitOp::HALT: return;
        default: break;
        }
        if (j + 1 < f.end && owner_[j + 1] != f.owner) fail_at(j, "fallthrough enters another callable frame");
    }

    const JitChunk& chunk_;
    const std::string& path_;
    std::vector<Span> spans_;
    std::unordered_map<std::string_view, std::int32_t> class_index_;
    std::vector<std::int32_t> owner_;
    std::vector<CaptureNeeds> captures_;
    std::vector<bool> captures_known_;
};

bool is_marker(const JitInst& in, std::uint16_t kind, std::size_t nparams) noexcept {
    return in.opcode() == JitOp::NOP && in.aux == kDefaultArgMarker && in.str == -1 && in.b == kind &&
           in.c == nparams;
}

}  // namespace

void validate_chunk_structure(const JitChunk& chunk, const std::string& path) { StructureCheck(chunk, path).run(); }

void validate_default_markers(const JitChunk& chunk, const std::string& path) {
    const std::size_t n = chunk.code.size();
    auto check_callable = [&](const std::string& label, std::uint64_t start, std::uint64_t end,
                              std::size_t nparams, std::uint16_t nregs, std::uint16_t kind) {
        if (end < start || end > n) throw std::runtime_error("Invalid callable bytecode range in " + path + ": " + label);
        if (start >= n || nparams > kMaxParams) return;
        if (!is_marker(chunk.code[start], kind, nparams)) return;
        // A method's frame also holds its receiver.
        const std::size_t needed = nparams + kind;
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
    sort_spans(spans);
    const std::vector<std::int32_t> owner = owner_table(spans, n);
    for (std::size_t k = 0; k < n; ++k) {
        const JitInst& in = chunk.code[k];
        if (in.opcode() != JitOp::DEF_CLASS || in.c != kClassDefaultForm) continue;
        if (in.aux < 0 || static_cast<std::size_t>(in.aux) >= chunk.classes.size()) {
            throw std::runtime_error("Invalid class-default marker class index in " + path);
        }
        const std::size_t nfields = chunk.classes[static_cast<std::size_t>(in.aux)].field_defaults.size();
        if (in.b != nfields) throw std::runtime_error("Invalid class-default marker field count in " + path);
        const std::uint32_t frame =
            owner[k] == kTopLevel ? chunk.top_regs : spans[static_cast<std::size_t>(owner[k])].nregs;
        if (frame < in.a + nfields) throw std::runtime_error("Invalid class-default marker register range in " + path);
    }
}
