// JitVM: the state of one running program and the interpreter that runs it.
//
// Every frame's registers are a window of one preallocated value stack and
// every activation is one of 512 fixed frame records, so a script call
// allocates nothing. Script calls never recurse on the machine stack: the
// interpreter pushes a record and continues in the callee. A nested
// activation of the loop starts only when native code (a builtin) calls back
// into script code through `call_callable`.
//
// Native code reads and writes several fields directly; their offsets are
// pinned in vm/vm_layout.h, so keep the members plain and in this order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bytecode/chunk.h"
#include "vm/builtin_abi.h"
#include "vm/debug_snapshot.h"
#include "vm/exec_code.h"
#include "vm/external_bytes.h"
#include "vm/jit_throw.h"
#include "vm/pending_error.h"
#include "vm/value.h"

class GCClosure;
class GCInstance;
class GCUpvalue;
class GCMarker;
class Profiler;
struct NativeFunc;
class NativeCompiler;

// One activation. Register r of the frame is stack slot base + r.
struct CallFrame {
    std::uint64_t base = 0;
    std::uint64_t nregs = 0;
    GCClosure* closure = nullptr;        // null for top level and methods
    JitMethodInfo* method = nullptr;     // null when not a method
    std::uint64_t ip = 0;                // index of the next instruction
    std::uint64_t end = 0;               // end of the frame's instruction range
    JitChunk* chunk = nullptr;
    // The innermost active try handler; the frame's outer ones wait in the
    // VM's saved handlers (JitVM::enter_try).
    std::uint8_t has_handler = 0;        // a try handler is active
    std::int64_t handler_ip = -1;
    std::uint16_t catch_reg = 0;
    std::uint16_t ret_reg = kNoRegister; // caller's register for the result
};

// The handler_ip of a record that native code runs under (it never has a
// handler): its instruction pointer is rebuilt when an error passes.
inline constexpr std::int64_t kNativeActivation = -2;

inline constexpr std::uint16_t kNoExactArgc = 0xFFFF;

// What the loop needs of a function record, computed once per run so a call
// reads one small record instead of walking the function's tables.
struct JitCallMeta {
    const Value* defaults = nullptr;      // the record's per-parameter defaults
    std::uint32_t frame_regs = 0;         // function_frame_regs
    std::uint32_t param_count = 0;
    std::uint32_t default_count = 0;
    std::uint16_t argc_reg = kNoRegister; // default-argument marker register
    // The argument count of a call that needs nothing but its arguments
    // copied into a window of at most kCallWindowPad registers (no
    // defaults, no marker), else kNoExactArgc.
    std::uint16_t exact_argc = kNoExactArgc;
    // The code range clamped to the chunk (an index past 2^32 would need
    // 256 GB of code).
    std::uint32_t code_stop = 0;          // code_end clamped to the chunk's code
    std::uint32_t code_entry = 0;         // code_start clamped to code_stop
};
// One shift indexes the table.
static_assert(sizeof(JitCallMeta) == 32);

// Slots the stack keeps past its last usable one, so a small call window
// can be cleared with whole-width stores that run past its end.
inline constexpr std::uint32_t kCallWindowPad = 16;

// Sets exact_argc from the other fields.
inline void set_exact_argc(JitCallMeta& meta) noexcept {
    const bool plain = meta.argc_reg == kNoRegister && meta.frame_regs <= kCallWindowPad &&
                       meta.param_count <= meta.frame_regs;
    meta.exact_argc = plain ? static_cast<std::uint16_t>(meta.param_count) : kNoExactArgc;
}

// The window of a call with exact_argc arguments: number zero everywhere,
// then the arguments.
inline void fill_exact_window(Value* window, std::uint32_t frame_regs, const Value* args,
                              std::uint32_t argc) noexcept {
    static_assert(Value::number(0.0).bits == 0 && kCallWindowPad == 16);
    if (frame_regs <= 8) {
        for (std::uint32_t i = 0; i < 8; ++i) window[i] = Value::number(0.0);
    } else {
        for (std::uint32_t i = 0; i < 16; ++i) window[i] = Value::number(0.0);
    }
    if (argc == 1) {
        window[0] = args[0];
    } else {
        for (std::uint32_t i = 0; i < argc; ++i) window[i] = args[i];
    }
}

