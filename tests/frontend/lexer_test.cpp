/*
 * Pins down how source text becomes tokens (their type, text, line and flag) and which line,
 * column and exact message a LexError carries. Tests of valid input are mainly tables of source
 * strings with the tokens they must give, run through expect_tokens, which makes a new Lexer for
 * each source. Tests of bad input call tokenize themselves and catch the error, since
 * expect_tokens treats a throw as a failure. One test compares two token streams as text through
 * show, another reuses a lexer after an error, and the last checks enumerator numbers and display
 * names without lexing anything.
 */
#include "frontend/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a table row states about one token. The flag is left out because expect_tokens wants the
// same value, 1, for each token.
struct Tok {
    TT type;
    std::string text;
    int32_t line;
};

std::string show(const std::vector<Token>& toks) {
    std::string s;
    for (const Token& t : toks)
        s += std::to_string(static_cast<int>(t.type)) + ":" + t.text + "@" + std::to_string(t.line) + " ";
    return s;
}

// Must return void, because the ASSERT macros leave the function with a plain return. That return
// ends this one source only; the caller's loop goes on to its next case.
void expect_tokens(const std::string& src, const std::vector<Tok>& want) {
    Lexer lx;
    std::vector<Token> got;
    ASSERT_NO_THROW(got = lx.tokenize(src)) << src;
    // The sizes must match before the loop, which indexes got by positions taken from want.
    ASSERT_EQ(got.size(), want.size()) << "source: " << src << "\n got: " << show(got);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << "source: " << src << " token " << i << "\n got: " << show(got);
        EXPECT_EQ(got[i].text, want[i].text) << "source: " << src << " token " << i;
        EXPECT_EQ(got[i].line, want[i].line) << "source: " << src << " token " << i;
        EXPECT_EQ(got[i].flag, 1) << "source: " << src << " token " << i;
    }
}

// The text is two characters, a backslash and an n, not a real line feed. The line is that of the
// code the token closes.
const Tok NL(int32_t line) { return {TT::NEWLINE, "\\n", line}; }
const Tok END(int32_t line) { return {TT::END_OF_FILE, "", line}; }

// Message bodies without the "[Zevo lexer error] line N: " prefix, which the tests put in front.
// They are compared byte for byte, so a change of wording in the lexer has to be repeated here.
const std::string kLoneEq = "'=' 단독 사용 불가. 할당은 'is', 비교는 '==' 을 사용하세요.";
const std::string kLoneBang = "'!' 단독 사용 불가. 부정은 'not' 을 사용하세요.";
const std::string kUnclosed = "문자열이 닫히지 않았습니다.";

}  // namespace

TEST(Lexer, LinesCommentsAndNewlines) {
    struct Case {
        std::string src;
        std::vector<Tok> want;
    } cases[] = {
        {"", {END(1)}},
        {"\n\n# only a comment\n  // another\n\t\r\n", {END(6)}},
        {"x", {{TT::IDENT, "x", 1}, NL(1), END(1)}},
        {"x\n", {{TT::IDENT, "x", 1}, NL(1), END(2)}},
        {"x # note\ny", {{TT::IDENT, "x", 1}, NL(1), {TT::IDENT, "y", 2}, NL(2), END(2)}},
        {"x // note\n", {{TT::IDENT, "x", 1}, NL(1), END(2)}},
        {"a#b", {{TT::IDENT, "a", 1}, NL(1), END(1)}},
        {"a/b", {{TT::IDENT, "a", 1}, {TT::SLASH, "/", 1}, {TT::IDENT, "b", 1}, NL(1), END(1)}},
        {"a\n\n\n  b\n\n", {{TT::IDENT, "a", 1}, NL(1), {TT::IDENT, "b", 4}, NL(4), END(6)}},
        {"  \t \n x", {{TT::IDENT, "x", 2}, NL(2), END(2)}},
        // A byte order mark is skipped only at the very start.
        {"\xEF\xBB\xBFx", {{TT::IDENT, "x", 1}, NL(1), END(1)}},
        {"\xEF\xBB\xBF", {END(1)}},
        {"a\xEF\xBB\xBF", {{TT::IDENT, "a\xEF\xBB\xBF", 1}, NL(1), END(1)}},
    };
    for (const auto& c : cases) expect_tokens(c.src, c.want);
}

