// VM state, frames, argument binding, `run` and `call_callable`.
#include "vm/vm.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iostream>

#include "bytecode/dump.h"
#include "vm/exec_building.h"
#include "vm/gc.h"
#include "vm/machine_stack_check.h"
#include "jit/native_compiler.h"
#include "jit/native_entry.h"
#include "platform/virtual_memory.h"
#include "stdlib/autograd/tensor_memory.h"
#include "vm/error_origin.h"
#include "vm/error_texts.h"
#include "vm/objects.h"
#include "vm/string_bytes.h"

namespace {

// Both limits raise this one text: too many frames in push_frame and too few free slots in
// alloc_frame_regs.
constexpr const char* kStackOverflow = zevo::errors::ko::StackOverflow.message;

// Saves the thread's tensor collection callback, installs the VM's, and
// puts the old one back however the run ends.
class TensorCallbackScope {
public:
    // The initialisers read the old callback and context before the body overwrites them, so a run
    // nested inside another saves the outer run's values and gives them back when it ends.
    explicit TensorCallbackScope(JitVM* vm)
        : saved_callback_(ZevoStd::ag_gc_callback_storage()),
          saved_context_(ZevoStd::ag_gc_callback_context_storage()) {
        ZevoStd::ag_gc_callback_storage() = &JitVM::tensor_gc_callback;
        ZevoStd::ag_gc_callback_context_storage() = vm;
        // Native loops test only their countdown: string pressure ends it.
        saved_countdown_ = GC::string_pressure_countdown;
        GC::string_pressure_countdown = &vm->native_safepoints;
    }
    ~TensorCallbackScope() {
        ZevoStd::ag_gc_callback_storage() = saved_callback_;
        ZevoStd::ag_gc_callback_context_storage() = saved_context_;
        GC::string_pressure_countdown = saved_countdown_;
    }
    // A copy would put the saved values back a second time, possibly after another run had
    // installed its own.
    TensorCallbackScope(const TensorCallbackScope&) = delete;
    TensorCallbackScope& operator=(const TensorCallbackScope&) = delete;

private:
    ZevoStd::AgGcCallback saved_callback_;
    void* saved_context_;
    std::uint32_t* saved_countdown_;
};

}  // namespace

namespace {

// The pad keeps whole-width clears inside the mapping. A window of 3 registers starting at slot
// 131069 ends exactly at kStackSlots (131072), yet fill_exact_window clears 8 slots and so writes
// 5 past it.
constexpr std::size_t kStackBytes = (JitVM::kStackSlots + kCallWindowPad) * sizeof(Value);

}  // namespace

// The stack is mapped, not filled: its pages read as number zero until
// touched, and every frame initialises its own window before use, so a run
// pays only for the depth it reaches.
JitVM::JitVM()
    : stack(static_cast<Value*>(zevo_map_zeroed(kStackBytes))),
      frames_view(frames),
      frame_count_view(&frame_count) {
    // Untouched pages are zero bytes, so they read as number zero only while that value's bit
    // pattern is 0.
    static_assert(Value::number(0.0).bits == 0);
}

JitVM::~JitVM() { zevo_unmap(stack, kStackBytes); }

// ---- frames and registers ---------------------------------------------------

CallFrame& JitVM::push_frame(int line) {
    // The 512th record is still granted and the next request throws. The record comes back as its
    // last user left it, so the caller has to write each field.
    if (frame_count >= kMaxFrames) throw JitThrow(kStackOverflow, line);
    return frames[frame_count++];
}

// Reserves `count` slots at `top` and returns the index of the first. Nothing changes when it
// throws; on success the caller gives the slots back by resetting `top`.
std::uint64_t JitVM::alloc_frame_regs(std::uint64_t count, int line) {
    // Testing `top` first keeps the subtraction from wrapping, and subtracting avoids an overflow
    // in top + count. With top at 131000 there are 72 slots left: a count of 72 passes, 73 throws.
    if (top > kStackSlots || kStackSlots - top < count) throw JitThrow(kStackOverflow, line);
    const std::uint64_t base = top;
    // Slots below `top` are scanned by the collector, and ended frames leave old values behind, so
    // the window is cleared before anything can read it.
    std::fill_n(stack + base, count, Value::number(0.0));
    top = base + count;
    return base;
}

