// The syntax tree: the one structure every stage after the parser reads.
//
// A plain class hierarchy. The only virtual operation is the destructor;
// consumers switch on `Node::kind` and static_cast to the class that kind
// names (each class also exposes its kind as `ClassName::node_kind`).
//
// Ownership is strictly tree-shaped: every child is held by a
// std::unique_ptr, lists of children are vectors of them, and destroying a
// node destroys its whole subtree (iteratively, so a very deep tree cannot
// exhaust the machine stack while being freed). The single non-owning
// pointer in the tree is `MethodEntry::body`.
//
// Construction: every node class is built with its line; its kind is fixed
// by the class. Each class has
//   - `X(line)`: every field default-initialized, to be filled directly;
//   - `X(fields..., line)`: all fields in declaration order, then the line;
// and a few classes also take a leading prefix of their fields, then the
// line (`CallExpr(name, line)`, `CmdStmt(cmd, line)`, `ClassDef(name,
// parent, line)`, ...) for nodes whose lists are filled afterwards.
// Pointer and vector parameters are taken by value: pass them with
// std::move.
//
// A child pointer may be null only where a field comment says so.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum class NodeKind : std::int32_t {
    NUM_LIT = 0,
    STR_LIT = 1,
    BOOL_LIT = 2,
    NIL_LIT = 3,
    IDENT = 4,
    BIN_OP = 5,
    UNARY_OP = 6,
    DOT_ACCESS = 7,
    INDEX = 8,
    CALL = 9,
    METHOD_CALL = 10,
    SUPER_CALL = 11,
    ARRAY_LIT = 12,
    DICT_LIT = 13,
    NEW_EXPR = 14,
    BLOCK = 15,
    ASSIGN = 16,
    IN_PLACE = 17,
    DOT_ASSIGN = 18,
    INDEX_ASSIGN = 19,
    IF = 20,
    WHILE = 21,
    REPEAT = 22,
    FOR = 23,
    FOREACH = 24,
    FUNC_DEF = 25,
    CLASS_DEF = 26,
    NEW_INST = 27,  // keeps its number and JSON form; no class, never built
    RETURN = 28,
    BREAK = 29,
    CONTINUE = 30,
    THROW = 31,
    TRY = 32,
    USE = 33,
    CMD = 34,
    EXPR_STMT = 35,
    TERNARY = 36,
    FUNC_EXPR = 37,
    STR_INTERP = 38,
    MATCH = 39,
    ENUM_DEF = 40,
    IMPORT = 41,
    GLOBAL_DECL = 42,
};

// Static types of annotations (and of the checker's inferred types).
enum class SType : std::int32_t {
    ANY = 0,
    NUMBER = 1,
    STRING = 2,
    BOOL = 3,
    ARRAY = 4,
    DICT = 5,
    NIL = 6,
    CLASS = 7,
};

// A written type annotation; the default value stands for "none written".
struct TypeAnnot {
    SType kind = SType::ANY;
    std::string class_name;  // the class's name when kind is CLASS, else empty
    bool present = false;    // true when the source wrote the annotation
};

// ---------------------------------------------------------------- bases

class Node {
public:
    NodeKind kind;
    std::int32_t line;  // 1-based line of the construct's first token

    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

protected:
    Node(NodeKind k, std::int32_t l) : kind(k), line(l) {}
};

class Stmt : public Node {
protected:
    using Node::Node;
};

class Expr : public Node {
protected:
    using Node::Node;
};

class ZevoBlock;

using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using BlockPtr = std::unique_ptr<ZevoBlock>;
using ExprList = std::vector<ExprPtr>;

// A statement list: the root of every program and every compound body.
class ZevoBlock : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::BLOCK;
    std::vector<StmtPtr> statements;  // source order

    explicit ZevoBlock(std::int32_t l) : Stmt(node_kind, l) {}
    ZevoBlock(std::vector<StmtPtr> s, std::int32_t l)
        : Stmt(node_kind, l), statements(std::move(s)) {}
    ~ZevoBlock() override;
};

