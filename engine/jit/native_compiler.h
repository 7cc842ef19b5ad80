// Native x86-64 compilation of one instruction range (the whole top level,
// a function or a method) into one registered code block. What cannot be
// compiled yields null, and the interpreter keeps running it.
//
// Code convention (Win64, byte for byte): the entry is called as
// entry(vm, register window, constants); inside, r13 holds the VM, rbx the
// window (register n at rbx + 8n) and r12 the constants (constant k at
// r12 + 8k). The frame is three pushes and 48 bytes, which keeps rsp 16-byte
// aligned at every call: [rsp+0..31] shadow area, [rsp+32] an inline
// callee's window, [rsp+40] the top level's persistent callee window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "bytecode/chunk.h"
#include "vm/class_sites.h"
#include "jit/code_block.h"
#include "jit/window_liveness.h"
#include "jit/x64_emitter.h"

// The product of a successful compile. Destroying it unregisters and unmaps
// the code; it must not outlive the chunk it was compiled from.
struct NativeFunc {
    CodeBlock code;
    JitNativeEntry entry = nullptr;
    std::uint8_t used_guarded_record_scalar_replacement = 0;
    std::uint8_t used_no_alias_record_reuse = 0;
    std::int32_t register_count = 0;  // the frame size callers must give the entry
    std::vector<std::unique_ptr<JitInst>> instruction_copies;
    // Copies among them that stand for call sites on the receiver of a
    // method compiled for one class, with the chunk index of each: their
    // caches are this code's own (a class definition clears them too).
    std::vector<std::pair<JitInst*, std::uint64_t>> site_copies;
};

// The unwind description of every native function's prologue.
Win64UnwindSpec native_unwind_spec();

class NativeCompiler {
public:
    // Functions (and the top level, with a synthetic record): the record's
    // range, register count and scratch fields. May throw; callers treat an
    // exception like a failed compile.
    NativeCompiler(const JitChunk& chunk, const JitFuncInfo& fn, bool top);
    // Methods: the interpreter sets the state up directly; the method
    // record's scratch fields let the scalar planner judge it.
    NativeCompiler(const JitChunk& chunk, std::uint64_t begin, std::uint64_t end,
                   std::uint64_t param_count, std::uint32_t register_count, bool is_method,
                   std::uint16_t scratch_base = 0, std::uint16_t scratch_count = 0);
    ~NativeCompiler();

    NativeCompiler(const NativeCompiler&) = delete;
    NativeCompiler& operator=(const NativeCompiler&) = delete;

    // Called once. Null: the range is not compilable.
    std::unique_ptr<NativeFunc> compile();

    void emit_prologue();
    // mov rax, [rbx+8r] and the common tail.
    void emit_return_register(std::uint32_t r);
    void emit_epilogue_nil();
    // The code of one instruction; false when it cannot be compiled. copy is
    // the compiler's own copy of a planned instruction, null otherwise.
    bool emit_op(const JitInst& in, std::uint64_t index, const JitInst* copy);
    // The number test of the register word at rbx + disp: the position of
    // the rel32 of its jump, taken when the word is not a number.
    std::uint64_t emit_non_number_jump(int disp);
    // The same test of the word at base + disp.
    std::uint64_t emit_non_number_jump_at(int base, int disp);
    // Zeroes rcx registers from rdx (clobbers rdx, r8, rax, xmm5).
    void emit_clear_dynamic_frame();

    // ---- scalar plan (jit/scalar_plan.cpp, jit/scalar_ctor.cpp) ----
    // One rewritten instruction of the scalar section and its chunk index.
    struct ScalarPlannedOp {
        JitInst instruction;
        std::uint64_t index = 0;
    };
    // What the planner knows of one register's value.
    struct ScalarValue {
        std::uint8_t virtual_record = 0;  // a record living in registers only
        std::uint8_t known_number = 0;
        std::uint16_t reg = 0;            // the frame register holding it (not for a virtual record)
        std::int32_t param = -1;          // the parameter whose incoming value this is
        JitClassInfo* cls = nullptr;      // of a virtual record or a guarded parameter instance
        std::vector<std::uint16_t> field_regs;
        std::vector<std::uint8_t> field_numbers;
        ScalarPlannedOp definition;       // the constructor call of a virtual record
    };
    struct ScalarInstanceGuard {
        std::uint16_t reg;
        JitClassInfo* cls;
    };
    struct ScalarNumberGuard {
        std::uint16_t reg;
        std::uint64_t zero;
        std::int32_t field;
    };
    struct ScalarPlan {
        std::vector<ScalarPlannedOp> operations;
        std::vector<ScalarInstanceGuard> instance_guards;
        std::vector<ScalarNumberGuard> number_guards;
        std::vector<const JitClassInfo*> built_classes;  // records the plan constructs
        ScalarValue result;
        std::uint16_t result_reg = 0;
        std::uint16_t next_scratch = 0;
    };