// Closes each open upvalue at or above `slot` and compacts the others in place, keeping their
// creation order. With upvalues on slots 10, 14 and 20, closing from 14 detaches the last two and
// leaves the one on 10.
void JitVM::close_upvalues(const Value* slot) {
    auto keep = open_upvalues.begin();
    for (auto it = open_upvalues.begin(); it != open_upvalues.end(); ++it) {
        GCUpvalue* up = *it;
        if (up->location >= slot) {
            // The value must be copied out before the pointer is dropped; from here on the upvalue
            // no longer depends on the stack slot.
            up->closed = *up->location;
            up->location = nullptr;
        } else {
            *keep++ = up;
        }
    }
    open_upvalues.erase(keep, open_upvalues.end());
}

std::uint16_t JitVM::default_marker_register(const JitChunk& chunk, std::uint64_t at,
                                             std::uint16_t kind, std::size_t param_count) {
    // The marker stores the parameter count in 16 bits. Without this limit a count of 65536 would
    // be cut to 0 and match a marker for no parameters.
    if (at >= chunk.code.size() || param_count > 65535) return kNoRegister;
    const JitInst& in = chunk.code[at];
    if (in.opcode() != JitOp::NOP || in.aux != kDefaultArgMarker || in.str != -1) return kNoRegister;
    if (in.b != kind || in.c != static_cast<std::uint16_t>(param_count)) return kNoRegister;
    return in.a;
}

// Widens the declared register count until binding cannot write outside the window. With nregs 4,
// six parameters and a marker naming register 6, n goes from 4 to 6 to 7.
std::uint64_t JitVM::function_frame_regs(const JitChunk& chunk, const JitFuncInfo& fn) {
    std::uint64_t n = fn.nregs != 0 ? fn.nregs : 32;
    n = std::max<std::uint64_t>(n, fn.params.size());
    const std::uint16_t argc_reg = default_marker_register(chunk, fn.code_start, 0, fn.params.size());
    if (argc_reg != kNoRegister) n = std::max<std::uint64_t>(n, argc_reg + 1u);
    return n;
}

// Same widening as for functions, with one more slot because register 0 holds the receiver: nregs
// 2 and three parameters give 4.
std::uint64_t JitVM::method_frame_regs(const JitChunk& chunk, const JitMethodInfo& m) {
    std::uint64_t n = m.nregs != 0 ? m.nregs : 32;
    n = std::max<std::uint64_t>(n, m.params.size() + 1);
    const std::uint16_t argc_reg = default_marker_register(chunk, m.code_start, 1, m.params.size());
    if (argc_reg != kNoRegister) n = std::max<std::uint64_t>(n, argc_reg + 1u);
    return n;
}

namespace {

// Defaults are indexed by parameter position, not by how many arguments are missing. With 3
// parameters, 1 argument and defaults {nil, 5}, the registers become the argument, 5 and nil.
// Arguments past param_count are ignored.
void bind_params(const std::vector<Value>& defaults, std::size_t param_count, Value* regs,
                 const Value* args, int argc) {
    // A negative count is taken as zero; cast directly, it would become a huge size and args would
    // be read out of bounds.
    const std::size_t passed = argc > 0 ? static_cast<std::size_t>(argc) : 0;
    for (std::size_t i = 0; i < param_count; ++i) {
        if (i < passed)
            regs[i] = args[i];
        else
            regs[i] = i < defaults.size() ? defaults[i] : Value::nil();
    }
}

}  // namespace

// `regs` must be at least function_frame_regs wide, since both the parameters and the marker
// register are written here.
void JitVM::bind_function_args(const JitChunk& chunk, const JitFuncInfo& fn, Value* regs,
                               const Value* args, int argc) {
    bind_params(fn.defaults, fn.params.size(), regs, args, argc);
    const std::uint16_t argc_reg = default_marker_register(chunk, fn.code_start, 0, fn.params.size());
    // Stores how many arguments the caller passed, not how many parameters were filled, so
    // defaults supplied by bind_params are not counted.
    if (argc_reg != kNoRegister) regs[argc_reg] = Value::number(argc > 0 ? argc : 0);
}

