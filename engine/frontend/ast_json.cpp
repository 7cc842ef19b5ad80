/*
 * Writes syntax trees, or single strings and type annotations, as compact JSON onto a stream. The
 * public functions at the end each build a short-lived writer, which turns every node into a list
 * of small tasks and performs them one by one from an explicit stack, so tree depth costs heap
 * memory rather than call depth. Tasks hold pointers into the tree, which must therefore stay
 * alive and unchanged until the call returns. Node heads, nulls and leaf values go to the stream
 * at once, while members wait as tasks; correct output depends on that order.
 */
#include "frontend/ast_json.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>

namespace {

// Indexed by the numeric value of NodeKind, so the entries must stay in enum order. The entry for
// BLOCK is "ZevoBlock", not the enumerator's name, and NEW_INST keeps its place so that the kinds
// after it do not shift.
constexpr const char* kKindNames[] = {
    "NUM_LIT",     "STR_LIT",    "BOOL_LIT",   "NIL_LIT",  "IDENT",      "BIN_OP",
    "UNARY_OP",    "DOT_ACCESS", "INDEX",      "CALL",     "METHOD_CALL", "SUPER_CALL",
    "ARRAY_LIT",   "DICT_LIT",   "NEW_EXPR",   "ZevoBlock", "ASSIGN",    "IN_PLACE",
    "DOT_ASSIGN",  "INDEX_ASSIGN", "IF",       "WHILE",    "REPEAT",     "FOR",
    "FOREACH",     "FUNC_DEF",   "CLASS_DEF",  "NEW_INST", "RETURN",     "BREAK",
    "CONTINUE",    "THROW",      "TRY",        "USE",      "CMD",        "EXPR_STMT",
    "TERNARY",     "FUNC_EXPR",  "STR_INTERP", "MATCH",    "ENUM_DEF",   "IMPORT",
    "GLOBAL_DECL",
};
// 43 entries cover the values 0 to 42. This catches a missing or extra name but not two swapped
// ones, and a new kind also needs the upper bound in ast_node_kind_name raised.
static_assert(sizeof(kKindNames) / sizeof(kKindNames[0]) == 43);

// Indexed by the numeric value of SType, 0 to 7; write_ast_type_json checks that range before it
// reads the table.
constexpr const char* kTypeNames[] = {"ANY", "NUMBER", "STRING", "BOOL",
                                      "ARRAY", "DICT", "NIL", "CLASS"};

// Expects v in 0 to 15 and gives lower-case digits: 11 becomes 'a' + 1, which is 'b'.
char hex_digit(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'a' + (v - 10)); }

// The escape for one byte, written into `out`; 0 when the byte is copied.
std::size_t escape_byte(unsigned char c, char out[6]) {
    // These five have a two-character form. The quote and the backslash have to be caught here,
    // because both are above 0x20 and would otherwise be copied as they are.
    switch (c) {
        case '\t': out[0] = '\\'; out[1] = 't'; return 2;
        case '\n': out[0] = '\\'; out[1] = 'n'; return 2;
        case '\r': out[0] = '\\'; out[1] = 'r'; return 2;
        case '"': out[0] = '\\'; out[1] = '"'; return 2;
        case '\\': out[0] = '\\'; out[1] = '\\'; return 2;
        default: break;
    }
    // Bytes from 0x20 up pass through, including those of multi-byte UTF-8 characters. The
    // parameter is unsigned so that a byte such as 0xC3 compares as 195; as a negative char it
    // would fall through to the control-character escape.
    if (c >= 0x20) return 0;
    out[0] = '\\';
    out[1] = 'u';
    out[2] = '0';
    out[3] = '0';
    out[4] = hex_digit(c >> 4);
    out[5] = hex_digit(c & 0xF);
    return 6;
}

template <class Int>
void write_int(std::ostream& os, Int v) {
    // The longest 64-bit value takes 20 characters with its sign, so 24 leave room and the result
    // needs no error check. to_chars adds no terminator, hence the length taken from res.ptr.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    os.write(buf, res.ptr - buf);
}