// Fills a fresh call window whose first `first` slots the caller set (a
// method's receiver): number zero everywhere else, then the `passed`
// arguments, the defaults of the parameters not passed and the
// argument-count marker.
inline void fill_call_window(Value* window, const JitCallMeta& meta, std::uint32_t first,
                             const Value* args, std::uint32_t passed, std::uint32_t argc) noexcept {
    static_assert(Value::number(0.0).bits == 0);
    if (meta.frame_regs <= kCallWindowPad) {
        for (std::uint32_t i = first; i < kCallWindowPad; ++i) window[i] = Value::number(0.0);
    } else {
        std::memset(static_cast<void*>(window + first), 0, (meta.frame_regs - first) * sizeof(Value));
    }
    Value* params = window + first;
    if (passed == 1) {
        params[0] = args[0];
    } else {
        for (std::uint32_t i = 0; i < passed; ++i) params[i] = args[i];
    }
    for (std::uint32_t i = passed; i < meta.param_count; ++i)
        params[i] = i < meta.default_count ? meta.defaults[i] : Value::nil();
    if (meta.argc_reg != kNoRegister) window[meta.argc_reg] = Value::number(argc);
}

// The record of a fresh call of `meta`'s code in the window at `base`.
inline void start_call_frame(CallFrame& frame, std::uint64_t base, const JitCallMeta& meta, GCClosure* closure,
                             JitMethodInfo* method, JitChunk* chunk, std::uint16_t ret_reg) noexcept {
    frame.base = base;
    frame.nregs = meta.frame_regs;
    frame.closure = closure;
    frame.method = method;
    frame.ip = meta.code_entry;
    frame.end = meta.code_stop;
    frame.chunk = chunk;
    frame.has_handler = 0;
    frame.handler_ip = -1;
    frame.catch_reg = 0;
    frame.ret_reg = ret_reg;
}

class JitVM {
public:
    static constexpr std::uint64_t kStackSlots = 0x20000;
    static constexpr std::uint64_t kMaxFrames = 512;

    JitVM();
    ~JitVM();
    JitVM(const JitVM&) = delete;
    JitVM& operator=(const JitVM&) = delete;

    // ---- state, in the order native code expects (see vm_layout.h) ----
    Value* stack = nullptr;  // kStackSlots values (and kCallWindowPad spare ones), never resized
    std::uint64_t top = 0;   // first free stack slot
    std::vector<Value> globals;
    // One flag byte per global (not vector<bool>: native code addresses it).
    std::vector<std::uint8_t> global_defined;
    std::vector<GCUpvalue*> open_upvalues;  // creation order
    std::unordered_map<std::string, JitClassInfo> classes;
    Profiler* profiler = nullptr;
    bool trace = false;
    bool jit_enabled = false;
    std::unordered_map<std::int32_t, std::unique_ptr<NativeFunc>> compiled_functions;
    std::unordered_map<const JitMethodInfo*, std::unique_ptr<NativeFunc>> compiled_methods;
    std::unordered_set<std::int32_t> failed_functions;
    std::unordered_set<const JitMethodInfo*> failed_methods;
    std::unordered_map<const JitMethodInfo*, std::vector<std::int32_t>> plain_ctor_cache;
    std::unordered_set<const JitMethodInfo*> plain_ctor_rejected;
    std::unordered_map<std::int32_t, std::uint32_t> function_call_counts;
    std::unordered_map<const JitMethodInfo*, std::uint32_t> method_call_counts;
    JitChunk* current_chunk = nullptr;
    // Called at a debugger stop only; debug_stops says where those are.
    std::function<void(const JitDebugSnapshot&)> debug_hook;
    JitDebugStops debug_stops;
    // Whether code runs on the hooked interpreter loop, which sees every
    // instruction: traced, profiled, or debugged where a line may stop.
    bool hooked_run() const noexcept {
        return trace || profiler != nullptr || (debug_hook && debug_stops.may_stop());
    }
    // A record is written in full when pushed and never read above
    // frame_count, so the array is left unfilled at construction: its pages
    // cost nothing until calls reach them.
    union {
        CallFrame frames[kMaxFrames];
    };
    std::uint64_t frame_count = 0;
    CallFrame* frames_view = nullptr;
    std::uint64_t* frame_count_view = nullptr;
    std::uint64_t gc_threshold = 1024;
    std::uint64_t tensor_bytes_baseline = 0;
    // Native loops count their backward jumps down from the loop's safepoint
    // period and run the safepoint test when it reaches zero.
    std::uint32_t native_safepoints = kSafepointPeriod;
    // Byte offset of the flag native code tests after a call that can
    // raise: nonzero while a script error is held for the way out.
    static int pending_error_flag_offset() noexcept;
    // Holds a script error that a runtime entry point of native code caught.
    void hold_error(JitThrow&& e) { escaping_ = std::move(e); }

