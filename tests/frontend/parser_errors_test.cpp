// Every syntax error message, pinned as the full what() text, and the
// error-collecting parse used by the checker and the language server.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "frontend/lexer.h"
#include "frontend/parser.h"

namespace {

// One row of the table below: a source text and the complete what() string its first error must
// give. The struct is an aggregate, so a row lists its values in this order and may leave out the
// last one.
struct ErrorCase {
    const char* src;
    const char* what;
    // Copied into Parser::allow_legacy before parsing. Rows that omit it accept command-style
    // statements. Only the `print "hi"` and `cls` rows pass false, because the "legacy
    // command-style syntax is disabled" message appears only in that mode.
    bool legacy = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ErrorCase. Without it, a failing parameter would be shown as raw bytes instead of the source
// text.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.src; }

// Empty on purpose: the row comes from GetParam(), and a fresh Parser is made in the test body, so
// no state passes from one row to the next.
class ParseErrorText : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorText, IsExact) {
    const ErrorCase& c = GetParam();
    Parser p;
    // Has to be set before parse_source, since the flag decides during the parse whether a bare
    // `cls` is a command or an error.
    p.allow_legacy = c.legacy;
    try {
        p.parse_source(c.src);
        // Reached only when the source parses without throwing. An exception of another type, such
        // as LexError, is not caught here and also fails the test.
        ADD_FAILURE() << "no error for: " << c.src;
    } catch (const ParseError& e) {
        // The std::string wrapper makes this compare text. Two const char* operands would be
        // compared as pointers. Equality covers the prefix, line number, message, any hint and the
        // token suffix, so a change of wording in the parser needs the matching row changed too.
        EXPECT_EQ(std::string(e.what()), c.what) << c.src;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ParseErrorText,
    ::testing::Values(
        // statements and the token cursor
        ErrorCase{"if x y\nend", "[Zevo Parse Error] line 1: expected 'then' but got '식별자(y)' (y)"},
        ErrorCase{"if x Then\nend",
                  "[Zevo Parse Error] line 1: expected 'then' but got '식별자(Then)'\n"
                  "  did you mean 'then'? (Then)"},
        ErrorCase{"break x", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"x is 1\nimport x", "[Zevo Parse Error] line 2: import requires a string path"},
        ErrorCase{"import \"a{b}\"", "[Zevo Parse Error] line 1: import requires a string path"},
        ErrorCase{"\"in{}\"",
                  "[Zevo Parse Error] line 1: 'in{}' is not a known statement keyword.\n"
                  "  did you mean 'in'? (in{})"},
        ErrorCase{"end", "[Zevo Parse Error] line 1: statement parse failed: 'end'"},
        ErrorCase{"\n\nnil", "[Zevo Parse Error] line 3: statement parse failed: 'nil'"},
        ErrorCase{"~x", "[Zevo Parse Error] line 1: statement parse failed: '~'"},
        ErrorCase{"new P", "[Zevo Parse Error] line 1: statement parse failed: 'new'"},
        // identifier statements
        ErrorCase{"a.b.c is 1", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"a.b", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"a[0]", "[Zevo Parse Error] line 1: expected 'is' but got '줄바꿈' (\\n)"},
        ErrorCase{"a[i][j] is 1", "[Zevo Parse Error] line 1: expected 'is' but got '[' ([)"},
        ErrorCase{"obj.end is 1", "[Zevo Parse Error] line 1: expected 'identifier' but got 'end' (end)"},
        ErrorCase{"x: number 1", "[Zevo Parse Error] line 1: expected 'is' but got '숫자' (1)"},
        ErrorCase{"x: 3 is 1", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"f(1) g", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"f(1).g()", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"a[f(|v| v)] += 1",
                  "[Zevo Parse Error] line 1: unsupported compound assignment target expression"},
        ErrorCase{"print \"hi\"",
                  "[Zevo Parse Error] line 1: legacy command-style syntax is disabled; use "
                  "'print(...)' instead (print)",
                  false},
        ErrorCase{"\ncls",
                  "[Zevo Parse Error] line 2: legacy command-style syntax is disabled; use "
                  "'cls(...)' instead (cls)",
                  false},
        // control flow
        ErrorCase{"while c do x is 1 end", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"while c\nend", "[Zevo Parse Error] line 1: expected 'do' but got '줄바꿈' (\\n)"},
        ErrorCase{"while c do\nx is 1", "[Zevo Parse Error] line 2: expected 'end' but got '파일끝'"},
        ErrorCase{"if a then\nx is 1\nelse x is 2\nend", "[Zevo Parse Error] line 3: syntax error"},
        ErrorCase{"for i in 1, 3\nend", "[Zevo Parse Error] line 1: expected 'to', '~', or 'do'"},
        ErrorCase{"for 1 in x\nend", "[Zevo Parse Error] line 1: expected 'identifier' but got '숫자' (1)"},
        ErrorCase{"for i of x\nend",
                  "[Zevo Parse Error] line 1: expected 'in' but got '식별자(of)'\n"
                  "  did you mean 'if'? (of)"},
        ErrorCase{"try\nfinally do\nend",
                  "[Zevo Parse Error] line 2: expected 'catch' but got 'finally' (finally)"},
        ErrorCase{"try\ncatch\nend",
                  "[Zevo Parse Error] line 2: expected 'identifier' but got '줄바꿈' (\\n)"},
        ErrorCase{"try\ncatch e\nfinally\nend",
                  "[Zevo Parse Error] line 3: expected 'do' but got '줄바꿈' (\\n)"},
        ErrorCase{"match x\nwhen 1 then a()",
                  "[Zevo Parse Error] line 2: expected 'end' but got '파일끝'"},
        ErrorCase{"match x\n1 then a()\nend", "[Zevo Parse Error] line 2: expected 'when' but got '숫자' (1)"},
        ErrorCase{"when x do\nin 1 5 then a()\nend",
                  "[Zevo Parse Error] line 2: 'to' or '~' expected in when range arm"},
        ErrorCase{"when x do\n1 then a()\nend",
                  "[Zevo Parse Error] line 2: when arm에는 'is', 'in', 'else'가 필요합니다"},
        ErrorCase{"when x do\nis 1 a()\nend",
                  "[Zevo Parse Error] line 2: expected 'then' but got '식별자(a)' (a)"},
        ErrorCase{"when x\nend", "[Zevo Parse Error] line 1: expected 'do' but got '줄바꿈' (\\n)"},
        ErrorCase{"global", "[Zevo Parse Error] line 1: global requires at least one identifier"},
        ErrorCase{"global a b", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"repeat 3 x is 1\nend", "[Zevo Parse Error] line 1: syntax error"},
        // expressions
        ErrorCase{"x is [,]", "[Zevo Parse Error] line 1: expected expression but got ','"},
        ErrorCase{"x is [1,\n2]", "[Zevo Parse Error] line 1: expected expression but got '\\n'"},
        ErrorCase{"x is [1\n2]", "[Zevo Parse Error] line 1: expected ']' but got '줄바꿈' (\\n)"},
        ErrorCase{"x is f(1", "[Zevo Parse Error] line 1: expected ')' but got '줄바꿈' (\\n)"},
        ErrorCase{"x is (1", "[Zevo Parse Error] line 1: expected ')' but got '줄바꿈' (\\n)"},
        ErrorCase{"x is a[1", "[Zevo Parse Error] line 1: expected ']' but got '줄바꿈' (\\n)"},
        ErrorCase{"x is obj.1", "[Zevo Parse Error] line 1: unexpected token '1'"},
        ErrorCase{"x is obj.global", "[Zevo Parse Error] line 1: unexpected token 'global'"},
        ErrorCase{"x is obj?.\"s\"", "[Zevo Parse Error] line 1: unexpected token 's'"},
        ErrorCase{"x is {if: 1}", "[Zevo Parse Error] line 1: dict key must be a string or identifier"},
        ErrorCase{"x is {1: 1}", "[Zevo Parse Error] line 1: dict key must be a string or identifier"},
        ErrorCase{"x is {a 1}", "[Zevo Parse Error] line 1: expected ':' but got '숫자' (1)"},
        ErrorCase{"x is {a: 1 b: 2}", "[Zevo Parse Error] line 1: expected '}' but got '식별자(b)' (b)"},
        ErrorCase{"x is tool shell {\"name\": \"x\"}",
                  "[Zevo Parse Error] line 1: tool <name> { ... } already supplies a name field"},
        ErrorCase{"x is c ? 1 2", "[Zevo Parse Error] line 1: expected ':' but got '숫자' (2)"},
        ErrorCase{"x is a < b < c", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"x is f(1)(2)", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"x is new 3", "[Zevo Parse Error] line 1: expected 'identifier' but got '숫자' (3)"},
        ErrorCase{"x is super 5", "[Zevo Parse Error] line 1: expected '.' but got '숫자' (5)"},
        ErrorCase{"x is |a b| a", "[Zevo Parse Error] line 1: expected '|' but got '식별자(b)' (b)"},
        ErrorCase{"x is |1| a", "[Zevo Parse Error] line 1: expected 'identifier' but got '숫자' (1)"},
        ErrorCase{"x is func(a: int) do\nend",
                  "[Zevo Parse Error] line 1: expected ')' but got ':' (:)"},
        ErrorCase{"x is func x() do\nend",
                  "[Zevo Parse Error] line 1: expected '(' but got '식별자(x)' (x)"},
        ErrorCase{"x is func() return 1", "[Zevo Parse Error] line 1: expected 'do' but got 'return' (return)"},
        // definitions
        ErrorCase{"func f(x: 3) do\nend", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"func f() do return 1 end", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"func f() do\nx is 1", "[Zevo Parse Error] line 2: expected 'end' but got '파일끝'"},
        ErrorCase{"func (x) do\nend", "[Zevo Parse Error] line 1: expected 'identifier' but got '(' (()"},
        ErrorCase{"func f() -> 3 do\nend", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"class A do\nage\nend",
                  "[Zevo Parse Error] line 2: expected 'is' but got '줄바꿈' (\\n)"},
        ErrorCase{"class A do\n5\nend", "[Zevo Parse Error] line 2: unexpected token '5'"},
        ErrorCase{"class A extends do\nend",
                  "[Zevo Parse Error] line 1: expected 'identifier' but got 'do' (do)"},
        ErrorCase{"class A do\nx is 1 y is 2\nend", "[Zevo Parse Error] line 2: syntax error"},
        ErrorCase{"struct S do\nfunc show do\nend\nend",
                  "[Zevo Parse Error] line 2: expected '(' but got 'do' (do)"},
        ErrorCase{"struct S do\nfunc f(a: int) do\nend\nend",
                  "[Zevo Parse Error] line 2: expected ')' but got ':' (:)"},
        ErrorCase{"struct S do\n5\nend",
                  "[Zevo Parse Error] line 2: expected 'identifier' but got '숫자' (5)"},
        ErrorCase{"struct S do\nx y\nend", "[Zevo Parse Error] line 2: syntax error"},
        ErrorCase{"struct S extends T do\nend",
                  "[Zevo Parse Error] line 1: expected 'do' but got 'extends' (extends)"},
        ErrorCase{"enum E do\n1\nend",
                  "[Zevo Parse Error] line 2: expected 'identifier' but got '숫자' (1)"},
        ErrorCase{"enum E do\nA", "[Zevo Parse Error] line 2: expected 'end' but got '파일끝'"},
        // legacy commands
        ErrorCase{"prnt \"x\"",
                  "[Zevo Parse Error] line 1: 'prnt' is not a known command.\n"
                  "  did you mean 'print'? (prnt)"},
        ErrorCase{"Print 1",
                  "[Zevo Parse Error] line 1: 'Print' is not a known command.\n"
                  "  did you mean 'print'? (Print)"},
        ErrorCase{"whille x",
                  "[Zevo Parse Error] line 1: 'whille' is not a known command.\n"
                  "  did you mean 'while'? (whille)"},
        ErrorCase{"clas x",
                  "[Zevo Parse Error] line 1: 'clas' is not a known command.\n"
                  "  did you mean 'cls'? (clas)"},
        ErrorCase{"f",
                  "[Zevo Parse Error] line 1: 'f' is not a known command.\n"
                  "  did you mean 'if'? (f)"},
        ErrorCase{"random 1 6 roll", "[Zevo Parse Error] line 1: expected '~' but got '숫자' (6)"},
        ErrorCase{"random 1 ~ 6 roll x", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"grid_set 2*x 1 o", "[Zevo Parse Error] line 1: expected expression but got '*'"},
        ErrorCase{"grid_set 1 2", "[Zevo Parse Error] line 1: expected expression but got '\\n'"},
        ErrorCase{"grid_set 1 2 o red blue", "[Zevo Parse Error] line 1: syntax error"},
        ErrorCase{"print end", "[Zevo Parse Error] line 1: expected expression but got 'end'"}));

// Parsing stops at the first error, even with good statements after it.
TEST(ParseErrorFields, CarryLineAndToken) {
    Parser p;
    try {
        p.parse_source("x is 1\n\nif x Then\nend\ny is");
        // FAIL() returns from the test function, so the checks further down do not run if no
        // exception comes.
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_EQ(e.line, 3);
        EXPECT_EQ(e.token, "Then");
    }
    try {
        p.parse_source("a.b");
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_EQ(e.line, 1);
        // A plain "syntax error" carries no token, and what() then has no parenthesised suffix.
        EXPECT_EQ(e.token, "");
    }
    const ParseError plain("m", 7);
    EXPECT_STREQ(plain.what(), "[Zevo Parse Error] line 7: m");
    // The line is printed as given, even when negative, and the third argument is appended as "
    // (t)".
    const ParseError with_token("m", -2, "t");
    EXPECT_STREQ(with_token.what(), "[Zevo Parse Error] line -2: m (t)");
    // This binding compiles only while ParseError derives publicly from std::runtime_error. Code
    // that catches the standard type therefore sees the same full text.
    const std::runtime_error& base = with_token;  // usable as the standard exception
    EXPECT_STREQ(base.what(), "[Zevo Parse Error] line -2: m (t)");
}

TEST(ParseErrorFields, LexErrorsPassThroughParseSource) {
    Parser p;
    // The lexer rejects `=`, and parse_source lets its exception out unchanged instead of turning
    // it into a ParseError. Callers that want both kinds must handle both types.
    EXPECT_THROW(p.parse_source("a = b"), LexError);
}

// A token vector cut off without END_OF_FILE behaves as if at end of input:
// the cursor's sentinel stands at line 0 with empty text.
TEST(ParseErrorFields, HandBuiltTokensWithoutEndOfFile) {
    Parser p;
    p.tokens = {Token{TT::IDENT, "x", 4, 1}, Token{TT::KW_IS, "is", 4, 1}};
    p.pos = 0;
    try {
        // `x is` uses up both tokens, and the value expression then asks for a third one. It gets
        // the sentinel, whose empty text gives the '' in the message.
        p.parse_stmt_body(4);
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_STREQ(e.what(), "[Zevo Parse Error] line 0: expected expression but got ''");
    }
    // Looking far beyond the two tokens must give the sentinel too, not read outside the vector.
    EXPECT_EQ(p.peek(5).type, TT::END_OF_FILE);
    EXPECT_EQ(p.advance().type, TT::END_OF_FILE);
    // Two is the number of tokens. Were advance() to raise pos here, repeated calls at the end
    // would move it ever further from the vector.
    EXPECT_EQ(p.pos, 2u);  // never moves past the end

    // With no tokens at all, the collecting loop must see the end at once and return without
    // recording anything.
    Parser empty;
    EXPECT_EQ(empty.peek().type, TT::END_OF_FILE);
    EXPECT_TRUE(empty.collect_errors().empty());
}

// ------------------------------------------------------ collecting parse

std::string lines_of(const std::vector<ParseErrorRecord>& errors) {
    // Joins the line numbers for failure messages, for example "2 4 5 6 ", so a wrong count also
    // shows which lines were flagged.
    std::string s;
    for (const auto& e : errors) s += std::to_string(e.line) + " ";
    return s;
}

// Recovery works by line: after an error the rest of that line is dropped and parsing resumes on
// the next one. Good lines stand between and after the broken ones to show that they add no
// errors.
TEST(CollectErrors, ReportsEachBrokenLineAndResynchronises) {
    const std::string src =
        "x is 1\n"           // 1
        "y is (1 +\n"        // 2 broken
        "z is 2\n"           // 3
        "end\n"              // 4 stray
        "w is [1, 2\n"       // 5 broken
        "f(1) g\n"           // 6 broken
        "v is 3\n";          // 7
    auto errors = collect_syntax_errors(src, true);
    // ASSERT rather than EXPECT, because the checks below index into the vector and would read
    // past its end if it were shorter.
    ASSERT_EQ(errors.size(), 4u) << lines_of(errors);
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[0].what, "[Zevo Parse Error] line 2: expected expression but got '\\n'");
    EXPECT_EQ(errors[0].token, "");
    EXPECT_EQ(errors[1].what, "[Zevo Parse Error] line 4: statement parse failed: 'end'");
    EXPECT_EQ(errors[2].what, "[Zevo Parse Error] line 5: expected ']' but got '줄바꿈' (\\n)");
    EXPECT_EQ(errors[2].token, "\\n");
    EXPECT_EQ(errors[3].what, "[Zevo Parse Error] line 6: syntax error");
    // The flag separates parser errors from lexer errors, so it must be false for all four.
    for (const auto& e : errors) EXPECT_FALSE(e.lexical);
}

TEST(CollectErrors, BrokenLineInsideABlockAlsoFlagsItsEnd) {
    auto errors = collect_syntax_errors("while c do\n  x is\n  y is 1\nend\nz is 2\n", true);
    ASSERT_EQ(errors.size(), 2u) << lines_of(errors);
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[1].what, "[Zevo Parse Error] line 4: statement parse failed: 'end'");
}

