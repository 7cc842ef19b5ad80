// The bytecode compiler: syntax tree to the register code of chunk.h, in
// one pass, with no separate resolution pass.
//
// Failures are std::runtime_error with fixed texts; the caller discards the
// partly built chunk. Parse and lex errors of imported files pass through
// unchanged.
//
// Every recursive walk here is bounded by `kMaxDepth`: the parser's nesting
// bound does not bound the depth of the tree (a long operator chain or elif
// chain is as deep as the source is long). The two shapes that grow with the
// source length, left-leaning operator chains and elif chains, are compiled
// with loops instead of recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bytecode/chunk.h"
#include <stdexcept>

#include "frontend/ast.h"

// A method body that names a local variable of the code around its class:
// methods keep no upvalues, so the compiler refuses it, and --check reports
// it too. The text is whole ("[Compile Error] line N: ..."), so any driver
// can print it as it is.
class MethodCaptureError : public std::runtime_error {
public:
    MethodCaptureError(const std::string& message, std::int32_t at)
        : std::runtime_error("[Compile Error] line " + std::to_string(at) + ": " + message), line(at) {}
    std::int32_t line;
};

// The scope of one callable being compiled (the top level, a function, a
// lambda or a method). Envs live on the machine stack of the compiling call
// and are linked through `enclosing`.
class CompilerEnv {
public:
    explicit CompilerEnv(CompilerEnv* enclosing_env = nullptr)
        : enclosing(enclosing_env), code(enclosing_env ? enclosing_env->code : nullptr) {}

    CompilerEnv* enclosing = nullptr;  // null for the top-level code
    std::unordered_map<std::string, std::uint16_t> locals;
    std::unordered_set<std::string> declared_globals;  // by `global` in this callable
    std::vector<std::string> reg_names;  // per register, "" for temporaries
    std::vector<UpvalueDesc> upvalues;   // in upvalue-index order
    std::vector<std::string> upvalue_names;  // the captured name of each upvalue
    std::uint16_t top = 0;  // next free register
    std::uint16_t max = 0;  // high-water mark: the callable's register count
    // Registers of this env that a directly nested callable captured, in
    // the order the captures were compiled. A block whose registers appear
    // here closes them when it ends, so the register can be reused.
    std::vector<std::uint16_t> captured;
    // Set for a method: it keeps no upvalues, so a name it would capture
    // is refused ("method 'm' of class 'C'").
    std::string no_capture_owner;
    // The code being emitted, for the instruction range of a block-scoped
    // name; names defined while a block scope is open, with their ranges.
    const std::vector<JitInst>* code = nullptr;
    int open_scopes = 0;
    std::vector<JitScopedName> scoped_names;

    // Throws "register limit exceeded (max 65535)" when 65535 are in use.
    std::uint16_t alloc_reg();
    void define_local(const std::string& name, std::uint16_t reg);
    // Upvalue index of `name` in this env (adding descriptors along the chain
    // of enclosing envs as needed), -1 when no enclosing env holds it, or
    // kCaptureRefused when a method on the way would have to capture it.
    int resolve_upvalue(const std::string& name);
    static constexpr int kCaptureRefused = -2;
    // The method that refused, for the message (set with kCaptureRefused).
    const CompilerEnv* refused_by = nullptr;
};

class JitCompiler {
public:
    // A block scope: on destruction top, locals and register names return to
    // their state at construction (max, upvalues and declared globals stay).
    class ScopeGuard {
    public:
        explicit ScopeGuard(CompilerEnv& env);
        ~ScopeGuard();
        ScopeGuard(const ScopeGuard&) = delete;
        ScopeGuard& operator=(const ScopeGuard&) = delete;

        std::uint16_t base() const noexcept { return top_; }
        std::size_t captured_mark() const noexcept { return captured_mark_; }

    private:
        CompilerEnv& env_;
        std::uint16_t top_;
        std::size_t captured_mark_;
        std::unordered_map<std::string, std::uint16_t> locals_;
        std::vector<std::string> reg_names_;
        std::size_t names_mark_;
    };

    // One loop being compiled: the jumps to patch to its exit and to its
    // continue target.
    struct LoopCtx {
        std::vector<std::size_t> break_jumps;
        std::vector<std::size_t> continue_jumps;
        std::size_t continue_target = 0;
        bool continue_known = false;
        // Open `try` blocks of the callable when the loop began: a break or
        // continue from deeper inside must disarm those handlers first.
        int try_depth = 0;
        // The loop's first register and the env's capture count when it
        // began: a capture of a register from there on is closed at the end
        // of every iteration and on leaving the loop.
        std::uint16_t scope_base = 0;
        std::size_t captured_mark = 0;
    };

    // Recursion bound of the tree walk (statements and expressions nested in
    // each other, imports included).
    static constexpr int kMaxDepth = 3000;

    JitCompiler() = default;
    ~JitCompiler() = default;
    JitCompiler(const JitCompiler&) = delete;
    JitCompiler& operator=(const JitCompiler&) = delete;

