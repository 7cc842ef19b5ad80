// Syntax tree construction, teardown and the exact JSON export text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/ast.h"
#include "frontend/ast_json.h"

namespace {

// ---------------------------------------------------------------- builders

ExprPtr num(double v, int line = 1) { return std::make_unique<NumLit>(v, line); }
ExprPtr str(std::string s, int line = 1) { return std::make_unique<StrLit>(std::move(s), line); }
ExprPtr id(std::string n, int line = 1) { return std::make_unique<Ident>(std::move(n), line); }

// The pointers can only be moved, so a braced initializer list, which copies its elements, cannot
// fill an ExprList. The items are taken by value and moved in one at a time.
template <class... T>
ExprList exprs(T... items) {
    ExprList out;
    (out.push_back(std::move(items)), ...);
    // The comma fold runs from left to right, so the list keeps the order of the arguments. With
    // no arguments it is empty.
    return out;
}

// The statements may have different concrete types. Each pointer converts to StmtPtr as it is
// pushed, and a nested block passes as a statement too.
template <class... T>
BlockPtr block(int line, T... stmts) {
    auto b = std::make_unique<ZevoBlock>(line);
    (b->statements.push_back(std::move(stmts)), ...);
    return b;
}

StmtPtr expr_stmt(ExprPtr e, int line = 1) { return std::make_unique<ExprStmt>(std::move(e), line); }

// Sets present to true, as for an annotation written in the source. Tests that need a missing
// annotation use a plain TypeAnnot{} instead.
TypeAnnot annot(SType k, std::string cls = "") { return TypeAnnot{k, std::move(cls), true}; }

// Each call gets a fresh stream, because the writer changes the stream's precision. The raw
// pointer lets tests pass null and nodes that live on the stack.
std::string expr_json(const Expr* e) {
    std::ostringstream os;
    write_ast_expr_json(os, e);
    return os.str();
}

// The block counterpart of expr_json. It also accepts null, which stands for a missing root.
std::string block_json(const ZevoBlock* b) {
    std::ostringstream os;
    write_ast_block_json(os, b);
    return os.str();
}

// A statement exported as the only statement of a block at line 0.
std::string stmt_json(StmtPtr s) {
    // The exporter is entered through a block, so the statement is wrapped in one first. The block
    // takes ownership, and the tree is destroyed when this helper returns.
    auto b = block(0, std::move(s));
    std::string all = block_json(b.get());
    const std::string pre = "{\"node\":\"ZevoBlock\",\"line\":0,\"body\":[";
    const std::string post = "]}";
    // rfind with position 0 can match only at the start, so this is a prefix test. On failure the
    // whole text is printed.
    EXPECT_EQ(all.rfind(pre, 0), 0u) << all;
    EXPECT_GE(all.size(), pre.size() + post.size());
    return all.substr(pre.size(), all.size() - pre.size() - post.size());
}

// Both texts are complete strings by the time a case exists. Nodes that were moved into stmt_json
// while the list was built are already gone when the comparison runs.
struct Case {
    const char* what;
    std::string actual;
    std::string expected;
};

// Uses EXPECT, so every mismatch in the list is reported, each under its own label.
void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// ------------------------------------------------------- kind table

TEST(AstNodes, KindsAreFixedByClassAndNamedForJson) {
    // Pins three things for each kind: the constant declared by the node class, its number and its
    // JSON name. Inserting an enumerator in the middle would shift the numbers after it and fail
    // here.
    struct K {
        NodeKind kind;
        int number;
        const char* json;
    };
    // The numbers run from 0 to 42 without a gap. NEW_INST is the one row that names the
    // enumerator directly instead of going through a class's node_kind.
    const K table[] = {
        {NumLit::node_kind, 0, "NUM_LIT"},         {StrLit::node_kind, 1, "STR_LIT"},
        {BoolLit::node_kind, 2, "BOOL_LIT"},       {NilLit::node_kind, 3, "NIL_LIT"},
        {Ident::node_kind, 4, "IDENT"},            {BinOp::node_kind, 5, "BIN_OP"},
        {UnaryOp::node_kind, 6, "UNARY_OP"},       {DotAccess::node_kind, 7, "DOT_ACCESS"},
        {IndexExpr::node_kind, 8, "INDEX"},        {CallExpr::node_kind, 9, "CALL"},
        {MethodCallExpr::node_kind, 10, "METHOD_CALL"}, {SuperCallExpr::node_kind, 11, "SUPER_CALL"},
        {ArrayLit::node_kind, 12, "ARRAY_LIT"},    {DictLit::node_kind, 13, "DICT_LIT"},
        {NewExpr::node_kind, 14, "NEW_EXPR"},      {ZevoBlock::node_kind, 15, "ZevoBlock"},
        {AssignStmt::node_kind, 16, "ASSIGN"},     {InPlaceStmt::node_kind, 17, "IN_PLACE"},
        {DotAssignStmt::node_kind, 18, "DOT_ASSIGN"}, {IndexAssignStmt::node_kind, 19, "INDEX_ASSIGN"},
        {IfStmt::node_kind, 20, "IF"},             {WhileStmt::node_kind, 21, "WHILE"},
        {RepeatStmt::node_kind, 22, "REPEAT"},     {ForStmt::node_kind, 23, "FOR"},
        {ForeachStmt::node_kind, 24, "FOREACH"},   {FuncDef::node_kind, 25, "FUNC_DEF"},
        {ClassDef::node_kind, 26, "CLASS_DEF"},    {NodeKind::NEW_INST, 27, "NEW_INST"},
        {ReturnStmt::node_kind, 28, "RETURN"},     {BreakStmt::node_kind, 29, "BREAK"},
        {ContinueStmt::node_kind, 30, "CONTINUE"}, {ThrowStmt::node_kind, 31, "THROW"},
        {TryStmt::node_kind, 32, "TRY"},           {UseStmt::node_kind, 33, "USE"},
        {CmdStmt::node_kind, 34, "CMD"},           {ExprStmt::node_kind, 35, "EXPR_STMT"},
        {TernaryExpr::node_kind, 36, "TERNARY"},   {FuncExpr::node_kind, 37, "FUNC_EXPR"},
        {StrInterp::node_kind, 38, "STR_INTERP"},  {MatchStmt::node_kind, 39, "MATCH"},
        {EnumDef::node_kind, 40, "ENUM_DEF"},      {ImportStmt::node_kind, 41, "IMPORT"},
        {GlobalDeclStmt::node_kind, 42, "GLOBAL_DECL"},
    };
    // The JSON name serves as the label for the number check, so a shifted kind is easy to find.
    for (const K& k : table) {
        EXPECT_EQ(static_cast<int>(k.kind), k.number) << k.json;
        EXPECT_STREQ(ast_node_kind_name(k.kind), k.json);
    }
    // 43 is one past the last kind and -1 lies below the first. The lookup has to answer both with
    // a fallback name rather than index outside its names.
    EXPECT_STREQ(ast_node_kind_name(static_cast<NodeKind>(43)), "UNKNOWN");
    EXPECT_STREQ(ast_node_kind_name(static_cast<NodeKind>(-1)), "UNKNOWN");

    // A built node carries its class's kind and the given line.
    BinOp b("+", num(1), num(2), 7);
    // Checks that the constructor passes the class constant and the line on to the fields of the
    // built node.
    EXPECT_EQ(b.kind, NodeKind::BIN_OP);
    EXPECT_EQ(b.line, 7);
    TypeAnnot none;
    // A default annotation means that none was written. The export shows it as present false, kind
    // ANY and an empty class name.
    EXPECT_EQ(none.kind, SType::ANY);
    EXPECT_TRUE(none.class_name.empty());
    EXPECT_FALSE(none.present);
}

// ------------------------------------------------------- expressions

TEST(AstJson, LiteralsAndNames) {
    // These nodes live on the stack. The exporter only reads through the pointer and takes no
    // ownership.
    BoolLit t(true, 2);
    NilLit nil(3);
    // Every object opens with node and line, and the fields of its kind follow. Nil has no field
    // of its own, and a null pointer becomes a bare null instead of an object.
    expect_cases({
        {"number", expr_json(num(3, 4).get()), R"({"node":"NUM_LIT","line":4,"value":3})"},
        {"string", expr_json(str("hi \"you\"", 5).get()),
         R"({"node":"STR_LIT","line":5,"value":"hi \"you\""})"},
        {"bool", expr_json(&t), R"({"node":"BOOL_LIT","line":2,"value":true})"},
        {"nil", expr_json(&nil), R"({"node":"NIL_LIT","line":3})"},
        {"ident", expr_json(id("x", 9).get()), R"({"node":"IDENT","line":9,"name":"x"})"},
        {"null expression", expr_json(nullptr), "null"},
    });
}

