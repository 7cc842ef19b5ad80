// bind-c's header readers: prototypes, aliases and call modes, #define and
// enum constants, and the text preparation they share. Each table row is a
// one-line (or few-line) header and what comes out of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docs/bind_c_constants.h"
#include "docs/bind_c_header.h"
#include "docs/bind_c_text.h"

namespace {

using namespace ZevoPkg;

// "ret symbol -> wrapper(type name, ...)" and the reason of a skipped one.
std::string render(const BindCFunction& f) {
    // A skipped function still prints everything read before the reader gave up, so an expected
    // row also pins how far it got. For "int m(int a, void* p, int b);" the row holds "int a" and
    // then the reason, because params stops before the type that failed.
    std::string out = f.return_type + " " + f.symbol + " -> " + f.wrapper + "(";
    // The separator is empty for index 0, so a function without parameters prints "()" and two
    // print as "(int a, int b)".
    for (std::size_t i = 0; i < f.params.size(); ++i)
        out += (i ? ", " : "") + f.params[i].type + " " + f.params[i].name;
    out += ")";
    // An empty skip_reason stands for a function that can be bound. A row without the suffix
    // therefore also asserts that no reason was given.
    if (!f.skip_reason.empty()) out += " skipped: " + f.skip_reason;
    return out;
}

// Parses the header and renders the functions in the order the parser returned them. The vectors
// are compared whole, so a row pins order, count and duplicates too: the header that declares
// twice() two times must give two entries.
std::vector<std::string> functions(const std::string& header, const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const BindCFunction& f : bind_c_parse_header(header, prefix)) out.push_back(render(f));
    return out;
}

// "symbol name kind value literal", the value's tab shown as <TAB>.
std::vector<std::string> render(const std::vector<BindCConstant>& constants) {
    // The fields are joined by single spaces, so an empty value leaves two spaces in a row. That
    // is why the expected text for EMPTY reads "string", two spaces, then the quoted empty
    // literal.
    std::vector<std::string> out;
    for (const BindCConstant& c : constants) {
        std::string value;
        // A real tab in the value has to look different from the backslash and t in the literal.
        // For GREETING the value prints as hi<TAB>there while the literal keeps its escape, which
        // shows that the value was decoded and the literal was not.
        for (char ch : c.value) value += ch == '\t' ? std::string("<TAB>") : std::string(1, ch);
        out.push_back(c.symbol + " " + c.name + " " + c.kind + " " + value + " " + c.literal);
    }
    return out;
}

// A header and the rendered rows it must give. An empty want is an expectation too: the header
// must yield nothing at all.
struct Case {
    std::string header;
    std::vector<std::string> want;
};

// The five reasons are compared as whole strings after "skipped: ", so a change of wording in the
// parser has to be repeated here.
const std::string kRule1 = "string and double/float arguments cannot be mixed in this FFI mode";
const std::string kRule2 = "char* returns cannot be combined with double/float arguments in this FFI mode";
const std::string kRule3 = "double/float arguments cannot be mixed with integer or string arguments in this FFI mode";
const std::string kRule4 = "double/float returns require only double/float arguments in this FFI mode";
const std::string kRule5 = "double/float arguments require a double/float or void return in this FFI mode";