    // Compiles a whole program (null = empty). Resets the compiler, records
    // the script as already imported, appends HALT, sets top_regs, reserves
    // native scratch registers and returns a copy of the chunk.
    JitChunk compile(const ZevoBlock* program, const std::string& script_path);

    // Appends the code of one statement in the current env. When no env is
    // current the compiler's own session env is made current, so an
    // interactive driver can call this statement by statement.
    void compile_stmt(const Stmt* stmt);
    // Each statement in order, no scope of its own.
    void compile_block(const ZevoBlock* block);
    // Evaluates `expr` into register `dst`; the env's top is unchanged after.
    void compile_expr(const Expr* expr, std::uint16_t dst);
    void compile_interpolated_string(const std::string& text, std::int32_t line, std::uint16_t dst);
    // The default-argument marker and tests; kind 0 function/lambda, 1 method.
    void compile_default_prologue(const std::vector<std::string>& params,
                                  const std::vector<const Expr*>& defaults, std::uint16_t kind,
                                  std::int32_t line);

    void emit_load_var(const std::string& name, std::uint16_t dst, std::int32_t line, bool quiet);
    // True when `src` became the variable's home register.
    bool emit_store_var(const std::string& name, std::uint16_t src, std::int32_t line);

    // ---- for an interactive driver
    // Empties the chunk, the loop stack, both import sets and the directory
    // stack, and gives the session env a fresh start.
    void reset();
    // Interns the names in order, so each keeps the slot it had before.
    void seed_globals(const std::vector<std::string>& names);
    // The top-level env that compile_stmt uses when none is current; its
    // `max` is the register count of the code compiled in it.
    CompilerEnv& session_env() noexcept { return session_env_; }

    // Data, in order.
    JitChunk chunk;
    CompilerEnv* env = nullptr;
    std::unordered_set<std::string> imported_files;   // canonical keys
    std::unordered_set<std::string> importing_files;  // on the import path now
    std::vector<std::string> dir_stack;               // top = dir of the file being compiled
    std::vector<LoopCtx> loop_stack;                  // top = innermost loop

private:
    std::size_t emit(JitOp op, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::int32_t aux,
                     std::int32_t str, std::int32_t line);
    std::size_t emit_jump(JitOp op, std::uint16_t cond, std::int32_t line);
    void patch(std::size_t jump);
    std::int32_t here() const;
    std::uint16_t load_number(std::uint16_t dst, double value, std::int32_t line);
    std::uint16_t load_string(std::uint16_t dst, const std::string& text, std::int32_t line);
    void set_top(std::uint16_t top);
    void patch_to(std::size_t jump, std::size_t target);
    // Whether a register from `base` on was captured since capture count
    // `mark` (see CompilerEnv::captured).
    bool captured_since(std::size_t mark, std::uint16_t base) const;
    // At the normal end of a block scope: CLOSE_UPVALS from its first
    // register when a closure captured one of its variables.
    void close_scope(const ScopeGuard& scope, std::int32_t line);
    // A new loop context for the innermost loop, its registers from `base`.
    LoopCtx loop_ctx(std::uint16_t base) const;
    // The end of an iteration, where `continue` lands: closes the loop's
    // captured variables (each iteration has its own) and patches the
    // recorded continues to here.
    void continue_point(std::int32_t line);
    void back_edge(std::int32_t head, std::int32_t line);
    // The refusal of a method that names a local of the code around it.
    [[noreturn]] void refuse_capture(const std::string& name, std::int32_t line) const;

    void compile_if_chain(const IfStmt* stmt);
    void compile_while(const WhileStmt* s);
    void compile_repeat(const RepeatStmt* s);
    void compile_for(const ForStmt* s);
    void compile_foreach(const ForeachStmt* s);
    // Patches the innermost loop's breaks to here and pops it.
    void close_loop();
    void compile_break(std::int32_t line);
    void compile_continue(std::int32_t line);
    void compile_try(const TryStmt* s);
    void compile_match(const MatchStmt* s);
    void compile_enum(const EnumDef* s);
    void compile_cmd(const CmdStmt* s);
    // One builtin call whose result is stored into the variable `output`.
    void compile_cmd_output(const CmdStmt* s, const char* builtin,
                            const std::vector<const Expr*>& args, const Expr* output);
    void compile_func_def(const FuncDef* s);
    void compile_class_def(const ClassDef* s);
    void compile_import(const ImportStmt* s);

    // Steps shared by named functions and lambdas; returns the function index.
    int compile_function_body(const std::string& name, const std::vector<std::string>& params,
                              const ExprList& defaults, const ZevoBlock* body, std::int32_t line);
    void compile_binop_chain(const BinOp* root, std::uint16_t dst);
    void compile_binop_tail(const BinOp* node, std::uint16_t dst, std::uint16_t left);
    void compile_receiver(const Expr* access, const Expr* obj, bool optional, std::uint16_t dst);
    void compile_interp_piece(const std::string& inner, std::int32_t line, std::uint16_t dst);

    class DepthGuard;
    class CallableScope;

    CompilerEnv session_env_;
    int depth_ = 0;
    int try_depth_ = 0;  // open try blocks of the callable being compiled
};