void JitVM::bind_method_args(const JitChunk& chunk, const JitMethodInfo& m, Value* regs,
                             Value receiver, const Value* args, int argc) {
    // The receiver takes register 0, which moves each parameter up by one: argument 0 lands in
    // register 1.
    regs[0] = receiver;
    bind_params(m.defaults, m.params.size(), regs + 1, args, argc);
    const std::uint16_t argc_reg = default_marker_register(chunk, m.code_start, 1, m.params.size());
    if (argc_reg != kNoRegister) regs[argc_reg] = Value::number(argc > 0 ? argc : 0);
}

// ---- per-run tables -----------------------------------------------------------

void JitVM::prepare_chunk(JitChunk& chunk) {
    // cache_code and run_copy compare against this pointer to decide whether exec_ belongs to the
    // chunk they are asked about.
    prepared_chunk_ = &chunk;
    // Entries are pushed in the order of chunk.functions, so a function's index also finds its
    // record here.
    call_meta_.clear();
    call_meta_.reserve(chunk.functions.size());
    for (const JitFuncInfo& fn : chunk.functions) {
        JitCallMeta meta;
        meta.frame_regs = static_cast<std::uint32_t>(function_frame_regs(chunk, fn));
        meta.param_count = static_cast<std::uint32_t>(fn.params.size());
        // This borrows the storage of the function's own vector, so the chunk's function records
        // and their defaults must stay put while the table is in use.
        meta.defaults = fn.defaults.data();
        meta.default_count = static_cast<std::uint32_t>(fn.defaults.size());
        meta.argc_reg = default_marker_register(chunk, fn.code_start, 0, fn.params.size());
        // code_stop has to be computed first because code_entry is clamped to it. For 100
        // instructions and a range of 120 to 150, both become 100: an empty range instead of one
        // past the code.
        meta.code_stop = static_cast<std::uint32_t>(std::min<std::uint64_t>(fn.code_end, chunk.code.size()));
        meta.code_entry = static_cast<std::uint32_t>(std::min<std::uint64_t>(fn.code_start, meta.code_stop));
        // Must follow the assignments above, as it derives exact_argc from argc_reg, frame_regs
        // and param_count.
        set_exact_argc(meta);
        call_meta_.push_back(meta);
    }
    call_meta_count_ = call_meta_.size();
    // One entry per instruction. Reassigning also drops builtins resolved for the previous chunk,
    // whose instruction indexes mean nothing here.
    site_builtins_.assign(chunk.code.size(), nullptr);
    site_resolved_.assign(chunk.code.size(), 0);
    // The chunk's caches may come from another run, another VM or a copy:
    // each run learns its own. Method records are clamped to this code.
    for (JitInst& in : chunk.code) {
        in.ic_slot = -1;
        in.ic_class = nullptr;
        in.ic_method = nullptr;
        in.ic_native = nullptr;
        in.ic_native_regs = 0;
    }
    for (MethodMeta& mm : method_meta_) fill_method_meta(mm, chunk);
    // A loop may still be running the old copy, so it is set aside until release_exec sees its
    // last user leave. The move empties exec_, which makes the next step allocate a new copy; a
    // copy without users is rebuilt in place.
    if (exec_ && exec_->users != 0) {
        exec_->retired = true;
        retired_exec_.push_back(std::move(exec_));
    }
    if (!exec_) exec_ = std::make_unique<zevo::vm::ExecCode>();
    // Runs after the loop above has reset the inline caches, so the code is built from
    // instructions that have learned nothing yet.
    zevo::vm::build_exec_code(chunk, *exec_, jit_enabled);
    // Code run before this chunk may have grown a global's string in place;
    // this chunk's loads of that global do not know to release it.
    for (const Value& v : globals)
        if (v.is_str()) zevo::vm::set_string_owned(v.as_string(), false);
}

const std::vector<JitInst>& JitVM::loop_code() const noexcept {
    // Gives the reference something that outlives the call when no copy has been built.
    static const std::vector<JitInst> kNone;
    return exec_ ? exec_->code : kNone;
}