// The texts are compared whole, so they fix the order of the keys as well as the values. A
// reordered field fails even though the JSON would mean the same.
TEST(AstJson, OperatorsAndAccess) {
    BinOp bin("and", id("a"), std::make_unique<UnaryOp>("not", id("b"), 2), 1);
    DotAccess dot(id("o"), "p", true, 3);
    DotAccess plain(id("o"), "q", false, 3);
    IndexExpr idx(id("a"), num(0), 4);
    TernaryExpr tern(id("c"), num(1), num(2), 5);
    // The constructor that takes only a line leaves the operator and both children to be filled in
    // later. Leaving right unset gives the null child case.
    BinOp half(6);
    half.op = "-";
    half.left = num(1, 6);  // right stays null
    expect_cases({
        {"binop", expr_json(&bin),
         R"({"node":"BIN_OP","line":1,"op":"and","left":{"node":"IDENT","line":1,"name":"a"},)"
         R"("right":{"node":"UNARY_OP","line":2,"op":"not","operand":{"node":"IDENT","line":1,"name":"b"}}})"},
        {"null-safe dot, prop before obj", expr_json(&dot),
         R"({"node":"DOT_ACCESS","line":3,"prop":"p","optional":true,"obj":{"node":"IDENT","line":1,"name":"o"}})"},
        {"plain dot", expr_json(&plain),
         R"({"node":"DOT_ACCESS","line":3,"prop":"q","optional":false,"obj":{"node":"IDENT","line":1,"name":"o"}})"},
        {"index, obj before key", expr_json(&idx),
         R"({"node":"INDEX","line":4,"obj":{"node":"IDENT","line":1,"name":"a"},"key":{"node":"NUM_LIT","line":1,"value":0}})"},
        {"ternary", expr_json(&tern),
         R"({"node":"TERNARY","line":5,"cond":{"node":"IDENT","line":1,"name":"c"},)"
         R"("then":{"node":"NUM_LIT","line":1,"value":1},"else":{"node":"NUM_LIT","line":1,"value":2}})"},
        {"null child", expr_json(&half),
         R"({"node":"BIN_OP","line":6,"op":"-","left":{"node":"NUM_LIT","line":6,"value":1},"right":null})"},
    });
}

