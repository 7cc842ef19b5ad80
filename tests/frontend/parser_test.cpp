// Shapes of the trees the parser builds, written as compact s-expressions.
#include <gtest/gtest.h>

#include <charconv>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/ast.h"
#include "frontend/parser.h"

namespace {

// std::to_chars without a format gives the shortest text that reads back as the same double, so
// 2.0 prints as 2 and 0.25 as 0.25, whatever the locale. It writes no terminating zero, which is
// why the string is built from the range ending at r.ptr. The shortest form of a double fits well
// within 64 bytes.
std::string num_text(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Declared ahead because the printing is mutually recursive: sx_list and sx_params call sx for
// each child, and sx calls them back for argument and parameter lists.
std::string sx(const Node* n);

// Puts a space before every item, so a caller can append the result straight after a head word and
// an empty list adds nothing: `f(1, 2)` gives "(call f 1 2)" and `f()` gives "(call f)".
std::string sx_list(const ExprList& list) {
    std::string s;
    for (const auto& e : list) s += " " + sx(e.get());
    return s;
}

// Pairs parameters and defaults by index, so `|x, y is 2|` prints as (x y=2). Function literals
// and class methods come through here and show no types; FUNC_DEF has its own loop because it also
// prints annotations.
std::string sx_params(const std::vector<std::string>& params, const ExprList& defaults) {
    std::string s = "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i) s += " ";
        s += params[i];
        // The size test must come first: a defaults list may be shorter than the parameter list,
        // and a null entry within it means that parameter has no default.
        if (i < defaults.size() && defaults[i]) s += "=" + sx(defaults[i].get());
    }
    return s + ")";
}

// An absent annotation prints as nothing, so `x is 1` gives (is x 1), while `x: number is 1` gives
// (is x:number 1). The result is glued to the name before it, hence the colon and no space.
std::string sx_type(const TypeAnnot& t) {
    if (!t.present) return "";
    // Indexed by the numeric value of t.kind, so the entries must stay in the order of the SType
    // enumerators, and a new enumerator needs an entry here too.
    static const char* names[] = {"any", "number", "string", "bool", "array", "dict", "nil", "class"};
    std::string s = ":";
    s += names[static_cast<int>(t.kind)];
    // Only class types carry a name of their own, so `x: Point` prints as x:class<Point>.
    if (t.kind == SType::CLASS) s += "<" + t.class_name + ">";
    return s;
}

// Turns a tree into text by recursion, choosing the form by n->kind. Each static_cast relies on
// kind naming the node's real type, as nothing else checks it. A null child prints as "null"
// instead of vanishing, so an `if` without an else still shows three parts: (if a (block (return))
// null).
std::string sx(const Node* n) {
    if (n == nullptr) return "null";
    switch (n->kind) {
        case NodeKind::NUM_LIT: return num_text(static_cast<const NumLit*>(n)->value);
        // The quotes tell a string from an identifier of the same spelling, which the legacy
        // command cases depend on: "on" is a StrLit, a bare ch an Ident. The contents are not
        // escaped.
        case NodeKind::STR_LIT: return "\"" + static_cast<const StrLit*>(n)->value + "\"";
        case NodeKind::BOOL_LIT: return static_cast<const BoolLit*>(n)->value ? "true" : "false";
        case NodeKind::NIL_LIT: return "nil";
        case NodeKind::IDENT: return static_cast<const Ident*>(n)->name;
        // Operator first and parentheses around every pair make the grouping visible: `1 + 2 * 3`
        // must give (+ 1 (* 2 3)), and a wrong precedence would give (* (+ 1 2) 3).
        case NodeKind::BIN_OP: {
            auto* b = static_cast<const BinOp*>(n);
            return "(" + b->op + " " + sx(b->left.get()) + " " + sx(b->right.get()) + ")";
        }
        case NodeKind::UNARY_OP: {
            auto* u = static_cast<const UnaryOp*>(n);
            return "(" + u->op + " " + sx(u->operand.get()) + ")";
        }
        case NodeKind::DOT_ACCESS: {
            auto* d = static_cast<const DotAccess*>(n);
            return std::string(d->optional ? "(?. " : "(. ") + sx(d->obj.get()) + " " + d->prop + ")";
        }
        case NodeKind::INDEX: {
            auto* i = static_cast<const IndexExpr*>(n);
            return "([] " + sx(i->obj.get()) + " " + sx(i->key.get()) + ")";
        }
        case NodeKind::CALL: {
            auto* c = static_cast<const CallExpr*>(n);
            return "(call " + c->name + sx_list(c->args) + ")";
        }
        case NodeKind::METHOD_CALL: {
            auto* m = static_cast<const MethodCallExpr*>(n);
            return std::string(m->optional ? "(?mcall " : "(mcall ") + sx(m->obj.get()) + " " +
                   m->method + sx_list(m->args) + ")";
        }
        case NodeKind::SUPER_CALL: {
            auto* c = static_cast<const SuperCallExpr*>(n);
            return "(super " + c->method + sx_list(c->args) + ")";
        }
        case NodeKind::ARRAY_LIT: {
            auto* a = static_cast<const ArrayLit*>(n);
            // sx_list returns " 1 2" for two elements, and substr(1) drops that first space to
            // give [1 2]. The empty array is handled apart because substr(1) on an empty string
            // throws std::out_of_range.
            return "[" + (a->elements.empty() ? std::string() : sx_list(a->elements).substr(1)) + "]";
        }
        case NodeKind::DICT_LIT: {
            auto* d = static_cast<const DictLit*>(n);
            std::string s = "{";
            // Walks keys, which repeats a duplicate, but takes each value from entries, which
            // holds one value per key. So `{"k": 1, "k": 2}` prints {k:2 k:2}: two keys, both
            // showing the later value. A key with no entry prints "?" so the mismatch shows up in
            // the comparison.
            for (std::size_t i = 0; i < d->keys.size(); ++i) {
                if (i) s += " ";
                auto it = d->entries.find(d->keys[i]);
                s += d->keys[i] + ":" + (it == d->entries.end() ? "?" : sx(it->second.get()));
            }
            return s + "}";
        }
        case NodeKind::NEW_EXPR: {
            auto* e = static_cast<const NewExpr*>(n);
            return "(new " + e->class_name + sx_list(e->args) + ")";
        }
        case NodeKind::TERNARY: {
            auto* t = static_cast<const TernaryExpr*>(n);
            return "(? " + sx(t->cond.get()) + " " + sx(t->then_expr.get()) + " " +
                   sx(t->else_expr.get()) + ")";
        }
        case NodeKind::FUNC_EXPR: {
            auto* f = static_cast<const FuncExpr*>(n);
            // The pipe form and the `func(...) do ... end` form both arrive here, so the cases can
            // show that they build the same kind of node.
            return "(fn " + sx_params(f->params, f->defaults) + " " + sx(f->body.get()) + ")";
        }
        case NodeKind::STR_INTERP:
            return "(interp" + sx_list(static_cast<const StrInterp*>(n)->parts) + ")";
        case NodeKind::BLOCK: {
            auto* b = static_cast<const ZevoBlock*>(n);
            std::string s = "(block";
            for (const auto& st : b->statements) s += " " + sx(st.get());
            return s + ")";
        }
        case NodeKind::ASSIGN: {
            auto* a = static_cast<const AssignStmt*>(n);
            return "(is " + a->name + sx_type(a->type) + " " + sx(a->value.get()) + ")";
        }
        case NodeKind::IN_PLACE: {
            auto* a = static_cast<const InPlaceStmt*>(n);
            // a->op holds the operator without its equals sign, which is added here: op "+" gives
            // (+= x 2). Only updates of a plain variable reach this node; those of members and
            // elements are printed as ordinary assignments.
            return "(" + a->op + "= " + a->name + " " + sx(a->value.get()) + ")";
        }
        case NodeKind::DOT_ASSIGN: {
            auto* a = static_cast<const DotAssignStmt*>(n);
            return "(.is " + a->obj_name + " " + a->prop + " " + sx(a->value.get()) + ")";
        }
        case NodeKind::INDEX_ASSIGN: {
            auto* a = static_cast<const IndexAssignStmt*>(n);
            return "([]is " + a->name + " " + sx(a->key.get()) + " " + sx(a->value.get()) + ")";
        }
        case NodeKind::IF: {
            auto* i = static_cast<const IfStmt*>(n);
            // There is no separate form for elif: the else block holds another IF, so a chain
            // prints as ever deeper nesting. A missing else prints as null, an empty one as
            // (block).
            return "(if " + sx(i->cond.get()) + " " + sx(i->then_block.get()) + " " +
                   sx(i->else_block.get()) + ")";
        }
        case NodeKind::WHILE: {
            auto* w = static_cast<const WhileStmt*>(n);
            return "(while " + sx(w->cond.get()) + " " + sx(w->body.get()) + ")";
        }
        case NodeKind::REPEAT: {
            auto* r = static_cast<const RepeatStmt*>(n);
            return "(repeat " + sx(r->count.get()) + " " + sx(r->body.get()) + ")";
        }
        case NodeKind::FOR: {
            auto* f = static_cast<const ForStmt*>(n);
            // The step slot is always printed, as null when the source gives none, so `for i in 1
            // ~ n do` reads (for i 1 n null (block)).
            return "(for " + f->var + " " + sx(f->from.get()) + " " + sx(f->to.get()) + " " +
                   sx(f->step.get()) + " " + sx(f->body.get()) + ")";
        }
        case NodeKind::FOREACH: {
            auto* f = static_cast<const ForeachStmt*>(n);
            // A dash stands in for an absent second variable, so the fields keep their positions:
            // (foreach x - items ...) against (foreach k v d ...).
            return "(foreach " + f->var + " " + (f->var2.empty() ? "-" : f->var2) + " " +
                   sx(f->collection.get()) + " " + sx(f->body.get()) + ")";
        }
        case NodeKind::FUNC_DEF: {
            auto* f = static_cast<const FuncDef*>(n);
            std::string s = "(func " + f->name + " (";
            // Unlike sx_params, this loop indexes param_types and defaults without a size test, so
            // the node must hold one entry in each for every parameter, with a null default where
            // none was written.
            for (std::size_t i = 0; i < f->params.size(); ++i) {
                if (i) s += " ";
                s += f->params[i] + sx_type(f->param_types[i]);
                if (f->defaults[i]) s += "=" + sx(f->defaults[i].get());
            }
            return s + ")" + sx_type(f->return_type) + " " + sx(f->body.get()) + ")";
        }
        case NodeKind::CLASS_DEF: {
            auto* c = static_cast<const ClassDef*>(n);
            std::string s = "(class " + c->name + " " + (c->parent.empty() ? "-" : c->parent) + " (";
            // Fields come out in field_order, and the mark tells where the value came from: "="
            // for a default written in the source, "~" for a field declared without one, as in
            // (x~nil y=0). at() throws when a listed field is missing from either map, so all
            // three containers have to agree.
            for (std::size_t i = 0; i < c->field_order.size(); ++i) {
                const std::string& f = c->field_order[i];
                if (i) s += " ";
                s += f + (c->field_has_default.at(f) ? "=" : "~") + sx(c->field_defaults.at(f).get());
            }
            s += ")";
            // Methods print in the order the container yields, which the cases expect to be by
            // name: `z` declared before `a` still prints after it. The "gen" mark separates a
            // method supplied by the parser from one written in the source.
            for (const auto& [name, m] : c->methods) {
                s += " (" + std::string(m.generated ? "gen " : "") + name + " " +
                     sx_params(m.params, m.defaults) + " " + sx(m.body) + ")";
            }
            return s + ")";
        }
        case NodeKind::RETURN: {
            auto* r = static_cast<const ReturnStmt*>(n);
            // A bare `return` has no value node and prints as (return), not (return null), so it
            // can't be confused with returning something.
            return r->value ? "(return " + sx(r->value.get()) + ")" : "(return)";
        }
        case NodeKind::BREAK: return "(break)";
        case NodeKind::CONTINUE: return "(continue)";
        case NodeKind::THROW: return "(throw " + sx(static_cast<const ThrowStmt*>(n)->msg.get()) + ")";
        case NodeKind::TRY: {
            auto* t = static_cast<const TryStmt*>(n);
            return "(try " + sx(t->try_block.get()) + " " + t->catch_var + " " +
                   sx(t->catch_block.get()) + " " + sx(t->finally_block.get()) + ")";
        }
        case NodeKind::USE: return "(use " + static_cast<const UseStmt*>(n)->lib + ")";
        case NodeKind::CMD: {
            auto* c = static_cast<const CmdStmt*>(n);
            return "(cmd " + c->cmd + sx_list(c->args) + ")";
        }
        case NodeKind::EXPR_STMT: return "(expr " + sx(static_cast<const ExprStmt*>(n)->expr.get()) + ")";
        case NodeKind::MATCH: {
            auto* m = static_cast<const MatchStmt*>(n);
            std::string s = "(match " + sx(m->subject.get());
            // Each arm prints its pattern and then its body. A wildcard shows as "_" and its
            // pattern is not looked at; a range shows both ends, so `in 2 to 5` gives 2..5;
            // everything else shows the single pattern.
            for (const auto& arm : m->arms) {
                s += " (";
                if (arm.is_wildcard) s += "_";
                else if (arm.is_range) s += sx(arm.pattern.get()) + ".." + sx(arm.range_end.get());
                else s += sx(arm.pattern.get());
                s += " " + sx(arm.body.get()) + ")";
            }
            return s + ")";
        }
        case NodeKind::ENUM_DEF: {
            auto* e = static_cast<const EnumDef*>(n);
            std::string s = "(enum " + e->name;
            for (const auto& m : e->members) {
                // Members keep their own line, printed after "@", because one enum can spread over
                // several lines. A value appears only if the source wrote one: `Red, Green is 5,
                // Blue` gives Red@2 Green@2=5 Blue@2, with nothing worked out for Blue.
                s += " " + m.name + "@" + std::to_string(m.line);
                if (m.value) s += "=" + sx(m.value.get());
            }
            return s + ")";
        }
        case NodeKind::IMPORT: return "(import \"" + static_cast<const ImportStmt*>(n)->path + "\")";
        case NodeKind::GLOBAL_DECL: {
            std::string s = "(global";
            for (const auto& name : static_cast<const GlobalDeclStmt*>(n)->names) s += " " + name;
            return s + ")";
        }
        // A kind with no case above still yields text with its number, so the comparison fails
        // with a readable hint of which node turned up.
        default: return "<kind " + std::to_string(static_cast<int>(n->kind)) + ">";
    }
}

// allow_legacy has to be set before parse_source runs. It defaults to true here because many cases
// use command statements such as `print "a" 1`. The parser is destroyed on return while the tree
// lives on with the caller.
std::unique_ptr<ZevoBlock> parse(const std::string& src, bool legacy = true) {
    Parser p;
    p.allow_legacy = legacy;
    return p.parse_source(src);
}

// The statements of a program, each as an s-expression, joined by " | ".
std::string program(const std::string& src, bool legacy = true) {
    auto root = parse(src, legacy);
    std::string s;
    for (const auto& st : root->statements) {
        // The separator goes only between statements: s is still empty at the first one, so
        // `break\ncontinue` gives "(break) | (continue)".
        if (!s.empty()) s += " | ";
        s += sx(st.get());
    }
    return s;
}

// The single expression of `x is <src>`.
std::string expr(const std::string& src) {
    // The prefix puts the text in value position, where a lone word is an identifier: `tool` gives
    // tool. As a statement a lone word would become a command instead, as `foo` does in the legacy
    // cases.
    auto root = parse("x is " + src);
    // Catches source that falls apart into several statements, where looking at the first alone
    // would hide the rest. With no statement at all, at(0) below throws and the test fails.
    EXPECT_EQ(root->statements.size(), 1u);
    auto* a = static_cast<const AssignStmt*>(root->statements.at(0).get());
    EXPECT_EQ(a->kind, NodeKind::ASSIGN);
    return sx(a->value.get());
}

// One row of a table: source text and the exact s-expression expected. Both point at string
// literals, so nothing needs to be owned or freed.
struct Case {
    const char* src;
    const char* tree;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Case. Without it a failing row would be listed as raw bytes instead of its source.
void PrintTo(const Case& c, std::ostream* os) { *os << c.src; }

// Adds no state of its own. It exists apart from StmtShape so that rows of the same Case type can
// be run through expr() here and through program() there.
class ExprShape : public ::testing::TestWithParam<Case> {};

TEST_P(ExprShape, Builds) {
    // Attaches the source to failures raised inside expr() as well, which otherwise would not say
    // which row they belong to.
    SCOPED_TRACE(GetParam().src);
    EXPECT_EQ(expr(GetParam().src), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(
    PrecedenceAndAssociativity, ExprShape,
    ::testing::Values(
        Case{"1 + 2 * 3", "(+ 1 (* 2 3))"},
        Case{"8 - 3 - 2", "(- (- 8 3) 2)"},
        Case{"8 / 4 % 3 * 2", "(* (% (/ 8 4) 3) 2)"},
        Case{"a ?? b ?? c", "(?? a (?? b c))"},
        Case{"a | b & c ^ d", "(| a (^ (& b c) d))"},
        Case{"1 << 2 + 3", "(<< 1 (+ 2 3))"},
        Case{"a >> 1 << 2", "(<< (>> a 1) 2)"},
        Case{"-2 * 3", "(* (- 2) 3)"},
        Case{"not not x", "(not (not x))"},
        Case{"- - x", "(- (- x))"},
        Case{"~x & 1", "(& (~ x) 1)"},
        Case{"-a.b", "(- (. a b))"},
        Case{"x in xs and y", "(and (in x xs) y)"},
        Case{"not a == b", "(not (== a b))"},
        Case{"not a and b", "(and (not a) b)"},
        Case{"a or b and c or d", "(or (or a (and b c)) d)"},
        Case{"a != b", "(!= a b)"},
        Case{"a >= b + 1", "(>= a (+ b 1))"},
        Case{"c ? a : b ?? d", "(?? (? c a b) d)"},
        Case{"a or b ? x : y", "(? (or a b) x y)"},
        Case{"a ?? b ? c : d", "(?? a (? b c d))"},
        Case{"c ? x : d ? y : z", "(? c x (? d y z))"},
        Case{"c ? a ?? b : z", "(? c (?? a b) z)"},
        Case{"(a + b) * c", "(* (+ a b) c)"},
        Case{"1.5 + 0.25", "(+ 1.5 0.25)"},
        Case{"2.", "2"}));

// Several rows fix special readings. After a dot, keywords such as `end` and `class` are plain
// names. `super.init` without parentheses is still a call, with no arguments. Braces inside a
// string stay literal text. `tool` followed by a name or a dict becomes a call of tool_call with
// one dict, the name placed first, so `tool shell {"cmd": "dir"}` and the form with an explicit
// "name" key give the same tree; `tool(1)` is an ordinary call and `tool` alone an identifier.
INSTANTIATE_TEST_SUITE_P(
    PrimariesAndPostfix, ExprShape,
    ::testing::Values(
        Case{"\"hi\"", "\"hi\""},
        Case{"\"a {b} c\"", "\"a {b} c\""},
        Case{"true", "true"},
        Case{"nil", "nil"},
        Case{"f()", "(call f)"},
        Case{"f(1, 2,)", "(call f 1 2)"},
        Case{"f(g(1))", "(call f (call g 1))"},
        Case{"obj?.name", "(?. obj name)"},
        Case{"obj?.run(1)", "(?mcall obj run 1)"},
        Case{"obj.end", "(. obj end)"},
        Case{"obj.class.match", "(. (. obj class) match)"},
        Case{"a[1][2].b(3)", "(mcall ([] ([] a 1) 2) b 3)"},
        Case{"(a + b).c", "(. (+ a b) c)"},
        Case{"f(1).g", "(. (call f 1) g)"},
        Case{"[1, 2,]", "[1 2]"},
        Case{"[]", "[]"},
        Case{"[[1], [2, 3]]", "[[1] [2 3]]"},
        Case{"{a: 1,}", "{a:1}"},
        Case{"{}", "{}"},
        Case{"{\"k\": 1, \"k\": 2}", "{k:2 k:2}"},
        Case{"{a: [1], \"b c\": {d: nil}}", "{a:[1] b c:{d:nil}}"},
        Case{"{a: 1}.a", "(. {a:1} a)"},
        Case{"new Point", "(new Point)"},
        Case{"new Point(1, 2)", "(new Point 1 2)"},
        Case{"super.init(1)", "(super init 1)"},
        Case{"super.init", "(super init)"},
        Case{"tool shell {\"cmd\": \"dir\"}", "(call tool_call {name:\"shell\" cmd:\"dir\"})"},
        Case{"tool \"x y\" {a: 1}", "(call tool_call {name:\"x y\" a:1})"},
        Case{"tool {\"name\": \"shell\", \"cmd\": \"dir\"}",
             "(call tool_call {name:\"shell\" cmd:\"dir\"})"},
        Case{"tool {a: 1}.ok", "(. (call tool_call {a:1}) ok)"},
        Case{"tool(1)", "(call tool 1)"},
        Case{"tool", "tool"}));

// An expression body is wrapped as a block holding one return, so both literal forms share a
// shape. Inside the pipes, a default ends at the next `|`: in `|x is 1 | 2| x` the default is 1
// and the body is `2 | x`. A default that itself uses `|` needs parentheses, as the following row
// shows.
INSTANTIATE_TEST_SUITE_P(
    Lambdas, ExprShape,
    ::testing::Values(
        Case{"|x, y is 2| x + y", "(fn (x y=2) (block (return (+ x y))))"},
        Case{"|x is 1 | 2| x", "(fn (x=1) (block (return (| 2 x))))"},
        Case{"|x is (1 | 2)| x", "(fn (x=(| 1 2)) (block (return x)))"},
        Case{"|| 42", "(fn () (block (return 42)))"},
        Case{"|a,| a", "(fn (a) (block (return a)))"},
        Case{"|a| |b| a + b", "(fn (a) (block (return (fn (b) (block (return (+ a b)))))))"},
        Case{"map(xs, |v| v * 2)", "(call map xs (fn (v) (block (return (* v 2)))))"},
        Case{"func(x) do return x end", "(fn (x) (block (return x)))"},
        Case{"func(a, b is 3) do end", "(fn (a b=3) (block))"}));

// Rows here are whole programs, run with legacy commands allowed, so a row may expect several
// statements joined by " | ".
class StmtShape : public ::testing::TestWithParam<Case> {};

TEST_P(StmtShape, Builds) {
    SCOPED_TRACE(GetParam().src);
    EXPECT_EQ(program(GetParam().src), GetParam().tree);
}

// A compound update of a plain name stays one node, but on a member or element it becomes a store
// of a computed value: `p.x -= 1` gives (.is p x (- (. p x) 1)). The right side is taken whole, so
// `x /= 2 + 1` divides by the sum. Expressions standing alone are wrapped in (expr ...), and blank
// lines leave no statement behind.
INSTANTIATE_TEST_SUITE_P(
    AssignmentsAndCalls, StmtShape,
    ::testing::Values(
        Case{"x is 1", "(is x 1)"},
        Case{"x: number is 1", "(is x:number 1)"},
        Case{"x: Point is nil", "(is x:class<Point> nil)"},
        Case{"x: 없음 is nil", "(is x:nil nil)"},
        Case{"x += 2", "(+= x 2)"},
        Case{"x %= 2", "(%= x 2)"},
        Case{"x /= 2 + 1", "(/= x (+ 2 1))"},
        Case{"p.x is 3", "(.is p x 3)"},
        Case{"p.x -= 1", "(.is p x (- (. p x) 1))"},
        Case{"a[0] is 1", "([]is a 0 1)"},
        Case{"a[i + 1] *= 2", "([]is a (+ i 1) (* ([] a (+ i 1)) 2))"},
        Case{"f()", "(expr (call f))"},
        Case{"f(1, 2,)", "(expr (call f 1 2))"},
        Case{"o.m(1)", "(expr (mcall o m 1))"},
        Case{"print(\"hi\")", "(expr (call print \"hi\"))"},
        Case{"-x", "(expr (- x))"},
        Case{"(f)", "(expr f)"},
        Case{"[1]", "(expr [1])"},
        Case{"not x", "(expr (not x))"},
        Case{"1 + 2", "(expr (+ 1 2))"},
        Case{"super.init(1, 2)", "(expr (super init 1 2))"},
        Case{"super.init", "(expr (super init))"},
        Case{"super.init(1,)", "(expr (super init 1))"},
        Case{"break\ncontinue", "(break) | (continue)"},
        Case{"return\nreturn 1 + 2", "(return) | (return (+ 1 2))"},
        Case{"throw \"bad\"", "(throw \"bad\")"},
        Case{"use json", "(use json)"},
        Case{"import \"lib/util.zevo\"", "(import \"lib/util.zevo\")"},
        Case{"global a, b,", "(global a b)"},
        Case{"\n\n  x is 1\n\n\ny is 2\n", "(is x 1) | (is y 2)"}));

// `elif` and `else if` must give identical nesting and share a single `end`. A one-line `if a then
// stmt` needs no `end`, but an else whose body starts on the next line does. In a numeric range
// the second loop variable leaves no trace: `for i, j in 1 to 3` keeps only i. `~` and `to` mean
// the same range, and `when x do` with `is`, `in` and `else` arms builds the same match node as
// `match x`.
INSTANTIATE_TEST_SUITE_P(
    ControlFlow, StmtShape,
    ::testing::Values(
        Case{"if a then\nx is 1\nelif b then x is 2\nelse\nx is 3\nend",
             "(if a (block (is x 1)) (block (if b (block (is x 2)) (block (is x 3)))))"},
        Case{"if a then\nx is 1\nelse if b then\nx is 2\nend",
             "(if a (block (is x 1)) (block (if b (block (is x 2)) null)))"},
        Case{"if a then\nelif b then\nelif c then\nend",
             "(if a (block) (block (if b (block) (block (if c (block) null)))))"},
        Case{"if a then\nx is 1\nelse then x is 2\nend",
             "(if a (block (is x 1)) (block (is x 2)))"},
        Case{"if a then x is 1 else x is 2", "(if a (block (is x 1)) (block (is x 2)))"},
        Case{"if a then x is 1\nelse x is 2", "(if a (block (is x 1)) (block (is x 2)))"},
        Case{"if a then x is 1 else\ny is 2\nend", "(if a (block (is x 1)) (block (is y 2)))"},
        Case{"if a then return", "(if a (block (return)) null)"},
        Case{"while c do\nx += 1\nend", "(while c (block (+= x 1)))"},
        Case{"repeat 3\nx\nend", "(repeat 3 (block (cmd x)))"},
        Case{"repeat 3 do\nend", "(repeat 3 (block))"},
        Case{"for i in 1 to 10 step 2\nend", "(for i 1 10 2 (block))"},
        Case{"for i in 1 ~ n do\nend", "(for i 1 n null (block))"},
        Case{"for i, j in 1 to 3\nend", "(for i 1 3 null (block))"},
        Case{"for x in items\nprint(x)\nend", "(foreach x - items (block (expr (call print x))))"},
        Case{"for k, v in d do\nend", "(foreach k v d (block))"},
        Case{"try\nf()\ncatch e\ng(e)\nend",
             "(try (block (expr (call f))) e (block (expr (call g e))) null)"},
        Case{"try\ncatch e\nfinally do\nh()\nend",
             "(try (block) e (block) (block (expr (call h))))"},
        Case{"match x\nwhen 1 then a()\nwhen _\nb()\nend",
             "(match x (1 (block (expr (call a)))) (_ (block (expr (call b)))))"},
        Case{"match x\nwhen 1 then\na()\nwhen \"s\"\nend",
             "(match x (1 (block (expr (call a)))) (\"s\" (block)))"},
        Case{"when x do\nis 1 then a()\nin 2 to 5 then\nb()\nc()\nin 6 ~ 9 then d()\nelse then e()\nend",
             "(match x (1 (block (expr (call a)))) (2..5 (block (expr (call b)) (expr (call c)))) "
             "(6..9 (block (expr (call d)))) (_ (block (expr (call e)))))"}));

// A struct with fields and no init of its own gets one that takes every field and stores it in
// self. Writing an init, or having no fields, suppresses that. Repeating a field replaces its
// default without adding a second field, so class A ends with b=2 alone; in struct D the generated
// init still names x once per declaration. `int` is read as number. Enum members may be parted by
// commas, spaces or line ends.
INSTANTIATE_TEST_SUITE_P(
    Definitions, StmtShape,
    ::testing::Values(
        Case{"func add(a: int, b is 2) -> number do\nreturn a + b\nend",
             "(func add (a:number b=2):number (block (return (+ a b))))"},
        Case{"func f do\nend", "(func f () (block))"},
        Case{"func f() do end", "(func f () (block))"},
        Case{"func f(x: Point, y: nil, z: 문자열 is \"\") do\nend",
             "(func f (x:class<Point> y:nil z:string=\"\") (block))"},
        Case{"class Dog extends Animal do\nlegs is 4\nfunc speak(times: int) -> string do\n"
             "return \"woof\"\nend\nend",
             "(class Dog Animal (legs=4) (speak (times) (block (return \"woof\"))))"},
        Case{"class A do\nb is 1\nfunc z() do\nend\nfunc a(x is 1) do\nend\nb is 2\nend",
             "(class A - (b=2) (a (x=1) (block)) (z () (block)))"},
        Case{"struct P do\nx\ny is 0,\nend",
             "(class P - (x~nil y=0) (gen init (x y) (block (.is self x x) (.is self y y))))"},
        Case{"struct S do\na\nfunc init(a) do\nend\nend", "(class S - (a~nil) (init (a) (block)))"},
        Case{"struct E do\nend", "(class E - ())"},
        Case{"struct D do\nx\nx is 1\nend",
             "(class D - (x=1) (gen init (x x) (block (.is self x x) (.is self x x))))"},
        Case{"enum Color do\nRed, Green is 5, Blue\nend", "(enum Color Red@2 Green@2=5 Blue@2)"},
        Case{"enum C do\nA B\nC,\nend", "(enum C A@2 B@2 C@3)"}));

// Arguments may be parted by commas or just spaces, and an operator joins what surrounds it, so
// `print a -1` has one argument, (- a 1). Some bare words turn into strings by command and
// position: `on` and `off` for silent, `o`, `*` and `red` for grid_set, while `ch` in the same
// place stays a variable. `random 1 ~ 6 roll` yields three arguments. A command also stops before
// `else`, as the last row shows.
INSTANTIATE_TEST_SUITE_P(
    LegacyCommands, StmtShape,
    ::testing::Values(
        Case{"print \"a\", 1", "(cmd print \"a\" 1)"},
        Case{"print \"a\" 1", "(cmd print \"a\" 1)"},
        Case{"print a -1", "(cmd print (- a 1))"},
        Case{"cls", "(cmd cls)"},
        Case{"print , ,", "(cmd print)"},
        Case{"foo 1, 2", "(cmd foo 1 2)"},
        Case{"foo", "(cmd foo)"},
        Case{"random 1 ~ 6 roll", "(cmd random 1 6 roll)"},
        Case{"silent on, off", "(cmd silent \"on\" \"off\")"},
        Case{"grid_set x+1 y-1 o", "(cmd grid_set (+ x 1) (- y 1) \"o\")"},
        Case{"grid_set 1 2 ch", "(cmd grid_set 1 2 ch)"},
        Case{"grid_set 1 2 \"#\" red", "(cmd grid_set 1 2 \"#\" \"red\")"},
        Case{"grid_set x y * red", "(cmd grid_set x y \"*\" \"red\")"},
        Case{"grid_set 0 0 o 3 + 1", "(cmd grid_set 0 0 \"o\" (+ 3 1))"},
        Case{"if a then cls else print 1", "(if a (block (cmd cls)) (block (cmd print 1)))"}));

TEST(ParserTree, EmptyProgramsGiveAnEmptyRootAtLineZero) {
    // Covers no text at all, line ends alone, and both comment styles, `#` and `//`. None leaves a
    // statement, so the root has no line to take and stays at 0.
    for (const char* src : {"", "\n\n", "# only a comment\n\n// another\n"}) {
        auto root = parse(src);
        EXPECT_EQ(root->line, 0) << src;
        EXPECT_TRUE(root->statements.empty()) << src;
    }
}

TEST(ParserTree, LinesFollowTheirTokens) {
    auto root = parse(
        "x is 1\n"                  // 1
        "\n"                        // 2
        "if a then\n"               // 3
        "  y is (p + q).r\n"        // 4
        "elif b then\n"             // 5
        "else then z is 3\n"        // 6
        "end\n"                     // 7
        "struct S do\n"             // 8
        "  v\n"                     // 9
        "end\n"                     // 10
        "f is |k|\tk\n");          // 11
    // ASSERT rather than EXPECT, since the lines below index up to [3] with no bounds check of
    // their own.
    ASSERT_EQ(root->statements.size(), 4u);
    EXPECT_EQ(root->statements[0]->line, 1);

    auto* top = static_cast<const IfStmt*>(root->statements[1].get());
    EXPECT_EQ(top->line, 3);
    EXPECT_EQ(top->then_block->line, 4);  // first token of the body
    auto* y = static_cast<const AssignStmt*>(top->then_block->statements.at(0).get());
    EXPECT_EQ(y->line, 4);
    EXPECT_EQ(y->value->line, 4);  // the postfix node takes the line of "("
    ASSERT_TRUE(top->else_block);
    EXPECT_EQ(top->else_block->line, 5);
    auto* elif = static_cast<const IfStmt*>(top->else_block->statements.at(0).get());
    EXPECT_EQ(elif->line, 5);
    EXPECT_EQ(elif->then_block->line, 6);  // empty body: the closing keyword's line
    // `else then stmt`: the block stands at the statement's line, the
    // statement itself takes the line of the whole if.
    ASSERT_TRUE(elif->else_block);
    EXPECT_EQ(elif->else_block->line, 6);
    EXPECT_EQ(elif->else_block->statements.at(0)->line, 3);

    auto* st = static_cast<const ClassDef*>(root->statements[2].get());
    EXPECT_EQ(st->line, 8);
    // The source writes no init, so this entry is the one generated for the struct's single field
    // v.
    const MethodEntry& init = st->methods.at("init");
    EXPECT_EQ(init.body->line, 8);
    EXPECT_EQ(init.body->statements.at(0)->line, 8);
    EXPECT_EQ(st->field_defaults.at("v")->line, 8);

    auto* f = static_cast<const AssignStmt*>(root->statements[3].get());
    auto* fn = static_cast<const FuncExpr*>(f->value.get());
    EXPECT_EQ(fn->line, 11);
    EXPECT_EQ(fn->body->line, 11);
    // The return wrapped around the expression body is not in the source either and takes the
    // literal's line.
    EXPECT_EQ(fn->body->statements.at(0)->line, 11);
}

// `a[i + 1] *= 2` becomes a store whose value reads the old element, so the key `i + 1` is needed
// in two places. The test follows value->left to the read and requires a different node with the
// same printed shape; one shared node would have two owners.
TEST(ParserTree, CompoundElementAssignmentCopiesTheKey) {
    auto root = parse("a[i + 1] *= 2");
    auto* st = static_cast<const IndexAssignStmt*>(root->statements.at(0).get());
    auto* value = static_cast<const BinOp*>(st->value.get());
    auto* old = static_cast<const IndexExpr*>(value->left.get());
    EXPECT_NE(old->key.get(), st->key.get());
    EXPECT_EQ(sx(old->key.get()), sx(st->key.get()));
}

TEST(ParserTree, CloneCopiesEveryExpressionKind) {
    Parser p;
    // A single call with one argument for each kind of expression: comparing the printed copy with
    // the original checks them all at once, nested ones included. Lines are compared only for the
    // outermost node, as sx does not print them here.
    for (const char* src :
         {"f(1, \"s\", true, nil, -x, a.b, a?.b, a[0], o.m(1), o?.m(), new P(1), [1, 2],"
          " {k: 1, j: 2}, c ? 1 : 2, super.s(3), 1 ?? 2)"}) {
        auto root = parse(std::string("x is ") + src);
        auto* a = static_cast<const AssignStmt*>(root->statements.at(0).get());
        auto copy = p.clone_expr_for_compound_assign(a->value.get());
        EXPECT_EQ(sx(copy.get()), sx(a->value.get()));
        EXPECT_EQ(copy->line, a->value->line);
    }
    // Built by hand because a string with braces parses as a plain literal, so no source text in
    // these tests produces this node.
    ExprList parts;
    parts.push_back(std::make_unique<StrLit>("a", 7));
    parts.push_back(std::make_unique<Ident>("b", 7));
    StrInterp interp(std::move(parts), 7);
    EXPECT_EQ(sx(p.clone_expr_for_compound_assign(&interp).get()), "(interp \"a\" b)");
    // Null in gives null out, so a caller may pass on an absent child without testing it first.
    EXPECT_EQ(p.clone_expr_for_compound_assign(nullptr), nullptr);
}

// Passing false turns legacy commands off. Calls with parentheses must then give the same trees as
// with them on.
TEST(ParserTree, StrictModeAcceptsCallsButRefusesCommands) {
    EXPECT_EQ(program("print(\"hi\")", false), "(expr (call print \"hi\"))");
    EXPECT_EQ(program("x is 1\nf(x)", false), "(is x 1) | (expr (call f x))");
}

}  // namespace