// General notation, 17 significant digits, trailing zeros dropped (the
// printf "%.17g" form, but independent of any locale). A value that is not
// finite has no JSON number, so it is written as null to keep the document
// readable.
void write_number(std::ostream& os, double v) {
    // This setting stays on the caller's stream after the call, even when null is written. The
    // digits below come from to_chars and do not depend on it.
    os.precision(17);
    if (!std::isfinite(v)) {
        os.write("null", 4);
        return;
    }
    char buf[40];
    // 17 significant digits are enough for a double to be read back unchanged: 3.0 gives 3 and 0.1
    // gives 0.10000000000000001. The longest result, with sign, point and a three-digit exponent,
    // has 24 characters and fits the buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    os.write(buf, res.ptr - buf);
}

// Writes the words itself, so the stream's boolalpha setting has no influence.
void write_bool(std::ostream& os, bool b) {
    if (b)
        os.write("true", 4);
    else
        os.write("false", 5);
}

// The tree walk. Each pending piece of output is a task on `stack_`; a node
// task, when its turn comes, writes its head and replaces itself by the
// tasks for its members, so the order of output is the order of tasks and
// nothing recurses.
class AstJsonWriter {
public:
    explicit AstJsonWriter(std::ostream& os) : os_(os) {}

    // Queues the root as a single task and lets run expand it. A null root comes out as null.
    void block(const ZevoBlock* b) {
        push(Op::Block, b);
        run();
    }
    void expr(const Expr* e) {
        push(Op::Expr, e);
        run();
    }
    // A bare list has no node head, so its brackets, commas and elements are queued directly as
    // the first tasks.
    void expr_array(const ExprList& items) {
        exprs(items);
        flush();
        run();
    }

private:
    // Expr, Stmt and Block expand into further tasks when performed, unless the pointer is null;
    // the others write their whole text at once. Type and TypeArray belong to the second group
    // because an annotation has no child nodes.
    enum class Op : std::uint8_t { Lit, Str, StrArray, Int, Bool, Num, Type, TypeArray, Expr, Stmt, Block };

    // Which fields count depends on op: ptr for anything in the tree, ptr with len for a literal,
    // and flag, n or num for a value held in the task itself. ptr does not own what it points at.
    struct Task {
        Op op;
        bool flag = false;
        std::size_t len = 0;
        const void* ptr = nullptr;
        std::int64_t n = 0;
        double num = 0.0;
    };