// Covers argument lists that are full, empty or contain a null element. The args key is written in
// each case, as [] when there is nothing in it.
TEST(AstJson, Calls) {
    ExprList with_null = exprs(num(1));
    // A null argument keeps its place in the list and is exported as null, so the positions of the
    // other arguments do not shift.
    with_null.push_back(nullptr);
    CallExpr call("f", std::move(with_null), 1);
    CallExpr empty("g", 2);
    // The constructor takes the object first, but the export writes method and optional ahead of
    // obj and args.
    MethodCallExpr mc(id("o"), "run", exprs(num(1), str("s")), true, 3);
    SuperCallExpr sup("init", exprs(num(2)), 4);
    NewExpr ne("Point", exprs(num(1), num(2)), 5);
    expect_cases({
        {"call with a null element", expr_json(&call),
         R"({"node":"CALL","line":1,"name":"f","args":[{"node":"NUM_LIT","line":1,"value":1},null]})"},
        {"call without args", expr_json(&empty), R"({"node":"CALL","line":2,"name":"g","args":[]})"},
        {"method call: method, optional, obj, args", expr_json(&mc),
         R"({"node":"METHOD_CALL","line":3,"method":"run","optional":true,"obj":{"node":"IDENT","line":1,"name":"o"},)"
         R"("args":[{"node":"NUM_LIT","line":1,"value":1},{"node":"STR_LIT","line":1,"value":"s"}]})"},
        {"super call", expr_json(&sup),
         R"({"node":"SUPER_CALL","line":4,"method":"init","args":[{"node":"NUM_LIT","line":1,"value":2}]})"},
        {"new", expr_json(&ne),
         R"({"node":"NEW_EXPR","line":5,"class_name":"Point","args":[{"node":"NUM_LIT","line":1,"value":1},)"
         R"({"node":"NUM_LIT","line":1,"value":2}]})"},
    });
}

// Covers nodes that keep parallel or repeated data: keys beside entries in a dictionary, and
// parameters beside defaults in a lambda.
TEST(AstJson, CollectionsLambdasAndInterpolation) {
    ArrayLit arr(exprs(num(1), id("x")), 1);
    ArrayLit none(2);

    // {"k": 1, "k": 2, "z": ...} with "z" listed but lacking an entry.
    DictLit dict(3);
    // keys keeps the written order with its repeats, while entries holds one value for each
    // distinct key. The exporter walks keys and looks each one up, so k appears twice and z finds
    // nothing.
    dict.keys = {"k", "k", "z"};
    // With a single slot for k, the later value 2 stands for both occurrences, and the 1 of the
    // first pair does not appear in the export.
    dict.entries["k"] = num(2);

    FuncExpr fn(4);
    fn.params = {"x", "y"};
    // Defaults line up with the parameters by position. The null says that x has none, and y
    // defaults to 2.
    fn.defaults = exprs(ExprPtr{}, num(2));
    fn.body = block(4, std::make_unique<ReturnStmt>(id("x"), 4));

    StrInterp interp(exprs(str("a"), id("b")), 5);

    expect_cases({
        {"array", expr_json(&arr),
         R"({"node":"ARRAY_LIT","line":1,"elements":[{"node":"NUM_LIT","line":1,"value":1},{"node":"IDENT","line":1,"name":"x"}]})"},
        {"empty array", expr_json(&none), R"({"node":"ARRAY_LIT","line":2,"elements":[]})"},
        {"dict follows keys; repeats share the last value; missing entry is null", expr_json(&dict),
         R"({"node":"DICT_LIT","line":3,"entries":[{"key":"k","value":{"node":"NUM_LIT","line":1,"value":2}},)"
         R"({"key":"k","value":{"node":"NUM_LIT","line":1,"value":2}},{"key":"z","value":null}]})"},
        {"lambda", expr_json(&fn),
         R"({"node":"FUNC_EXPR","line":4,"params":["x","y"],"defaults":[null,{"node":"NUM_LIT","line":1,"value":2}],)"
         R"("body":{"node":"ZevoBlock","line":4,"body":[{"node":"RETURN","line":4,"value":{"node":"IDENT","line":1,"name":"x"}}]}})"},
        {"interpolation", expr_json(&interp),
         R"({"node":"STR_INTERP","line":5,"parts":[{"node":"STR_LIT","line":1,"value":"a"},{"node":"IDENT","line":1,"name":"b"}]})"},
    });
}

// ------------------------------------------------------- statements