// ---------------------------------------------------------- expressions

class NumLit : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::NUM_LIT;
    double value = 0.0;

    explicit NumLit(std::int32_t l) : Expr(node_kind, l) {}
    NumLit(double v, std::int32_t l) : Expr(node_kind, l), value(v) {}
};

class StrLit : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::STR_LIT;
    std::string value;

    explicit StrLit(std::int32_t l) : Expr(node_kind, l) {}
    StrLit(std::string v, std::int32_t l) : Expr(node_kind, l), value(std::move(v)) {}
};

class BoolLit : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::BOOL_LIT;
    bool value = false;

    explicit BoolLit(std::int32_t l) : Expr(node_kind, l) {}
    BoolLit(bool v, std::int32_t l) : Expr(node_kind, l), value(v) {}
};

class NilLit : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::NIL_LIT;

    explicit NilLit(std::int32_t l) : Expr(node_kind, l) {}
};

class Ident : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::IDENT;
    std::string name;

    explicit Ident(std::int32_t l) : Expr(node_kind, l) {}
    Ident(std::string n, std::int32_t l) : Expr(node_kind, l), name(std::move(n)) {}
};

class BinOp : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::BIN_OP;
    std::string op;  // as written, or its keyword: "+", "==", "and", "??" ...
    ExprPtr left;
    ExprPtr right;

    explicit BinOp(std::int32_t l) : Expr(node_kind, l) {}
    BinOp(std::string o, ExprPtr a, ExprPtr b, std::int32_t l)
        : Expr(node_kind, l), op(std::move(o)), left(std::move(a)), right(std::move(b)) {}
    ~BinOp() override;
};

// A left-associative chain (a + b + c ...) leans left as deep as it is long,
// so passes walk it with a loop: its operations from the outermost in, and
// the operand at the bottom of its left spine.
struct BinOpSpine {
    std::vector<const BinOp*> ops;
    const Expr* bottom = nullptr;
};
BinOpSpine left_spine(const BinOp* b);

class UnaryOp : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::UNARY_OP;
    std::string op;
    ExprPtr operand;

    explicit UnaryOp(std::int32_t l) : Expr(node_kind, l) {}
    UnaryOp(std::string o, ExprPtr e, std::int32_t l)
        : Expr(node_kind, l), op(std::move(o)), operand(std::move(e)) {}
    ~UnaryOp() override;
};

class DotAccess : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::DOT_ACCESS;
    ExprPtr obj;
    std::string prop;
    bool optional = false;  // written with the null-safe member operator

    explicit DotAccess(std::int32_t l) : Expr(node_kind, l) {}
    DotAccess(ExprPtr o, std::string p, bool opt, std::int32_t l)
        : Expr(node_kind, l), obj(std::move(o)), prop(std::move(p)), optional(opt) {}
    ~DotAccess() override;
};

class IndexExpr : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::INDEX;
    ExprPtr obj;
    ExprPtr key;

    explicit IndexExpr(std::int32_t l) : Expr(node_kind, l) {}
    IndexExpr(ExprPtr o, ExprPtr k, std::int32_t l)
        : Expr(node_kind, l), obj(std::move(o)), key(std::move(k)) {}
    ~IndexExpr() override;
};

// A call is always by name; there is no callee expression.
class CallExpr : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::CALL;
    std::string name;
    ExprList args;

    explicit CallExpr(std::int32_t l) : Expr(node_kind, l) {}
    CallExpr(std::string n, std::int32_t l) : Expr(node_kind, l), name(std::move(n)) {}
    CallExpr(std::string n, ExprList a, std::int32_t l)
        : Expr(node_kind, l), name(std::move(n)), args(std::move(a)) {}
    ~CallExpr() override;
};