    // Appends to the expansion of the current node, in output order.
    void push(Op op, const void* p) {
        Task t{op};
        t.ptr = p;
        seq_.push_back(t);
    }
    // Taking the array by reference gives the length at compile time: "}" has N = 2, so len is 1
    // without the terminator. The pointer is stored and read later, so pass string literals, not a
    // local buffer.
    template <std::size_t N>
    void lit(const char (&s)[N]) {
        Task t{Op::Lit};
        t.ptr = s;
        t.len = N - 1;
        seq_.push_back(t);
    }
    // Stores the address, not the text. The argument must be a string that lives in the tree; a
    // temporary or a loop copy would be gone by the time the task is performed.
    void str(const std::string& s) { push(Op::Str, &s); }
    void strs(const std::vector<std::string>& v) { push(Op::StrArray, &v); }
    void types(const std::vector<TypeAnnot>& v) { push(Op::TypeArray, &v); }
    void type(const TypeAnnot& t) { push(Op::Type, &t); }
    void expr_task(const Expr* e) { push(Op::Expr, e); }
    void block_task(const ZevoBlock* b) { push(Op::Block, b); }
    // The value travels inside the task, so a computed or widened number is fine here, unlike with
    // str.
    void integer(std::int64_t v) {
        Task t{Op::Int};
        t.n = v;
        seq_.push_back(t);
    }
    void boolean(bool b) {
        Task t{Op::Bool};
        t.flag = b;
        seq_.push_back(t);
    }
    void number(double v) {
        Task t{Op::Num};
        t.num = v;
        seq_.push_back(t);
    }
    // A null element still takes its place and is written as null, which keeps lists such as
    // defaults in step with their params. Two items queue as [ item , item ] and an empty list as
    // [ followed by ].
    void exprs(const ExprList& items) {
        lit("[");
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) lit(",");
            expr_task(items[i].get());
        }
        lit("]");
    }

    // Moves the finished expansion onto the stack so its first task is next.
    void flush() {
        // Copied backwards because the stack is read from its end: an expansion A, B, C is pushed
        // as C, B, A, so A comes next. Tasks already on the stack lie beneath and wait until the
        // whole expansion is written.
        for (std::size_t i = seq_.size(); i > 0; --i) stack_.push_back(seq_[i - 1]);
        // Must be emptied before the next node expands, or its tasks would be queued twice.
        seq_.clear();
    }

    void run() {
        flush();
        while (!stack_.empty()) {
            // Taken by value, since pop_back destroys the element and the flush after perform may
            // reallocate the stack.
            Task t = stack_.back();
            stack_.pop_back();
            perform(t);
            flush();
        }
    }

    // Runs with seq_ empty. Leaf cases write straight to the stream; the three expanding cases
    // write the node's head and then leave the remaining members in seq_ for run to flush.
    void perform(const Task& t) {
        switch (t.op) {
            case Op::Lit: os_.write(static_cast<const char*>(t.ptr), static_cast<std::streamsize>(t.len)); break;
            case Op::Str: write_json_string(os_, *static_cast<const std::string*>(t.ptr)); break;
            case Op::StrArray:
                write_json_string_array(os_, *static_cast<const std::vector<std::string>*>(t.ptr));
                break;
            case Op::Int: write_int(os_, t.n); break;
            case Op::Bool: write_bool(os_, t.flag); break;
            case Op::Num: write_number(os_, t.num); break;
            case Op::Type: write_ast_type_json(os_, *static_cast<const TypeAnnot*>(t.ptr)); break;
            case Op::TypeArray: {
                const auto& v = *static_cast<const std::vector<TypeAnnot>*>(t.ptr);
                os_.put('[');
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i) os_.put(',');
                    write_ast_type_json(os_, v[i]);
                }
                os_.put(']');
                break;
            }
            case Op::Expr: expand_expr(static_cast<const Expr*>(t.ptr)); break;
            case Op::Stmt: expand_stmt(static_cast<const Stmt*>(t.ptr)); break;
            case Op::Block: expand_block(static_cast<const ZevoBlock*>(t.ptr)); break;
        }
    }

    // Writes at once instead of queueing. That keeps the order right because it is called before
    // the current task has queued anything.
    void null() { os_.write("null", 4); }

    void expand_block(const ZevoBlock* b) {
        if (!b) return null();
        write_ast_node_head(os_, *b);
        lit(",\"body\":[");
        for (std::size_t i = 0; i < b->statements.size(); ++i) {
            if (i) lit(",");
            push(Op::Stmt, b->statements[i].get());
        }
        lit("]}");
    }

    // Writes the opening of the object now and queues the members and the closing brace. Each
    // member literal starts with a comma because the head has already written two keys.
    void expand_expr(const Expr* e) {
        if (!e) return null();
        write_ast_node_head(os_, *e);
        // The static_casts rely on kind naming the object's real class, which the node
        // constructors fix.
        switch (e->kind) {
            case NodeKind::NUM_LIT:
                lit(",\"value\":");
                number(static_cast<const NumLit*>(e)->value);
                break;
            case NodeKind::STR_LIT:
                lit(",\"value\":");
                str(static_cast<const StrLit*>(e)->value);
                break;
            case NodeKind::BOOL_LIT:
                lit(",\"value\":");
                boolean(static_cast<const BoolLit*>(e)->value);
                break;
            case NodeKind::NIL_LIT: break;
            case NodeKind::IDENT:
                lit(",\"name\":");
                str(static_cast<const Ident*>(e)->name);
                break;
            // For a + b + c the outer node writes its head, and its left child a + b is expanded
            // in full before the outer "right" key is reached. Every level of such a chain leaves
            // three tasks waiting: the "right" key, the right operand and the closing brace.
            case NodeKind::BIN_OP: {
                auto* n = static_cast<const BinOp*>(e);
                lit(",\"op\":");
                str(n->op);
                lit(",\"left\":");
                expr_task(n->left.get());
                lit(",\"right\":");
                expr_task(n->right.get());
                break;
            }
            case NodeKind::UNARY_OP: {
                auto* n = static_cast<const UnaryOp*>(e);
                lit(",\"op\":");
                str(n->op);
                lit(",\"operand\":");
                expr_task(n->operand.get());
                break;
            }
            // The plain members come before obj, unlike the declaration order in the class.
            // METHOD_CALL does the same, so the key order of the output cannot be derived from the
            // headers.
            case NodeKind::DOT_ACCESS: {
                auto* n = static_cast<const DotAccess*>(e);
                lit(",\"prop\":");
                str(n->prop);
                lit(",\"optional\":");
                boolean(n->optional);
                lit(",\"obj\":");
                expr_task(n->obj.get());
                break;
            }
            case NodeKind::INDEX: {
                auto* n = static_cast<const IndexExpr*>(e);
                lit(",\"obj\":");
                expr_task(n->obj.get());
                lit(",\"key\":");
                expr_task(n->key.get());
                break;
            }
            case NodeKind::CALL: {
                auto* n = static_cast<const CallExpr*>(e);
                lit(",\"name\":");
                str(n->name);
                lit(",\"args\":");
                exprs(n->args);
                break;
            }
            case NodeKind::METHOD_CALL: {
                auto* n = static_cast<const MethodCallExpr*>(e);
                lit(",\"method\":");
                str(n->method);
                lit(",\"optional\":");
                boolean(n->optional);
                lit(",\"obj\":");
                expr_task(n->obj.get());
                lit(",\"args\":");
                exprs(n->args);
                break;
            }
            case NodeKind::SUPER_CALL: {
                auto* n = static_cast<const SuperCallExpr*>(e);
                lit(",\"method\":");
                str(n->method);
                lit(",\"args\":");
                exprs(n->args);
                break;
            }
            case NodeKind::ARRAY_LIT:
                lit(",\"elements\":");
                exprs(static_cast<const ArrayLit*>(e)->elements);
                break;
            case NodeKind::DICT_LIT: {
                // Follows `keys`, so a repeated key is written once per
                // occurrence, each time with the one stored value.
                auto* n = static_cast<const DictLit*>(e);
                lit(",\"entries\":[");
                for (std::size_t i = 0; i < n->keys.size(); ++i) {
                    if (i) lit(",");
                    lit("{\"key\":");
                    str(n->keys[i]);
                    lit(",\"value\":");
                    auto it = n->entries.find(n->keys[i]);
                    // A key without an entry is written with a null value, so the number of pairs
                    // still equals the number of keys.
                    expr_task(it == n->entries.end() ? nullptr : it->second.get());
                    lit("}");
                }
                lit("]");
                break;
            }
            case NodeKind::NEW_EXPR: {
                auto* n = static_cast<const NewExpr*>(e);
                lit(",\"class_name\":");
                str(n->class_name);
                lit(",\"args\":");
                exprs(n->args);
                break;
            }
            case NodeKind::TERNARY: {
                auto* n = static_cast<const TernaryExpr*>(e);
                lit(",\"cond\":");
                expr_task(n->cond.get());
                lit(",\"then\":");
                expr_task(n->then_expr.get());
                lit(",\"else\":");
                expr_task(n->else_expr.get());
                break;
            }
            case NodeKind::FUNC_EXPR: {
                auto* n = static_cast<const FuncExpr*>(e);
                lit(",\"params\":");
                strs(n->params);
                lit(",\"defaults\":");
                exprs(n->defaults);
                lit(",\"body\":");
                block_task(n->body.get());
                break;
            }
            case NodeKind::STR_INTERP:
                lit(",\"parts\":");
                exprs(static_cast<const StrInterp*>(e)->parts);
                break;
            // A kind without a case still gives a well-formed object: head, this marker and the
            // closing brace. A new expression class needs its own case above to have its members
            // written.
            default: lit(",\"unsupported\":true"); break;
        }
        lit("}");
    }

    void expand_stmt(const Stmt* s) {
        if (!s) return null();
        // Has to come before the head is written, since expand_block writes its own head and
        // closing brace; otherwise a nested block would get two.
        if (s->kind == NodeKind::BLOCK) return expand_block(static_cast<const ZevoBlock*>(s));
        write_ast_node_head(os_, *s);
        switch (s->kind) {
            case NodeKind::ASSIGN: {
                auto* n = static_cast<const AssignStmt*>(s);
                lit(",\"name\":");
                str(n->name);
                lit(",\"type\":");
                type(n->type);
                lit(",\"value\":");
                expr_task(n->value.get());
                break;
            }
            case NodeKind::IN_PLACE: {
                auto* n = static_cast<const InPlaceStmt*>(s);
                lit(",\"name\":");
                str(n->name);
                lit(",\"op\":");
                str(n->op);
                lit(",\"value\":");
                expr_task(n->value.get());
                break;
            }
            case NodeKind::DOT_ASSIGN: {
                auto* n = static_cast<const DotAssignStmt*>(s);
                lit(",\"obj_name\":");
                str(n->obj_name);
                lit(",\"prop\":");
                str(n->prop);
                lit(",\"value\":");
                expr_task(n->value.get());
                break;
            }
            case NodeKind::INDEX_ASSIGN: {
                auto* n = static_cast<const IndexAssignStmt*>(s);
                lit(",\"name\":");
                str(n->name);
                lit(",\"key\":");
                expr_task(n->key.get());
                lit(",\"value\":");
                expr_task(n->value.get());
                break;
            }
            // An elif shows up as an else_block whose body holds a single IF node, nested once per
            // elif. A missing else part is written as null.
            case NodeKind::IF: {
                auto* n = static_cast<const IfStmt*>(s);
                lit(",\"cond\":");
                expr_task(n->cond.get());
                lit(",\"then_block\":");
                block_task(n->then_block.get());
                lit(",\"else_block\":");
                block_task(n->else_block.get());
                break;
            }
            case NodeKind::WHILE: {
                auto* n = static_cast<const WhileStmt*>(s);
                lit(",\"cond\":");
                expr_task(n->cond.get());
                lit(",\"body\":");
                block_task(n->body.get());
                break;
            }
            case NodeKind::REPEAT: {
                auto* n = static_cast<const RepeatStmt*>(s);
                lit(",\"count\":");
                expr_task(n->count.get());
                lit(",\"body\":");
                block_task(n->body.get());
                break;
            }
            // The step key is present even when no step was written; its value is then null.
            case NodeKind::FOR: {
                auto* n = static_cast<const ForStmt*>(s);
                lit(",\"var\":");
                str(n->var);
                lit(",\"from\":");
                expr_task(n->from.get());
                lit(",\"to\":");
                expr_task(n->to.get());
                lit(",\"step\":");
                expr_task(n->step.get());
                lit(",\"body\":");
                block_task(n->body.get());
                break;
            }
            // var2 is written in both forms of the loop, as an empty string when there is one
            // variable.
            case NodeKind::FOREACH: {
                auto* n = static_cast<const ForeachStmt*>(s);
                lit(",\"var\":");
                str(n->var);
                lit(",\"var2\":");
                str(n->var2);
                lit(",\"collection\":");
                expr_task(n->collection.get());
                lit(",\"body\":");
                block_task(n->body.get());
                break;
            }
            // params, param_types and defaults come out as three separate arrays, which a reader
            // matches by index. A parameter without an annotation has present false at its index,
            // and one without a default has null.
            case NodeKind::FUNC_DEF: {
                auto* n = static_cast<const FuncDef*>(s);
                lit(",\"name\":");
                str(n->name);
                lit(",\"params\":");
                strs(n->params);
                lit(",\"param_types\":");
                types(n->param_types);
                lit(",\"defaults\":");
                exprs(n->defaults);
                lit(",\"return_type\":");
                type(n->return_type);
                lit(",\"body\":");
                block_task(n->body.get());
                break;
            }
            case NodeKind::CLASS_DEF: class_members(static_cast<const ClassDef*>(s)); break;
            case NodeKind::RETURN:
                lit(",\"value\":");
                expr_task(static_cast<const ReturnStmt*>(s)->value.get());
                break;
            case NodeKind::BREAK:
            case NodeKind::CONTINUE: break;
            case NodeKind::THROW:
                lit(",\"msg\":");
                expr_task(static_cast<const ThrowStmt*>(s)->msg.get());
                break;
            case NodeKind::TRY: {
                auto* n = static_cast<const TryStmt*>(s);
                lit(",\"try_block\":");
                block_task(n->try_block.get());
                lit(",\"catch_var\":");
                str(n->catch_var);
                lit(",\"catch_block\":");
                block_task(n->catch_block.get());
                lit(",\"finally_block\":");
                block_task(n->finally_block.get());
                break;
            }
            case NodeKind::USE:
                lit(",\"lib\":");
                str(static_cast<const UseStmt*>(s)->lib);
                break;
            case NodeKind::CMD: {
                auto* n = static_cast<const CmdStmt*>(s);
                lit(",\"cmd\":");
                str(n->cmd);
                lit(",\"args\":");
                exprs(n->args);
                break;
            }
            case NodeKind::EXPR_STMT:
                lit(",\"expr\":");
                expr_task(static_cast<const ExprStmt*>(s)->expr.get());
                break;
            // Arms are plain objects without "node" or "line". A wildcard arm has a null pattern
            // and an arm that is not a range has a null range_end, so the keys are the same for
            // every arm.
            case NodeKind::MATCH: {
                auto* n = static_cast<const MatchStmt*>(s);
                lit(",\"subject\":");
                expr_task(n->subject.get());
                lit(",\"arms\":[");
                for (std::size_t i = 0; i < n->arms.size(); ++i) {
                    const MatchArm& arm = n->arms[i];
                    if (i) lit(",");
                    lit("{\"is_wildcard\":");
                    boolean(arm.is_wildcard);
                    lit(",\"is_range\":");
                    boolean(arm.is_range);
                    lit(",\"pattern\":");
                    expr_task(arm.pattern.get());
                    lit(",\"range_end\":");
                    expr_task(arm.range_end.get());
                    lit(",\"body\":");
                    block_task(arm.body.get());
                    lit("}");
                }
                lit("]");
                break;
            }
            case NodeKind::ENUM_DEF: {
                auto* n = static_cast<const EnumDef*>(s);
                lit(",\"name\":");
                str(n->name);
                lit(",\"members\":[");
                for (std::size_t i = 0; i < n->members.size(); ++i) {
                    // Bound by reference because str keeps the address of m.name; a copy would die
                    // at the end of the iteration, before the task is performed.
                    const EnumMember& m = n->members[i];
                    if (i) lit(",");
                    lit("{\"name\":");
                    str(m.name);
                    lit(",\"line\":");
                    // Members are not nodes and get no head, so their line is written here as an
                    // ordinary member.
                    integer(m.line);
                    lit(",\"value\":");
                    expr_task(m.value.get());
                    lit("}");
                }
                lit("]");
                break;
            }
            case NodeKind::IMPORT:
                lit(",\"path\":");
                str(static_cast<const ImportStmt*>(s)->path);
                break;
            case NodeKind::GLOBAL_DECL:
                lit(",\"names\":");
                strs(static_cast<const GlobalDeclStmt*>(s)->names);
                break;
            default: lit(",\"unsupported\":true"); break;
        }
        lit("}");
    }

    // Fields in declaration order; methods in name order (the map's order).
    // The generated flag and field_has_default are not part of the format.
    void class_members(const ClassDef* n) {
        lit(",\"name\":");
        str(n->name);
        lit(",\"parent\":");
        str(n->parent);
        lit(",\"fields\":[");
        // Commas follow this flag rather than an index because the loop may skip fields. If the
        // first field were skipped, an index test would put a comma right after the bracket.
        bool first = true;
        for (const std::string& field : n->field_order) {
            auto it = n->field_defaults.find(field);
            // A field with no entry in the map is left out altogether, while an entry holding a
            // null pointer is written with "default":null.
            if (it == n->field_defaults.end()) continue;
            if (!first) lit(",");
            first = false;
            lit("{\"name\":");
            str(field);
            lit(",\"default\":");
            expr_task(it->second.get());
            lit("}");
        }
        lit("],\"methods\":[");
        first = true;
        // The binding refers to the map's own key and value, so the addresses queued below stay
        // valid after the loop. Binding by value would leave the tasks pointing at destroyed
        // copies.
        for (const auto& [name, entry] : n->methods) {
            if (!first) lit(",");
            first = false;
            lit("{\"name\":");
            str(name);
            lit(",\"params\":");
            strs(entry.params);
            lit(",\"defaults\":");
            exprs(entry.defaults);
            lit(",\"body\":");
            // Reaches the body through the non-owning pointer. A replaced method's old body, still
            // held in method_bodies, is therefore not written.
            block_task(entry.body);
            lit("}");
        }
        lit("]");
    }

    std::ostream& os_;
    std::vector<Task> stack_;  // pending output; back() is written next
    std::vector<Task> seq_;    // the expansion being built, in output order
};

}  // namespace