    // Set by `run` when a host (C++ standard) exception escaped the program:
    // it was reported as "C++ Exception: ..." and the run counts as failed.
    bool host_exception = false;

    // ---- running ----
    // Runs the chunk's top-level code. A JitThrow that escapes carries the
    // stack trace (innermost first, ending in "<main>").
    Value run(JitChunk& chunk);
    // The interpreter loop, entered for one frame (see interpreter.cpp).
    Value execute_frame(CallFrame frame);
    // Calls a script closure from native code; non-closures give nil.
    Value call_callable(Value callee, const std::vector<Value>& args, int line);
    Value call_callable_from_args(Value callee, const Value* args, int argc, int line);

    // ---- calls from native code (jit/native_calls.cpp) ----
    // CALL_FUNC, METHOD_CALL and DEF_CLASS of native code in the caller's
    // window: they run the callee natively once compiled, else interpret it,
    // and fill the instruction's caches that native call sites read.
    Value dispatch_call_from_jit(Value* regs, JitInst* in);
    Value dispatch_method_call_from_jit(Value* regs, JitInst* in);
    void jit_def_class(Value* regs, JitInst* in);
    // Counts a call of the function (method) and compiles it past its
    // threshold; its native code, or null while it is interpreted. Shared by
    // the interpreter and the native call paths.
    NativeFunc* native_function(std::int32_t index, const JitChunk& chunk);
    // With the receiver's class: a method its class inherits runs code
    // compiled for that class (its fields, its methods), once m itself is.
    NativeFunc* native_method(JitMethodInfo* m, const JitChunk& chunk, const JitClassInfo* receiver = nullptr);

    // ---- built-in methods of strings, arrays, dictionaries and module
    // objects (vm/builtin_methods*.cpp) ----
    // Each answers whether it handled the call; only then is result written.
    bool dispatch_builtin_method(Value receiver, const std::string& name, Value* args, int argc,
                                 int line, Value& result);
    // A closure held in the instance field / dictionary entry `name`, called
    // as if it were a method (the receiver is not passed).
    bool dispatch_instance_callable_field(Value receiver, const std::string& name, Value* args,
                                          int argc, int line, Value& result);
    bool dispatch_dict_callable_field(Value receiver, const std::string& name, Value* args,
                                      int argc, int line, Value& result);

    // ---- classes and instances (vm/classes.cpp) ----
    // Inline caches of the class opcodes (runtime-only JitInst fields), each
    // valid only while the receiver's class record is the cached `ic_class`:
    //   DOT_GET / DOT_SET   ic_class = class record, ic_slot = field index
    //   METHOD_CALL         ic_class, ic_method = resolved method, ic_slot =
    //                       its index in method_meta_; ic_native(_regs) as
    //                       filled by the native step
    //   CALL_FUNC of a class, NEW_INSTANCE
    //                       ic_class = the class, ic_slot = its index in
    //                       runtimes_; ic_method = constructor only when it
    //                       took the plain path
    //   SUPER_CALL          ic_class = class defining the running method,
    //                       ic_method = the parent method it calls
    // A run forgets every cache of its chunk at start, and a class
    // definition forgets the running chunk's class caches once any is set.
    // The method of that name in the class or its nearest ancestor; "init"
    // and "생성자" stand for each other. Null when absent (or on a cycle).
    JitMethodInfo* find_method(const std::string& class_name, const std::string& method_name);
    // A new instance with the class's defaults and its field initializers
    // run; nil for a null class.
    Value make_initialized_instance(JitClassInfo* cls, int line);
    bool class_has_instance_field_initializers(const JitClassInfo* cls) const;
    void run_instance_field_initializers(JitClassInfo* cls, Value instance, int line);
    // Parameter-to-field map of a constructor that only copies its
    // parameters into same-named fields, or null (decided once, cached).
    const std::vector<std::int32_t>* plain_ctor_fields(JitClassInfo* cls, JitMethodInfo* ctor);
    // Builds the instance straight from the constructing instruction's
    // arguments (aux of them from register c of regs).
    Value make_plain_ctor_instance(JitClassInfo* cls, JitMethodInfo* ctor,
                                   const std::vector<std::int32_t>& map, const Value* regs,
                                   const JitInst& in);

