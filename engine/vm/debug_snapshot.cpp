#include "vm/debug_snapshot.h"

#include <algorithm>
#include <utility>

#include "bytecode/chunk.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/objects.h"
#include "vm/vm.h"

namespace zevo::vm {

namespace {

// The record of a closure frame's function, or null when the index or the
// chunk does not give one. A lambda's record has an empty name: it still
// provides the registers, but not the frame's name.
const JitFuncInfo* function_record(const CallFrame& frame) {
    const GCClosure* c = frame.closure;
    if (!c || c->func_index < 0 || !frame.chunk) return nullptr;
    const auto idx = static_cast<std::size_t>(c->func_index);
    if (idx >= frame.chunk->functions.size()) return nullptr;
    return &frame.chunk->functions[idx];
}

std::string index_name(std::uint64_t i) {
    std::string s = "[";
    s += std::to_string(i);
    s += ']';
    return s;
}

JitDebugVar more_entry(std::uint64_t remaining) {
    JitDebugVar v;
    v.name = "...";
    v.value = std::to_string(remaining) + " more";
    return v;
}

JitDebugVar text_var(std::string name, std::string value) {
    JitDebugVar v;
    v.name = std::move(name);
    v.value = std::move(value);
    return v;
}

// Element children of tensor data or a gradient, at most the child limit.
template <class At>
void add_number_children(JitDebugVar& into, std::uint64_t count, At at) {
    const std::uint64_t shown = std::min<std::uint64_t>(count, kDebugMaxChildren);
    into.children.reserve(shown + (count > shown ? 1 : 0));
    for (std::uint64_t i = 0; i < shown; ++i)
        into.children.push_back(text_var(index_name(i), Value::number(at(i)).to_str()));
    if (count > shown) into.children.push_back(more_entry(count - shown));
}

void add_tensor_children(JitDebugVar& out, const GCTensor& t) {
    std::string shape = "[";
    for (std::size_t i = 0; i < t.shape.size(); ++i) {
        if (i) shape += ", ";
        shape += std::to_string(t.shape[i]);
    }
    shape += ']';
    out.children.push_back(text_var("shape", std::move(shape)));
    out.children.push_back(text_var("requires_grad", t.requires_grad ? "true" : "false"));

    JitDebugVar data = text_var("data", "[" + std::to_string(t.host.count) + " values]");
    if (t.host.host_valid) {
        // Elements are read only where the buffer really holds them.
        const std::uint64_t size = tensor_dtype_size(t.host.dtype);
        const std::uint64_t held = size == 0 ? 0 : t.host.bytes.size() / size;
        add_number_children(data, t.host.count, [&](std::uint64_t i) { return i < held ? t.host[i] : 0.0; });
    } else {
        data.value = "[CUDA device-resident; use autograd.data() to inspect]";
    }
    out.children.push_back(std::move(data));

    if (!t.grad.empty()) {
        JitDebugVar grad = text_var("grad", "[" + std::to_string(t.grad.size()) + " values]");
        add_number_children(grad, t.grad.size(), [&](std::uint64_t i) { return t.grad[i]; });
        out.children.push_back(std::move(grad));
    } else if (t.device_grad) {
        out.children.push_back(text_var("grad", "[CUDA device-resident; use autograd.grad() to inspect]"));
    }
}

// Registers 0..limit-1 named by names (empty names are temporaries).
void add_named_registers(std::vector<JitDebugVar>& out, const JitVM& vm, const CallFrame& frame,
                         const std::vector<std::string>& names, bool skip_empty) {
    const std::uint64_t limit = std::min<std::uint64_t>(names.size(), frame.nregs);
    const Value* regs = vm.stack + frame.base;
    for (std::uint64_t i = 0; i < limit; ++i) {
        if (frame.base + i >= JitVM::kStackSlots) break;
        if (skip_empty && names[i].empty()) continue;
        out.push_back(debug_var_for(vm, names[i], regs[i], 0));
    }
}

// What a closure captured, by the names the compiler resolved, with the
// current values (open upvalues read the live register). A name the
// callable also holds itself is its own register's.
void add_captured(std::vector<JitDebugVar>& out, const JitVM& vm, const GCClosure& closure,
                  const std::vector<std::string>& names) {
    const std::size_t n = std::min<std::size_t>(names.size(), closure.upvalues.size());
    for (std::size_t i = 0; i < n; ++i) {
        const GCUpvalue* uv = closure.upvalues[i];
        if (!uv || names[i].empty()) continue;
        if (std::any_of(out.begin(), out.end(), [&](const JitDebugVar& v) { return v.name == names[i]; })) continue;
        out.push_back(debug_var_for(vm, names[i], uv->location ? *uv->location : uv->closed, 0));
    }
}

// The block-scoped registers in scope at instruction `at` (a loop or catch
// variable, a local first assigned in a block). An inner scope's name wins
// over an outer one of the same name, and over the callable's own register
// of that name, which is not in use there.
void add_scoped_registers(std::vector<JitDebugVar>& out, const JitVM& vm, const CallFrame& frame,
                          const std::vector<JitScopedName>& scoped, std::uint64_t at) {
    const Value* regs = vm.stack + frame.base;
    for (const JitScopedName& s : scoped) {
        if (at < s.start || at >= s.end || s.reg >= frame.nregs || frame.base + s.reg >= JitVM::kStackSlots)
            continue;
        JitDebugVar var = debug_var_for(vm, s.name, regs[s.reg], 0);
        auto same = std::find_if(out.begin(), out.end(), [&](const JitDebugVar& v) { return v.name == s.name; });
        if (same != out.end())
            *same = std::move(var);  // entries come in definition order: later is inner
        else
            out.push_back(std::move(var));
    }
}

// The instruction a frame is at: for an outer frame its pending call, the
// one before its saved ip.
std::uint64_t pending_ip(const CallFrame& frame) { return frame.ip == 0 ? 0 : frame.ip - 1; }

// The line shown for an outer frame: that of its pending call, the
// instruction before its saved ip.
std::int32_t pending_line(const CallFrame& frame) {
    if (!frame.chunk || frame.chunk->code.empty()) return 0;
    const auto& code = frame.chunk->code;
    std::uint64_t idx = frame.ip == 0 ? 0 : frame.ip - 1;
    if (idx >= code.size()) idx = code.size() - 1;
    return code[idx].line;
}

}  // namespace

std::string debug_function_name(const CallFrame& frame) {
    if (frame.closure) {
        const JitFuncInfo* fn = function_record(frame);
        if (fn && !fn->name.empty()) return fn->name;
        if (!frame.closure->name.empty()) return frame.closure->name;
        return "<lambda>";
    }
    if (frame.method) return frame.method->name.empty() ? "<method>" : frame.method->name;
    return "<main>";
}

JitDebugVar debug_var_for(const JitVM& vm, const std::string& name, Value v, int depth) {
    JitDebugVar out;
    out.name = name;
    out.value = v.to_str();
    if (depth > kDebugMaxChildDepth || !v.is_obj()) return out;
    const int next = depth + 1;
    switch (v.obj_kind()) {
        case GC_ARRAY: {
            const auto& el = v.as_array()->elements;
            const std::size_t shown = std::min(el.size(), kDebugMaxChildren);
            out.children.reserve(shown + (el.size() > shown ? 1 : 0));
            for (std::size_t i = 0; i < shown; ++i) out.children.push_back(debug_var_for(vm, index_name(i), el[i], next));
            if (el.size() > shown) out.children.push_back(more_entry(el.size() - shown));
            break;
        }
        case GC_DICT: {
            const auto& entries = v.as_dict()->entries;
            std::vector<const std::pair<const std::string, Value>*> sorted;
            sorted.reserve(entries.size());
            for (const auto& kv : entries) sorted.push_back(&kv);
            // std::string orders bytes as unsigned chars.
            std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
            const std::size_t shown = std::min(sorted.size(), kDebugMaxChildren);
            out.children.reserve(shown + (sorted.size() > shown ? 1 : 0));
            for (std::size_t i = 0; i < shown; ++i)
                out.children.push_back(debug_var_for(vm, sorted[i]->first, sorted[i]->second, next));
            if (sorted.size() > shown) out.children.push_back(more_entry(sorted.size() - shown));
            break;
        }
        case GC_INSTANCE: {
            const GCInstance* inst = v.as_instance();
            auto cls = vm.classes.find(inst->type_name());
            if (cls == vm.classes.end()) {
                for (std::uint64_t i = 0; i < inst->fields.size; ++i)
                    out.children.push_back(debug_var_for(vm, index_name(i), inst->fields[i], next));
                break;
            }
            std::vector<std::pair<std::int32_t, const std::string*>> fields;
            fields.reserve(cls->second.field_index.size());
            for (const auto& [field, index] : cls->second.field_index) fields.emplace_back(index, &field);
            std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
                if (a.first != b.first) return a.first < b.first;
                return *a.second < *b.second;
            });
            for (const auto& [index, field] : fields) {
                if (index < 0 || static_cast<std::uint64_t>(index) >= inst->fields.size) continue;
                out.children.push_back(debug_var_for(vm, *field, inst->fields[static_cast<std::uint64_t>(index)], next));
            }
            break;
        }
        case GC_TENSOR:
            add_tensor_children(out, *v.as_tensor());
            break;
        default:  // strings, closures, upvalues
            break;
    }
    return out;
}

