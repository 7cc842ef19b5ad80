// Shadowing lint: the two warnings, what counts as a read, what makes a name
// local, and hostile trees.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/parser.h"
#include "frontend/shadow_lint.h"

namespace {

// Leaves the parser at its default settings, and the `print count` case relies on those accepting
// command statements. The caller owns the tree and must keep it alive while linting it.
std::unique_ptr<ZevoBlock> parse(const std::string& src) {
    Parser p;
    return p.parse_source(src);
}

// Flattens each finding to "line: text" in the order reported, so a test can compare line, wording
// and order in one go.
std::vector<std::string> lint(const std::string& src) {
    auto root = parse(src);
    std::vector<std::string> out;
    for (const StaticDiagnostic& d : lint_program_shadowing(root.get())) {
        out.push_back(std::to_string(d.line) + ": " + d.text);
    }
    return out;
}

// Spells out the whole message, which has to match the linter's wording exactly; keeping it here
// means a change of wording is made once.
std::string shadows(int line, const std::string& name) {
    return std::to_string(line) + ": local assignment '" + name +
           "' shadows a top-level variable. Assignments inside functions create locals; return the "
           "new value or update state outside the function.";
}

// op is passed without its equals sign, which the text adds: updates(3, "count", "+") reads
// "in-place update 'count +=' inside a function".
std::string updates(int line, const std::string& name, const std::string& op) {
    return std::to_string(line) + ": in-place update '" + name + " " + op +
           "=' inside a function does not update the top-level variable. Return the new value or "
           "update state outside the function.";
}

// expected lists the findings in report order. An empty list is a claim too: the linter must stay
// silent on that source.
struct LintCase {
    const char* name;
    const char* src;
    std::vector<std::string> expected;
};

// Has to live in LintCase's namespace for GoogleTest to find it; failing rows are then listed by
// name rather than as bytes.
void PrintTo(const LintCase& c, std::ostream* os) { *os << c.name; }

class ShadowLint : public ::testing::TestWithParam<LintCase> {};

TEST_P(ShadowLint, FindsExactly) {
    const LintCase& c = GetParam();
    EXPECT_EQ(lint(c.src), c.expected) << c.src;
}

INSTANTIATE_TEST_SUITE_P(
    Functions, ShadowLint,
    ::testing::Values(
        LintCase{"assignment reading the top-level name",
                 "count is 0\nfunc inc() do\ncount is count + 1\ncount is count + 2\nend\n",
                 {shadows(3, "count")}},
        LintCase{"assignment without a read", "count is 0\nfunc f() do\ncount is 5\nend\n", {}},
        LintCase{"earlier read through a call argument",
                 "count is 0\nfunc f() do\nshow(count)\ncount is 1\nend\n", {shadows(4, "count")}},
        LintCase{"a command statement is not a read",
                 "count is 0\nfunc f() do\nprint count\ncount is 1\nend\n", {}},
        LintCase{"in-place update once per function",
                 "count is 0\nfunc f() do\ncount += 1\ncount += 1\ncount is count + 1\nend\n"
                 "func g() do\ncount *= 2\nend\n",
                 {updates(3, "count", "+"), updates(8, "count", "*")}},
        LintCase{"global declaration silences both",
                 "count is 0\nfunc f() do\nglobal count\ncount += 1\ncount is count + 1\nend\n", {}},
        LintCase{"parameters and loop variables are local",
                 "count is 0\nfunc f(count) do\ncount is count + 1\nend\n"
                 "func g() do\nfor count in 1 to 3 do\ncount is count + 1\nend\nend\n"
                 "func h() do\nfor k, count in {} do\ncount += 1\nend\nend\n",
                 {}},
        LintCase{"functions, classes and enums are top-level names",
                 "func f() do\nf is f + 1\nend\nclass C do\nend\nenum E do\nA\nend\n"
                 "func g() do\nC is C\nE += 1\nend\n",
                 {shadows(2, "f"), shadows(10, "C"), updates(11, "E", "+")}},
        LintCase{"nested functions are neither linted nor read",
                 "count is 0\nfunc f() do\nfunc g() do\ncount += 1\nx is count\nend\ncount is 2\nend\n",
                 {}},
        LintCase{"a function literal's body is read",
                 "count is 0\nfunc f() do\nh is func() do\nreturn count\nend\ncount is 1\nend\n",
                 {shadows(6, "count")}},
        LintCase{"if condition read, assignment in the else block",
                 "count is 0\nfunc f() do\nif count > 0 then\nx is 1\nelse\ncount is 0\nend\nend\n",
                 {shadows(6, "count")}},
        LintCase{"try bodies are read but not linted",
                 "count is 0\nfunc f() do\ntry\ncount is count + 1\ncatch e\nend\ncount is 1\nend\n",
                 {shadows(7, "count")}},
        LintCase{"element and member assignments read their variable",
                 "cfg is {}\nobj is {}\nfunc f() do\ncfg[\"a\"] is 1\ncfg is {}\nobj.x is 1\nobj is 2\nend\n",
                 {shadows(5, "cfg"), shadows(7, "obj")}},
        LintCase{"top-level code is not linted", "count is 0\ncount is count + 1\ncount += 1\n", {}},
        LintCase{"no top-level names: nothing is linted", "print(1)\n", {}}));

INSTANTIATE_TEST_SUITE_P(
    Methods, ShadowLint,
    ::testing::Values(
        // Methods are linted in name order; self and this are always local.
        LintCase{"methods in name order",
                 "count is 0\nself is 0\nthis is 0\nclass A do\nfunc zeta() do\ncount is count + 1\nend\n"
                 "func alpha(p) do\ncount += p\nself is self + 1\nthis is this\np is count\nend\nend\n",
                 {updates(9, "count", "+"), shadows(6, "count")}}));

// Every position has its own name, so a wrong set shows at once which one was misread. Left out
// are the callee f, the members c and m, the key k, the class P and the parameter default dflt.
// The lambda's q is included, since its body is read without setting its parameters aside.
TEST(ShadowLintRefs, ExpressionReadsSkipCalleesKeysAndMembers) {
    auto root = parse(
        "x is f(a, b.c, d[e], g.m(h), [i], {k: j}, c2 ? t : u, new P(v), -w, |q is dflt| q + lam)\n");
    ASSERT_EQ(root->statements.size(), 1u);
    LintNames refs;
    collect_stmt_refs(root->statements[0].get(), refs);
    EXPECT_EQ(refs, (LintNames{"a", "b", "d", "e", "g", "h", "i", "j", "c2", "t", "u", "v", "w", "q",
                               "lam"}));
}

// Range bounds, step, collection, match subject and pattern are reads, and so is the target of `n
// += 1`. Loop variables and the target of `r1 is 1` are not, nor is anything in a command
// statement or a nested function.
TEST(ShadowLintRefs, StatementReads) {
    auto root = parse(
        "for i in lo to hi step st do\nuse_it(z)\nend\n"
        "for k, v in coll do\nn += 1\nend\n"
        "match subj\nwhen pat then r1 is 1\nend\n"
        "print hidden\n"
        "func inner() do\nnever(seen)\nend\n");
    LintNames refs;
    for (const StmtPtr& s : root->statements) collect_stmt_refs(s.get(), refs);
    EXPECT_EQ(refs, (LintNames{"lo", "hi", "st", "z", "coll", "n", "subj", "pat"}));
    // Null trees must be accepted and add nothing, hence the size still being 8 afterwards.
    collect_stmt_refs(nullptr, refs);
    collect_expr_refs(nullptr, refs);
    EXPECT_EQ(refs.size(), 8u);
}

TEST(ShadowLintApi, StatementAndBlockEntryPointsShareState) {
    auto root = parse("count is count + 1\ncount += 1\ntotal += 1\n");
    const LintNames globals{"count", "total"};
    LintNames locals{"total"};
    LintNames refs;
    std::vector<StaticDiagnostic> findings;
    lint_function_shadowing_stmt(nullptr, globals, locals, refs, findings);
    lint_function_shadowing_block(nullptr, globals, locals, refs, findings);
    lint_function_shadowing_block(root.get(), globals, locals, refs, findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(std::to_string(findings[0].line) + ": " + findings[0].text, shadows(1, "count"));
    EXPECT_EQ(locals, (LintNames{"count", "total"}));
    EXPECT_EQ(refs, (LintNames{"count", "total"}));
}

// The walks keep their own work lists: trees far deeper than any parse
// are linted completely.
TEST(ShadowLintHostile, DeepTreesAreWalkedWithoutRecursion) {
    constexpr int kDepth = 200000;
    ExprPtr chain = std::make_unique<Ident>("count", 3);
    for (int i = 0; i < kDepth; ++i) {
        // Each turn makes the old chain the left child of a new sum, so the only read of count
        // ends up 200000 levels down. Missing it would mean no finding at all.
        chain = std::make_unique<BinOp>("+", std::move(chain), std::make_unique<NumLit>(1.0, 3), 3);
    }
    auto body = std::make_unique<ZevoBlock>(2);
    ZevoBlock* tail = body.get();
    for (int i = 0; i < kDepth; ++i) {
        auto next = std::make_unique<ZevoBlock>(3);
        // Taken before next is moved into the IfStmt. Moving the unique_ptr leaves the block where
        // it is, so the pointer stays valid for hanging the following level inside it.
        ZevoBlock* inner = next.get();
        tail->statements.push_back(std::make_unique<IfStmt>(std::make_unique<BoolLit>(true, 3),
                                                            std::make_unique<ZevoBlock>(3),
                                                            std::move(next), 3));
        tail = inner;
    }
    // Sits in the innermost else block and carries the deep sum as its value, so one finding
    // proves both walks complete: through the nested statements to get here, and down the
    // expression to the read.
    tail->statements.push_back(std::make_unique<AssignStmt>("count", std::move(chain), 3));

    auto root = std::make_unique<ZevoBlock>(1);
    // Makes count a top-level name; without it the assignment in the function would have nothing
    // to shadow.
    root->statements.push_back(
        std::make_unique<AssignStmt>("count", std::make_unique<NumLit>(0.0, 1), 1));
    // No parameters and no global declaration, so nothing makes count local before the deep
    // assignment is reached.
    root->statements.push_back(std::make_unique<FuncDef>(
        "f", std::vector<std::string>{}, ExprList{}, std::vector<TypeAnnot>{}, TypeAnnot{},
        std::move(body), 2));
    const auto findings = lint_program_shadowing(root.get());
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(std::to_string(findings[0].line) + ": " + findings[0].text, shadows(3, "count"));
}

}  // namespace