TEST(AstJson, Assignments) {
    // Assignment targets are stored as plain strings, so they appear as name or obj_name and not
    // as nested IDENT nodes. The type object is written even without an annotation, with present
    // set to false.
    expect_cases({
        {"assign without annotation",
         stmt_json(std::make_unique<AssignStmt>("x", num(1), 2)),
         R"({"node":"ASSIGN","line":2,"name":"x","type":{"present":false,"kind":"ANY","class_name":""},)"
         R"("value":{"node":"NUM_LIT","line":1,"value":1}})"},
        {"assign with class annotation",
         stmt_json(std::make_unique<AssignStmt>("p", id("q"), annot(SType::CLASS, "Point"), 3)),
         R"({"node":"ASSIGN","line":3,"name":"p","type":{"present":true,"kind":"CLASS","class_name":"Point"},)"
         R"("value":{"node":"IDENT","line":1,"name":"q"}})"},
        {"in place", stmt_json(std::make_unique<InPlaceStmt>("x", "%", num(2), 4)),
         R"({"node":"IN_PLACE","line":4,"name":"x","op":"%","value":{"node":"NUM_LIT","line":1,"value":2}})"},
        {"dot assign", stmt_json(std::make_unique<DotAssignStmt>("self", "x", id("x"), 5)),
         R"({"node":"DOT_ASSIGN","line":5,"obj_name":"self","prop":"x","value":{"node":"IDENT","line":1,"name":"x"}})"},
        {"index assign", stmt_json(std::make_unique<IndexAssignStmt>("a", num(0), str("v"), 6)),
         R"({"node":"INDEX_ASSIGN","line":6,"name":"a","key":{"node":"NUM_LIT","line":1,"value":0},)"
         R"("value":{"node":"STR_LIT","line":1,"value":"v"}})"},
    });
}

// Covers nested blocks and optional parts. A missing else, step, finally or return value is
// written as null under its key, not left out.
TEST(AstJson, ControlFlow) {
    // if a then ... elif b then ... else ... end
    auto elif = std::make_unique<IfStmt>(id("b", 3), block(4), block(6), 3);
    auto chain = std::make_unique<IfStmt>(id("a"), block(2, std::make_unique<BreakStmt>(2)),
                                          block(3, std::move(elif)), 1);

    // A wildcard arm has neither a pattern nor a range end, and both stay null in the export.
    auto arm_wild = MatchArm{};
    arm_wild.is_wildcard = true;
    arm_wild.body = block(9);
    // The fields are, in order, the pattern, the range end, the wildcard flag, the range flag and
    // the body. This arm covers the range from 1 to 5.
    auto arm_range = MatchArm{num(1), num(5), false, true, block(8)};
    // An arm owns its nodes and cannot be copied, so the arms are moved in one by one. Their order
    // in the vector is the order in the export.
    std::vector<MatchArm> arms;
    arms.push_back(std::move(arm_range));
    arms.push_back(std::move(arm_wild));

    // chain and arms are moved from inside this list, so each can be used in one case only.
    expect_cases({
        {"if without else", stmt_json(std::make_unique<IfStmt>(id("c"), block(2), nullptr, 1)),
         R"({"node":"IF","line":1,"cond":{"node":"IDENT","line":1,"name":"c"},)"
         R"("then_block":{"node":"ZevoBlock","line":2,"body":[]},"else_block":null})"},
        {"elif chain nests an if inside the else block", stmt_json(std::move(chain)),
         R"({"node":"IF","line":1,"cond":{"node":"IDENT","line":1,"name":"a"},)"
         R"("then_block":{"node":"ZevoBlock","line":2,"body":[{"node":"BREAK","line":2}]},)"
         R"("else_block":{"node":"ZevoBlock","line":3,"body":[{"node":"IF","line":3,"cond":{"node":"IDENT","line":3,"name":"b"},)"
         R"("then_block":{"node":"ZevoBlock","line":4,"body":[]},"else_block":{"node":"ZevoBlock","line":6,"body":[]}}]}})"},
        {"while", stmt_json(std::make_unique<WhileStmt>(id("c"), block(2, std::make_unique<ContinueStmt>(2)), 1)),
         R"({"node":"WHILE","line":1,"cond":{"node":"IDENT","line":1,"name":"c"},)"
         R"("body":{"node":"ZevoBlock","line":2,"body":[{"node":"CONTINUE","line":2}]}})"},
        {"repeat", stmt_json(std::make_unique<RepeatStmt>(num(3), block(2), 1)),
         R"({"node":"REPEAT","line":1,"count":{"node":"NUM_LIT","line":1,"value":3},"body":{"node":"ZevoBlock","line":2,"body":[]}})"},
        {"for without step", stmt_json(std::make_unique<ForStmt>("i", num(1), num(10), nullptr, block(2), 1)),
         R"({"node":"FOR","line":1,"var":"i","from":{"node":"NUM_LIT","line":1,"value":1},)"
         R"("to":{"node":"NUM_LIT","line":1,"value":10},"step":null,"body":{"node":"ZevoBlock","line":2,"body":[]}})"},
        {"for with step", stmt_json(std::make_unique<ForStmt>("i", num(0), num(1), num(0.5), nullptr, 1)),
         R"({"node":"FOR","line":1,"var":"i","from":{"node":"NUM_LIT","line":1,"value":0},)"
         R"("to":{"node":"NUM_LIT","line":1,"value":1},"step":{"node":"NUM_LIT","line":1,"value":0.5},"body":null})"},
        {"foreach", stmt_json(std::make_unique<ForeachStmt>("k", "v", id("t"), block(2), 1)),
         R"({"node":"FOREACH","line":1,"var":"k","var2":"v","collection":{"node":"IDENT","line":1,"name":"t"},)"
         R"("body":{"node":"ZevoBlock","line":2,"body":[]}})"},
        {"try without finally", stmt_json(std::make_unique<TryStmt>(block(2), "e", block(4), nullptr, 1)),
         R"({"node":"TRY","line":1,"try_block":{"node":"ZevoBlock","line":2,"body":[]},"catch_var":"e",)"
         R"("catch_block":{"node":"ZevoBlock","line":4,"body":[]},"finally_block":null})"},
        {"try with finally", stmt_json(std::make_unique<TryStmt>(block(2), "e", block(4), block(6), 1)),
         R"({"node":"TRY","line":1,"try_block":{"node":"ZevoBlock","line":2,"body":[]},"catch_var":"e",)"
         R"("catch_block":{"node":"ZevoBlock","line":4,"body":[]},"finally_block":{"node":"ZevoBlock","line":6,"body":[]}})"},
        {"bare return", stmt_json(std::make_unique<ReturnStmt>(nullptr, 7)), R"({"node":"RETURN","line":7,"value":null})"},
        {"throw", stmt_json(std::make_unique<ThrowStmt>(str("boom"), 8)),
         R"({"node":"THROW","line":8,"msg":{"node":"STR_LIT","line":1,"value":"boom"}})"},
        {"match: range arm then wildcard arm", stmt_json(std::make_unique<MatchStmt>(id("x"), std::move(arms), 7)),
         R"({"node":"MATCH","line":7,"subject":{"node":"IDENT","line":1,"name":"x"},"arms":[)"
         R"({"is_wildcard":false,"is_range":true,"pattern":{"node":"NUM_LIT","line":1,"value":1},)"
         R"("range_end":{"node":"NUM_LIT","line":1,"value":5},"body":{"node":"ZevoBlock","line":8,"body":[]}},)"
         R"({"is_wildcard":true,"is_range":false,"pattern":null,"range_end":null,"body":{"node":"ZevoBlock","line":9,"body":[]}}]})"},
        {"match without arms", stmt_json(std::make_unique<MatchStmt>(id("x"), 2)),
         R"({"node":"MATCH","line":2,"subject":{"node":"IDENT","line":1,"name":"x"},"arms":[]})"},
    });
}