    // True when the range has a complete plan (operations, guards, result).
    bool build_scalar_plan(ScalarPlan& plan);
    // Zeroes the registers of a function's or method's window that its
    // code could show before writing them: the scalar section's (`plan`)
    // ahead of it, the op-by-op code's (null) at its start. Callers push
    // windows without clearing them.
    void emit_window_clear(const ScalarPlan* plan, const std::vector<std::uint8_t>* omitted = nullptr);
    std::vector<std::uint16_t> window_clear_set(const ScalarPlan* plan, const std::vector<std::uint8_t>* omitted = nullptr) const;
    void emit_register_clear(const std::vector<std::uint16_t>& registers);
    bool scalar_process_range(std::uint64_t begin, std::uint64_t end, std::vector<ScalarValue>& values, bool rename,
                              ScalarPlan& plan, ScalarValue& returned, int depth, std::uint64_t& ctors,
                              std::uint64_t& methods);
    // The call builds a plain record class; cls and ctor name them (also on
    // some rejections, for the diagnostic line).
    bool scalar_exact_plain_ctor(const JitInst& call, JitClassInfo*& cls, JitMethodInfo*& ctor);
    // The register of the call's first argument when the top-level call at
    // `index` may let its callee reuse that record; -1 otherwise.
    int top_level_record_reuse_reg(std::uint64_t index, const JitInst& call) const;

    // Top-level compiles: which globals every path from begin has stored
    // before each instruction of [begin, end] (global_initialized answers).
    void compute_definitely_initialized_globals();
    bool global_initialized(std::uint64_t index, std::int64_t global) const noexcept;

