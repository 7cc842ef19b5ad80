// Gradual static type checker.
//
// Only what the source annotates, or what literals and operators make
// obvious, is known; everything else is the unknown type (a default
// TypeAnnot: ANY, no class name, present false), which is compatible with
// everything. A known ANY (written `any`) behaves like unknown in every
// check. Findings are collected as data, never thrown; the tree is only read.
//
// The driver calls `run_typecheck`; the language server calls
// `TypeChecker::check` and reads `diagnostics`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/ast.h"

// One finding of the type checker or the shadowing lint. The checker's text
// is "[E2xx] message"; the lint's is the plain message.
struct StaticDiagnostic {
    std::int32_t line = 0;
    std::string text;
};

// Variable scopes, outermost (global) first.
class TypeEnv {
public:
    struct Binding {
        TypeAnnot type;
        // Declared with a non-ANY annotation: later plain assignments in the
        // same scope must stay compatible with it.
        bool fixed = false;
    };

    std::vector<std::unordered_map<std::string, Binding>> scopes;
    // Per scope, how many signature scopes were open when it was opened
    // (0 for the global scope); a missing entry counts as 0.
    std::vector<std::size_t> opened_at;

    void push(std::size_t func_depth = 0);
    // Removes the innermost scope unless it is the only one left.
    void pop();
    void set(const std::string& name, TypeAnnot type, bool fixed);
    // The innermost binding's type; unknown when the name is bound nowhere.
    TypeAnnot get(const std::string& name) const;
    // The binding of `name` in the innermost scope only, or null. Not valid
    // across a push.
    const Binding* find_innermost(const std::string& name) const;
    // Is `name` bound, innermost first, in a scope opened while at least
    // `func_depth` signature scopes were open?
    bool bound_within(const std::string& name, std::size_t func_depth) const;
};

// A function's checked signature.
struct FuncSig {
    std::string name;
    std::vector<TypeAnnot> param_types;  // one per parameter; missing ones unknown
    std::vector<std::string> params;
    TypeAnnot return_type;  // unknown when none declared
    std::size_t min_args = 0;
    std::size_t max_args = 0;
};

class TypeChecker {
public:
    TypeEnv env;
    // One signature map per block being checked, innermost last.
    std::vector<std::unordered_map<std::string, FuncSig>> func_scopes;
    // Top-level class name to parent name (empty when none).
    std::unordered_map<std::string, std::string> classes;
    std::vector<StaticDiagnostic> diagnostics;  // in the order found
    // Declared return type of the function being checked; unknown outside
    // functions, in methods and in function expressions.
    TypeAnnot current_return;

    TypeChecker() = default;
    ~TypeChecker();
    TypeChecker(const TypeChecker&) = delete;
    TypeChecker& operator=(const TypeChecker&) = delete;

    // Resets all state, checks the program and returns the diagnostic count
    // (0 for a null root).
    int check(const ZevoBlock* root);
    // The same, for a text run after others (a REPL entry): the globals
    // already known are taken as set.
    int check(const ZevoBlock* root, const std::vector<std::string>& known_globals);
    void check_block(const ZevoBlock* block);
    void check_stmt(const Stmt* stmt);

    TypeAnnot infer(const Expr* expr);
    TypeAnnot check_call(const CallExpr* call);

    // May a value of type `actual` stand where `expected` is required? Not
    // symmetric: nil and unknown fit anywhere, a subclass fits its ancestors.
    bool compatible(const TypeAnnot& expected, const TypeAnnot& actual) const;
    // Reports `code` when `t` is known, not ANY and of another kind than
    // `wanted`: subject + " must be " + wanted + ", got " + describe(t) + ".".
    void require_type(const TypeAnnot& t, SType wanted, std::int32_t line, std::string_view code,
                      std::string_view subject);
    static std::string describe(const TypeAnnot& t);

    FuncSig make_signature(const FuncDef* def) const;
    void error(std::int32_t line, std::string_view code, std::string_view message);

    // Bound on the nesting the walk descends into, so that no tree can
    // exhaust the machine stack: each nested statement or block costs 1 and
    // each nested expression kExprCost (its frames are larger); what lies
    // beyond the budget is treated as unknown. The parser's nesting bound
    // keeps every parsed program at about half of it.
    static constexpr int kMaxWalkDepth = 4000;
    static constexpr int kExprCost = 2;
    // True when the last check met a tree deeper than the budget, so parts
    // of it went unchecked.
    bool walk_truncated() const { return walk_truncated_; }

private:
    // Charges one level of the walk; `deep()` is true past kMaxWalkDepth
    // (and marks the check as truncated).
    class DepthGuard {
    public:
        explicit DepthGuard(TypeChecker& c, int cost = 1) : c_(c), cost_(cost) { c_.depth_ += cost_; }
        ~DepthGuard() { c_.depth_ -= cost_; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
        bool deep() const {
            if (c_.depth_ <= kMaxWalkDepth) return false;
            c_.walk_truncated_ = true;
            return true;
        }

    private:
        TypeChecker& c_;
        int cost_;
    };

    int depth_ = 0;
    bool walk_truncated_ = false;

