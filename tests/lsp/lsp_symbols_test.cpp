/*
 * Checks the line scan that finds declarations, the document and workspace symbol lists, and the
 * token data used for colouring. A scanned symbol has a name, a kind number, a line and the
 * columns of its name. The list and token tests mostly compare finished JSON, in which columns
 * count UTF-16 units.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lsp/lsp_semantic_tokens.h"
#include "lsp/lsp_symbols.h"
#include "stdlib/core/registry.h"

using namespace zevo::lsp;

namespace {

// Writes a symbol as name:kind@line[start,end] and a space, so a whole scan fits in one string and
// non-empty expectations end in a space.
std::string scan(const std::string& text) {
    std::string out;
    for (const LspSymbol& s : lsp_symbol_scan(text))
        out += s.name + ":" + std::to_string(s.kind) + "@" + std::to_string(s.line) + "[" +
               std::to_string(s.name_start) + "," + std::to_string(s.name_end) + "] ";
    return out;
}

TEST(LspSymbols, LineScan) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"func add(a, b) do\nlimit is 10\nreturn a + b\nend\nmax_size is 100\nclass Point do\nend\n",
         "add:12@0[5,8] max_size:14@4[0,8] Point:5@5[6,11] "},
        {"x is foo()\nflag is true\nn is -3.5\nm is 7\ns is \"t\\\"x\"\np is 3.\nq is .5\nz is nil\n",
         "flag:14@1[0,4] n:14@2[0,1] m:14@3[0,1] s:14@4[0,1] z:14@7[0,1] "},
        {"func f() do\nif a then\nend\nk is 1\nend\n", "f:12@0[5,6] k:14@3[0,1] "},
        {"class A do\n  struct B do\n  end\nend\nenum E\n", "A:5@0[6,7] B:23@1[9,10] E:10@4[5,6] "},
        {"", ""},
    };
    // A constant needs a literal value: true, nil, -3.5 and a string count, while foo(), "3." and
    // ".5" do not. limit is left out because it stands in the do-block of add, yet struct B is
    // listed although it is nested in a class.
    for (const Case& c : cases) EXPECT_EQ(scan(c.text), c.expected) << c.text;
}

TEST(LspSymbols, DocumentSymbolsAreFlatWithWholeLineRanges) {
    // The range covers the header line, columns 0 to 17, and not the body down to end; the
    // selection range covers just the name.
    EXPECT_EQ(lsp_document_symbols("func add(a, b) do\nend\n"),
              R"([{"name":"add","kind":12,"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":17}},)"
              R"("selectionRange":{"start":{"line":0,"character":5},"end":{"line":0,"character":8}}}])");
    // A CR at the line end counts; positions on a Korean line count UTF-16 units.
    EXPECT_NE(lsp_document_symbols("func add(a, b) do\r\nend\r\n").find("\"character\":18}"), std::string::npos);
    // The line is 15 units long but 17 bytes, as the syllable takes three.
    EXPECT_NE(lsp_document_symbols("func f() do # \xEA\xB0\x80\n").find("\"end\":{\"line\":0,\"character\":15}}"),
              std::string::npos);
    EXPECT_EQ(lsp_document_symbols(""), "[]");
}

TEST(LspSymbols, WorkspaceSymbolsFilterAndOrder) {
    LspState state;
    state.open_documents["file:///b.zevo"] = "class Point do\nend\n";
    state.workspace_index["file:///a.zevo"] = "import_pool is 1\nfunc other() do\nend\n";
    // The query matches anywhere in a name and ignores case. import_pool contains it twice, in
    // "import" and in "pool", but is listed once.
    EXPECT_EQ(lsp_workspace_symbols(state, "PO"),
              R"([{"name":"import_pool","kind":14,"location":{"uri":"file:///a.zevo","range":{"start":{"line":0,"character":0},"end":{"line":0,"character":11}}},"containerName":"file:///a.zevo"},)"
              R"({"name":"Point","kind":5,"location":{"uri":"file:///b.zevo","range":{"start":{"line":0,"character":6},"end":{"line":0,"character":11}}},"containerName":"file:///b.zevo"}])");
    // An empty query matches every name, so other, left out above, now appears.
    std::string all = lsp_workspace_symbols(state, "");
    EXPECT_NE(all.find("\"other\""), std::string::npos);
    EXPECT_EQ(lsp_workspace_symbols(state, "zzz"), "[]");
}

TEST(LspSemanticTokens, Scanner) {
    std::vector<std::string> names = ZevoStd::names();
    std::sort(names.begin(), names.end());
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"func main() do\n  x is 1 # c\nend",
         R"({"data":[0,0,4,0,0,0,5,4,1,3,0,4,1,9,0,0,1,1,9,0,0,2,2,0,0,1,2,1,5,0,0,2,2,0,0,0,3,1,6,0,0,2,3,8,0,1,0,3,0,0]})"},
        {"", R"({"data":[]})"},
        {"print x", R"({"data":[0,0,5,1,0,0,6,1,5,0]})"},
        {"total (x)", R"({"data":[0,0,5,1,0,0,6,1,9,0,0,1,1,5,0,0,1,1,9,0]})"},
        {"func\nmain()", R"({"data":[0,0,4,0,0,1,0,4,1,0,0,4,1,9,0,0,1,1,9,0]})"},
        {"\"a # b\nx", R"({"data":[0,0,6,7,0,1,0,1,5,0]})"},
        {"1.5e3 -1", R"({"data":[0,0,5,6,0,0,6,1,9,0,0,1,1,6,0]})"},
        // UTF-8 bytes end a word and are not coloured; positions count UTF-16 units.
        {"na\xC3\xAFve", R"({"data":[0,0,2,5,0,0,3,2,5,0]})"},
        {"s is \"\xF0\x9F\x98\x80\"", R"({"data":[0,0,1,5,0,0,2,2,0,0,0,3,4,7,0]})"},
    };
    // The numbers come in fives: line step, column step, length, type and modifiers, with columns
    // counted from the previous token on the same line and from 0 on a new one. In "total (x)" the
    // parenthesis is 6 columns after total. A word gets type 1 when a parenthesis follows, even
    // after a space, or when it is a listed name such as print. An unclosed string ends with its
    // line, and the emoji string has length 4: two quotes and two units.
    for (const Case& c : cases) EXPECT_EQ(lsp_semantic_tokens(c.text, names), c.expected) << c.text;
}

}  // namespace