void JitVM::release_exec(zevo::vm::ExecCode* exec) noexcept {
    // The count drops on each call. A copy that is not retired stays with zero users, since exec_
    // still owns it and prepare_chunk can reuse it.
    if (--exec->users != 0 || !exec->retired) return;
    for (std::size_t i = 0; i < retired_exec_.size(); ++i) {
        if (retired_exec_[i].get() != exec) continue;
        // Order does not matter here, so the last entry fills the gap. If the match is itself the
        // last one, unique_ptr's self-move keeps its pointer and pop_back frees it.
        retired_exec_[i] = std::move(retired_exec_.back());
        retired_exec_.pop_back();
        return;
    }
}

// Only grows: existing values and flags survive, and new globals start as nil and undefined.
void JitVM::grow_globals(std::size_t count) {
    if (globals.size() < count) globals.resize(count, Value::nil());
    if (global_defined.size() < count) global_defined.resize(count, 0);
}

// ---- stack trace ----------------------------------------------------------------

void JitVM::add_stack_trace(JitThrow& e) const {
    // Cleared first so an earlier error's origin does not linger when no frame below supplies one.
    zevo_uncaught_error_origin() = nullptr;
    for (std::uint64_t i = frame_count; i-- > 0;) {
        const CallFrame& f = frames[i];
        StackFrameInfo info;
        if (f.closure)
            info.function = f.closure->name;
        else if (f.method)
            info.function = f.method->name;
        else
            info.function = "<main>";
        if (f.chunk) {
            // `ip` already points at the next instruction, so the one being executed is the one
            // before it. A frame that has not started stays at 0 instead of wrapping.
            const std::uint64_t at = f.ip == 0 ? 0 : f.ip - 1;
            if (at < f.chunk->code.size()) info.line = static_cast<std::uint32_t>(f.chunk->code[at].line);
            // The innermost frame's instruction raised the error.
            if (i + 1 == frame_count) zevo_uncaught_error_origin() = f.chunk->origin_at(at);
        }
        e.frames.push_back(std::move(info));
    }
}

// ---- run ------------------------------------------------------------------------------