class MethodCallExpr : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::METHOD_CALL;
    ExprPtr obj;
    std::string method;
    ExprList args;
    bool optional = false;  // null-safe call

    explicit MethodCallExpr(std::int32_t l) : Expr(node_kind, l) {}
    MethodCallExpr(ExprPtr o, std::string m, ExprList a, bool opt, std::int32_t l)
        : Expr(node_kind, l), obj(std::move(o)), method(std::move(m)), args(std::move(a)),
          optional(opt) {}
    ~MethodCallExpr() override;
};

class SuperCallExpr : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::SUPER_CALL;
    std::string method;
    ExprList args;

    explicit SuperCallExpr(std::int32_t l) : Expr(node_kind, l) {}
    SuperCallExpr(std::string m, std::int32_t l) : Expr(node_kind, l), method(std::move(m)) {}
    SuperCallExpr(std::string m, ExprList a, std::int32_t l)
        : Expr(node_kind, l), method(std::move(m)), args(std::move(a)) {}
    ~SuperCallExpr() override;
};

class ArrayLit : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::ARRAY_LIT;
    ExprList elements;

    explicit ArrayLit(std::int32_t l) : Expr(node_kind, l) {}
    ArrayLit(ExprList e, std::int32_t l) : Expr(node_kind, l), elements(std::move(e)) {}
    ~ArrayLit() override;
};

// `keys` lists every key as written (a repeated key twice); `entries` keeps
// one value per key, the last one written.
class DictLit : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::DICT_LIT;
    std::map<std::string, ExprPtr> entries;
    std::vector<std::string> keys;

    explicit DictLit(std::int32_t l) : Expr(node_kind, l) {}
    DictLit(std::map<std::string, ExprPtr> e, std::vector<std::string> k, std::int32_t l)
        : Expr(node_kind, l), entries(std::move(e)), keys(std::move(k)) {}
    ~DictLit() override;
};

class NewExpr : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::NEW_EXPR;
    std::string class_name;
    ExprList args;

    explicit NewExpr(std::int32_t l) : Expr(node_kind, l) {}
    NewExpr(std::string c, std::int32_t l) : Expr(node_kind, l), class_name(std::move(c)) {}
    NewExpr(std::string c, ExprList a, std::int32_t l)
        : Expr(node_kind, l), class_name(std::move(c)), args(std::move(a)) {}
    ~NewExpr() override;
};

class TernaryExpr : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::TERNARY;
    ExprPtr cond;
    ExprPtr then_expr;
    ExprPtr else_expr;

    explicit TernaryExpr(std::int32_t l) : Expr(node_kind, l) {}
    TernaryExpr(ExprPtr c, ExprPtr t, ExprPtr e, std::int32_t l)
        : Expr(node_kind, l), cond(std::move(c)), then_expr(std::move(t)), else_expr(std::move(e)) {}
    ~TernaryExpr() override;
};

// `defaults` runs parallel to `params`: one entry per parameter, null where
// the parameter has no default.
class FuncExpr : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::FUNC_EXPR;
    std::vector<std::string> params;
    ExprList defaults;
    BlockPtr body;

    explicit FuncExpr(std::int32_t l) : Expr(node_kind, l) {}
    FuncExpr(std::vector<std::string> p, ExprList d, BlockPtr b, std::int32_t l)
        : Expr(node_kind, l), params(std::move(p)), defaults(std::move(d)), body(std::move(b)) {}
    ~FuncExpr() override;
};

// Never produced by the parser (interpolation is resolved by the compiler
// from the StrLit text); only the compound-assignment deep copy makes one.
class StrInterp : public Expr {
public:
    static constexpr NodeKind node_kind = NodeKind::STR_INTERP;
    ExprList parts;  // text order

    explicit StrInterp(std::int32_t l) : Expr(node_kind, l) {}
    StrInterp(ExprList p, std::int32_t l) : Expr(node_kind, l), parts(std::move(p)) {}
    ~StrInterp() override;
};

// ----------------------------------------------------------- statements

class AssignStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::ASSIGN;
    std::string name;
    ExprPtr value;
    TypeAnnot type;  // declared type; present false when none was written

    explicit AssignStmt(std::int32_t l) : Stmt(node_kind, l) {}
    AssignStmt(std::string n, ExprPtr v, std::int32_t l)
        : Stmt(node_kind, l), name(std::move(n)), value(std::move(v)) {}
    AssignStmt(std::string n, ExprPtr v, TypeAnnot t, std::int32_t l)
        : Stmt(node_kind, l), name(std::move(n)), value(std::move(v)), type(std::move(t)) {}
    ~AssignStmt() override;
};

class InPlaceStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::IN_PLACE;
    std::string name;
    std::string op;  // the bare operator: "+", "-", "*", "/" or "%"
    ExprPtr value;

    explicit InPlaceStmt(std::int32_t l) : Stmt(node_kind, l) {}
    InPlaceStmt(std::string n, std::string o, ExprPtr v, std::int32_t l)
        : Stmt(node_kind, l), name(std::move(n)), op(std::move(o)), value(std::move(v)) {}
    ~InPlaceStmt() override;
};

class DotAssignStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::DOT_ASSIGN;
    std::string obj_name;  // the variable holding the object ("self" in methods)
    std::string prop;
    ExprPtr value;

    explicit DotAssignStmt(std::int32_t l) : Stmt(node_kind, l) {}
    DotAssignStmt(std::string o, std::string p, ExprPtr v, std::int32_t l)
        : Stmt(node_kind, l), obj_name(std::move(o)), prop(std::move(p)), value(std::move(v)) {}
    ~DotAssignStmt() override;
};

class IndexAssignStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::INDEX_ASSIGN;
    std::string name;  // the variable holding the container
    ExprPtr key;
    ExprPtr value;

    explicit IndexAssignStmt(std::int32_t l) : Stmt(node_kind, l) {}
    IndexAssignStmt(std::string n, ExprPtr k, ExprPtr v, std::int32_t l)
        : Stmt(node_kind, l), name(std::move(n)), key(std::move(k)), value(std::move(v)) {}
    ~IndexAssignStmt() override;
};

// There is no elif list: each elif is an IfStmt standing alone in the
// ZevoBlock that is the preceding if's else_block.
class IfStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::IF;
    ExprPtr cond;
    BlockPtr then_block;
    BlockPtr else_block;  // null when there is no else part

    explicit IfStmt(std::int32_t l) : Stmt(node_kind, l) {}
    IfStmt(ExprPtr c, BlockPtr t, BlockPtr e, std::int32_t l)
        : Stmt(node_kind, l), cond(std::move(c)), then_block(std::move(t)), else_block(std::move(e)) {}
    ~IfStmt() override;
};

class WhileStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::WHILE;
    ExprPtr cond;
    BlockPtr body;

    explicit WhileStmt(std::int32_t l) : Stmt(node_kind, l) {}
    WhileStmt(ExprPtr c, BlockPtr b, std::int32_t l)
        : Stmt(node_kind, l), cond(std::move(c)), body(std::move(b)) {}
    ~WhileStmt() override;
};

class RepeatStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::REPEAT;
    ExprPtr count;
    BlockPtr body;

    explicit RepeatStmt(std::int32_t l) : Stmt(node_kind, l) {}
    RepeatStmt(ExprPtr c, BlockPtr b, std::int32_t l)
        : Stmt(node_kind, l), count(std::move(c)), body(std::move(b)) {}
    ~RepeatStmt() override;
};

class ForStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::FOR;
    std::string var;
    ExprPtr from;
    ExprPtr to;
    ExprPtr step;  // null when no step was written
    BlockPtr body;

    explicit ForStmt(std::int32_t l) : Stmt(node_kind, l) {}
    ForStmt(std::string v, ExprPtr f, ExprPtr t, ExprPtr s, BlockPtr b, std::int32_t l)
        : Stmt(node_kind, l), var(std::move(v)), from(std::move(f)), to(std::move(t)),
          step(std::move(s)), body(std::move(b)) {}
    ~ForStmt() override;
};

class ForeachStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::FOREACH;
    std::string var;
    std::string var2;  // second loop variable; empty when only one is written
    ExprPtr collection;
    BlockPtr body;

    explicit ForeachStmt(std::int32_t l) : Stmt(node_kind, l) {}
    ForeachStmt(std::string v, std::string v2, ExprPtr c, BlockPtr b, std::int32_t l)
        : Stmt(node_kind, l), var(std::move(v)), var2(std::move(v2)), collection(std::move(c)),
          body(std::move(b)) {}
    ~ForeachStmt() override;
};

// `defaults` and `param_types` run parallel to `params` (null default /
// absent annotation where none was written).
class FuncDef : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::FUNC_DEF;
    std::string name;
    std::vector<std::string> params;
    ExprList defaults;
    std::vector<TypeAnnot> param_types;
    TypeAnnot return_type;
    BlockPtr body;

    explicit FuncDef(std::int32_t l) : Stmt(node_kind, l) {}
    FuncDef(std::string n, std::vector<std::string> p, ExprList d, std::vector<TypeAnnot> pt,
            TypeAnnot rt, BlockPtr b, std::int32_t l)
        : Stmt(node_kind, l), name(std::move(n)), params(std::move(p)), defaults(std::move(d)),
          param_types(std::move(pt)), return_type(std::move(rt)), body(std::move(b)) {}
    ~FuncDef() override;
};

// One class method. `body` does not own: it points at the block that the
// same class's `method_bodies` owns.
struct MethodEntry {
    std::vector<std::string> params;
    ExprList defaults;  // parallel to params, null where none
    ZevoBlock* body = nullptr;
    bool generated = false;  // true only for a struct's synthesized "init"
};

// Classes and structs. Fill through add_field / add_method so the maps,
// the field order and the owned bodies stay consistent.
class ClassDef : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::CLASS_DEF;
    std::string name;
    std::string parent;  // empty when none
    std::map<std::string, ExprPtr> field_defaults;
    std::map<std::string, bool> field_has_default;
    std::vector<std::string> field_order;  // each field once, first declaration order
    std::map<std::string, MethodEntry> methods;  // iterates in name order
    std::vector<BlockPtr> method_bodies;  // every body ever added, source order

    explicit ClassDef(std::int32_t l) : Stmt(node_kind, l) {}
    ClassDef(std::string n, std::string p, std::int32_t l)
        : Stmt(node_kind, l), name(std::move(n)), parent(std::move(p)) {}
    ~ClassDef() override;

    // Takes ownership of `body`; a method of the same name is replaced (its
    // old defaults destroyed, its old body kept in method_bodies).
    void add_method(const std::string& method_name, std::vector<std::string> params,
                    ExprList defaults, BlockPtr body, bool generated);
    // A repeated field keeps its first position and takes the later default.
    void add_field(const std::string& field_name, ExprPtr default_value, bool has_default);
};

class ReturnStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::RETURN;
    ExprPtr value;  // null for a bare return

    explicit ReturnStmt(std::int32_t l) : Stmt(node_kind, l) {}
    ReturnStmt(ExprPtr v, std::int32_t l) : Stmt(node_kind, l), value(std::move(v)) {}
    ~ReturnStmt() override;
};

class BreakStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::BREAK;

    explicit BreakStmt(std::int32_t l) : Stmt(node_kind, l) {}
};

class ContinueStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::CONTINUE;

    explicit ContinueStmt(std::int32_t l) : Stmt(node_kind, l) {}
};

class ThrowStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::THROW;
    ExprPtr msg;  // the thrown value

    explicit ThrowStmt(std::int32_t l) : Stmt(node_kind, l) {}
    ThrowStmt(ExprPtr m, std::int32_t l) : Stmt(node_kind, l), msg(std::move(m)) {}
    ~ThrowStmt() override;
};

class TryStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::TRY;
    BlockPtr try_block;
    std::string catch_var;  // always written
    BlockPtr catch_block;
    BlockPtr finally_block;  // null when there is no finally part

    explicit TryStmt(std::int32_t l) : Stmt(node_kind, l) {}
    TryStmt(BlockPtr t, std::string v, BlockPtr c, BlockPtr f, std::int32_t l)
        : Stmt(node_kind, l), try_block(std::move(t)), catch_var(std::move(v)),
          catch_block(std::move(c)), finally_block(std::move(f)) {}
    ~TryStmt() override;
};

class UseStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::USE;
    std::string lib;

    explicit UseStmt(std::int32_t l) : Stmt(node_kind, l) {}
    UseStmt(std::string lb, std::int32_t l) : Stmt(node_kind, l), lib(std::move(lb)) {}
};

// A legacy command statement: the command word and its arguments.
class CmdStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::CMD;
    std::string cmd;
    ExprList args;

    explicit CmdStmt(std::int32_t l) : Stmt(node_kind, l) {}
    CmdStmt(std::string c, std::int32_t l) : Stmt(node_kind, l), cmd(std::move(c)) {}
    CmdStmt(std::string c, ExprList a, std::int32_t l)
        : Stmt(node_kind, l), cmd(std::move(c)), args(std::move(a)) {}
    ~CmdStmt() override;
};

class ExprStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::EXPR_STMT;
    ExprPtr expr;

    explicit ExprStmt(std::int32_t l) : Stmt(node_kind, l) {}
    ExprStmt(ExprPtr e, std::int32_t l) : Stmt(node_kind, l), expr(std::move(e)) {}
    ~ExprStmt() override;
};

// One arm of match/when. Owns its children.
struct MatchArm {
    ExprPtr pattern;    // null for the wildcard arm
    ExprPtr range_end;  // upper bound of a range pattern, else null
    bool is_wildcard = false;
    bool is_range = false;
    BlockPtr body;
};

class MatchStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::MATCH;
    ExprPtr subject;
    std::vector<MatchArm> arms;  // source order

    explicit MatchStmt(std::int32_t l) : Stmt(node_kind, l) {}
    MatchStmt(ExprPtr s, std::int32_t l) : Stmt(node_kind, l), subject(std::move(s)) {}
    MatchStmt(ExprPtr s, std::vector<MatchArm> a, std::int32_t l)
        : Stmt(node_kind, l), subject(std::move(s)), arms(std::move(a)) {}
    ~MatchStmt() override;
};

struct EnumMember {
    std::string name;
    ExprPtr value;  // null when no value was written
    std::int32_t line = 0;
};

class EnumDef : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::ENUM_DEF;
    std::string name;
    std::vector<EnumMember> members;  // source order

    explicit EnumDef(std::int32_t l) : Stmt(node_kind, l) {}
    EnumDef(std::string n, std::int32_t l) : Stmt(node_kind, l), name(std::move(n)) {}
    EnumDef(std::string n, std::vector<EnumMember> m, std::int32_t l)
        : Stmt(node_kind, l), name(std::move(n)), members(std::move(m)) {}
    ~EnumDef() override;
};

class ImportStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::IMPORT;
    std::string path;

    explicit ImportStmt(std::int32_t l) : Stmt(node_kind, l) {}
    ImportStmt(std::string p, std::int32_t l) : Stmt(node_kind, l), path(std::move(p)) {}
};

class GlobalDeclStmt : public Stmt {
public:
    static constexpr NodeKind node_kind = NodeKind::GLOBAL_DECL;
    std::vector<std::string> names;

    explicit GlobalDeclStmt(std::int32_t l) : Stmt(node_kind, l) {}
    GlobalDeclStmt(std::vector<std::string> n, std::int32_t l)
        : Stmt(node_kind, l), names(std::move(n)) {}
};
