// Hostile input: nesting beyond the bound and number literals beyond the
// range of a double must be ParseErrors, never a crash or a stray exception.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "frontend/parser.h"

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

constexpr int kHuge = 100000;

// The source is made in the test body: every process of the suite registers
// all the cases, and a megabyte of text per case would be built by each.
struct DeepCase {
    const char* name;
    std::string (*src)();
    int line;  // line of the token where the bound is hit (-1: not pinned)
};

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

class NestingBound : public ::testing::TestWithParam<DeepCase> {};

TEST_P(NestingBound, IsAParseErrorAtTheCurrentLine) {
    const DeepCase& c = GetParam();
    Parser p;
    try {
        p.parse_source(c.src());
        ADD_FAILURE() << c.name << " parsed";
    } catch (const ParseError& e) {
        const std::string line = c.line < 0 ? std::to_string(e.line) : std::to_string(c.line);
        EXPECT_EQ(std::string(e.what()),
                  "[Zevo Parse Error] line " + line + ": expression nesting too deep")
            << c.name;
        EXPECT_EQ(e.token, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, NestingBound,
    ::testing::Values(
        DeepCase{"parens", [] { return "x is " + std::string(kHuge, '(') + "1" + std::string(kHuge, ')'); }, 1},
        DeepCase{"brackets", [] { return "x is " + std::string(kHuge, '[') + std::string(kHuge, ']'); }, 1},
        DeepCase{"dicts", [] { return "x is " + repeat("{a: ", kHuge) + "1" + std::string(kHuge, '}'); }, 1},
        DeepCase{"calls", [] { return "x is " + repeat("f(", kHuge) + std::string(kHuge, ')'); }, 1},
        DeepCase{"index keys", [] { return "x is " + repeat("a[", kHuge) + "0" + std::string(kHuge, ']'); }, 1},
        DeepCase{"minus", [] { return "x is " + repeat("- ", kHuge) + "1"; }, 1},
        DeepCase{"tilde", [] { return "x is " + std::string(kHuge, '~') + "1"; }, 1},
        DeepCase{"not", [] { return "x is " + repeat("not ", kHuge) + "1"; }, 1},
        DeepCase{"statement not", [] { return "\n" + repeat("not ", kHuge) + "1"; }, 2},
        DeepCase{"lambdas", [] { return "f is " + repeat("|a| ", kHuge) + "a"; }, 1},
        DeepCase{"coalesce chain", [] { return "x is " + repeat("a ?? ", kHuge) + "b"; }, 1},
        DeepCase{"ternary chain", [] { return "x is " + repeat("c ? 1 : ", kHuge) + "2"; }, 1},
        // Nesting inside the operands of a chain still counts.
        DeepCase{"parens in a sum chain", [] { return "x is 1 + " + repeat("(1 + ", kHuge) + "1"; }, 1},
        DeepCase{"member chain", [] { return "x is a" + repeat(".b", kHuge); }, 1},
        DeepCase{"method chain", [] { return "x is a" + repeat(".m()", kHuge); }, 1},
        DeepCase{"index chain", [] { return "x is a" + repeat("[0]", kHuge); }, 1},
        DeepCase{"line-form ifs", [] { return repeat("if a then ", kHuge) + "x is 1"; }, 1},
        // The condition of the 999th statement is the thousandth level.
        DeepCase{"block ifs", [] { return repeat("if a then\n", kHuge) + repeat("end\n", kHuge); }, 999},
        DeepCase{"while blocks", [] { return repeat("while a do\n", kHuge) + repeat("end\n", kHuge); }, 999},
        // A statement and its value expression: two levels per line.
        DeepCase{"function expressions",
                 [] { return repeat("f is func() do\n", kHuge) + repeat("end\n", kHuge); }, 501},
        DeepCase{"elif chain", [] { return "if a then\n" + repeat("elif b then\n", kHuge) + "end\n"; }, 1000},
        // Each function body is shallow where it stands, but every member
        // chain pushes the functions inside it deeper.
        DeepCase{"functions in member chains",
                 [] { return "x is " + repeat("(func() do\ny is ", 20) + "1" + repeat("\nend)" + repeat(".b", 60), 20); },
                 -1}));

TEST(NestingBound, ReasonableDepthsParse) {
    Parser p;
    auto root = p.parse_source("x is " + std::string(300, '(') + "1" + std::string(300, ')'));
    ASSERT_EQ(root->statements.size(), 1u);
    EXPECT_EQ(static_cast<const AssignStmt*>(root->statements[0].get())->value->kind,
              NodeKind::NUM_LIT);

    EXPECT_NO_THROW(p.parse_source(repeat("if a then\n", 300) + repeat("end\n", 300)));
    EXPECT_NO_THROW(p.parse_source("x is " + repeat("1 + ", 500) + "1"));
    EXPECT_NO_THROW(p.parse_source("x is a" + repeat(".b", 500)));
    EXPECT_NO_THROW(p.parse_source("if a then\n" + repeat("elif b then\n", 500) + "end\n"));
    EXPECT_NO_THROW(p.parse_source("f is " + repeat("|a| ", 300) + "a"));
    // Long flat lists are not nesting, and neither are left-associative
    // operator chains, however long.
    EXPECT_NO_THROW(p.parse_source("x is [" + repeat("1, ", kHuge) + "1]"));
    EXPECT_NO_THROW(p.parse_source("x is " + repeat("1 + ", kHuge) + "1"));
    EXPECT_NO_THROW(p.parse_source("x is " + repeat("a * 2 - ", kHuge) + "b"));
    EXPECT_NO_THROW(p.parse_source("x is " + repeat("a or ", kHuge) + "b"));
    EXPECT_NO_THROW(p.parse_source("x is " + repeat("a and b == ", kHuge) + "c"));
    EXPECT_NO_THROW(p.parse_source("grid_set " + repeat("1 + ", kHuge) + "1 2 o"));
    // A chain's operands may nest up to the bound.
    EXPECT_NO_THROW(p.parse_source("x is " + repeat("(" + std::string(900, '(') + "1" + std::string(900, ')') + ") + ", 20) + "1"));
    EXPECT_NO_THROW(p.parse_source(repeat("x is 1\n", kHuge)));
}

TEST(NestingBound, TheParserIsReusableAfterTheError) {
    Parser p;
    EXPECT_THROW(p.parse_source("x is " + std::string(kHuge, '(') + "1"), ParseError);
    auto root = p.parse_source("x is " + std::string(900, '(') + "1" + std::string(900, ')'));
    EXPECT_EQ(root->statements.size(), 1u);
}

// ------------------------------------------------------------ numbers

double value_of(const std::string& literal) {
    Parser p;
    auto root = p.parse_source("x is " + literal);
    auto* a = static_cast<const AssignStmt*>(root->statements.at(0).get());
    EXPECT_EQ(a->value->kind, NodeKind::NUM_LIT);
    return static_cast<const NumLit*>(a->value.get())->value;
}

TEST(NumberLiterals, ConvertExactly) {
    EXPECT_EQ(value_of("0"), 0.0);
    EXPECT_EQ(value_of("42"), 42.0);
    EXPECT_EQ(value_of("1."), 1.0);
    EXPECT_EQ(value_of("0.1"), 0.1);
    EXPECT_EQ(value_of("007.50"), 7.5);
    EXPECT_EQ(value_of("9007199254740993"), 9007199254740992.0);  // rounds to nearest even
    EXPECT_EQ(value_of("123456789012345678901234567890"), 1.2345678901234568e29);
    EXPECT_EQ(value_of(std::string(308, '9')), 1e308);
}

TEST(NumberLiterals, TinyValuesBecomeZeroOrSubnormal) {
    const double zero = value_of("0." + std::string(400, '0') + "1");
    EXPECT_EQ(zero, 0.0);
    EXPECT_FALSE(std::signbit(zero));
    const double sub = value_of("0." + std::string(322, '0') + "5");
    EXPECT_GT(sub, 0.0);
    EXPECT_LT(sub, 1e-320);
    EXPECT_EQ(value_of("0." + std::string(2000, '0')), 0.0);
}

TEST(NumberLiterals, OverflowIsAParseError) {
    for (const std::string& lit :
         {std::string(400, '9'), std::string(309, '9'), "1" + std::string(400, '0') + ".5"}) {
        Parser p;
        try {
            p.parse_source("\nx is " + lit);
            ADD_FAILURE() << lit.size();
        } catch (const ParseError& e) {
            EXPECT_STREQ(e.what(), "[Zevo Parse Error] line 2: number literal out of range");
        }
    }
}

// Token texts the lexer never makes still convert safely.
TEST(NumberLiterals, ExponentTextsFromHandBuiltTokens) {
    auto number = [](const char* text) { return Parser::number_value(Token{TT::NUMBER, text, 3, 1}); };
    EXPECT_EQ(number("1e-999"), 0.0);
    EXPECT_EQ(number("2.5e3"), 2500.0);
    try {
        number("1e999");
        ADD_FAILURE();
    } catch (const ParseError& e) {
        EXPECT_STREQ(e.what(), "[Zevo Parse Error] line 3: number literal out of range");
    }
    EXPECT_THROW(number(""), ParseError);
    EXPECT_THROW(number("12abc"), ParseError);
}

// The lexer splits `1e999` into a number and a name, so it never reaches
// the conversion as one literal.
TEST(NumberLiterals, ExponentSyntaxIsNotALiteral) {
    Parser p;
    EXPECT_THROW(p.parse_source("x is 1e999"), ParseError);
}

}  // namespace