Value JitVM::run(JitChunk& chunk) {
    // Declared first so it is destroyed last: the callback and countdown stay installed until
    // cleanup has finished.
    TensorCallbackScope callback_scope(this);
    const std::uint64_t saved_frames = frame_count;
    JitChunk* const saved_chunk = current_chunk;

    // A chunk that gives no register count gets 256.
    const std::uint64_t nregs = chunk.top_regs != 0 ? chunk.top_regs : 256;
    const std::uint64_t base = alloc_frame_regs(nregs, 0);
    keep_out_of_memory_text();

    grow_globals(chunk.global_names.size());
    for (std::size_t i = 0; i < chunk.global_names.size(); ++i) {
        // A global already defined, by an earlier run for example, keeps its value.
        if (chunk.global_names[i] == "console" && !global_defined[i]) {
            globals[i] = make_stdlib_module("console");
            global_defined[i] = 1;
        }
    }
    prepare_chunk(chunk);

    // Puts the VM back as the run found it, on every way out.
    auto cleanup = [&]() {
        // Has to happen before `top` drops, because the slots these upvalues point to are then
        // free for reuse.
        if (!open_upvalues.empty()) close_upvalues(stack + base);
        frame_count = saved_frames;
        top = base;
        current_chunk = saved_chunk;
        // A nested run of another chunk replaced the call, site and code tables, so the outer
        // chunk's are rebuilt before it continues.
        if (saved_chunk && saved_chunk != &chunk) prepare_chunk(*saved_chunk);
    };

    Value result = Value::nil();
    try {
        if (jit_enabled) {
            forget_native_code_of_other_chunks(chunk);
            // Top-level code has no function record, so one spanning the whole chunk is made for
            // the compiler.
            JitFuncInfo main_record;
            main_record.name = "__main__";
            main_record.code_start = 0;
            main_record.code_end = chunk.code.size();
            main_record.nregs = static_cast<std::uint16_t>(nregs);
            main_record.reuse_flag_reg = kNoRegister;
            std::unique_ptr<NativeFunc> native;
            // Any compile failure ends here and the chunk is interpreted instead; let through, it
            // would reach the outer handlers and count as a failed run.
            try {
                NativeCompiler compiler(chunk, main_record, true);
                compiler.run_copy = run_copy(chunk);
                native = compiler.compile();
            } catch (...) {
                native.reset();
            }
            if (native && native->entry) {
                current_chunk = &chunk;
                result = run_native(*native, chunk, nullptr, stack + base, nregs, 0, chunk.code.size());
                cleanup();
                return result;
            }
        }

        CallFrame frame;
        frame.base = base;
        frame.nregs = nregs;
        frame.ip = 0;
        frame.end = chunk.code.size();
        frame.chunk = &chunk;
        current_chunk = &chunk;
        result = execute_frame(frame);
        current_chunk = nullptr;
    } catch (JitThrow& e) {
        // An error that already carries frames was traced by a nested run, whose frames are gone
        // by now; a new trace would be appended to it.
        if (e.frames.empty()) {
            // While the frames and the chunk's globals are still in place.
            zevo::vm::debug_note_uncaught(*this);
            add_stack_trace(e);
        }
        current_chunk = nullptr;
        cleanup();
        throw;
    } catch (const std::exception& e) {
        // A failure of the host machinery, not of the script: no try block
        // saw it, and the driver must treat the run as failed.
        std::cout.flush();
        std::cerr << "C++ Exception: " << e.what() << "\n";
        // `run` returns nil here rather than throwing, so this flag is what tells the failure from
        // a program whose result is nil.
        host_exception = true;
        result = Value::nil();
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
    return result;
}

// ---- native activations ---------------------------------------------------------------

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
int JitVM::pending_error_flag_offset() noexcept {
    // Measured from the start of the JitVM, so the VM pointer plus this offset reaches the flag
    // inside escaping_.
    return static_cast<int>(offsetof(JitVM, escaping_) + PendingError::kFlagOffset);
}
#pragma GCC diagnostic pop

namespace {

// The instruction pointer a record needs for its trace to show `line`: just
// past the first instruction of that line in [begin, end), else the range's
// first instruction.
std::uint64_t ip_showing_line(const JitChunk& chunk, std::uint64_t begin, std::uint64_t end, int line) {
    const std::uint64_t stop = std::min<std::uint64_t>(end, chunk.code.size());
    for (std::uint64_t i = begin; i < stop; ++i)
        if (chunk.code[i].line == line) return i + 1;
    return begin + 1;
}

}  // namespace

Value JitVM::run_native(const NativeFunc& native, const JitChunk& chunk, GCClosure* closure, Value* window,
                        std::uint64_t nregs, std::uint64_t begin, std::uint64_t end) {
    return run_native_entry(native.entry, chunk, closure, nullptr, window, nregs, begin, end);
}

// Pushes a record, enters the code and then handles two ways of failing: a JitThrow that unwinds
// to here, and an error left in escaping_ by code that returned normally. Both leave the record in
// place. With hand_back the nil returned is no result, so the caller must check escaping_ first.
Value JitVM::run_native_entry(JitNativeEntry entry, const JitChunk& chunk, GCClosure* closure, JitMethodInfo* method,
                              Value* window, std::uint64_t nregs, std::uint64_t begin, std::uint64_t end,
                              bool hand_back) {
    CallFrame& record = push_frame(begin < chunk.code.size() ? chunk.code[begin].line : 0);
    // `window` must point into this VM's stack, as the record stores it as a slot index.
    record.base = static_cast<std::uint64_t>(window - stack);
    record.nregs = nregs;
    record.closure = closure;
    record.method = method;
    record.ip = begin;
    record.end = end;
    record.chunk = const_cast<JitChunk*>(&chunk);
    record.has_handler = 0;
    record.handler_ip = kNativeActivation;
    record.catch_reg = 0;
    record.ret_reg = kNoRegister;
    // Taken after the push, so this activation's record is frames[depth - 1] even if native code
    // pushes more above it.
    const std::uint64_t depth = frame_count;
    Value result;
    try {
        result = jit_enter_native(entry, this, window, chunk.constants.data());
    } catch (JitThrow& e) {
        native_error_passing(chunk, begin, end, e.line, depth);
        if (!hand_back) throw;
        escaping_ = std::move(e);
        return Value::nil();
    }
    if (escaping_) [[unlikely]] {
        // The native code returned from where a call it made raised.
        native_error_passing(chunk, begin, end, escaping_->line, depth);
        if (hand_back) return Value::nil();
        // The error is moved out and the flag cleared before throwing; left set, the next native
        // call to return would look as if it had failed.
        JitThrow error = std::move(*escaping_);
        escaping_.reset();
        throw error;
    }
    if (!open_upvalues.empty()) close_upvalues(window);
    // Set from `depth` rather than decremented, which also drops any records still above this one.
    frame_count = depth - 1;
    return result;
}

// Native code keeps no instruction pointer; the innermost record is rebuilt
// from the error's line while the error passes (native code may have pushed
// records of inline calls above the activation's own at `depth`).
void JitVM::native_error_passing(const JitChunk& chunk, std::uint64_t begin, std::uint64_t end, int line,
                                 std::uint64_t depth) {
    // With no records above, the activation's own range is searched for the line. Otherwise the
    // innermost record is the one that failed, and it is adjusted only if it carries the native
    // marker, since other records keep a real `ip`.
    if (frame_count == depth) {
        frames[depth - 1].ip = ip_showing_line(chunk, begin, end, line);
    } else if (frame_count > depth && frames[frame_count - 1].handler_ip == kNativeActivation) {
        CallFrame& inner = frames[frame_count - 1];
        // The search starts at the code of the function or method the record runs; with neither
        // known it starts at the chunk's first instruction.
        std::uint64_t from = 0;
        if (inner.closure && inner.chunk && inner.closure->func_index >= 0 &&
            static_cast<std::size_t>(inner.closure->func_index) < inner.chunk->functions.size())
            from = inner.chunk->functions[static_cast<std::size_t>(inner.closure->func_index)].code_start;
        else if (inner.method)
            from = inner.method->code_start;
        if (inner.chunk) inner.ip = ip_showing_line(*inner.chunk, from, inner.end, line);
    }
}

void JitVM::forget_native_code_of_other_chunks(const JitChunk& chunk) {
    // Code is recognised by the address and length of its instruction array. The same chunk run
    // again keeps its compiled code and counts.
    if (native_code_origin_ == chunk.code.data() && native_code_size_ == chunk.code.size()) return;
    // The recorded origin is left unchanged too, so a later run that starts with no frames
    // compares again and clears then.
    if (frame_count != 0) return;  // code of a running activation stays
    compiled_functions.clear();
    compiled_methods.clear();
    native_site_index_.clear();
    method_variants_.clear();
    failed_functions.clear();
    failed_methods.clear();
    function_call_counts.clear();
    method_call_counts.clear();
    // These are plain pointers to code that compiled_functions owns, so they must go whenever that
    // table is cleared.
    native_by_index_.clear();
    native_code_origin_ = chunk.code.data();
    native_code_size_ = chunk.code.size();
}

const std::vector<JitInst>& JitVM::cache_code(const JitChunk& chunk) const noexcept {
    const bool hooked = hooked_run();
    // The length check turns away a copy made before the chunk's code grew or shrank, whose
    // indexes would no longer match.
    if (!hooked && exec_ && prepared_chunk_ == &chunk && exec_->code.size() == chunk.code.size()) return exec_->code;
    return chunk.code;
}

const std::vector<JitInst>* JitVM::run_copy(const JitChunk& chunk) const noexcept {
    if (exec_ && prepared_chunk_ == &chunk && exec_->code.size() == chunk.code.size()) return &exec_->code;
    return nullptr;
}

// ---- calls from native code ------------------------------------------------------------

Value JitVM::call_callable(Value callee, const std::vector<Value>& args, int line) {
    if (!callee.is_closure()) return Value::nil();
    GCClosure* closure = callee.as_closure();
    JitChunk* chunk = current_chunk;
    // A closure carries just a function index, which is looked up in the chunk now running;
    // without a chunk or with an index out of range there is nothing to call.
    if (!chunk || closure->func_index < 0 ||
        static_cast<std::size_t>(closure->func_index) >= chunk->functions.size())
        throw JitThrow(zevo::errors::ko::UndefinedFunction.message, line);
    const JitFuncInfo& fn = chunk->functions[static_cast<std::size_t>(closure->func_index)];
    // Too many arguments is an error, while too few is allowed: bind_function_args fills the rest
    // from defaults or nil.
    if (args.size() > fn.params.size()) throw JitThrow(zevo::errors::ko::ArgumentCount.message, line);
    // execute_frame nests on the machine stack here, so the depth is checked before any registers
    // are reserved.
    check_machine_stack(line);

    const std::uint64_t n = function_frame_regs(*chunk, fn);
    const std::uint64_t base = alloc_frame_regs(n, line);
    bind_function_args(*chunk, fn, stack + base, args.data(), static_cast<int>(args.size()));

    CallFrame frame;
    frame.base = base;
    frame.nregs = n;
    frame.closure = closure;
    frame.ip = fn.code_start;
    frame.end = fn.code_end;
    frame.chunk = chunk;
    return execute_frame(frame);
}

Value JitVM::call_callable_from_args(Value callee, const Value* args, int argc, int line) {
    std::vector<Value> list;
    // A null pointer or a count of zero or less becomes a call without arguments.
    if (argc > 0 && args) list.assign(args, args + argc);
    return call_callable(callee, list, line);
}

// ---- collector -------------------------------------------------------------------------------

namespace {

void mark_chunk_roots(GCMarker& marker, const JitChunk& chunk) {
    marker.mark_all(chunk.constants);
    for (const JitClassInfo& cls : chunk.classes) {
        marker.mark_all(cls.field_defaults);
        for (const auto& kv : cls.methods) marker.mark_all(kv.second.defaults);
    }
    for (const JitFuncInfo& fn : chunk.functions) marker.mark_all(fn.defaults);
}

}  // namespace

void JitVM::enumerate_roots(GCMarker& marker, void* context) {
    const JitVM& vm = *static_cast<const JitVM*>(context);
    marker.mark_all(vm.globals);
    marker.mark(vm.out_of_memory_text_);
    for (GCUpvalue* up : vm.open_upvalues) marker.mark(up);
    // Slots at or above `top` belong to no frame and are skipped, so a value held only there does
    // not survive a collection.
    marker.mark(vm.stack, vm.stack + std::min(vm.top, kStackSlots));
    if (vm.current_chunk) mark_chunk_roots(marker, *vm.current_chunk);
    const CallFrame* frames = vm.frames_view;
    const std::uint64_t count = *vm.frame_count_view;
    for (std::uint64_t i = 0; i < count; ++i)
        if (frames[i].chunk && frames[i].chunk != vm.current_chunk) mark_chunk_roots(marker, *frames[i].chunk);
    for (const auto& kv : vm.classes) marker.mark_all(kv.second.field_defaults);
    // A running closure may have lost every other reference (its global was
    // reassigned while it runs); it and its upvalues must stay alive.
    for (std::uint64_t i = 0; i < count; ++i) marker.mark(frames[i].closure);
}

void JitVM::run_gc() {
    const GCCollectResult result = GC::run_gc(&JitVM::enumerate_roots, this);
    ++collections_;
    gc_threshold = result.next_threshold;
    // tensor_gc_pressure compares the current external bytes with this figure, so each collection
    // resets the starting point.
    tensor_bytes_baseline = result.tensor_bytes;
}

bool JitVM::tensor_gc_pressure() const {
    return GC::tensor_gc_pressure(tensor_external_bytes.load(), tensor_bytes_baseline, ZevoStd::ag_max_external_bytes());
}

void JitVM::tensor_gc_callback(void* vm) {
    // The context arrives as the untyped pointer TensorCallbackScope installed; a null one means
    // there is no VM to collect for.
    if (vm) static_cast<JitVM*>(vm)->run_gc();
}

// ---- listing ------------------------------------------------------------------------------------

std::string JitVM::op_to_str(JitOp op) { return ::op_to_str(op); }

void JitVM::dump(const JitChunk& chunk) { dump_chunk(chunk, std::cout); }