std::vector<JitDebugVar> debug_frame_locals(const JitVM& vm, const CallFrame& frame) {
    return debug_frame_locals(vm, frame, pending_ip(frame));
}

std::vector<JitDebugVar> debug_frame_locals(const JitVM& vm, const CallFrame& frame, std::uint64_t at) {
    std::vector<JitDebugVar> out;
    if (!vm.stack || frame.base >= JitVM::kStackSlots) return out;
    if (frame.closure) {
        if (const JitFuncInfo* fn = function_record(frame)) {
            // Records read from a bytecode file carry no register names:
            // show the parameters instead.
            if (fn->reg_names.empty()) add_named_registers(out, vm, frame, fn->params, false);
            else add_named_registers(out, vm, frame, fn->reg_names, true);
            add_captured(out, vm, *frame.closure, fn->upvalue_names);
            add_scoped_registers(out, vm, frame, fn->scoped_names, at);
            return out;
        }
    }
    if (frame.method) {
        add_named_registers(out, vm, frame, frame.method->reg_names, true);
        add_scoped_registers(out, vm, frame, frame.method->scoped_names, at);
    } else if (!frame.closure && frame.chunk) {
        // Top-level variables are globals; only its block-scoped registers
        // (a top-level loop or catch variable) are locals.
        add_scoped_registers(out, vm, frame, frame.chunk->top_scoped_names, at);
    }
    return out;
}