    // ---- frames and registers ----
    CallFrame& push_frame(int line);
    std::uint64_t alloc_frame_regs(std::uint64_t count, int line);
    void close_upvalues(const Value* slot);
    static std::uint64_t function_frame_regs(const JitChunk& chunk, const JitFuncInfo& fn);
    static std::uint64_t method_frame_regs(const JitChunk& chunk, const JitMethodInfo& m);
    static void bind_function_args(const JitChunk& chunk, const JitFuncInfo& fn, Value* regs,
                                   const Value* args, int argc);
    static void bind_method_args(const JitChunk& chunk, const JitMethodInfo& m, Value* regs,
                                 Value receiver, const Value* args, int argc);
    // The argc register of a default-argument marker of that kind (0
    // function, 1 method) at `at`, or kNoRegister.
    static std::uint16_t default_marker_register(const JitChunk& chunk, std::uint64_t at,
                                                 std::uint16_t kind, std::size_t param_count);

    // ---- collector ----
    void run_gc();
    // ---- failed allocations (vm/allocation_failure.cpp) ----
    // What a failed allocation becomes for the script: "[E500] out of
    // memory" at line.
    static JitThrow out_of_memory(int line);
    // l + r once more after one full collection (both kept alive through
    // it); a second failure is the out-of-memory error at line.
    Value add_after_collection(Value l, Value r, int line);
    // Makes the text a caught out-of-memory error becomes, while there is
    // room for it: catching that error then allocates nothing.
    void keep_out_of_memory_text();
    bool tensor_gc_pressure() const;
    static void tensor_gc_callback(void* vm);

    // ---- names ----
    static std::string canonical_stdlib_module(std::string name);
    static bool is_stdlib_module(const std::string& name);
    static Value make_stdlib_module(const std::string& name);
    bool is_stdlib_name(const std::string& name) const;
    // The flat registry name a member call on a standard module calls, or
    // empty (vm/module_members.cpp). The module name may be an alias.
    static std::string module_builtin_name(const std::string& module, const std::string& member);
    std::vector<std::string> known_runtime_names() const;
    std::string format_undefined_function(const std::string& name) const;
    std::string format_undefined_variable(const std::string& name, int line) const;

    // ---- debugger (vm/debug_snapshot.cpp) ----
    // Before `in` (index `index` of `chunk`, run by `frame` with registers
    // `regs`) on a change of line: when debug_stops stops there, builds the
    // snapshot and hands it to debug_hook; nothing without a hook.
    void debug_before_instruction(const JitChunk& chunk, const JitInst& in, std::uint64_t index,
                                  const CallFrame& frame, const Value* regs);
    std::vector<JitDebugVar> debug_frame_locals(const CallFrame& frame) const;
    JitDebugVar debug_var_for(const std::string& name, Value value, int depth) const;

    // The code the plain loop ran last, with the caches its sites learned
    // (the chunk's own code keeps none of them); empty before any run.
    const std::vector<JitInst>& loop_code() const noexcept;

    // ---- listing ----
    static std::string op_to_str(JitOp op);
    static void dump(const JitChunk& chunk);

    // The code whose inline caches the native compiler reads for `chunk`:
    // the plain loop's copy when it ran this chunk, else the chunk's own.
    const std::vector<JitInst>& cache_code(const JitChunk& chunk) const noexcept;
    // The plain loop's copy of `chunk`'s code, hooked or not; null when it
    // has none.
    const std::vector<JitInst>* run_copy(const JitChunk& chunk) const noexcept;

private:
    friend struct JitNativeAccess;  // the runtime entry points of native code

    template <bool Hooked>
    Value interpret(std::uint64_t entry_depth);
    // Finds the nearest handler of the activation and delivers v to it;
    // false when the activation has none.
    bool deliver_to_handler(Value v, std::uint64_t entry_depth);