TEST(CollectErrors, StopsAtFiftyAndAlwaysTerminates) {
    std::string src;
    // 200 broken lines would give 200 errors without the cap.
    for (int i = 0; i < 200; ++i) src += ")\n";  // each fails at its first token
    auto errors = collect_syntax_errors(src, true);
    ASSERT_EQ(errors.size(), 50u);
    EXPECT_EQ(errors.front().line, 1);
    EXPECT_EQ(errors.back().line, 50);

    // Recovery drops the other 299 parentheses along with the first, so the result is one error,
    // not one per token up to the cap.
    std::string same_line(300, ')');  // one line: the loop still moves on
    errors = collect_syntax_errors(same_line, true);
    EXPECT_EQ(errors.size(), 1u);

    Parser p;
    Lexer lexer;
    p.tokens = lexer.tokenize(src);
    // The limit can also be passed to collect_errors directly. The tokens still come from the
    // 200-line source, so 3 is the limit at work and not the number of errors present.
    EXPECT_EQ(p.collect_errors(3).size(), 3u);
}

TEST(CollectErrors, ErrorAtTheFirstTokenOfALineSkipsOnlyThatLine) {
    auto errors = collect_syntax_errors("} x y\nok is 1\n] ]\n", true);
    ASSERT_EQ(errors.size(), 2u) << lines_of(errors);
    EXPECT_EQ(errors[0].line, 1);
    EXPECT_EQ(errors[1].line, 3);
}