// Params, param_types and defaults are parallel lists. Here a has a type but no default, while b
// has a default but no type, so a mix-up between the lists would show.
TEST(AstJson, FunctionDefinition) {
    // func add(a: int, b is 2) -> number do return a end
    auto f = std::make_unique<FuncDef>(
        "add", std::vector<std::string>{"a", "b"}, exprs(ExprPtr{}, num(2)),
        std::vector<TypeAnnot>{annot(SType::NUMBER), TypeAnnot{}}, annot(SType::NUMBER),
        block(2, std::make_unique<ReturnStmt>(id("a", 2), 2)), 1);
    // The missing default of a is written as null and the missing type of b as an annotation with
    // present false, which keeps all three arrays at length 2.
    EXPECT_EQ(stmt_json(std::move(f)),
              R"({"node":"FUNC_DEF","line":1,"name":"add","params":["a","b"],)"
              R"("param_types":[{"present":true,"kind":"NUMBER","class_name":""},{"present":false,"kind":"ANY","class_name":""}],)"
              R"("defaults":[null,{"node":"NUM_LIT","line":1,"value":2}],)"
              R"("return_type":{"present":true,"kind":"NUMBER","class_name":""},)"
              R"("body":{"node":"ZevoBlock","line":2,"body":[{"node":"RETURN","line":2,"value":{"node":"IDENT","line":2,"name":"a"}}]}})");

    // A definition built from a line alone has empty lists, no return annotation and a null body.
    // All of its keys are still written.
    auto bare = std::make_unique<FuncDef>(5);
    bare->name = "f";
    EXPECT_EQ(stmt_json(std::move(bare)),
              R"({"node":"FUNC_DEF","line":5,"name":"f","params":[],"param_types":[],"defaults":[],)"
              R"("return_type":{"present":false,"kind":"ANY","class_name":""},"body":null})");
}

// Both pairs are added out of alphabetical order. The fields must come out as added, b before a,
// while the methods come out by name, alpha before zeta.
TEST(AstJson, ClassFieldsInDeclarationOrderMethodsInNameOrder) {
    auto c = std::make_unique<ClassDef>("Dog", "Animal", 1);
    c->add_field("b", num(1, 2), true);
    c->add_field("a", num(2, 3), true);
    c->add_method("zeta", {"x"}, exprs(num(9, 4)), block(5), false);
    c->add_method("alpha", {}, {}, block(7), false);
    // A field order entry without a default is skipped without a stray comma.
    c->field_order.push_back("ghost");
    // ghost is listed in the field order but has no default stored, so it has to leave no trace in
    // the fields array.
    EXPECT_EQ(stmt_json(std::move(c)),
              R"({"node":"CLASS_DEF","line":1,"name":"Dog","parent":"Animal","fields":[)"
              R"({"name":"b","default":{"node":"NUM_LIT","line":2,"value":1}},)"
              R"({"name":"a","default":{"node":"NUM_LIT","line":3,"value":2}}],"methods":[)"
              R"({"name":"alpha","params":[],"defaults":[],"body":{"node":"ZevoBlock","line":7,"body":[]}},)"
              R"({"name":"zeta","params":["x"],"defaults":[{"node":"NUM_LIT","line":4,"value":9}],)"
              R"("body":{"node":"ZevoBlock","line":5,"body":[]}}]})");

    // A class without a parent exports an empty string there, not null.
    auto empty = std::make_unique<ClassDef>("E", "", 3);
    EXPECT_EQ(stmt_json(std::move(empty)),
              R"({"node":"CLASS_DEF","line":3,"name":"E","parent":"","fields":[],"methods":[]})");
}

