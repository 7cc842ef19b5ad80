/*
 * Checks the search for definitions, references and renames across the documents of a state, some
 * open and some only in the workspace index. A definition is one location or null, references are
 * a list, and a rename groups its edits by document. The tests fill both maps directly, and
 * documents from the two are visited as one set in URI order, except that a definition prefers the
 * requesting document.
 */
#include <gtest/gtest.h>

#include <string>

#include "lsp/lsp_navigation.h"

using namespace zevo::lsp;

namespace {

// The expected locations come from the library's own formatter, so tests that use it check which
// places are found and in what order, not how a location is written.
std::string loc(const std::string& uri, int line, int start, int end) {
    return lsp_location_json(uri, line, start, end);
}

TEST(LspDefinition, FindsTheFirstDeclaration) {
    LspState state;
    state.open_documents["file:///c.zevo"] = "x is 1\nfunc total(x) do\nend\n";
    state.workspace_index["file:///b.zevo"] = "func total(x) do\nend\n";
    state.workspace_index["file:///z.zevo"] = "func total(y) do\nend\n";
    state.workspace_index["file:///f.zevo"] =
        "\n\n\nfunc f() do\nend\n\n\n\n\nfunc f() do\nend\nlimit is 10\nfunc g() do\n  inner is 10\nend\n"
        "computed is compute()\nfunc is 10\n";
    struct Case {
        const char* name;
        std::string from, word, expected;
    } cases[] = {
        {"the request's own document first", "file:///c.zevo", "total", loc("file:///c.zevo", 1, 5, 10)},
        {"else the lowest other URI", "file:///a.zevo", "total", loc("file:///b.zevo", 0, 5, 10)},
        {"the first of two declarations", "file:///a.zevo", "f", loc("file:///f.zevo", 3, 5, 6)},
        {"a literal constant at the top level", "file:///a.zevo", "limit", loc("file:///f.zevo", 11, 0, 5)},
        {"not inside a function body", "file:///a.zevo", "inner", "null"},
        {"not when the value is no literal", "file:///a.zevo", "computed", "null"},
        {"a constant on a line that declares another name", "file:///a.zevo", "func", loc("file:///f.zevo", 16, 0, 4)},
        {"a builtin nobody declares", "file:///c.zevo", "print", "null"},
        {"an empty word", "file:///c.zevo", "", "null"},
    };
    // For total asked from a.zevo the indexed b.zevo wins over the open c.zevo: being open gives
    // no precedence, the URI order decides.
    for (const Case& c : cases) EXPECT_EQ(lsp_find_definition(state, c.from, c.word), c.expected) << c.name;
}

TEST(LspReferences, EveryWholeWordInUriOrder) {
    LspState state;
    state.open_documents["file:///b.zevo"] = "y is x + x_1 + obj.x # x\n";
    state.workspace_index["file:///a.zevo"] = "x\r\n \"x\"\r\n";
    // Matches are whole words wherever they stand: in a string, behind a dot or in a comment. The
    // x_1 at column 9 is skipped because the underscore belongs to the word.
    const std::string expected = "[" + loc("file:///a.zevo", 0, 0, 1) + "," + loc("file:///a.zevo", 1, 2, 3) + "," +
                                 loc("file:///b.zevo", 0, 5, 6) + "," + loc("file:///b.zevo", 0, 19, 20) + "," +
                                 loc("file:///b.zevo", 0, 23, 24) + "]";
    EXPECT_EQ(lsp_find_references(state, "x"), expected);
    EXPECT_EQ(lsp_find_references(state, ""), "[]");
    EXPECT_EQ(lsp_find_references(state, "nowhere"), "[]");
    // Characters after non-ASCII text count UTF-16 units; xx is one match, not two.
    state.open_documents["file:///b.zevo"] = "s is \"\xEA\xB0\x80\" + x + xx + x\n";
    // The syllable is one unit but three bytes, so byte columns would give 13 and 22 in place of
    // 11 and 20. The xx at column 15 is a different word.
    EXPECT_EQ(lsp_find_references(state, "x"), "[" + loc("file:///a.zevo", 0, 0, 1) + "," +
                                                   loc("file:///a.zevo", 1, 2, 3) + "," + loc("file:///b.zevo", 0, 11, 12) +
                                                   "," + loc("file:///b.zevo", 0, 20, 21) + "]");
}

TEST(LspRename, ValidatesTheNameAndListsOnlyDocumentsWithMatches) {
    LspState state;
    state.workspace_index["file:///c.zevo"] = "print(x)\n";
    state.workspace_index["file:///b.zevo"] = "y is 2\n";
    state.open_documents["file:///a.zevo"] = "x is 1\nx is x\n";
    // A name must be an ASCII identifier: a leading digit, a dash, an empty name and UTF-8 bytes
    // are all refused.
    for (const char* bad : {"2x", "x-y", "", "caf\xC3\xA9"}) EXPECT_EQ(lsp_rename_edits(state, "x", bad), "null") << bad;
    EXPECT_EQ(lsp_rename_edits(state, "", "y"), "null");
    // The word "end" is accepted although the language uses it to close blocks, since it has the
    // form of an identifier. b.zevo has no x and gets no entry, not even an empty list.
    EXPECT_EQ(lsp_rename_edits(state, "x", "end"),
              R"({"changes":{"file:///a.zevo":[)"
              R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},"newText":"end"},)"
              R"({"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":1}},"newText":"end"},)"
              R"({"range":{"start":{"line":1,"character":5},"end":{"line":1,"character":6}},"newText":"end"}],)"
              R"("file:///c.zevo":[{"range":{"start":{"line":0,"character":6},"end":{"line":0,"character":7}},"newText":"end"}]}})");
    // A valid request without matches gives an empty set of changes, while null is the answer to a
    // refused one.
    EXPECT_EQ(lsp_rename_edits(state, "missing", "_ok"), R"({"changes":{}})");
}

TEST(LspNavigation, AMebibyteLineNeitherCrashesNorStalls) {
    LspState state;
    std::string line(1 << 20, 'a');
    line += " x";
    state.open_documents["file:///big.zevo"] = "limit is " + line + "\n";
    // The value is no literal, so there is no definition, however long the line that has to be
    // examined.
    EXPECT_EQ(lsp_find_definition(state, "file:///big.zevo", "limit"), "null");
    // "limit is " takes 9 columns, the run of letters 1048576 and the space one, so x starts at
    // 1048586.
    EXPECT_EQ(lsp_find_references(state, "x"), "[" + loc("file:///big.zevo", 0, 1048586, 1048587) + "]");
}

}  // namespace