    // ---- nested try handlers ----
    // A frame's active handlers form a stack: the innermost lives in its
    // record (has_handler, handler_ip, catch_reg), the outer ones here,
    // tagged with the frame's index. Entries of frames that ended (a return
    // from inside a try, an unwinding) are dropped lazily: an entry above
    // the running frame's index is stale, and a frame's first handler drops
    // every entry at or above its own index.
    struct SavedHandler {
        std::uint64_t frame = 0;
        std::int64_t handler_ip = -1;
        std::uint16_t catch_reg = 0;
    };
    std::vector<SavedHandler> saved_handlers_;
    // TRY_BEGIN in frame index d when it already has a handler or entries
    // may be stale.
    void enter_try(std::uint64_t d, std::int64_t handler_ip, std::uint16_t catch_reg);
    // TRY_END or a catch in frame index d: the next outer handler of the
    // frame becomes its innermost, or the frame has none.
    void leave_try(std::uint64_t d);
    Value caught_value(const JitThrow& e);
    // The catch step for a failed allocation at `in` (index `at` of the
    // code) in frame index `frame`, whose ADD operands were l and r: true
    // when the loop goes on (the instruction runs once more after one full
    // collection, or a handler got the out-of-memory error), false when
    // the error is left in escaping_.
    bool recover_allocation(const JitInst* in, std::uint64_t at, std::uint64_t frame, Value l, Value r,
                            std::uint64_t entry_depth);
    // The call at `site` may run once more: runs one full collection and
    // notes the site. False when that call already ran again since the
    // last collection (or since its last few).
    bool collect_for_retry(const JitInst* site);
    const JitInst* retry_site_ = nullptr;
    std::uint64_t retry_depth_ = 0;
    std::uint64_t retry_collections_ = 0;
    std::uint32_t retry_streak_ = 0;
    std::uint64_t collections_ = 0;  // run_gc calls so far
    Value out_of_memory_text_;        // a root; nil until the first run
    // A script error in flight without the C++ unwinder: an activation
    // with no handler for it returns, native code returns from where a
    // call it made raised (it tests the flag), the native call paths pass
    // it on by returning, and it reaches the loop that handles it as a
    // value; execute_frame throws it only to a C++ caller. The unwinder
    // never walks the loop's own large frame, whose tables it searches
    // from the start.
    void escape_value(Value v, int line);
    PendingError escaping_;
    // The activation of the loop that leaves escaping_ set for its caller.
    Value run_activation(CallFrame frame);
    // The loop counts its safepoints down from kSafepointPeriod: reaching 0
    // is the count passing 10000.
    static constexpr std::uint32_t kSafepointPeriod = 10001;
    // The slow half of a safepoint: pressure or the periodic count fired.
    // Takes and returns the activation's remaining count.
    std::uint32_t safepoint_slow(std::uint32_t remaining);
    bool tensor_bytes_grew() const noexcept {
        return tensor_external_bytes.load(std::memory_order_relaxed) > tensor_bytes_baseline;
    }
    void prepare_chunk(JitChunk& chunk);
    void grow_globals(std::size_t count);
    void add_stack_trace(JitThrow& e) const;
    Value load_global_checked(const JitInst& in);
    // A call of a name that holds no closure: a class (construction), a
    // registry builtin or exit. True when it pushed a constructor frame.
    bool call_by_name(JitInst& in, Value callee, Value* regs, std::size_t site);
    Value call_command(const JitInst& in, Value* args, std::size_t site);
    Value make_closure(const JitInst& in, const CallFrame& frame, Value* regs);
    bool try_native_call(GCClosure* closure, Value* window, std::uint64_t nregs, int line, Value* out);
    // A compiled method called by the loop: its native entry on the bound window.
    void note_call_site(CallFrame& caller, const JitInst* in) const;
    void forget_native_site_caches();
    void run_native_method(JitNativeEntry entry, const JitCallMeta& meta, JitMethodInfo* m, Value* window,
                           int line, Value* out);
    // A JitThrow leaving native code that ran under the record at depth.
    [[gnu::cold]] void native_error_passing(const JitChunk& chunk, std::uint64_t begin, std::uint64_t end, int line,
                                            std::uint64_t depth);
    // Runs native code in `window` under a frame record of its own, as an
    // interpreted activation would have: the record counts toward the frame
    // limit and shows in stack traces, and leaving closes the window's open
    // upvalues. A JitThrow leaves the record in place for the trace.
    Value run_native(const NativeFunc& native, const JitChunk& chunk, GCClosure* closure, Value* window,
                     std::uint64_t nregs, std::uint64_t begin, std::uint64_t end);
    // Forgets native code, counts and failed sets when `chunk`'s code is not
    // what they were made from (the REPL replaces its chunk every entry).
    void forget_native_code_of_other_chunks(const JitChunk& chunk);
    const JitInst* native_code_origin_ = nullptr;
    // Per function index: its native code, or kNativeRefused once its
    // compile failed (so a call hashes nothing once decided).
    std::vector<NativeFunc*> native_by_index_;
    // Call sites that method code compiled for one class keeps of its own
    // (NativeFunc::site_copies): the chunk index each stands for.
    std::unordered_map<const JitInst*, std::uint64_t> native_site_index_;
    // Code of inherited methods compiled for a subclass (null: refused);
    // not in compiled_methods, which counts each method once.
    std::unordered_map<const JitMethodInfo*,
                       std::vector<std::pair<const JitClassInfo*, std::unique_ptr<NativeFunc>>>>
        method_variants_;
    const JitMethodInfo* only_method_named(const std::string& name);
    // Tells the compiler which callees stay interpreted.
    void know_interpreted_code(NativeCompiler& compiler);
    // Where the compiler reads what the chunk's call and field sites learned.
    void know_site_caches(NativeCompiler& compiler, const JitChunk& chunk);
    std::unique_ptr<NativeFunc> compile_method(JitMethodInfo* m, const JitChunk& chunk, const JitClassInfo* cls);
    // With hand_back, a JitThrow is left in escaping_ (for the loop) rather
    // than thrown on.
    Value run_native_entry(JitNativeEntry entry, const JitChunk& chunk, GCClosure* closure, JitMethodInfo* method,
                           Value* window, std::uint64_t nregs, std::uint64_t begin, std::uint64_t end,
                           bool hand_back = false);
    Value interpret_callee(JitChunk& chunk, GCClosure* closure, JitMethodInfo* method, std::uint64_t base,
                           std::uint64_t nregs, std::uint64_t begin, std::uint64_t end);
    Value construct_from_jit(Value* regs, JitInst& in, JitClassInfo* cls, const std::string& name);
    JitChunk& enter_call_from_jit(const JitInst& in);
    std::size_t native_code_size_ = 0;
    void use_lib(const JitInst& in);
    static void enumerate_roots(GCMarker& marker, void* context);