// Returns a pointer to static text that the caller must not free. A value outside 0 to 42, which a
// cast can produce, gives "UNKNOWN" instead of reading past the table.
const char* ast_node_kind_name(NodeKind kind) {
    auto k = static_cast<std::int32_t>(kind);
    if (k < 0 || k > 42) return "UNKNOWN";
    return kKindNames[k];
}

// Leaves the object open after the line number: the caller adds further members, each starting
// with a comma, and the closing brace. The name needs no escaping since it comes from a fixed
// table. The lengths passed to write count the characters after unescaping and must change with
// the text.
void write_ast_node_head(std::ostream& os, const Node& node) {
    os.write("{\"node\":\"", 9);
    os << ast_node_kind_name(node.kind);
    os.write("\",\"line\":", 9);
    write_int(os, node.line);
}

// An annotation that was not written gives {"present":false,"kind":"ANY","class_name":""}, so
// present is what tells it from a written one of kind ANY. A kind outside the table also falls
// back to ANY.
void write_ast_type_json(std::ostream& os, const TypeAnnot& type) {
    auto k = static_cast<std::int32_t>(type.kind);
    const char* name = (k >= 0 && k <= 7) ? kTypeNames[k] : "ANY";
    os.write("{\"present\":", 11);
    write_bool(os, type.present);
    os.write(",\"kind\":\"", 9);
    os << name;
    os.write("\",\"class_name\":", 15);
    write_json_string(os, type.class_name);
    os.put('}');
}