TEST(Lexer, CrLfGivesTheSameTokensAsLf) {
    const std::string sources[] = {
        "x is 1\ny is \"a b\"\n\n# c\nprint x\n",
        "if a then\n  b is 2 // c\nend",
        "\n\n\nz\n",
    };
    for (const std::string& lf : sources) {
        std::string crlf;
        for (char c : lf) {
            // Puts a carriage return before each line feed, so the two sources differ in nothing
            // else.
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        Lexer lx;
        // Types, texts and line numbers all enter the comparison, so a carriage return that leaked
        // into a text or counted as a line would show up.
        EXPECT_EQ(show(lx.tokenize(crlf)), show(lx.tokenize(lf))) << lf;
    }
}

// A number is a run of digits with at most one dot, which must follow a digit: "1.2.3" gives
// "1.2", a dot and "3", while ".5" starts with a DOT token. Signs, exponents and hex prefixes are
// not part of it, so "0x1F" splits into "0" and the identifier "x1F". The text stays as written,
// which keeps the zeros of "007" and lets a 23-digit number through without overflow.
TEST(Lexer, Numbers) {
    struct Case {
        std::string src;
        std::vector<Tok> want;
    } cases[] = {
        {"1.2.3", {{TT::NUMBER, "1.2", 1}, {TT::DOT, ".", 1}, {TT::NUMBER, "3", 1}, NL(1), END(1)}},
        {"1.", {{TT::NUMBER, "1.", 1}, NL(1), END(1)}},
        {"1..2", {{TT::NUMBER, "1.", 1}, {TT::DOT, ".", 1}, {TT::NUMBER, "2", 1}, NL(1), END(1)}},
        {".5", {{TT::DOT, ".", 1}, {TT::NUMBER, "5", 1}, NL(1), END(1)}},
        {"007 3.14", {{TT::NUMBER, "007", 1}, {TT::NUMBER, "3.14", 1}, NL(1), END(1)}},
        {"-5", {{TT::MINUS, "-", 1}, {TT::NUMBER, "5", 1}, NL(1), END(1)}},
        {"1e5", {{TT::NUMBER, "1", 1}, {TT::IDENT, "e5", 1}, NL(1), END(1)}},
        {"0x1F", {{TT::NUMBER, "0", 1}, {TT::IDENT, "x1F", 1}, NL(1), END(1)}},
        {"a.b2", {{TT::IDENT, "a", 1}, {TT::DOT, ".", 1}, {TT::IDENT, "b2", 1}, NL(1), END(1)}},
        {"99999999999999999999999",
         {{TT::NUMBER, "99999999999999999999999", 1}, NL(1), END(1)}},
    };
    for (const auto& c : cases) expect_tokens(c.src, c.want);
}

TEST(Lexer, WordsAndKeywords) {
    struct Case {
        const char* word;
        TT type;
    } keywords[] = {
        {"is", TT::KW_IS},         {"if", TT::KW_IF},           {"then", TT::KW_THEN},
        {"else", TT::KW_ELSE},     {"end", TT::KW_END},         {"while", TT::KW_WHILE},
        {"do", TT::KW_DO},         {"func", TT::KW_FUNC},       {"repeat", TT::KW_REPEAT},
        {"break", TT::KW_BREAK},   {"return", TT::KW_RETURN},   {"and", TT::KW_AND},
        {"or", TT::KW_OR},         {"not", TT::KW_NOT},         {"true", TT::KW_TRUE},
        {"false", TT::KW_FALSE},   {"nil", TT::KW_NIL},         {"use", TT::KW_USE},
        {"continue", TT::KW_CONTINUE}, {"for", TT::KW_FOR},     {"in", TT::KW_IN},
        {"to", TT::KW_TO},         {"try", TT::KW_TRY},         {"catch", TT::KW_CATCH},
        {"throw", TT::KW_THROW},   {"class", TT::KW_CLASS},     {"new", TT::KW_NEW},
        {"extends", TT::KW_EXTENDS}, {"super", TT::KW_SUPER},   {"elif", TT::KW_ELIF},
        {"finally", TT::KW_FINALLY}, {"match", TT::KW_MATCH},   {"when", TT::KW_WHEN},
        {"enum", TT::KW_ENUM},     {"struct", TT::KW_STRUCT},   {"import", TT::KW_IMPORT},
        {"global", TT::KW_GLOBAL},
    };
    // Ties the table to the lexer's own map: a keyword added there without a row here fails on the
    // count, and the lookups below catch a wrong type.
    EXPECT_EQ(Lexer::get_keywords().size(), std::size(keywords));
    for (const auto& k : keywords) {
        expect_tokens(k.word, {{k.type, k.word, 1}, NL(1), END(1)});
        EXPECT_EQ(Lexer::get_keywords().at(k.word), k.type) << k.word;
    }
    // Keywords match exactly; everything else is an identifier.
    const char* idents[] = {"If", "IF", "Then", "step", "self", "print", "type", "_x9",
                            "ifx", "end_", "a", "i", "zz", "globals", "변수", "名前", "a\xC3\xA9"};
    // Covers other letter case, words that merely begin with a keyword, such as "ifx" and
    // "globals", and ordinary names like "print" and "self" that are not reserved. Bytes above
    // ASCII count as word characters, so UTF-8 names stay whole.
    for (const char* w : idents) expect_tokens(w, {{TT::IDENT, w, 1}, NL(1), END(1)});
    expect_tokens("변수 is 1", {{TT::IDENT, "변수", 1}, {TT::KW_IS, "is", 1}, {TT::NUMBER, "1", 1}, NL(1), END(1)});
}

TEST(Lexer, Symbols) {
    struct Case {
        const char* text;
        TT type;
    } symbols[] = {
        {"!=", TT::NE},          {"%", TT::PERCENT},       {"%=", TT::PERCENT_ASSIGN},
        {"&", TT::AMP},          {"(", TT::LPAREN},        {")", TT::RPAREN},
        {"*", TT::STAR},         {"*=", TT::STAR_ASSIGN},  {"+", TT::PLUS},
        {"+=", TT::PLUS_ASSIGN}, {",", TT::COMMA},         {"-", TT::MINUS},
        {"->", TT::ARROW},       {"-=", TT::MINUS_ASSIGN}, {".", TT::DOT},
        {"/", TT::SLASH},        {"/=", TT::SLASH_ASSIGN}, {":", TT::COLON},
        {"<", TT::LT},           {"<<", TT::SHL},          {"<=", TT::LE},
        {"==", TT::EQ},          {">", TT::GT},            {">>", TT::SHR},
        {">=", TT::GE},          {"?", TT::QUESTION},      {"??", TT::QQ},
        {"?.", TT::QDOT},        {"[", TT::LBRACKET},      {"]", TT::RBRACKET},
        {"^", TT::CARET},        {"{", TT::LBRACE},        {"}", TT::RBRACE},
        {"|", TT::PIPE},         {"~", TT::TILDE},
    };
    // Each symbol is lexed alone and then squeezed between two identifiers, which shows that it
    // neither needs spaces around it nor swallows a neighbour. Nothing ties this table's size to
    // the lexer, so a new symbol needs its row added by hand.
    for (const auto& s : symbols) {
        expect_tokens(s.text, {{s.type, s.text, 1}, NL(1), END(1)});
        expect_tokens(std::string("a") + s.text + "b",
                      {{TT::IDENT, "a", 1}, {s.type, s.text, 1}, {TT::IDENT, "b", 1}, NL(1), END(1)});
    }
    // Longest match takes one byte of lookahead only.
    struct Seq {
        std::string src;
        std::vector<Tok> want;
    } seqs[] = {
        {"a==b", {{TT::IDENT, "a", 1}, {TT::EQ, "==", 1}, {TT::IDENT, "b", 1}, NL(1), END(1)}},
        {"||&&", {{TT::PIPE, "|", 1}, {TT::PIPE, "|", 1}, {TT::AMP, "&", 1}, {TT::AMP, "&", 1}, NL(1), END(1)}},
        {"-->", {{TT::MINUS, "-", 1}, {TT::ARROW, "->", 1}, NL(1), END(1)}},
        {"<<<", {{TT::SHL, "<<", 1}, {TT::LT, "<", 1}, NL(1), END(1)}},
        {"???.", {{TT::QQ, "??", 1}, {TT::QDOT, "?.", 1}, NL(1), END(1)}},
        {"x?.y", {{TT::IDENT, "x", 1}, {TT::QDOT, "?.", 1}, {TT::IDENT, "y", 1}, NL(1), END(1)}},
        {"a<=b>=c", {{TT::IDENT, "a", 1}, {TT::LE, "<=", 1}, {TT::IDENT, "b", 1}, {TT::GE, ">=", 1},
                     {TT::IDENT, "c", 1}, NL(1), END(1)}},
    };
    for (const auto& s : seqs) expect_tokens(s.src, s.want);
}

// The token text drops the outer quotes and decodes only \n, \t, \" and \\; other escapes such as
// \q keep their backslash. An unescaped brace opens a group and makes the literal an
// INTERP_STRING. Inside a group the text is copied raw, braces nest, an escaped brace does not
// close it, and a quote does not end the literal: "{"q"} \t" keeps the inner quotes, then decodes
// the tab once the group has closed. A closing brace outside a group is plain text.
TEST(Lexer, StringLiterals) {
    struct Case {
        std::string src;
        TT type;
        std::string text;
    } cases[] = {
        {R"("abc")", TT::STRING, "abc"},
        {R"("")", TT::STRING, ""},
        {R"("a\nb")", TT::STRING, "a\nb"},
        {R"("a\tb")", TT::STRING, "a\tb"},
        {R"("q\"x")", TT::STRING, "q\"x"},
        {R"("b\\s")", TT::STRING, "b\\s"},
        {R"("\\n")", TT::STRING, "\\n"},
        {R"("\q")", TT::STRING, "\\q"},
        {R"("\r\0")", TT::STRING, "\\r\\0"},
        {"\"a\rb\"", TT::STRING, "a\rb"},
        {"\"한글 \xff\"", TT::STRING, "한글 \xff"},
        {R"("# not a comment // nor this")", TT::STRING, "# not a comment // nor this"},
        {R"("}")", TT::STRING, "}"},
        {R"("\{name}")", TT::STRING, "\\{name}"},
        {R"("hi {name}!")", TT::INTERP_STRING, "hi {name}!"},
        {R"("{a{b}c} x")", TT::INTERP_STRING, "{a{b}c} x"},
        {R"("{"q"} \t")", TT::INTERP_STRING, "{\"q\"} \t"},
        {R"("{a\}b}")", TT::INTERP_STRING, "{a\\}b}"},
        {R"("\n{x}")", TT::INTERP_STRING, "\n{x}"},
        {R"("{}")", TT::INTERP_STRING, "{}"},
    };
    for (const auto& c : cases) expect_tokens(c.src, {{c.type, c.text, 1}, NL(1), END(1)});
    expect_tokens(R"(print "a", "b")", {{TT::IDENT, "print", 1}, {TT::STRING, "a", 1}, {TT::COMMA, ",", 1},
                                        {TT::STRING, "b", 1}, NL(1), END(1)});
}