JitDebugSnapshot build_debug_snapshot(const JitVM& vm, const JitInst& in, std::uint64_t index,
                                      const CallFrame& current) {
    JitDebugSnapshot snap;
    snap.line = in.line;
    snap.ip = index;
    snap.function = debug_function_name(current);
    snap.locals = debug_frame_locals(vm, current, index);

    const std::uint64_t count = std::min<std::uint64_t>(vm.frame_count, JitVM::kMaxFrames);
    snap.frames.reserve(count);
    for (std::uint64_t k = count; k-- > 0;) {
        const CallFrame& fr = vm.frames[k];
        JitDebugFrame df;
        df.function = debug_function_name(fr);
        df.line = k + 1 == count ? in.line : pending_line(fr);
        df.locals = k + 1 == count ? snap.locals : debug_frame_locals(vm, fr);
        snap.frames.push_back(std::move(df));
    }

    if (const JitChunk* chunk = vm.current_chunk) {
        const std::size_t n = std::min(chunk->global_names.size(), vm.globals.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (i < vm.global_defined.size() && vm.global_defined[i])
                snap.globals.push_back(debug_var_for(vm, chunk->global_names[i], vm.globals[i], 0));
        }
    }
    return snap;
}

void debug_before_instruction(JitVM& vm, const JitInst& in, std::uint64_t index, const CallFrame& current) {
    if (!vm.debug_hook || !vm.debug_stops.stops_at(in.line)) return;
    const JitDebugSnapshot snap = build_debug_snapshot(vm, in, index, current);
    vm.debug_hook(snap);
}

void debug_note_uncaught(JitVM& vm) {
    JitDebugStops& stops = vm.debug_stops;
    if (!vm.debug_hook || !stops.on_exception || vm.frame_count == 0) return;
    const CallFrame& current = vm.frames[std::min<std::uint64_t>(vm.frame_count, JitVM::kMaxFrames) - 1];
    if (!current.chunk || current.chunk->code.empty()) return;
    // The innermost frame's saved ip is just past the instruction that threw.
    const auto& code = current.chunk->code;
    const std::uint64_t at = std::min<std::uint64_t>(pending_ip(current), code.size() - 1);
    if (code[at].line <= 0) return;
    // The position shown is where execution arrived at that line: the first
    // of the instructions of that line just before the one that threw.
    std::uint64_t arrived = at;
    while (arrived > 0 && code[arrived - 1].line == code[at].line) --arrived;
    stops.uncaught = build_debug_snapshot(vm, code[at], at, current);
    stops.uncaught.ip = arrived;
    stops.has_uncaught = true;
}

}  // namespace zevo::vm

bool JitDebugStops::stops_at(std::int32_t line) {
    if (line <= 0 || line == last_line) return false;
    last_line = line;
    return step || std::binary_search(lines.begin(), lines.end(), line);
}

void JitDebugStops::keep_lines_of(const JitChunk& chunk) {
    std::vector<std::int32_t> present;
    present.reserve(chunk.code.size());
    for (const JitInst& in : chunk.code) present.push_back(in.line);
    std::sort(present.begin(), present.end());
    std::erase_if(lines, [&](std::int32_t line) { return !std::binary_search(present.begin(), present.end(), line); });
}

void JitVM::debug_before_instruction(const JitChunk&, const JitInst& in, std::uint64_t index,
                                     const CallFrame& frame, const Value*) {
    zevo::vm::debug_before_instruction(*this, in, index, frame);
}

std::vector<JitDebugVar> JitVM::debug_frame_locals(const CallFrame& frame) const {
    return zevo::vm::debug_frame_locals(*this, frame);
}

JitDebugVar JitVM::debug_var_for(const std::string& name, Value value, int depth) const {
    return zevo::vm::debug_var_for(*this, name, value, depth);
}