// Covers the way from declaration text to symbol, types, parameter names and skip reason, without
// aliases. The rules for mixing doubles with other types have their own test below.
TEST(BindCPrototypes, FoundAndMapped) {
    // The rows also fix the order of the checks. Foo f with five arguments reports the argument
    // limit and not the unknown return type, so the count comes first. Both of these reasons leave
    // the parameter list empty. The printed return type is in lower case ("foo") while the reason
    // quotes the header's spelling ('Foo'). An unnamed parameter gets a0, a reserved word such as
    // end becomes c_end, and an empty piece between two commas is dropped.
    const std::vector<Case> cases = {
        {"int add(int a, int b);", {"int add -> add(int a, int b)"}},
        {"int f(void);\nint g();\nint h(void, void);", {"int f -> f()", "int g -> g()", "int h -> h()"}},
        {"int f(int a, int b, int c, int d, int e);", {"int f -> f() skipped: ffi_call supports at most 4 arguments"}},
        {"Foo f(int a, int b, int c, int d, int e);", {"foo f -> f() skipped: ffi_call supports at most 4 arguments"}},
        {"int f(int a, int b, int c, int d);", {"int f -> f(int a, int b, int c, int d)"}},
        {"struct Point make(void);", {"point make -> make() skipped: unsupported return type 'Point'"}},
        {"void* get(void);", {"void* get -> get() skipped: unsupported return type 'void*'"}},
        {"int put(const char* key, int value = 3);", {"int put -> put(const char* key, int value)"}},
        {"int g(char const* s);", {"int g -> g(const char* s)"}},
        {"int h(int);\nint h(int end);\nint h(unsigned int);\nint h(const char);",
         {"int h -> h(int a0)", "int h -> h(int c_end)", "int h -> h(int a0)",
          "int h -> h() skipped: unsupported parameter type 'const char'"}},
        {"int k(char[]);\nint k(int values[4]);\nint k(char*);",
         {"int k -> k(char* a0)", "int k -> k() skipped: unsupported parameter type 'int values*'",
          "int k -> k(char* a0)"}},
        {"int k(int& r);\nint k(const int x);",
         {"int k -> k() skipped: unsupported parameter type 'int&'",
          "int k -> k() skipped: unsupported parameter type 'const int'"}},
        {"int m(int a, void* p, int b);", {"int m -> m(int a) skipped: unsupported parameter type 'void*'"}},
        {"int g(VOID);", {"int g -> g() skipped: unsupported parameter type 'VOID'"}},
        {"int WINAPI f(int x);", {"winapi f -> f() skipped: unsupported return type 'WINAPI'"}},
        {"API int f(int x);\nextern \"C\" __declspec(dllexport) int g(int x);\n[[nodiscard]] static inline int h(int x) "
         "noexcept;",
         {"int f -> f(int x)", "int g -> g(int x)", "int h -> h(int x)"}},
        // The tails after the list stay out of the last parameter.
        {"int z(int x) __attribute__((pure));\nint y(int (*cb)(int), int n) noexcept(true) throw();\n"
         "int w(int x) throw(std::bad_alloc);",
         {"int z -> z(int x)", "int y -> y() skipped: unsupported parameter type 'int (*cb)(int)'", "int w -> w(int x)"}},
        {"char *f(int x);\nchar* g(int x);\nchar * h(int x);", {"char* g -> g(int x)", "char* h -> h(int x)"}},
        {"BOOL f(SIZE_T n, CHAR* s);\nstd::size_t g(std::int32_t x);\nunsigned long long h(long n);",
         {"int f -> f(int n, char* s)", "int g -> g(int x)", "int h -> h(int n)"}},
        // The search starts its match at "double", as it does at "Point" above.
        {"long double f(void);\nunsigned char g(void);",
         {"double f -> f()",
          "unsigned char g -> g() skipped: unsupported return type 'unsigned char'"}},
        {"int f(int a,,int b);", {"int f -> f(int a, int b)"}},
        {"int twice(int x);\nint twice(int x);", {"int twice -> twice(int x)", "int twice -> twice(int x)"}},
        {"int end(void);\nint f(int x) { return x; }\n", {"int end -> c_end()"}},
        // The script's own `lib` stays reachable in every wrapper.
        {"int lib(int lib, int library);", {"int lib -> c_lib(int c_lib, int library)"}},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the header is streamed out because
    // the comparison alone would not tell which row failed.
    for (const Case& c : cases) EXPECT_EQ(functions(c.header), c.want) << c.header;
    // The prefix goes on the wrapper and leaves the C symbol and the parameter names alone. With
    // it, end turns into n_end and needs no c_ in front, since n_end is no longer a reserved word.
    EXPECT_EQ(functions("int add(int a, int b);\nint end(void);", "n_"),
              (std::vector<std::string>{"int add -> n_add(int a, int b)", "int end -> n_end()"}));
}

// Several of these headers break more than one rule, and the reported reason shows which is tested
// first. log_value fits rules 1 and 3 and reports 1; len fits 1 and 4 and reports 1; fmt fits 2
// and 5 and reports 2; mix fits 3 and 4 and reports 3. Reordering the checks changes these texts.
TEST(BindCPrototypes, CallModesInOrder) {
    // The parameter types here are all supported, so a skipped row still lists its full
    // parameters. The last row holds the allowed mixes: doubles with a void or floating return, a
    // double return with no arguments, and integers together with strings.
    const std::vector<Case> cases = {
        {"double mix(double x, int n);", {"double mix -> mix(double x, int n) skipped: " + kRule3}},
        {"int scale(double x);", {"int scale -> scale(double x) skipped: " + kRule5}},
        {"double len(const char* s);", {"double len -> len(const char* s) skipped: " + kRule1}},
        {"void log_value(const char* tag, double v);",
         {"void log_value -> log_value(const char* tag, double v) skipped: " + kRule1}},
        {"char* fmt(double x);", {"char* fmt -> fmt(double x) skipped: " + kRule2}},
        {"double mean(int n);", {"double mean -> mean(int n) skipped: " + kRule4}},
        {"void plot(double x, double y);\nfloat sq(float x);\ndouble pi(void);\nchar* name(int i, const char* s);",
         {"void plot -> plot(double x, double y)", "float sq -> sq(float x)", "double pi -> pi()",
          "char* name -> name(int i, const char* s)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(functions(c.header), c.want) << c.header;
}

// Each name with "hidden" sits where a declaration must not be picked up: in a block or line
// comment, a class or struct body, or a macro.
TEST(BindCPrototypes, OnlyDeclarationsOutsideCommentsAndBodies) {
    // A body is removed up to its semicolon, so the declarators s1 and s2 go with it. Directive
    // lines are dropped without being evaluated, which is why kept() is found although it stands
    // under #if 0.
    const std::string header =
        "/* int hidden1(int x); */\n"
        "// int hidden2(int x);\n"
        "class Widget { public: int hidden3(int x); };\n"
        "struct S { int hidden4(int x); } s1, s2;\n"
        "struct S *ptr;\n"
        "#if 0\n"
        "int kept(int x);\n"
        "#endif\n"
        "#define NOT_A_PROTO int hidden5(int x);\n";
    EXPECT_EQ(functions(header), (std::vector<std::string>{"int kept -> kept(int x)"}));
}

// The typedefs may follow their use, so aliases have to be collected from the whole header before
// any parameter type is resolved.
TEST(BindCPrototypes, AliasesResolveFromAnywhere) {
    // Names are looked up without regard to case: U32 finds u32, and boolean finds BOOLEAN. An
    // alias may lead to another, as handle_t does through u32 to unsigned int and then int. Of the
    // three definitions of real, the last one, float, is what counts. A typedef with the star
    // against its name, such as pstr, gives no alias, so the reason quotes the name itself.
    const std::vector<Case> cases = {
        {"int f(u32 a, U32 b, handle_t c);\ntypedef unsigned int u32;\nusing handle_t = u32;",
         {"int f -> f(int a, int b, int c)"}},
        {"typedef char* cstr;\ntypedef char *pstr;\nint f(cstr s);\nint g(pstr s);",
         {"int f -> f(char* s)", "int g -> g() skipped: unsupported parameter type 'pstr'"}},
        {"typedef struct Foo* FooRef;\nint f(FooRef r);", {"int f -> f() skipped: unsupported parameter type 'FooRef'"}},
        {"typedef double real;\ntypedef int real;\nusing real = float;\nreal half(real x);",
         {"float half -> half(float x)"}},
        // A function-pointer typedef is no alias, and it reads as a
        // declaration of "int" returning "typedef".
        {"typedef int (*callback)(int);\nint f(callback cb);",
         {"typedef int -> int() skipped: unsupported return type 'typedef'",
          "int f -> f() skipped: unsupported parameter type 'callback'"}},
        {"typedef int BOOLEAN;\nBOOLEAN f(boolean b);", {"int f -> f(int b)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(functions(c.header), c.want) << c.header;

    // t1 is int and each t(k+1) is tk: the target of t9 reaches int in 8
    // substitutions, that of t10 would need 9.
    std::string chain = "typedef int t1;\n";
    // The loop writes t2 to t10, each defined by the one before it. The type one step past the
    // limit is reported under its own name, t10, and not under the name where the substitution
    // stopped.
    for (int k = 1; k < 10; ++k) chain += "typedef t" + std::to_string(k) + " t" + std::to_string(k + 1) + ";\n";
    chain += "int f(t9 x);\nint g(t10 x);\n";
    EXPECT_EQ(functions(chain), (std::vector<std::string>{"int f -> f(int x)",
                                                          "int g -> g() skipped: unsupported parameter type 't10'"}));
}

// Two steps are tested apart: cleaning, which only tidies the text of a type, and mapping, which
// turns it into a signature word and says whether a call can carry it.
TEST(BindCTypes, CleanedAndMapped) {
    EXPECT_EQ(bind_c_clean_type("const   char  *"), "const char*");
    // Storage words and volatile are removed, const stays.
    EXPECT_EQ(bind_c_clean_type("static volatile unsigned int"), "unsigned int");
    EXPECT_EQ(bind_c_clean_type(" int \n & "), "int&");
    // The words are matched whole, so extern_int and staticx are left as they are.
    EXPECT_EQ(bind_c_clean_type("extern_int staticx"), "extern_int staticx");
    // Cleaning keeps the case of the letters; folding BOOL or CHAR to lower case belongs to the
    // mapping step.
    EXPECT_EQ(bind_c_clean_type("Const Char *"), "Const Char*");

    // The spelling in the header, the word it maps to, and whether that word is supported.
    struct Mapping {
        std::string c_type, word;
        bool ok;
    };
    // An unsupported type comes back as its cleaned text, which the skip reasons can then quote.
    // "long double" is refused here, although the prototype search reads only its "double". VOID
    // maps to void and is accepted as a word, yet the parameter list (VOID) is refused in the
    // prototype test, because there it is taken for a parameter.
    const std::vector<Mapping> mappings = {
        {"BOOL", "int", true},          {"SIZE_T", "int", true},      {"CHAR *", "char*", true},
        {"std::int32_t", "int", true},  {"char const *", "const char*", true},
        {"long double", "long double", false}, {"char", "char", false}, {"unsigned", "unsigned", false},
        {"long unsigned int", "long unsigned int", false}, {"void *", "void*", false}, {"int &", "int&", false},
        {"VOID", "void", true},
    };
    // With an empty alias table, the results come from the built-in spellings alone.
    const BindCAliases none;
    for (const Mapping& m : mappings) {
        // Starting from the opposite of the expected flag makes the check fail if the call leaves
        // ok untouched.
        bool ok = !m.ok;
        EXPECT_EQ(bind_c_signature_type(m.c_type, ok, none), m.word) << m.c_type;
        EXPECT_EQ(ok, m.ok) << m.c_type;
    }
}

TEST(BindCText, CommentsDirectivesAndBodies) {
    // Each comment leaves one blank, so "b // c" ends in two: its own and the comment's. Both
    // directive lines vanish together with their line ends, and the last line gains a newline it
    // did not have.
    EXPECT_EQ(strip_c_comments_and_directives("a/* x */b // c\n#define X\n  # pragma\nd"), "a b  \nd\n");
    EXPECT_EQ(strip_c_comments_and_directives("/*/ still */x\r\n/* never closed"), " x\r\n/* never closed\n");
    EXPECT_EQ(strip_c_comments_and_directives(""), "");
    // The text from struct to the semicolon becomes one newline; the header's own newline follows
    // it, hence two. The word typedef stays behind.
    EXPECT_EQ(strip_cpp_class_struct_bodies("typedef struct S { int a; } S;\nint f(void);"), "typedef \n\nint f(void);");
    // Without a brace before the semicolon there is no body, so pointers and forward declarations
    // pass unchanged.
    EXPECT_EQ(strip_cpp_class_struct_bodies("struct S *p; struct S;"), "struct S *p; struct S;");
    // The keyword must be a whole word, which spares mystruct and struct_x, and nested braces are
    // counted so that the inner one does not end class C.
    EXPECT_EQ(strip_cpp_class_struct_bodies("mystruct { } struct_x { } class C { { } } ;tail"),
              "mystruct { } struct_x { } \ntail");
    // When the semicolon or the closing brace is missing, the removal runs to the end of the text.
    EXPECT_EQ(strip_cpp_class_struct_bodies("a struct S { int a; }"), "a \n");
    EXPECT_EQ(strip_cpp_class_struct_bodies("x class C { int a;"), "x \n");
}

TEST(BindCText, SplitAndIdentifiers) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(bind_c_split_params(""), Pieces{});
    // The splitter gives void no special meaning; reading it as an empty list is left to the
    // prototype reader.
    EXPECT_EQ(bind_c_split_params("void"), Pieces{"void"});
    // A trailing comma adds no piece, while an empty place in the middle is kept as an empty
    // string.
    EXPECT_EQ(bind_c_split_params("int a,"), Pieces{"int a"});
    EXPECT_EQ(bind_c_split_params("int a,,int b"), (Pieces{"int a", "", "int b"}));
    // Commas inside round or square brackets do not split, and the pieces are trimmed.
    EXPECT_EQ(bind_c_split_params(" int (*f)(int, int) , char c[2,3]"), (Pieces{"int (*f)(int, int)", "char c[2,3]"}));
    // Surplus closing brackets must not push the depth below zero, or the comma after them would
    // no longer split.
    EXPECT_EQ(bind_c_split_params("a)), b"), (Pieces{"a))", "b"}));

    // Each row is the text, the fallback prefix and the result. Empty text gives the prefix alone.
    // A leading digit gets the prefix and an underscore, so 2d with a0 becomes a0_2d. A reserved
    // word gets c_ whatever prefix was passed, and the match is case-sensitive: End stays.
    const std::vector<std::vector<std::string>> names = {
        {"", "c_", "c_"}, {"9x", "c_", "c__9x"}, {"my-lib.", "c_", "my_lib_"}, {"end", "a0", "c_end"},
        {"2d", "a0", "a0_2d"}, {"_x", "a0", "_x"}, {"End", "a0", "End"}};
    for (const auto& n : names) EXPECT_EQ(bind_c_zevo_identifier(n[0], n[1]), n[2]) << n[0];
}

TEST(BindCConstants, Defines) {
    // Hexadecimal is turned into decimal within 64 bits: BIG is the largest unsigned value and MIN
    // the lowest signed one, while HUGE and BELOW lie just outside and give no row. A bare leading
    // point gains a zero, so .25f becomes 0.25. Expressions, character literals, joined strings
    // and function-like macros are left out.
    const std::vector<Case> cases = {
        {"#define MAX_ITEMS 16", {"MAX_ITEMS MAX_ITEMS number 16 16"}},
        {"#define MASK 0xFFu\n#define BIG 0xFFFFFFFFFFFFFFFF\n#define NEG -0x10\n#define HUGE 0x10000000000000000",
         {"MASK MASK number 255 255", "BIG BIG number 18446744073709551615 18446744073709551615",
          "NEG NEG number -16 -16"}},
        {"#define MIN -0x8000000000000000\n#define BELOW -0x8000000000000001\n#define ZX 0x",
         {"MIN MIN number -9223372036854775808 -9223372036854775808"}},
        {"#define RATE .25f\n#define EPS -.5\n#define ONE 1.\n#define E3 1e3\n#define DOT .",
         {"RATE RATE number 0.25 0.25", "EPS EPS number -0.5 -0.5", "ONE ONE number 1. 1."}},
        {"#define OCT 010\n#define UL 42UL\n#define PLUS +7",
         {"OCT OCT number 010 010", "UL UL number 42 42", "PLUS PLUS number 7 7"}},
        {"#define WRAPPED (42)\n#define SHIFT (1 << 4)\n#define COPY MAX_ITEMS\n#define CH 'a'\n#define TWO ((5))",
         {"WRAPPED WRAPPED number 42 42"}},
        {"#define GREETING \"hi\\tthere\"", {"GREETING GREETING string hi<TAB>there \"hi\\tthere\""}},
        {"#define PATH \"C:\\\\temp\"\n#define Q \"say \\\"x\\\"\"\n#define EMPTY \"\"",
         {"PATH PATH string C:\\temp \"C:\\\\temp\"", "Q Q string say \"x\" \"say \\\"x\\\"\"",
          "EMPTY EMPTY string  \"\""}},
        {"#define BAD \"a\\x41\"\n#define TWO_LIT \"a\" \"b\"\n#define OPEN \"a\\\"\n#define BRACES {1}", {}},
        // "{" is written as the escaped brace "{{", so it opens no interpolation.
        {"#define FMT \"x={x}\"\n#define CLOSE \"}\"\n#define CURL \"%{http_code} {{\"",
         {"FMT FMT string x={x} \"x={{x}\"", "CLOSE CLOSE string } \"}\"",
          "CURL CURL string %{http_code} {{ \"%{{http_code} {{{{\""}},
        {"#define LONG_MACRO 1 \\\n  + 2\n#define WITH_COMMENT 7 // seven\n#define C 5 /* five */",
         {"WITH_COMMENT WITH_COMMENT number 7 7", "C C number 5 5"}},
        {"#define F(x) 1\n#define NOVALUE\n  #  define  SP\t3  \r\n#define CR 4\r\n#define A /* multi\nline */ 9",
         {"SP SP number 3 3", "CR CR number 4 4", "A A number 9 9"}},
        {"#define end 1\n#define 9X 2", {"end c_end number 1 1"}},
        // The script's library global keeps its name.
        {"#define lib 1\n#define LIB 2", {"lib c_lib number 1 1", "LIB LIB number 2 2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(render(bind_c_parse_constants(c.header, "")), c.want) << c.header;
    // The prefix changes the script name, not the C symbol in the first column.
    EXPECT_EQ(render(bind_c_parse_constants("#define MAX_ITEMS 16", "n_")),
              std::vector<std::string>{"MAX_ITEMS n_MAX_ITEMS number 16 16"});
}

TEST(BindCConstants, ConstantText) {
    // One pair of parentheses is taken off, and only around text without further ones. That is why
    // TWO, defined as ((5)), gives no constant above.
    EXPECT_EQ(bind_c_constant_text(" (5) "), "5");
    EXPECT_EQ(bind_c_constant_text("((5))"), "((5))");
    EXPECT_EQ(bind_c_constant_text("( 7 ) /* c */ // d"), "7");
    // A carriage return inside a comment keeps it from being recognised, so the text comes back
    // whole and then fails as a number.
    EXPECT_EQ(bind_c_constant_text("1 /* open\r*/ 2"), "1 /* open\r*/ 2");
    EXPECT_EQ(bind_c_constant_text("1 // a\r 2"), "1 // a\r 2");
    std::string out;
    EXPECT_FALSE(bind_c_numeric_constant_value("   ", out));
    // The 0X prefix and the L suffix are accepted in either case seen here: 1f is 1 * 16 + 15 =
    // 31.
    EXPECT_TRUE(bind_c_numeric_constant_value("0X1fL", out));
    EXPECT_EQ(out, "31");
}

TEST(BindCConstants, Enumerations) {
    // Counting starts at 0 in each enum and goes on from the last readable value. After X = 1 << 2
    // the counter is unknown, so Y is left out too, until Z = 9 restarts it and W becomes 10. Q
    // would pass the largest signed 64-bit value and is dropped. BIG is refused for the same
    // range, although the #define of that value is accepted. Scoped enums, enums with an
    // underlying type and enums inside a struct give nothing.
    const std::vector<Case> cases = {
        {"enum Color { RED, GREEN = 5, BLUE };\nenum { AGAIN };",
         {"RED RED number 0 0", "GREEN GREEN number 5 5", "BLUE BLUE number 6 6", "AGAIN AGAIN number 0 0"}},
        {"enum E { A = -2, B, C = 0x10, D };",
         {"A A number -2 -2", "B B number -1 -1", "C C number 16 16", "D D number 17 17"}},
        {"enum F { X = 1 << 2, Y, Z = 9, W };", {"Z Z number 9 9", "W W number 10 10"}},
        {"enum G { P = 9223372036854775807, Q };", {"P P number 9223372036854775807 9223372036854775807"}},
        {"enum H { [[deprecated]] OLD = 3, NEW, };", {"OLD OLD number 3 3", "NEW NEW number 4 4"}},
        {"typedef enum { T1, T2 = (7), T3 } T;",
         {"T1 T1 number 0 0", "T2 T2 number 7 7", "T3 T3 number 8 8"}},
        {"enum U { BIG = 0xFFFFFFFFFFFFFFFF, AFTER, DEC = 1.5, AFTER2, OK = 010 };", {"OK OK number 10 10"}},
        {"enum class S { S1, S2 };\nenum E : int { U1 };\nstruct W { enum { IN1 }; };\n/* enum { C1 }; */", {}},
        {"enum { end, M = -0x8000000000000000, N };",
         {"end c_end number 0 0", "M M number -9223372036854775808 -9223372036854775808",
          "N N number -9223372036854775807 -9223372036854775807"}},
        {"enum { lib, libs };", {"lib c_lib number 0 0", "libs libs number 1 1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(render(bind_c_parse_enum_constants(c.header, "")), c.want) << c.header;
    EXPECT_EQ(render(bind_c_parse_enum_constants("enum { A };", "n_")), std::vector<std::string>{"A n_A number 0 0"});
}

}  // namespace