TEST(CollectErrors, CleanFileHasNoErrors) {
    // Legacy syntax has to be on here, because the last line uses `print` as a command.
    EXPECT_TRUE(collect_syntax_errors("x is 1\nfunc f(a) do\nreturn a\nend\nprint f(x)\n", true).empty());
    EXPECT_TRUE(collect_syntax_errors("", true).empty());
}

TEST(CollectErrors, LexErrorIsTheOnlyError) {
    auto errors = collect_syntax_errors("x is 1\ny = 2\n)\n", true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].lexical);
    EXPECT_EQ(errors[0].line, 2);
    // rfind with position 0 finds a match only at the start, which makes this a prefix check. The
    // rest of the lexer's wording is not pinned here.
    EXPECT_EQ(errors[0].what.rfind("[Zevo lexer error] line 2: ", 0), 0u);
}

TEST(CollectErrors, HonoursStrictSyntax) {
    auto errors = collect_syntax_errors("print \"a\"\nprint(\"b\")\ncls\n", false);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].token, "print");
    EXPECT_EQ(errors[1].token, "cls");
    // The first statement from above parses once the flag is true, so the flag alone caused its
    // error.
    EXPECT_TRUE(collect_syntax_errors("print \"a\"\n", true).empty());
}

TEST(CollectErrors, RecoversAfterANestingError) {
    // The parentheses are not closed either, but the nesting bound is hit long before the parser
    // could miss them, so the depth error is the one reported.
    std::string deep = "x is " + std::string(5000, '(') + "1\n";
    auto errors = collect_syntax_errors(deep + "y is (((1)))\nz is\n", true);
    ASSERT_EQ(errors.size(), 2u) << lines_of(errors);
    EXPECT_EQ(errors[0].what, "[Zevo Parse Error] line 1: expression nesting too deep");
    // `z is` lacks its value, which shows that parsing carried on to the last line after the
    // nesting error.
    EXPECT_EQ(errors[1].line, 3);
}

}  // namespace