// Checks that the bookkeeping flags stay out of the export. Neither the has-default flag of a
// field nor the generated flag of a method appears in the text.
TEST(AstJson, StructWithGeneratedInitExportsLikeAnyMethod) {
    // struct P do / x / y is 0 / end
    auto s = std::make_unique<ClassDef>("P", "", 1);
    // x has no default in the source, so it carries a nil literal and the flag false. The JSON
    // shows that nil like any other default.
    s->add_field("x", std::make_unique<NilLit>(1), false);
    s->add_field("y", num(0, 3), true);
    // Both defaults are null, although y has a field default of 0. That value appears under fields
    // and not in the parameters of init.
    s->add_method("init", {"x", "y"}, exprs(ExprPtr{}, ExprPtr{}),
                  block(1, std::make_unique<DotAssignStmt>("self", "x", id("x", 1), 1),
                        std::make_unique<DotAssignStmt>("self", "y", id("y", 1), 1)),
                  true);
    EXPECT_EQ(stmt_json(std::move(s)),
              R"({"node":"CLASS_DEF","line":1,"name":"P","parent":"","fields":[)"
              R"({"name":"x","default":{"node":"NIL_LIT","line":1}},{"name":"y","default":{"node":"NUM_LIT","line":3,"value":0}}],)"
              R"("methods":[{"name":"init","params":["x","y"],"defaults":[null,null],"body":{"node":"ZevoBlock","line":1,"body":[)"
              R"({"node":"DOT_ASSIGN","line":1,"obj_name":"self","prop":"x","value":{"node":"IDENT","line":1,"name":"x"}},)"
              R"({"node":"DOT_ASSIGN","line":1,"obj_name":"self","prop":"y","value":{"node":"IDENT","line":1,"name":"y"}}]}}]})");
}

// Covers the remaining statement kinds, including those whose list of arguments or names is empty
// and is exported as [].
TEST(AstJson, EnumsCommandsAndSimpleStatements) {
    auto e = std::make_unique<EnumDef>("Color", 1);
    // A member without an explicit value holds a null pointer and is exported with value null. No
    // number is worked out for it. Each member also carries its own line.
    e->members.push_back(EnumMember{"Red", nullptr, 2});
    e->members.push_back(EnumMember{"Green", num(5, 2), 2});
    auto g = std::make_unique<GlobalDeclStmt>(std::vector<std::string>{"a", "b"}, 6);
    expect_cases({
        {"enum", stmt_json(std::move(e)),
         R"({"node":"ENUM_DEF","line":1,"name":"Color","members":[{"name":"Red","line":2,"value":null},)"
         R"({"name":"Green","line":2,"value":{"node":"NUM_LIT","line":2,"value":5}}]})"},
        {"use", stmt_json(std::make_unique<UseStmt>("math", 2)), R"({"node":"USE","line":2,"lib":"math"})"},
        {"cmd", stmt_json(std::make_unique<CmdStmt>("print", exprs(str("a"), num(1)), 3)),
         R"({"node":"CMD","line":3,"cmd":"print","args":[{"node":"STR_LIT","line":1,"value":"a"},{"node":"NUM_LIT","line":1,"value":1}]})"},
        {"cmd without args", stmt_json(std::make_unique<CmdStmt>("cls", 3)), R"({"node":"CMD","line":3,"cmd":"cls","args":[]})"},
        {"expression statement", stmt_json(expr_stmt(std::make_unique<CallExpr>("f", 4), 4)),
         R"({"node":"EXPR_STMT","line":4,"expr":{"node":"CALL","line":4,"name":"f","args":[]}})"},
        {"import", stmt_json(std::make_unique<ImportStmt>("lib/a.zevo", 5)),
         R"({"node":"IMPORT","line":5,"path":"lib/a.zevo"})"},
        {"global", stmt_json(std::move(g)), R"({"node":"GLOBAL_DECL","line":6,"names":["a","b"]})"},
        {"global without names", stmt_json(std::make_unique<GlobalDeclStmt>(7)), R"({"node":"GLOBAL_DECL","line":7,"names":[]})"},
    });
}

TEST(AstJson, Blocks) {
    // The null statement in the middle keeps its position and becomes null in the body. The inner
    // block is exported with its own node and line like any other statement.
    auto nested = block(1, block(2, expr_stmt(num(1), 2)), StmtPtr{}, std::make_unique<BreakStmt>(3));
    auto empty = block(0);
    expect_cases({
        {"null root", block_json(nullptr), "null"},
        {"empty program", block_json(empty.get()), R"({"node":"ZevoBlock","line":0,"body":[]})"},
        {"nested block and null statement", block_json(nested.get()),
         R"({"node":"ZevoBlock","line":1,"body":[{"node":"ZevoBlock","line":2,"body":[)"
         R"({"node":"EXPR_STMT","line":2,"expr":{"node":"NUM_LIT","line":1,"value":1}}]},null,{"node":"BREAK","line":3}]})"},
    });
}