// "{{" is the escaped brace the compiler reads as one "{": it opens no
// group, so what follows it lexes as plain literal text.
TEST(Lexer, DoubledBraceOpensNoGroup) {
    struct Case {
        std::string src;
        TT type;
        std::string text;
    } cases[] = {
        {R"("a{{b}")", TT::STRING, "a{{b}"},
        {R"("{{\"k\": 1}")", TT::STRING, "{{\"k\": 1}"},
        {R"("%{{http_code}")", TT::STRING, "%{{http_code}"},
        {R"("{{")", TT::STRING, "{{"},
        {R"("{{{{")", TT::STRING, "{{{{"},
        {R"("{{{x}")", TT::INTERP_STRING, "{{{x}"},
        {R"("{{x} {y}")", TT::INTERP_STRING, "{{x} {y}"},
        // Inside a group braces still count: only a group opens at "{{"'s place.
        {R"("{a{{b}}c} z")", TT::INTERP_STRING, "{a{{b}}c} z"},
        {R"("{{x}}")", TT::STRING, "{{x}}"},
    };
    // Pairs are taken from the left and both braces stay in the text. In "{{{x}" the first two
    // form the pair and the third opens a group, so the type is INTERP_STRING; in "{{x}}" no group
    // opens and it stays STRING.
    for (const auto& c : cases) expect_tokens(c.src, {{c.type, c.text, 1}, NL(1), END(1)});
    // The literal ends at its own quote: the next line is lexed as code.
    expect_tokens("x is \"a{{b}\"\ny", {{TT::IDENT, "x", 1}, {TT::KW_IS, "is", 1}, {TT::STRING, "a{{b}", 1}, NL(1),
                                        {TT::IDENT, "y", 2}, NL(2), END(2)});
}

// An unclosed literal is reported where it opened, however far a brace
// group carried the reading.
TEST(Lexer, UnclosedLiteralPointsAtItsOpeningQuote) {
    struct Case {
        std::string src;
        int32_t line;
        // Counts from 1 and names the opening quote: in "y is  \"a" the quote follows six
        // characters, so it is column 7.
        int32_t column;
    } cases[] = {
        {"\"abc", 1, 1},
        {"x is 1\ny is  \"a {b\nc\nd\n", 2, 7},
        {"x\n  \"abc\ndef\"", 2, 3},
        {"\"ok\" \"abc\\", 1, 6},
    };
    for (const auto& c : cases) {
        Lexer lx;
        try {
            lx.tokenize(c.src);
            ADD_FAILURE() << "no error for: " << c.src;
        } catch (const LexError& e) {
            EXPECT_EQ(e.line, c.line) << c.src;
            EXPECT_EQ(e.column, c.column) << c.src;
            // The column is available only as a field; the message names just the line.
            EXPECT_EQ(std::string(e.what()), "[Zevo lexer error] line " + std::to_string(c.line) + ": " + kUnclosed);
        }
    }
}

// Line feeds inside a literal (escaped, or in a brace group) still count, so
// later tokens keep their true line numbers.
TEST(Lexer, LineFeedsInsideLiteralsAdvanceTheLine) {
    expect_tokens("\"a\\\nb\" x\ny",
                  {{TT::STRING, "a\\\nb", 2}, {TT::IDENT, "x", 2}, NL(2), {TT::IDENT, "y", 3}, NL(3), END(3)});
    expect_tokens("\"{a\nb}\"\ny", {{TT::INTERP_STRING, "{a\nb}", 2}, NL(2), {TT::IDENT, "y", 3}, NL(3), END(3)});
}

// The whole message is compared, along with the line. "x<<=1" fails because "<<" is taken first
// and leaves a lone "="; there is no shift-assign token. In "\"{a\"}" the second quote belongs to
// the group, so nothing closes the literal once the brace has.
TEST(Lexer, ErrorsAreExact) {
    struct Case {
        // A std::string rather than a char pointer, so that the row with a NUL byte can give its
        // length of 3 and keep that byte.
        std::string src;
        int32_t line;
        std::string message;
    } cases[] = {
        {"a=b", 1, kLoneEq},
        {"x<<=1", 1, kLoneEq},
        {">>=", 1, kLoneEq},
        {"a\n\n=", 3, kLoneEq},
        {"!x", 1, kLoneBang},
        {"x !", 1, kLoneBang},
        {"!", 1, kLoneBang},
        {"\"abc", 1, kUnclosed},
        {"x\n\"abc\ndef\"", 2, kUnclosed},
        {"\"abc\\", 1, kUnclosed},
        {"\"{abc", 1, kUnclosed},
        {"\"{a\"}", 1, kUnclosed},
        {"\n\n;", 3, "지원하지 않는 문자: ';'"},
        {"a @b", 1, "지원하지 않는 문자: '@'"},
        {"$", 1, "지원하지 않는 문자: '$'"},
        {"`", 1, "지원하지 않는 문자: '`'"},
        {"'s'", 1, "지원하지 않는 문자: '''"},
        {"a\\b", 1, "지원하지 않는 문자: '\\'"},
        {"\x7f", 1, "지원하지 않는 문자: '\x7f'"},
        {"\x01", 1, "지원하지 않는 문자: '\x01'"},
        {"\f", 1, "지원하지 않는 문자: '\f'"},
        // A NUL byte is shown as \0 so the message is not cut at it.
        {std::string("x \0", 3), 1, "지원하지 않는 문자: '\\0'"},
    };
    for (const auto& c : cases) {
        Lexer lx;
        try {
            lx.tokenize(c.src);
            // Reached only when tokenize returns normally; without it, a source that wrongly lexes
            // would pass unnoticed.
            ADD_FAILURE() << "no error for: " << c.src;
        } catch (const LexError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "[Zevo lexer error] line " + std::to_string(c.line) + ": " + c.message)
                << c.src;
            EXPECT_EQ(e.line, c.line) << c.src;
            // Lexer errors leave the token empty, which is why the expected message has no
            // bracketed suffix.
            EXPECT_EQ(e.token, "") << c.src;
        }
    }
}

// The token is added in brackets only when it is not empty, while the line is printed even when it
// is 0. Reading the text through std::runtime_error must give the same result, so that handlers
// catching the base type see the full message.
TEST(Lexer, ErrorTextShapeAndReuse) {
    const LexError with_token("boom", 7, "tok");
    EXPECT_STREQ(with_token.what(), "[Zevo lexer error] line 7: boom (tok)");
    const std::runtime_error& base = with_token;
    EXPECT_STREQ(base.what(), "[Zevo lexer error] line 7: boom (tok)");
    EXPECT_STREQ(LexError("boom", 0, "").what(), "[Zevo lexer error] line 0: boom");

    // A lexer reused after an error starts afresh.
    Lexer lx;
    EXPECT_THROW(lx.tokenize("\n\n;"), LexError);
    const auto toks = lx.tokenize("x");
    // The identifier, the NEWLINE added at the end of input, and END_OF_FILE. Checked first
    // because the next lines index into the result.
    ASSERT_EQ(toks.size(), 3u);
    EXPECT_EQ(toks[0].line, 1);
    EXPECT_EQ(toks.back().type, TT::END_OF_FILE);
}

// Fixes enumerator values at chosen points, so inserting or moving one shifts the later numbers
// and fails here. INTERP_STRING, at 34, lies among the keywords, so a range check from KW_IS (3)
// to KW_GLOBAL (40) would also take it in.
TEST(Token, NumbersAndDisplayNames) {
    EXPECT_EQ(static_cast<int>(TT::NUMBER), 0);
    EXPECT_EQ(static_cast<int>(TT::KW_IS), 3);
    EXPECT_EQ(static_cast<int>(TT::KW_FINALLY), 33);
    EXPECT_EQ(static_cast<int>(TT::INTERP_STRING), 34);
    EXPECT_EQ(static_cast<int>(TT::KW_MATCH), 35);
    EXPECT_EQ(static_cast<int>(TT::KW_GLOBAL), 40);
    EXPECT_EQ(static_cast<int>(TT::AMP), 41);
    EXPECT_EQ(static_cast<int>(TT::PLUS), 52);
    EXPECT_EQ(static_cast<int>(TT::EQ), 62);
    EXPECT_EQ(static_cast<int>(TT::COMMA), 75);
    EXPECT_EQ(static_cast<int>(TT::NEWLINE), 76);
    EXPECT_EQ(static_cast<int>(TT::END_OF_FILE), 77);

    struct Case {
        TT type;
        std::string text;
        std::string want;
    } cases[] = {
        {TT::NUMBER, "12", "숫자"},
        {TT::STRING, "s", "문자열"},
        {TT::IDENT, "Then", "식별자(Then)"},
        {TT::IDENT, "", "식별자()"},
        {TT::KW_THEN, "then", "then"},
        {TT::INTERP_STRING, "{x}", "보간문자열"},
        {TT::KW_GLOBAL, "global", "global"},
        {TT::PIPE, "|", "|"},
        {TT::QDOT, "?.", "?."},
        {TT::PERCENT_ASSIGN, "%=", "%="},
        {TT::ARROW, "->", "->"},
        {TT::COMMA, ",", ","},
        {TT::NEWLINE, "\\n", "줄바꿈"},
        {TT::END_OF_FILE, "", "파일끝"},
        {static_cast<TT>(78), "", "?"},
        {static_cast<TT>(1000), "x", "?"},
        {static_cast<TT>(-1), "x", "?"},
    };
    // Only identifiers show their text inside a label, even when it is empty; keywords and symbols
    // show their spelling. Values just past END_OF_FILE (78), far past it and below zero must all
    // give "?", which covers both ends of the range.
    for (const auto& c : cases) {
        Token t{c.type, c.text, 1, 1};
        EXPECT_EQ(t.type_str(), c.want) << static_cast<int>(c.type);
    }
}