    const JitChunk* chunk = nullptr;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::vector<std::uint8_t> code;
    X64Emitter emitter{code};
    bool top = false;
    // (position of a rel32 field, chunk index of the target instruction)
    std::vector<std::pair<std::uint64_t, std::uint64_t>> jump_patches;
    // Code offset of each chunk instruction's code; all ones where none.
    std::vector<std::uint64_t> instruction_offsets;
    // compute_definitely_initialized_globals's result; empty when none.
    struct InitializedGlobals {
        // Per instruction of [begin, end]: 1 when it is a global load or
        // store whose global is certainly stored before it runs.
        std::vector<std::uint8_t> own;
        // Per instruction: the state slot of a join (kNone until a path
        // reaches it), or for any other reached instruction its one
        // predecessor (kNone when unreached).
        std::vector<std::uint32_t> slot, pred;
        std::vector<std::uint8_t> join;
        std::vector<std::uint64_t> states;  // words bits per slot
        std::uint64_t words = 0;
    };
    InitializedGlobals initialized_globals;
    // Where the inline caches of the chunk's instructions are read (same
    // indexes, e.g. the interpreter loop's copy); null for the chunk itself.
    const std::vector<JitInst>* cache_code = nullptr;
    // The interpreter's run copy of the chunk (same indexes), whose marks
    // native code cannot honour; null when the loop has none for it.
    const std::vector<JitInst>* run_copy = nullptr;
    // The classes the field and method sites of cache_code met beyond the
    // one each instruction holds (indexed as that code's sites are); null
    // when cache_code has none.
    const std::vector<zevo::vm::FieldClassSite>* field_class_sites = nullptr;
    const std::vector<zevo::vm::MethodClassSite>* method_class_sites = nullptr;
    std::uint16_t scratch_base = 0;
    std::uint16_t scratch_count = 0;
    std::uint16_t reuse_flag_reg = kNoRegister;
    std::uint32_t register_count = 0;
    std::uint64_t param_count = 0;
    std::uint8_t is_method = 0;
    // A method's own class (each class holds its own copy of an inherited
    // method): field accesses on the receiver are compiled for its layout.
    const JitClassInfo* receiver_class = nullptr;
    // The method a call on the receiver finds by name (the class's chain).
    std::function<const JitMethodInfo*(const std::string&)> receiver_method;
    // The method a call site that has learned nothing yet most likely runs.
    std::function<const JitMethodInfo*(const std::string&)> method_by_name;
    // Whether the function (method) is known to run interpreted (its
    // compile failed or was declined); null: nothing is known.
    std::function<bool(std::int32_t)> function_interpreted;
    std::function<bool(const JitMethodInfo*)> method_interpreted;
    std::uint8_t used_scalar_plan = 0;
    std::uint8_t used_record_reuse = 0;
    // The planner's last instruction looked at (named by a rejection line).
    std::uint64_t planner_diag_index = 0;
    std::uint8_t planner_diag_op = static_cast<std::uint8_t>(JitOp::NOP);
    std::vector<std::unique_ptr<JitInst>> instruction_copies;
    std::vector<std::pair<JitInst*, std::uint64_t>> site_copies;
    // While a scalar section is emitted: its guard jumps into the op-by-op code.
    std::vector<std::uint64_t>* guard_list = nullptr;

private:
    void emit_store_rax(std::uint32_t r);
    void emit_return_tail();
    std::vector<std::uint8_t> nested_bodies() const { return nested_bodies(begin, end); }
    std::vector<std::uint8_t> nested_bodies(std::uint64_t start, std::uint64_t stop) const;
    // Code pieces of emit_op (jit/native_ops.cpp).
    const JitInst& caches_of(std::uint64_t index, const JitInst& in) const noexcept;
    void emit_call(const void* target);
    void emit_standard_setup(const JitInst* address);
    void emit_two_operands(const JitInst& in);
    void emit_store_canonical_if_nan(std::uint32_t r);
    void emit_arith(const JitInst& in, std::uint8_t sse_op, int kind);
    void emit_compare(const JitInst& in, std::uint64_t index);
    void emit_neg(const JitInst& in);
    void emit_mod(const JitInst& in);
    void emit_bitwise(const JitInst& in);
    void emit_whole_int32(int r, std::pair<int, int> at, std::vector<std::uint64_t>& slow);
    void emit_global(const JitInst& in, std::uint64_t index, const JitInst* address);
    bool emit_conditional_jump(const JitInst& in, std::uint64_t index);
    void emit_jump(std::uint8_t cc, std::int32_t target, std::uint64_t index);
    void emit_safepoint_countdown();
    void emit_object_of_kind(int value, int scratch, int disp, int kind, std::vector<std::uint64_t>& slow);
    void emit_inline_call_tail(const JitInst& in, const JitInst* address, const void* entry,
                               const std::vector<std::uint64_t>& slow, bool keep_window, bool captures,
                               bool self = false);
    // Some MAKE_LAMBDA lies in [start, stop): that code may open upvalues
    // on its window.
    bool range_makes_closures(std::uint64_t start, std::uint64_t stop) const;
    void emit_object_tests(int disp, const JitClassInfo* cls, std::int32_t slot,
                                    std::vector<std::uint64_t>& slow);
    // The class and slot a field access at `index` on register `object` is
    // compiled for: the receiver's class for the receiver, else the caches.
    // The access at `index` works on the receiver (register 0 or a copy of
    // it made just before) of a method compiled for its class.
    bool on_receiver(const JitInst& in, std::uint64_t index, std::uint16_t object);
    std::pair<const JitClassInfo*, std::int32_t> field_target(const JitInst& in, std::uint64_t index,
                                                              std::uint16_t object);
    // The classes a field site met, each with the field's slot there.
    struct FieldWay {
        const JitClassInfo* cls;
        std::int32_t slot;
    };
    std::vector<FieldWay> field_ways(const JitInst& in, std::uint64_t index, std::uint16_t object);
    // Tests the word at rbx + disp against each way's class, then the
    // class `learned` holds (when given), and calls `access` with rcx
    // pointing at the slot to use plus the displacement it is given; a
    // receiver of none (or a redefined class) jumps to `slow`.
    void emit_field_ways(int disp, const std::vector<FieldWay>& ways, const JitInst* learned,
                         std::vector<std::uint64_t>& slow, const std::function<void(std::int32_t)>& access);
    JitInst* learning_field_site(const JitInst& in, std::uint64_t index, std::uint16_t object);
    void emit_dot_get(const JitInst& in, std::uint64_t index, const JitInst* address);
    void emit_dot_set(const JitInst& in, std::uint64_t index, const JitInst* address);
    bool lambda_compilable(const JitInst& in) const noexcept;
    // An instruction native code never runs: its function stays interpreted.
    bool refuses(const JitInst& in) const noexcept;
    // Calls into the interpreter from native code cost more than native
    // code gains around them (jit/interpreted_callees.cpp).
    bool calls_interpreted_code_often() const;
    bool range_calls_interpreted_often(std::uint64_t start, std::uint64_t stop, int depth) const;
    bool callee_interpreted(std::uint64_t start, std::uint64_t stop, bool known, int depth) const;
    // The run copy grows a string of this code in place (vm/exec_building.h).
    bool builds_strings_in_place() const;
    // A short function without a loop whose every known caller runs
    // interpreted: entering native code would cost more than it gains.
    bool serves_interpreted_callers_only() const;
    bool range_interpreted(std::uint64_t start, std::uint64_t stop) const;
    std::vector<std::uint8_t> policy_bodies(std::uint64_t start, std::uint64_t stop) const;
    std::int64_t learned_callee(std::uint64_t index, const JitInst& in) const;
    // Calls (jit/native_call_ops.cpp).
    void emit_call_func(const JitInst& in, std::uint64_t index, const JitInst* address);
    void emit_method_call(const JitInst& in, std::uint64_t index, const JitInst* address);
    bool emit_constructor_shortcut(const JitInst& in, const JitInst& caches, const JitInst* address);
    // Jumps (the rel32 position returned) when the class was redefined
    // since this code was compiled.
    std::uint64_t emit_class_redefined_jump(const JitClassInfo* cls);
    const JitInst& call_caches(std::uint64_t index, const JitInst& in) const noexcept;
    std::int64_t known_callee(const JitInst& in) const;
    void emit_push_activation(std::uint64_t index, std::uint64_t start, std::uint64_t stop,
                              const JitMethodInfo* method, std::vector<std::uint64_t>& slow, bool persistent,
                              std::int64_t size = -1);
    void emit_frame_record(std::uint64_t index, std::uint64_t start, std::uint64_t stop,
                           const JitMethodInfo* method, std::int64_t size);
    void emit_pop_activation(bool keep_window, bool captures);
    void emit_inline_method_call(const JitInst& in, std::uint64_t index, const JitInst* address,
                                 const JitClassInfo* cls, const JitMethodInfo& m, std::int32_t native_regs);
    // The call itself once the receiver's class is in rcx and the site in
    // r11: guarded on the site's caches, pushed, called and popped.
    void emit_method_call_body(const JitInst& in, std::uint64_t index, const JitInst* address,
                               const JitMethodInfo& m, std::int32_t native_regs, std::vector<std::uint64_t>& slow);
    // What a method call site met: per class, the method it resolved to.
    struct MethodWay {
        JitClassInfo* cls;
        JitMethodInfo* method;
        JitNativeEntry native;
        std::int32_t native_regs;
    };
    std::vector<MethodWay> method_ways(const JitInst& in, std::uint64_t index) const;
    void emit_polymorphic_method_call(const JitInst& in, std::uint64_t index, const JitInst* address,
                                      const std::vector<MethodWay>& ways);
    void emit_inline_call(const JitInst& in, std::uint64_t index, const JitInst* address, std::uint32_t f);
    void emit_entry_call(const void* entry, const JitInst& in, const JitInst* address);
    void patch_here(std::uint64_t rel32_at);
    bool jumps_land_on(std::uint64_t index);
    // Per instruction of [begin, end): some jump of the range targets it.
    std::vector<std::uint8_t> jump_targets_;
    bool jump_targets_known_ = false;
    // The scalar section ahead of the op-by-op code (jit/scalar_section.cpp):
    // false when a planned operation cannot be emitted.
    bool emit_scalar_section(const ScalarPlan& plan);
    bool emit_proven_dot_get(const JitInst& in);
    void emit_escape(const JitInst& in, const JitInst* address);
    // Scalar planning steps (jit/scalar_plan.cpp).
    ScalarValue scalar_unknown(std::uint16_t r) const;
    void scalar_append(ScalarPlan& plan, const JitInst& in, std::uint64_t index, std::uint16_t a, std::uint16_t b,
                       std::uint16_t c, bool numeric, bool proven, std::int32_t field, JitClassInfo* cls,
                       bool field_guard) const;
    bool scalar_construct(const JitInst& in, std::uint64_t index, std::vector<ScalarValue>& values,
                          ScalarPlan& plan, std::uint64_t& ctors);
    bool scalar_inline_method(const JitInst& in, std::uint64_t index, std::vector<ScalarValue>& values,
                              ScalarPlan& plan, int depth, std::uint64_t& ctors, std::uint64_t& methods);
    void scalar_ctor_rejected(const char* reason, const JitInst& call, const JitClassInfo* cls,
                              const JitMethodInfo* ctor) const;
    std::uint16_t scalar_limit() const noexcept;
    // The class whose record a planned reuse writes into; null without reuse.
    JitClassInfo* reuse_class_ = nullptr;
    // The top level's one reuse call site keeps its callee's window.
    bool persistent_window_site(std::uint64_t index, const JitInst& in);
    std::int64_t persistent_site_ = -2;  // -2 unknown, -1 none
    // Op-by-op code only: which registers hold numbers (jit/native_ops.cpp).
    void number_facts_reset();
    void number_facts_before(std::uint64_t index);
    void number_facts_after(const JitInst& in, bool deferred = false);
    bool known_number(std::uint16_t r) const noexcept;
    bool facts_active_ = false;
    std::vector<std::uint32_t> value_of_;      // per register: the value it holds
    std::vector<std::uint8_t> value_number_;   // per value: known to be a number
    std::vector<std::int32_t> value_const_;    // per value: the constant it is, or -1
    std::vector<std::int32_t> value_home_;     // per value: a register whose word holds it, or -1
    // Op-by-op code of functions and methods without closures: LOAD_CONST
    // and MOVE store nothing while their register's value can be read from
    // the constant table or from the register it was copied from; the word
    // is written before anything else could read it (a jump, a label, an
    // instruction that reads the window itself) and never when no
    // instruction reads it again. Such registers are cleared at entry, so
    // the window holds only values that were live whenever it is shown.
    bool defer_active_ = false;
    std::unique_ptr<WindowLiveness> liveness_;
    std::vector<std::uint8_t> stale_;  // per register: its word lags behind its value
    bool defers(const JitInst& in) const noexcept;
    // Where register r's value can be read: {base register, displacement}.
    std::pair<int, int> operand(std::uint16_t r) const noexcept;
    bool nan_only_from_operand(std::uint16_t r, bool product) const noexcept;
    void settle_stale(std::uint64_t index);
    void flush_stale(std::uint16_t r);
    // Falling off the end returns, as a return does.
    void settle_stale_at_end();
    // The compare at `index` branches itself and nothing reads its result.
    bool compare_result_unused(std::uint64_t index);
    // Per instruction of the range: its store may be left out.
    std::vector<std::uint8_t> omitted_writes();
    // A comparison that branched itself: the conditional jump at
    // fused_index_ has no code of its own (the comparison's slow path
    // branches on the result it gets).
    std::int64_t fused_index_ = -1;
    // Slow paths placed after the function's code, off the straight line:
    // each is entered by the jumps in `from` and goes back to `resume`.
    struct ColdPath {
        std::vector<std::uint64_t> from;
        std::uint64_t resume = 0;
        std::function<void()> emit;
    };
    std::vector<ColdPath> cold_;
    // A slow path for the jumps in `from` that continues here.
    void add_cold(std::vector<std::uint64_t> from, std::function<void()> emit);
    void emit_cold_paths();
    void emit_operands(std::pair<int, int> b, std::pair<int, int> c);
    // After a call that can raise: the VM holds the error, so this code
    // returns at once (before storing the call's result), leaving what it
    // pushed for the trace, as a throw through it would.
    void emit_error_check();
    void emit_checked_binary_call();
    void emit_checked_unary_call();
    std::vector<std::uint64_t> error_exits_;
    void emit_error_exit();
};