// Calls the building blocks of the exporter directly, since the tests above reach them only
// through whole nodes.
TEST(AstJson, HelperWriters) {
    std::ostringstream head, types, arr, strs, none;
    BreakStmt brk(12);
    // Writes only the start of an object. The closing brace is left to the caller, which first
    // adds the fields of the node kind.
    write_ast_node_head(head, brk);
    EXPECT_EQ(head.str(), R"({"node":"BREAK","line":12)");

    // A value outside the listed types falls back to ANY, unlike an unknown node kind, which is
    // named UNKNOWN.
    const std::pair<SType, const char*> kinds[] = {
        {SType::ANY, "ANY"},     {SType::NUMBER, "NUMBER"}, {SType::STRING, "STRING"},
        {SType::BOOL, "BOOL"},   {SType::ARRAY, "ARRAY"},   {SType::DICT, "DICT"},
        {SType::NIL, "NIL"},     {SType::CLASS, "CLASS"},   {static_cast<SType>(8), "ANY"},
    };
    for (const auto& [k, name] : kinds) {
        std::ostringstream os;
        write_ast_type_json(os, TypeAnnot{k, "", true});
        EXPECT_EQ(os.str(), std::string(R"({"present":true,"kind":")") + name + R"(","class_name":""})");
    }

    // The null element shows that commas depend on the position in the list and not on whether an
    // element is there.
    ExprList items = exprs(num(1), ExprPtr{});
    write_ast_expr_array_json(arr, items);
    EXPECT_EQ(arr.str(), R"([{"node":"NUM_LIT","line":1,"value":1},null])");
    write_ast_expr_array_json(none, ExprList{});
    EXPECT_EQ(none.str(), "[]");
    // Each entry goes through the string escaping, and an empty string stays in the array as "".
    write_json_string_array(strs, {"a", "\"b\"", ""});
    EXPECT_EQ(strs.str(), R"(["a","\"b\"",""])");
}

// ------------------------------------------------------- text rules

TEST(AstJson, StringEscapes) {
    // Keeps input and output as std::string, because one input contains a NUL byte at which a
    // plain character pointer would appear to end.
    struct E {
        std::string in;
        std::string out;
    };
    // Quotes, backslashes and control bytes below 0x20 change, and all else passes through. 0x1f
    // is the last byte to be escaped, and 0x7f already stays raw. The explicit length 5 keeps the
    // NUL and the x after it.
    const E table[] = {
        {"plain", "plain"},
        {"tab\tnl\ncr\r", R"(tab\tnl\ncr\r)"},
        {"q\"b\\", R"(q\"b\\)"},
        {std::string("nul\0x", 5), R"(nul\u0000x)"},
        {"\x01", R"(\u0001)"},
        {"\x08\x0c", R"(\u0008\u000c)"},  // no short forms for backspace or form feed
        {"\x1f", R"(\u001f)"},
        {"\x7f", "\x7f"},
        {"a/b", "a/b"},
        {"\xed\x95\x9c\xea\xb8\x80", "\xed\x95\x9c\xea\xb8\x80"},  // UTF-8 stays raw
        {"\xff\x80", "\xff\x80"},  // so do bytes that are not valid UTF-8
        {"", ""},
    };
    // Runs each row through both functions. json_escape_text returns the bare text, and
    // write_json_string puts the quotes around the same result.
    for (const E& e : table) {
        EXPECT_EQ(json_escape_text(e.in), e.out);
        std::ostringstream os;
        write_json_string(os, e.in);
        EXPECT_EQ(os.str(), "\"" + e.out + "\"");
    }
}

// Seventeen significant digits are enough to read any finite double back unchanged. The price is
// visible rounding, such as 0.10000000000000001 for 0.1.
TEST(AstJson, NumbersUseSeventeenSignificantDigits) {
    const double inf = std::numeric_limits<double>::infinity();
    // Rows come in pairs around the switch to exponent form. 1e16 has 17 digits and is written
    // out, while 1e17 would need 18. Similarly, 0.0001 stays plain and 0.00001 does not. Trailing
    // zeros are dropped, so 3 is written as 3.
    const std::pair<double, const char*> table[] = {
        {3, "3"},
        {0.1, "0.10000000000000001"},
        {2.5, "2.5"},
        {1e21, "1e+21"},
        {1e16, "10000000000000000"},
        {1e17, "1e+17"},
        {0.0001, "0.0001"},
        {0.00001, "1.0000000000000001e-05"},
        {1.0 / 3.0, "0.33333333333333331"},
        {-0.0, "-0"},
        {-42, "-42"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "4.9406564584124654e-324"},
        // No JSON number exists for these: the document stays valid.
        {inf, "null"},
        {-inf, "null"},
        {std::nan(""), "null"},
    };
    for (const auto& [v, text] : table) {
        // A new stream starts at the default precision of 6, so the check for 17 below proves that
        // this call set it, for the rows written as null as well.
        std::ostringstream os;
        NumLit n(v, 1);
        write_ast_expr_json(os, &n);
        EXPECT_EQ(os.str(), std::string(R"({"node":"NUM_LIT","line":1,"value":)") + text + "}") << text;
        EXPECT_EQ(os.precision(), 17);  // left set for the caller, as documented
    }
}

// ------------------------------------------------------- tree behaviour