// Copies unescaped stretches in one write each instead of byte by byte. For a, newline, b the loop
// stops at index 1, writes a and the escape, and moves run to 2; the write after the loop then
// adds b. Bytes are not checked for valid UTF-8.
void write_json_string(std::ostream& os, std::string_view text) {
    os.put('"');
    std::size_t run = 0;  // start of the bytes not yet written
    char esc[6];
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t n = escape_byte(static_cast<unsigned char>(text[i]), esc);
        if (n == 0) continue;
        os.write(text.data() + run, static_cast<std::streamsize>(i - run));
        os.write(esc, static_cast<std::streamsize>(n));
        // Skips the byte just replaced by its escape, so it is not copied again with the next
        // stretch.
        run = i + 1;
    }
    // Writes what follows the last escape, which is the whole text when nothing was escaped and
    // nothing when the text is empty or ends in an escaped byte.
    os.write(text.data() + run, static_cast<std::streamsize>(text.size() - run));
    os.put('"');
}

// Applies the same escapes as write_json_string but adds no surrounding quotes, so the caller
// supplies them. The reserved size is a lower bound, as an escape only lengthens the text: three
// bytes with one newline among them become four.
std::string json_escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char esc[6];
    for (char c : text) {
        std::size_t n = escape_byte(static_cast<unsigned char>(c), esc);
        if (n == 0)
            out.push_back(c);
        else
            out.append(esc, n);
    }
    return out;
}

// Each item is quoted and escaped separately; an empty list gives [].
void write_json_string_array(std::ostream& os, const std::vector<std::string>& items) {
    os.put('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) os.put(',');
        write_json_string(os, items[i]);
    }
    os.put(']');
}

// Writes the one value with no newline after it, and null for a null pointer. The writer is new
// for each call, so no tasks carry over from one to the next.
void write_ast_block_json(std::ostream& os, const ZevoBlock* block) { AstJsonWriter(os).block(block); }

void write_ast_expr_json(std::ostream& os, const Expr* expr) { AstJsonWriter(os).expr(expr); }

// Writes a bare array without a surrounding node, with null for each null element.
void write_ast_expr_array_json(std::ostream& os, const ExprList& items) {
    AstJsonWriter(os).expr_array(items);
}