    // ---- classes (vm/classes.cpp) ----
    // What the loop needs of a method record in the class table, so a cached
    // call site pushes its frame without consulting the method's tables.
    // Method call and constructing sites keep its index in `ic_slot`.
    struct MethodMeta {
        JitCallMeta call;                    // frame_regs is method_frame_regs
        JitMethodInfo* method = nullptr;
        JitClassInfo* owner = nullptr;       // the class whose table holds it
        const JitChunk* chunk = nullptr;     // the chunk its code range is clamped to
        std::uint8_t native_failed = 0;      // native compilation refused it
    };
    void fill_method_meta(MethodMeta& mm, const JitChunk& chunk);
    Value interpret_method(const MethodMeta& mm, Value receiver, const Value* args, std::int32_t argc, int line);
    // Derived facts about one class, computed on first use and forgotten
    // whenever a class is defined (a new parent can change every one).
    struct ClassRuntime {
        static constexpr std::uint8_t kPlainRetries = 4;
        JitClassInfo* cls = nullptr;
        std::vector<JitMethodInfo*> initializers;  // field initializers, root ancestor first
        bool ctor_known = false;
        JitMethodInfo* ctor = nullptr;             // "생성자" / "init" of the chain
        const std::vector<std::int32_t>* plain = nullptr;  // its plain map, if plain
        // Constructions left that ask again whether an undecided constructor
        // is plain (its fields appear when it first runs).
        std::uint8_t plain_retries = 0;
        std::uint32_t ctor_meta = UINT32_MAX;      // index into method_meta_, if registered
    };
    void define_class(const JitInst& in, const Value* regs, std::uint64_t nregs, JitChunk& chunk);
    void register_method_meta(JitMethodInfo& m, JitClassInfo* owner, const JitChunk& chunk);
    const MethodMeta* method_meta(const JitMethodInfo* m) const;
    // The class's derived facts; `key` is its name in the class table.
    // Constructing sites keep the index into runtimes_ in `ic_slot`.
    ClassRuntime& class_runtime(JitClassInfo* cls, const std::string& key);
    ClassRuntime& site_runtime(JitInst& in, JitClassInfo* cls, const std::string& key);
    // The class's chain of initializers, whatever the cache holds.
    void collect_initializers(const JitClassInfo* cls, std::vector<JitMethodInfo*>& out) const;
    Value make_instance_with(JitClassInfo* cls, const ClassRuntime& rt, int line);
    void run_initializer_list(const std::vector<JitMethodInfo*>& list, Value instance, int line);
    JitClassInfo* method_owner(const JitMethodInfo* m) const;
    JitClassInfo* instance_class(const GCInstance* inst);
    GCInstance* new_instance(JitClassInfo* cls);
    // After the class table changed under cached sites: forget every class
    // cache of the running chunk and every derived class decision.
    void forget_class_caches(JitChunk& chunk);
    void push_method_frame(JitMethodInfo* m, Value receiver, const Value* args, std::int32_t argc,
                           std::uint16_t ret_reg, int line);
    void push_meta_frame(const MethodMeta& mm, Value receiver, const Value* args, std::int32_t argc,
                         std::uint16_t ret_reg, int line);
    void method_native_step(JitInst& in, JitMethodInfo* m);
    // The slow halves of the loop's class opcodes. The bool ones answer
    // whether they pushed a frame (the loop then reloads it).
    bool method_call(JitInst& in, Value* regs);
    // Builds an instance of cls into register a of regs and pushes its
    // constructor's frame (arguments from register args_from), or takes the
    // plain path when allowed.
    bool construct(JitInst& in, JitClassInfo* cls, const std::string& key, Value* regs,
                   std::uint16_t args_from, bool allow_plain);
    bool new_instance_op(JitInst& in, Value* regs);
    bool super_call(JitInst& in, Value* regs);
    Value dot_get_slow(JitInst& in, Value object);
    void dot_set_slow(JitInst& in, Value object, Value value);
    Value own_container_method(const JitInst& in, Value receiver, Value* args);