TEST(AstNodes, ClassDefRepeatedFieldsAndMethods) {
    // Adds the same field and method names again and checks what is replaced and what is kept. The
    // last definition wins, but a repeated field stays at its first position.
    ClassDef c("C", "", 1);
    c.add_field("a", num(1), true);
    c.add_field("b", num(2), false);
    // The second a replaces both the default and the flag: the value goes from 1 to 3 and the flag
    // from true to false. The order remains a, b.
    c.add_field("a", num(3), false);
    EXPECT_EQ(c.field_order, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(c.field_defaults.size(), 2u);
    // The cast relies on num() having built a NumLit. The size check above makes sure that the
    // lookup finds an existing entry instead of adding one.
    EXPECT_EQ(static_cast<NumLit*>(c.field_defaults["a"].get())->value, 3);
    EXPECT_FALSE(c.field_has_default["a"]);
    EXPECT_FALSE(c.field_has_default["b"]);

    c.add_method("m", {"x"}, exprs(num(1)), block(2), false);
    c.add_method("m", {"y", "z"}, exprs(ExprPtr{}, ExprPtr{}), block(5), true);
    // The table of methods holds one entry per name, while the list of bodies grows with each
    // call.
    ASSERT_EQ(c.methods.size(), 1u);
    ASSERT_EQ(c.method_bodies.size(), 2u);  // the replaced body stays owned
    const MethodEntry& m = c.methods["m"];
    EXPECT_EQ(m.params, (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(m.defaults.size(), 2u);
    EXPECT_EQ(m.body, c.method_bodies[1].get());
    EXPECT_EQ(m.body->line, 5);
    EXPECT_TRUE(m.generated);
    // Export and destruction see every body exactly once (ASan checks the
    // latter); only the live entry is exported.
    std::ostringstream os;
    StmtPtr s = std::make_unique<ClassDef>("D", "", 1);
    // The typed pointer is taken before s moves into the root block. It refers to the same object
    // and is used only to add the methods.
    auto* cd = static_cast<ClassDef*>(s.get());
    // The two bodies differ only in their line, 2 and 3, so the line numbers in the output tell
    // which one was exported.
    cd->add_method("m", {}, {}, block(2), false);
    cd->add_method("m", {}, {}, block(3), false);
    auto root = block(0, std::move(s));
    write_ast_block_json(os, root.get());
    EXPECT_NE(os.str().find(R"("body":{"node":"ZevoBlock","line":3)"), std::string::npos);
    EXPECT_EQ(os.str().find(R"("line":2)"), std::string::npos);
}

// Trees deeper than any machine stack would allow to recurse through: a long
// left-associative operator chain and a long elif chain.
TEST(AstNodes, VeryDeepTreesAreWrittenAndFreedWithoutRecursion) {
    // Deep enough that one stack frame per level would be expected to exhaust an ordinary thread
    // stack, both while writing and while freeing.
    constexpr int kDepth = 300000;

    ExprPtr chain = num(0);
    // Each pass makes the whole previous chain the left operand of a new node. The last node built
    // is the root, and the literal 0 ends up at the very bottom.
    for (int i = 0; i < kDepth; ++i) chain = std::make_unique<BinOp>("+", std::move(chain), num(1), 1);
    std::ostringstream os;
    write_ast_expr_json(os, chain.get());
    const std::string out = os.str();
    // What one operator writes before its left child. Together with the tail after the child it
    // gives the full cost of a level, so the total length can be worked out without building the
    // expected text.
    const std::string level = R"({"node":"BIN_OP","line":1,"op":"+","left":)";
    const std::string tail = R"(,"right":{"node":"NUM_LIT","line":1,"value":1}})";
    // Each level adds 42 + 47 = 89 characters and the innermost literal 37, so the expected length
    // is 300000 * 89 + 37 = 26700037. ASSERT, because the comparison at the end subtracts from
    // this size.
    ASSERT_EQ(out.size(), kDepth * (level.size() + tail.size()) + std::string(R"({"node":"NUM_LIT","line":1,"value":0})").size());
    EXPECT_EQ(out.compare(0, level.size(), level), 0);
    EXPECT_EQ(out.compare(out.size() - tail.size(), tail.size(), tail), 0);
    // Frees the chain at a known point. If each node simply destroyed its child, the destructors
    // would nest 300000 levels deep.
    chain.reset();

    // Starts as null, so the innermost if, which is built first, has no else block.
    BlockPtr else_block;
    for (int i = 0; i < kDepth; ++i) {
        // Builds the chain from the inside out. The block made so far moves into the new if, and
        // the next line wraps that if in a block which becomes the else of the following pass.
        auto node = std::make_unique<IfStmt>(id("c"), block(1), std::move(else_block), 1);
        else_block = block(1, std::move(node));
    }
    // Adds one more if on top, so the tree holds 300001 of them.
    auto root = block(0, std::make_unique<IfStmt>(id("c"), block(1), std::move(else_block), 1));
    std::ostringstream big;
    write_ast_block_json(big, root.get());
    EXPECT_EQ(big.str().rfind(R"({"node":"ZevoBlock","line":0,"body":[{"node":"IF")", 0), 0u);
    // Each else level closes with ]}} for its body, its block and the if around it, and the root
    // adds ]}. The last eight characters therefore cover two levels and the root.
    EXPECT_EQ(big.str().substr(big.str().size() - 8), "]}}]}}]}");
    // Here ownership alternates between if nodes and blocks, so the teardown has to avoid
    // recursion across both node types, not just along a chain of expressions.
    root.reset();

    // A wide tree too: a long statement list inside a deep one.
    auto wide = block(0);
    // A thousand siblings in one block test the teardown in width. This tree is only built and
    // freed, not exported.
    for (int i = 0; i < 1000; ++i) wide->statements.push_back(std::make_unique<BreakStmt>(i));
    wide.reset();
}

}  // namespace