    // The compiler's view of names (typecheck_names.cpp), kept beside the
    // type scopes: inside a callable a name first assigned in a block is a
    // local of that block and is forgotten when the block ends, so a later
    // read goes to a global. Such a read of a global that nothing sets is
    // reported as the run would fail there (E100).
    struct NameFrame {
        bool top_level = false;
        std::vector<std::vector<std::string>> blocks;  // names defined per open block
        std::unordered_map<std::string, int> live;       // open definitions per name
        std::unordered_set<std::string> declared_globals;
        std::unordered_set<std::string> forgotten;       // block locals whose block ended
    };
    std::vector<NameFrame> name_frames_;
    std::unordered_set<std::string> stored_globals_;  // names some code may set as globals
    bool globals_unknown_ = false;                    // an import may set any global

    void names_begin(const ZevoBlock* root, const std::vector<std::string>& known_globals);
    void open_name_frame(bool top_level);
    void close_name_frame();
    void open_name_block();
    void close_name_block();
    // A local of the innermost block (loop and catch variables, parameters).
    void define_name(const std::string& name);
    // An assignment: the compiler's emit_store_var.
    void note_store(const std::string& name);
    // A read by emit_load_var (not a quiet one).
    void note_read(const std::string& name, std::int32_t line);
    bool name_live(const std::string& name) const;
    [[gnu::noinline]] TypeAnnot infer_ident(const Ident* id);

    // A fragment of a message: plain text, or a type shown through describe().
    struct Fragment {
        Fragment(std::string_view t) : text(t) {}
        Fragment(const char* t) : text(t) {}
        Fragment(const std::string& t) : text(t) {}
        Fragment(const TypeAnnot& t) : type(&t) {}
        std::string_view text;
        const TypeAnnot* type = nullptr;
    };
    // Builds the message out of line, so that no checking frame carries
    // message temporaries while the walk descends.
    [[gnu::noinline, gnu::cold]] void report(std::int32_t line, std::string_view code,
                                             std::initializer_list<Fragment> fragments);
    [[gnu::noinline]] void push_func_scope();

    // require_type for a number operand whose subject is pre + op + post,
    // built only when there is something to report.
    void require_number(const TypeAnnot& t, std::int32_t line, std::string_view code,
                        std::string_view pre, std::string_view op, std::string_view post);
    void register_functions(const ZevoBlock* block);
    void pop_func_scope();
    // The signature a call of `name` is checked against, or null: none is
    // found, or the name is a variable (parameter, local, loop variable,
    // catch name) of a scope nested inside the block defining the function,
    // so the call goes through that variable.
    const FuncSig* find_signature(const std::string& name) const;
    void push_var_scope() { env.push(func_scopes.size()); }

    // One function per node kind, kept out of line so that the frames of a
    // deep walk stay small (the statement and expression dispatchers would
    // otherwise carry every kind's temporaries).
    [[gnu::noinline]] void check_assign(const AssignStmt* s);
    [[gnu::noinline]] void check_in_place(const InPlaceStmt* s);
    [[gnu::noinline]] void check_if(const IfStmt* s);
    [[gnu::noinline]] void check_repeat(const RepeatStmt* s);
    [[gnu::noinline]] void check_return(const ReturnStmt* s);
    [[gnu::noinline]] void check_for(const ForStmt* s);
    [[gnu::noinline]] void check_foreach(const ForeachStmt* s);
    [[gnu::noinline]] void check_func_def(const FuncDef* def);
    [[gnu::noinline]] void check_class_def(const ClassDef* cls);
    [[gnu::noinline]] void check_try(const TryStmt* s);
    [[gnu::noinline]] void check_match(const MatchStmt* s);
    [[gnu::noinline]] void check_cmd(const CmdStmt* s);

    [[gnu::noinline]] void infer_discard(const Expr* e);
    [[gnu::noinline]] void infer_receiver(const Expr* obj, bool optional);
    [[gnu::noinline]] void infer_each(const ExprList& list);
    [[gnu::noinline]] TypeAnnot infer_binop(const BinOp* b);
    [[gnu::noinline]] TypeAnnot binop_result(const BinOp* b, const TypeAnnot& l, const TypeAnnot& r);
    [[gnu::noinline]] TypeAnnot infer_unary(const UnaryOp* u);
    [[gnu::noinline]] TypeAnnot infer_index(const IndexExpr* ix);
    [[gnu::noinline]] TypeAnnot infer_ternary(const TernaryExpr* t);
    [[gnu::noinline]] void infer_func_expr(const FuncExpr* f);
    [[gnu::noinline]] TypeAnnot infer_new(const NewExpr* n);
    [[gnu::noinline]] TypeAnnot check_typed_call(const CallExpr* call);
    [[gnu::noinline]] TypeAnnot apply_signature(const CallExpr* call,
                                                const std::vector<TypeAnnot>& args);
};

// Runs a fresh checker over `root`, prints every diagnostic to standard
// error and returns the count. Strict mode prints bold red
// "[Zevo Type Error] line N: ..." lines, otherwise bold yellow
// "[Zevo Type Warning] line N: ..." lines.
int run_typecheck(const ZevoBlock* root, bool strict);
// The same, printing to `out`.
int run_typecheck(const ZevoBlock* root, bool strict, std::ostream& out);
// The same for a text run after others (a REPL entry), whose globals are
// taken as set.
int run_typecheck(const ZevoBlock* root, bool strict, std::ostream& out,
                  const std::vector<std::string>& known_globals);