    std::vector<MethodMeta> method_meta_;
    std::unordered_map<const JitMethodInfo*, std::uint32_t> method_meta_index_;
    std::unordered_map<const JitClassInfo*, std::uint32_t> class_runtime_;  // index into runtimes_
    std::vector<std::unique_ptr<ClassRuntime>> runtimes_;
    // Facts forgotten while field initializers were running: the running
    // ones still walk their lists, so they are freed only once none runs.
    std::vector<std::unique_ptr<ClassRuntime>> stale_runtime_;
    std::uint32_t initializer_depth_ = 0;
    // Method tables of replaced definitions: frames, caches and decisions
    // may still point at their records, so they live as long as the VM.
    std::vector<std::unique_ptr<JitClassInfo>> retired_classes_;
    bool class_caches_set_ = false;  // some site may cache a class; cleared by a forget

    // Per-run tables of the chunk being run, rebuilt when the chunk changes.
    const JitChunk* prepared_chunk_ = nullptr;
    // The plain loop's copy of the prepared chunk's code; copies replaced
    // while a loop still runs them wait in retired_exec_.
    std::unique_ptr<zevo::vm::ExecCode> exec_;
    std::vector<std::unique_ptr<zevo::vm::ExecCode>> retired_exec_;
    void release_exec(zevo::vm::ExecCode* exec) noexcept;
    std::vector<JitCallMeta> call_meta_;
    std::uint64_t call_meta_count_ = 0;
    // Per instruction: the registry builtin a call site names, resolved on
    // first use (the registry never changes during a run).
    std::vector<ZevoStd::BuiltinFn> site_builtins_;
    std::vector<std::uint8_t> site_resolved_;
};

// PRINT and PRINT_NO_NL: the display texts of `count` registers from
// `first`, none at or past nregs, in one write.
void zevo_print_registers(const Value* regs, std::uint16_t first, std::int32_t count, std::uint64_t nregs,
                          bool newline);

// Double to int32 for indexes and counts: NaN, infinities and values
// outside the int32 range give INT32_MIN (never a raw cast).
inline std::int32_t zevo_index_from_double(double d) noexcept {
    if (!(d >= -2147483648.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(d);
}

// Double to int64 for the positions and counts scripts pass to methods and
// index with: whole numbers exactly, fractions toward zero, values past the
// int64 range (the infinities too) at its bounds, NaN as INT64_MIN, before
// every start. Never cut to 32 bits.
inline std::int64_t zevo_position_from_double(double d) noexcept {
    if (d != d) return INT64_MIN;
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(d);
}
