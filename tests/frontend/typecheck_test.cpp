// Static type checker: exact diagnostics per rule, the type relations, the
// printed output of both modes, and hostile trees.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/parser.h"
#include "frontend/typecheck.h"

namespace {

// Each call builds its own Parser, so nothing carries over from one source to the next. The
// returned block owns the whole tree, and callers must keep it alive while a checker works on the
// raw pointer from get(). A source that does not parse leaves here as an exception; the last test
// in the file catches it as ParseError.
std::unique_ptr<ZevoBlock> parse(const std::string& src) {
    Parser p;
    return p.parse_source(src);
}

// Each diagnostic as "line: text".
std::vector<std::string> diagnose(const std::string& src) {
    auto root = parse(src);
    TypeChecker c;
    const int n = c.check(root.get());
    std::vector<std::string> out;
    for (const StaticDiagnostic& d : c.diagnostics) out.push_back(std::to_string(d.line) + ": " + d.text);
    // The count that check() returns has to agree with the list it fills. This is EXPECT and not
    // ASSERT because a fatal gtest assertion can only be used in a function returning void.
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out;
}

// One source program and the findings it must give. An empty expected list is a claim of its own:
// the program must pass without a finding. The pointers refer to string literals, so the copies
// gtest keeps of a case stay valid for the whole run.
struct ProgramCase {
    const char* name;
    const char* src;
    std::vector<std::string> expected;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the same namespace
// as ProgramCase. Without it a failing case would be shown as a dump of the struct's bytes instead
// of its name.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class Diagnostics : public ::testing::TestWithParam<ProgramCase> {};

// The body runs once for each row of both tables that instantiate Diagnostics, Statements and
// Expressions. Comparing whole vectors means that a missing, extra, reordered or reworded finding
// fails the row.
TEST_P(Diagnostics, AreExact) {
    const ProgramCase& c = GetParam();
    EXPECT_EQ(diagnose(c.src), c.expected) << c.src;
}

INSTANTIATE_TEST_SUITE_P(
    Statements, Diagnostics,
    ::testing::Values(
        ProgramCase{"annotated assignment fixes the type",
                    "x: number is \"a\"\nx is true\n",
                    {"1: [E200] assignment to 'x' expects number, got string.",
                     "2: [E200] assignment to 'x' expects number, got bool."}},
        ProgramCase{"unannotated variable follows each assignment", "x is 1\nx is \"a\"\n", {}},
        ProgramCase{"any does not fix a type", "x: any is 1\nx is \"a\"\n", {}},
        ProgramCase{"nil fits a fixed variable", "x: number is 1\nx is nil\n", {}},
        ProgramCase{"if body shares the scope", "x: number is 1\nif true then\nx is \"s\"\nend\n",
                    {"3: [E200] assignment to 'x' expects number, got string."}},
        ProgramCase{"function body opens a scope",
                    "x: number is 1\nfunc f() do\nx is \"s\"\nend\n", {}},
        ProgramCase{"class annotation", "class A do\nend\nclass B do\nend\na: A is new B()\n",
                    {"5: [E200] assignment to 'a' expects A, got B."}},
        ProgramCase{"in-place string append", "s is \"a\"\ns += 1\n", {}},
        ProgramCase{"in-place on a number", "n is 1\nn += \"a\"\n",
                    {"2: [E209] right operand of '+=' must be number, got string."}},
        ProgramCase{"in-place minus on a string", "s is \"a\"\ns -= \"b\"\n",
                    {"2: [E209] left operand of '-=' must be number, got string.",
                     "2: [E209] right operand of '-=' must be number, got string."}},
        ProgramCase{"in-place on unknown", "u += \"a\"\n", {}},
        ProgramCase{"repeat count", "repeat \"3\" do\nend\n",
                    {"1: [E207] repeat count must be number, got string."}},
        ProgramCase{"for range", "for i in \"a\" to true step [1] do\nend\n",
                    {"1: [E207] for range start must be number, got string.",
                     "1: [E207] for range end must be number, got bool.",
                     "1: [E207] for range step must be number, got array."}},
        ProgramCase{"for variable is a number", "for i in 1 to 3 do\ny is i + true\nend\n",
                    {"2: [E201] operator '+' requires two numbers or at least one string, got number "
                     "and bool."}},
        ProgramCase{"foreach over a number", "for x in 5 do\nend\n",
                    {"1: [E208] foreach collection must be array, dict, string, or nil, got number."}},
        ProgramCase{"foreach over an instance", "class P do\nend\nfor x in new P() do\nend\n",
                    {"3: [E208] foreach collection must be array, dict, string, or nil, got P."}},
        ProgramCase{"foreach over strings, nil and unknown",
                    "for c in \"ab\" do\nend\nfor k, v in {a: 1} do\nend\nfor x in nil do\nend\n"
                    "for x in y do\nend\n",
                    {}},
        ProgramCase{"return type",
                    "func f() -> number do\nif true then\nreturn\nend\nreturn \"x\"\nend\n",
                    {"5: [E205] return value expects number, got string."}},
        ProgramCase{"return inside a lambda is not checked",
                    "func f() -> number do\ng is func() do\nreturn \"x\"\nend\nreturn 1\nend\n", {}},
        ProgramCase{"default value", "func f(a: number is \"x\", b: string is nil) do\nend\n",
                    {"1: [E206] default value for parameter 'a' expects number, got string."}},
        ProgramCase{"typed parameter is fixed inside", "func f(a: number) do\na is \"s\"\nend\n",
                    {"2: [E200] assignment to 'a' expects number, got string."}},
        // A thrown value arrives unchanged, so it may be of any type.
        ProgramCase{"catch variable holds any value",
                    "try\nthrow 5\ncatch e\ny is e - 1\nn: number is e\nt is e + \"!\"\nend\n", {}},
        ProgramCase{"match pattern types",
                    "x is 1\nmatch x\nwhen \"a\" then y is 1\nwhen 2 then y is 2\nwhen nil then y is 3\n"
                    "when _ then y is 4\nend\n",
                    {"3: [E210] match pattern type string is incompatible with subject type number."}},
        ProgramCase{"range arm is not compared",
                    "when 1 do\nin \"a\" to \"b\" then y is 1\nend\n", {}},
        ProgramCase{"method bodies are checked with self bound",
                    "class A do\nfunc m(p) do\nq is self - 1\nreturn \"s\"\nend\nend\n",
                    {"3: [E201] left operand of '-' must be number, got A."}},
        ProgramCase{"field defaults and enum values are inferred",
                    "class A do\nv is -\"a\"\nend\nenum E do\nK is 1 + true\nend\n",
                    {"2: [E201] operand of '-' must be number, got string.",
                     "5: [E201] operator '+' requires two numbers or at least one string, got number "
                     "and bool."}}));

// Arity is worded as a range only when defaults make it one: f(a, b is 1) gives "1..2", g(a, b)
// gives "2". A wrong count does not stop the argument checks, so f("s", 2) against one number
// parameter yields E203 and then E204. Operands and arguments are walked even where the result is
// unknown, as in foo(1 + true). The shadowing rows depend on order and depth: a local silences the
// check from its assignment onwards, and a function defined in the same or a deeper scope brings
// it back.
INSTANTIATE_TEST_SUITE_P(
    Expressions, Diagnostics,
    ::testing::Values(
        ProgramCase{"plus", "a is \"a\" + 1\nb is 1 + true\nc is x + 1\nd is nil + 1\n",
                    {"2: [E201] operator '+' requires two numbers or at least one string, got number "
                     "and bool.",
                     "4: [E201] operator '+' requires two numbers or at least one string, got nil and "
                     "number."}},
        ProgramCase{"string comparison", "a is \"a\" < \"b\"\n",
                    {"1: [E201] left operand of '<' must be number, got string.",
                     "1: [E201] right operand of '<' must be number, got string."}},
        ProgramCase{"arithmetic and bitwise", "a is [1] * 2\nb is 1 << {}\nc is 1 == \"a\"\n",
                    {"1: [E201] left operand of '*' must be number, got array.",
                     "2: [E201] right operand of '<<' must be number, got dict."}},
        ProgramCase{"unary", "a is -\"a\"\nb is not \"a\"\nc is ~true\n",
                    {"1: [E201] operand of '-' must be number, got string.",
                     "3: [E201] operand of '~' must be number, got bool."}},
        ProgramCase{"findings inside unknown results", "a is foo(1 + true).bar[-\"x\"]\n",
                    {"1: [E201] operator '+' requires two numbers or at least one string, got number "
                     "and bool.",
                     "1: [E201] operand of '-' must be number, got string."}},
        ProgramCase{"call arity with a default",
                    "func f(a, b is 1) do\nend\nf()\nf(1, 2, 3)\nf(1)\n",
                    {"3: [E203] function 'f' expects 1..2 argument(s), got 0.",
                     "4: [E203] function 'f' expects 1..2 argument(s), got 3."}},
        ProgramCase{"call arity without defaults", "func g(a, b) do\nend\ng(1)\n",
                    {"3: [E203] function 'g' expects 2 argument(s), got 1."}},
        ProgramCase{"argument types, nil accepted",
                    "func f(a: number, b: string) do\nend\nf(\"s\", nil)\n",
                    {"3: [E204] argument 1 ('a') of function 'f' expects number, got string."}},
        ProgramCase{"argument types checked after arity",
                    "func f(a: number) do\nend\nf(\"s\", 2)\n",
                    {"3: [E203] function 'f' expects 1 argument(s), got 2.",
                     "3: [E204] argument 1 ('a') of function 'f' expects number, got string."}},
        ProgramCase{"call before definition and return type",
                    "x is f() - 1\nfunc f() -> string do\nreturn \"s\"\nend\n",
                    {"1: [E201] left operand of '-' must be number, got string."}},
        ProgramCase{"nested function known only in its body",
                    "func outer() do\nfunc inner(a: number) do\nend\ninner(\"s\")\nend\ninner(\"s\")\n",
                    {"4: [E204] argument 1 ('a') of function 'inner' expects number, got string."}},
        ProgramCase{"function in an if body is local to it",
                    "if true then\nfunc h(a: number) do\nend\nh(\"s\")\nend\nh(\"s\")\n",
                    {"4: [E204] argument 1 ('a') of function 'h' expects number, got string."}},
        ProgramCase{"later definition overwrites",
                    "func f(a) do\nend\nfunc f(a, b) do\nend\nf(1)\n",
                    {"5: [E203] function 'f' expects 2 argument(s), got 1."}},
        ProgramCase{"builtins and unknown names are not checked", "print(1, 2, 3)\nzz(\"a\")\n", {}},
        ProgramCase{"subclass fits its ancestors",
                    "class A do\nend\nclass B extends A do\nend\nclass C extends B do\nend\n"
                    "func f(a: A) do\nend\nfunc g(b: B) do\nend\nf(new C())\ng(new A())\n",
                    {"12: [E204] argument 1 ('b') of function 'g' expects B, got A."}},
        ProgramCase{"cyclic parents end the walk",
                    "class A extends B do\nend\nclass B extends A do\nend\nfunc f(c: C) do\nend\n"
                    "f(new A())\n",
                    {"7: [E204] argument 1 ('c') of function 'f' expects C, got A."}},
        ProgramCase{"lambda parameters are unknown",
                    "f is |a, b is 1 + true| a - 1\n",
                    {"1: [E201] operator '+' requires two numbers or at least one string, got number "
                     "and bool."}},
        // A call through a variable that shares a function's name is not
        // checked against the function; only a function of the variable's
        // own scope or deeper is.
        ProgramCase{"parameter shadows a function",
                    "func apply(f) do\nreturn f()\nend\nfunc f(a) do\nreturn a\nend\n", {}},
        ProgramCase{"lambda parameter shadows a function",
                    "func f(a) do\nend\ng is |f| f()\n", {}},
        ProgramCase{"local assigned before the call shadows a function",
                    "func f(a) do\nend\nfunc g() do\nf is || 1\nf()\nend\n", {}},
        ProgramCase{"call before the local's assignment is still checked",
                    "func f(a) do\nend\nfunc g() do\nf()\nf is || 1\nend\n",
                    {"4: [E203] function 'f' expects 1 argument(s), got 0."}},
        ProgramCase{"loop variables shadow a function",
                    "func f(a) do\nend\nfor f in 1 to 2 do\nf()\nend\nfor f in [] do\nf()\nend\n",
                    {}},
        ProgramCase{"catch name shadows a function",
                    "func f(a) do\nend\ntry\nx is 1\ncatch f\nf()\nend\n", {}},
        ProgramCase{"global of the same name does not shadow",
                    "func f(a) do\nend\nf is 1\nf()\n",
                    {"4: [E203] function 'f' expects 1 argument(s), got 0."}},
        ProgramCase{"nested function of the shadowing scope is checked",
                    "func f(a) do\nend\nfunc g(f) do\nfunc f(a, b) do\nend\nf(1)\nend\n",
                    {"6: [E203] function 'f' expects 2 argument(s), got 1."}},
        ProgramCase{"function in a block inside the shadowing scope is checked",
                    "func g(f) do\nif true then\nfunc f(a) do\nend\nf()\nend\nf()\nend\n",
                    {"5: [E203] function 'f' expects 1 argument(s), got 0."}},
        ProgramCase{"index of a string is a string", "s is \"abc\"\nn is s[0] - 1\nm is [1][0] - 1\n",
                    {"2: [E201] left operand of '-' must be number, got string."}}));

// The inferred type that a top-level assignment binds.
struct InferCase {
    // Spliced in after "v is ", so it has to be a valid right-hand side. It may use the class K
    // and the string s that the test defines first; other names such as x, c or obj are unbound
    // and therefore of unknown type.
    const char* expr;
    const char* described;  // describe() of the binding
    // describe() prints "any" for an unknown type and also for an explicit any, so the text alone
    // cannot tell them apart. This flag can: it is false when nothing could be inferred.
    bool present;
};

void PrintTo(const InferCase& c, std::ostream* os) { *os << c.expr; }

class Inference : public ::testing::TestWithParam<InferCase> {};

TEST_P(Inference, BindsTheType) {
    const InferCase& c = GetParam();
    auto root = parse("class K do\nend\ns is \"s\"\nv is " + std::string(c.expr) + "\n");
    TypeChecker checker;
    checker.check(root.get());
    // The global scope is still there after check() returns, which is what makes it possible to
    // read the binding here. The number of findings is left out of account, as this test is about
    // the type alone.
    const TypeAnnot t = checker.env.get("v");
    EXPECT_EQ(TypeChecker::describe(t), c.described) << c.expr;
    EXPECT_EQ(t.present, c.present) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Inference,
    ::testing::Values(InferCase{"1", "number", true}, InferCase{"\"a\" + 1", "string", true},
                      InferCase{"1 + 2", "number", true}, InferCase{"x + 1", "any", false},
                      InferCase{"nil ?? 5", "number", true}, InferCase{"1 ?? \"a\"", "any", false},
                      InferCase{"1 ?? 2", "number", true}, InferCase{"c ? 1 : \"a\"", "any", false},
                      InferCase{"c ? 1 : 2", "number", true}, InferCase{"c ? s : nil", "any", false},
                      InferCase{"1 < 2", "bool", true}, InferCase{"a and b", "bool", true},
                      InferCase{"not 1", "bool", true}, InferCase{"[1, 2]", "array", true},
                      InferCase{"{a: 1}", "dict", true}, InferCase{"new K()", "K", true},
                      InferCase{"s[0]", "string", true}, InferCase{"nil", "nil", true},
                      InferCase{"undefined_name", "any", false}, InferCase{"obj.m(1)", "any", false},
                      InferCase{"func() do\nend", "any", false}, InferCase{"s.len", "any", false}));

// The present flag outranks the kind: NUMBER with present set to false is still "any". A class
// without a name is shown as "class", and the value 99 cast to SType must end in the "any"
// fallback instead of going unhandled.
TEST(TypeRelations, DescribeNamesEveryKind) {
    EXPECT_EQ(TypeChecker::describe(TypeAnnot{}), "any");
    EXPECT_EQ(TypeChecker::describe(TypeAnnot{SType::NUMBER, "", false}), "any");
    EXPECT_EQ(TypeChecker::describe(TypeAnnot{SType::ANY, "", true}), "any");
    EXPECT_EQ(TypeChecker::describe(TypeAnnot{SType::CLASS, "", true}), "class");
    EXPECT_EQ(TypeChecker::describe(TypeAnnot{SType::CLASS, "Foo", true}), "Foo");
    EXPECT_EQ(TypeChecker::describe(TypeAnnot{SType::DICT, "", true}), "dict");
    EXPECT_EQ(TypeChecker::describe(TypeAnnot{static_cast<SType>(99), "", true}), "any");
}

TEST(TypeRelations, CompatibilityIsDirectedAndSurvivesCycles) {
    TypeChecker c;
    // Each entry maps a class to its parent, so C leads to B and B to A. X and Y are each other's
    // parent and Self is its own, which gives a walk up the parents no natural end. The table is
    // set directly because compatible() can be called without a check() run before it.
    c.classes = {{"B", "A"}, {"C", "B"}, {"X", "Y"}, {"Y", "X"}, {"Self", "Self"}};
    const auto cls = [](const char* n) { return TypeAnnot{SType::CLASS, n, true}; };
    const TypeAnnot num{SType::NUMBER, "", true};
    const TypeAnnot nil{SType::NIL, "", true};
    const TypeAnnot any{SType::ANY, "", true};
    struct Row {
        // The order matters, since the relation is not symmetric: number accepts nil, but nil does
        // not accept number.
        TypeAnnot expected, actual;
        bool result;
    };
    // A accepts C after two steps up (C, B, A), but C does not accept A. Q against X must end in
    // false although X, Y, X goes round for ever, and Y against X succeeds on the first step of
    // that same cycle. A CLASS with an empty name accepts even Z, which has no entry in the table.
    // Unlisted has no parent to go to, so it fits A neither by name nor by ancestry.
    const Row rows[] = {
        {TypeAnnot{}, num, true},  {any, num, true},        {num, TypeAnnot{}, true},
        {num, any, true},          {num, nil, true},        {nil, num, false},
        {num, cls("A"), false},    {cls("A"), cls("C"), true}, {cls("C"), cls("A"), false},
        {cls("A"), cls("A"), true}, {TypeAnnot{SType::CLASS, "", true}, cls("Z"), true},
        {cls("Q"), cls("X"), false}, {cls("Y"), cls("X"), true}, {cls("Q"), cls("Self"), false},
        {cls("A"), cls("Unlisted"), false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(c.compatible(r.expected, r.actual), r.result)
            << TypeChecker::describe(r.expected) << " <- " << TypeChecker::describe(r.actual);
    }
}

// With f(a is 1, b, c is 2) the last parameter without a default is b at index 1, so at least 2
// arguments are needed. The default of a does not lower that, because arguments are matched by
// position and b cannot be reached without passing a first. The default of c leaves the maximum at
// 3.
TEST(Signatures, MinimumIsOneAfterTheLastParameterWithoutDefault) {
    auto root = parse("func f(a is 1, b, c is 2) do\nend\n");
    // This has to be fatal, as the code below indexes statements[0] and casts it to FuncDef with
    // an unchecked static_cast.
    ASSERT_EQ(root->statements.size(), 1u);
    TypeChecker c;
    const FuncSig sig = c.make_signature(static_cast<const FuncDef*>(root->statements[0].get()));
    EXPECT_EQ(sig.min_args, 2u);
    EXPECT_EQ(sig.max_args, 3u);
    ASSERT_EQ(sig.param_types.size(), 3u);

    // A hand-built definition with fewer defaults and types than parameters.
    FuncDef bare(1);
    bare.name = "g";
    // Only the names are filled in, so the lists of defaults and types may be shorter than params.
    // make_signature() must treat a missing entry as "no default" and "unknown type" and not index
    // past the end. Both parameters therefore count as required, and the second type comes out
    // with present set to false.
    bare.params = {"a", "b"};
    const FuncSig g = c.make_signature(&bare);
    EXPECT_EQ(g.min_args, 2u);
    ASSERT_EQ(g.param_types.size(), 2u);
    EXPECT_FALSE(g.param_types[1].present);
}

// The flag changes the label and the colour, red "Error" for true and yellow "Warning" for false.
// The findings, their order and the returned count are the same in both modes. Running twice over
// one tree also shows that the first run leaves nothing behind in it that alters the second.
TEST(RunTypecheck, PrintsEachDiagnosticInTheModesColour) {
    auto root = parse("x: number is \"a\"\ny is 1 + true\n");
    std::ostringstream strict;
    EXPECT_EQ(run_typecheck(root.get(), true, strict), 2);
    EXPECT_EQ(strict.str(),
              "\x1b[1;31m[Zevo Type Error] line 1: [E200] assignment to 'x' expects number, got "
              "string.\x1b[0m\n"
              "\x1b[1;31m[Zevo Type Error] line 2: [E201] operator '+' requires two numbers or at "
              "least one string, got number and bool.\x1b[0m\n");
    std::ostringstream legacy;
    EXPECT_EQ(run_typecheck(root.get(), false, legacy), 2);
    EXPECT_EQ(legacy.str(),
              "\x1b[1;33m[Zevo Type Warning] line 1: [E200] assignment to 'x' expects number, got "
              "string.\x1b[0m\n"
              "\x1b[1;33m[Zevo Type Warning] line 2: [E201] operator '+' requires two numbers or at "
              "least one string, got number and bool.\x1b[0m\n");
}

TEST(RunTypecheck, CleanProgramAndNullRootPrintNothing) {
    auto root = parse("x is 1\n");
    std::ostringstream out;
    EXPECT_EQ(run_typecheck(root.get(), true, out), 0);
    // A null root counts as a program without findings. It writes to the same stream as the clean
    // program before it, so the single comparison with "" covers both.
    EXPECT_EQ(run_typecheck(nullptr, false, out), 0);
    EXPECT_EQ(out.str(), "");
    // Capturing has to begin before the call it is meant to observe; GetCapturedStderr() then ends
    // it and returns the text. The two-argument call below passes no stream, which is how the
    // default of stderr is tested.
    testing::internal::CaptureStderr();
    auto bad = parse("a is -\"s\"\n");
    EXPECT_EQ(run_typecheck(bad.get(), true), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\x1b[1;31m[Zevo Type Error] line 1: [E201] operand of '-' must be number, got "
              "string.\x1b[0m\n");
}

// The first program fixes x as a number. If that binding outlived the run, the second program's x
// is "a" would be reported as E200 and the count would be 1 instead of 0.
TEST(Check, ResetsBetweenRuns) {
    TypeChecker c;
    auto first = parse("x: number is \"a\"\n");
    EXPECT_EQ(c.check(first.get()), 1);
    auto second = parse("x is \"a\"\n");
    EXPECT_EQ(c.check(second.get()), 0);
    // A null root must still reset the checker and not return early with old state. Afterwards the
    // variable and function scope stacks each hold one scope, the global one, so every scope
    // opened during a run has been closed again.
    EXPECT_EQ(c.check(nullptr), 0);
    EXPECT_TRUE(c.diagnostics.empty());
    EXPECT_EQ(c.env.scopes.size(), 1u);
    EXPECT_EQ(c.func_scopes.size(), 1u);
}

// ------------------------------------------------------ hostile trees

// Null children wherever a hand-built tree may leave them.
TEST(HostileTrees, NullChildrenAreIgnored) {
    auto root = std::make_unique<ZevoBlock>(1);
    root->statements.push_back(nullptr);
    root->statements.push_back(std::make_unique<AssignStmt>("a", nullptr, 1));
    root->statements.push_back(std::make_unique<IfStmt>(nullptr, nullptr, nullptr, 1));
    root->statements.push_back(std::make_unique<ForStmt>("i", nullptr, nullptr, nullptr, nullptr, 1));
    root->statements.push_back(std::make_unique<ReturnStmt>(nullptr, 1));
    root->statements.push_back(std::make_unique<TryStmt>(nullptr, "e", nullptr, nullptr, 1));
    // The missing left operand counts as unknown, and unknown plus a number is no finding. That
    // keeps this statement out of the total expected below.
    auto bin = std::make_unique<BinOp>("+", nullptr, std::make_unique<NumLit>(1.0, 1), 1);
    root->statements.push_back(std::make_unique<ExprStmt>(std::move(bin), 1));
    auto call = std::make_unique<CallExpr>("f", 1);
    // A null argument still takes up a position, so this call passes one argument. Its definition
    // is added further down, which works because functions are known before the calls are checked.
    call->args.push_back(nullptr);
    root->statements.push_back(std::make_unique<ExprStmt>(std::move(call), 1));
    auto def = std::make_unique<FuncDef>(1);
    def->name = "f";
    // Neither parameter has a default, so f needs 2 arguments and the call with 1 gives the single
    // finding. Each other statement of this tree has to contribute none.
    def->params = {"a", "b"};  // no defaults, no types, no body
    root->statements.push_back(std::move(def));
    TypeChecker c;
    EXPECT_EQ(c.check(root.get()), 1);  // f(nil) is one argument short
    // A null child is simply skipped and must not be mistaken for a walk that was cut short.
    EXPECT_FALSE(c.walk_truncated());
}

// Trees far deeper than the parser would build stop the walk instead of
// overflowing the stack, and the findings above the cut are still made.
TEST(HostileTrees, DeepTreesAreCutOff) {
    constexpr int kDepth = 200000;

    ExprPtr nested = std::make_unique<BoolLit>(true, 1);
    // Each step wraps the previous tree, so the bool ends up under 200000 nested operators. The
    // tree is built by hand because it has to be deeper than what the parser would produce.
    for (int i = 0; i < kDepth; ++i) nested = std::make_unique<UnaryOp>("not", std::move(nested), 1);
    auto root = std::make_unique<ZevoBlock>(1);
    root->statements.push_back(std::make_unique<AssignStmt>("x", std::move(nested), 1));
    // A sibling that follows the deep statement. The one finding expected below comes from here,
    // so the cut must end only the deep branch and let the walk go on with the next statement.
    root->statements.push_back(std::make_unique<AssignStmt>(
        "y", std::make_unique<UnaryOp>("-", std::make_unique<StrLit>("s", 2), 2), 2));
    TypeChecker c;
    EXPECT_EQ(c.check(root.get()), 1);
    EXPECT_EQ(c.diagnostics[0].text, "[E201] operand of '-' must be number, got string.");
    EXPECT_TRUE(c.walk_truncated());

    // A left-associative chain is walked along its spine, so however long it
    // is it is checked to the bottom.
    ExprPtr chain = std::make_unique<BoolLit>(true, 1);
    for (int i = 0; i < kDepth; ++i) {
        // The chain grows on its left side, which puts "true + 1" at the very bottom. That
        // addition is the one expected finding: its failure must not make the 199999 additions
        // above it report as well.
        chain = std::make_unique<BinOp>("+", std::move(chain), std::make_unique<NumLit>(1.0, 1), 1);
    }
    auto sum = std::make_unique<ZevoBlock>(1);
    sum->statements.push_back(std::make_unique<AssignStmt>("x", std::move(chain), 1));
    EXPECT_EQ(c.check(sum.get()), 1);
    EXPECT_EQ(c.diagnostics[0].text,
              "[E201] operator '+' requires two numbers or at least one string, got bool and number.");
    // The same checker was cut off in its previous run, so this also shows that check() clears the
    // flag when it starts.
    EXPECT_FALSE(c.walk_truncated());

    // An elif-style chain: each if's else block holds the next if.
    auto top = std::make_unique<ZevoBlock>(1);
    // A plain pointer to the innermost block so far. The tree owned by top holds that block, so
    // the pointer stays valid while the chain grows.
    ZevoBlock* tail = top.get();
    for (int i = 0; i < kDepth; ++i) {
        auto next = std::make_unique<ZevoBlock>(1);
        // Taken before next is moved into the IfStmt, because the unique_ptr is null afterwards
        // and the new block could no longer be reached through it.
        ZevoBlock* inner = next.get();
        tail->statements.push_back(std::make_unique<IfStmt>(std::make_unique<BoolLit>(true, 1),
                                                            std::make_unique<ZevoBlock>(1),
                                                            std::move(next), 1));
        tail = inner;
    }
    // Nothing in the chain is wrong, so the count is 0 even though the walk did not reach the end.
    // Only walk_truncated() tells this apart from a tree that was fully checked.
    EXPECT_EQ(c.check(top.get()), 0);
    EXPECT_TRUE(c.walk_truncated());
}

// Everything the parser accepts is checked to the bottom.
TEST(HostileTrees, DeepestParsedProgramsAreCheckedFully) {
    // The depth has to stay within what the parser accepts, or the programs below fail with a
    // ParseError before anything is checked.
    const int n = 990;
    std::string ifs;
    for (int i = 0; i < n; ++i) ifs += "if a then\n";
    // The mistake sits inside all 990 ifs, so it is found only if the walk gets to the innermost
    // body. The unbound name a is unknown and adds no finding.
    ifs += "x is 1 + true\n";
    for (int i = 0; i < n; ++i) ifs += "end\n";
    std::string sum = "x is ";
    // This gives 990 additions with the bool as the last operand. One finding means the ones
    // before it were accepted as numbers and only the one that meets true was reported.
    for (int i = 0; i < n; ++i) sum += "1 + ";
    sum += "true\n";
    std::string elifs = "if a then\n";
    // All the elif branches belong to one if, so a single "end" closes the chain. The mistake is
    // placed in the last branch.
    for (int i = 0; i < n; ++i) elifs += "elif b then\n";
    elifs += "x is -\"s\"\nend\n";
    for (const std::string& src : {ifs, sum, elifs}) {
        // Declared outside the try block so that the tree is still there for the check after it.
        std::unique_ptr<ZevoBlock> root;
        try {
            root = parse(src);
        } catch (const ParseError& e) {
            // Not fatal: a program that does not parse is recorded as a failure and the loop goes
            // on, so the remaining ones are still tested.
            ADD_FAILURE() << e.what();
            continue;
        }
        TypeChecker c;
        // The sources run to thousands of characters, so a failure shows just the first 40. That
        // is enough to tell the three apart, since they start with repeated ifs, a sum, and an if
        // followed by elifs.
        EXPECT_EQ(c.check(root.get()), 1) << src.substr(0, 40);
        EXPECT_FALSE(c.walk_truncated()) << src.substr(0, 40);
    }
}

}  // namespace
