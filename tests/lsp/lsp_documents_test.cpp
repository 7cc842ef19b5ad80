/*
 * Checks how document text is edited and addressed: change messages applied to a stored text, the
 * choice between open and indexed text, line splitting, and the conversion between byte and UTF-16
 * positions. The helpers build a raw JSON message and run it against a new state that holds the
 * start text under the URI "u". Positions inside a change message count UTF-16 units, while
 * lsp_position_offset, tested at the end, takes its character as bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "lsp/lsp_documents.h"

using namespace zevo::lsp;

namespace {

// The URI is passed as an argument, so bodies without a uri field, as in the fallback test, still
// edit "u".
std::string change(const std::string& start_text, const std::string& body) {
    LspState state;
    state.open_documents["u"] = start_text;
    return lsp_apply_changes(state, "u", body);
}

// The text goes into the JSON unescaped, so it must not hold a quote, a backslash or a line break.
// Cases that need those write their change object by hand.
std::string ranged(int l1, int c1, int l2, int c2, const std::string& text) {
    return "{\"range\":{\"start\":{\"line\":" + std::to_string(l1) + ",\"character\":" + std::to_string(c1) +
           "},\"end\":{\"line\":" + std::to_string(l2) + ",\"character\":" + std::to_string(c2) + "}},\"text\":\"" +
           text + "\"}";
}

std::string body_of(const std::string& changes) {
    return "{\"method\":\"textDocument/didChange\",\"params\":{\"textDocument\":{\"uri\":\"u\"},\"contentChanges\":[" +
           changes + "]}}";
}

TEST(LspDocuments, ChangesApplyInOrder) {
    struct Case {
        const char* name;
        std::string text;
        std::string changes;
        std::string expected;
    } cases[] = {
        {"replace a range", "hello world", ranged(0, 6, 0, 11, "there"), "hello there"},
        {"second line", "ab\ncd", ranged(1, 0, 1, 1, "X"), "ab\nXd"},
        {"end before start", "0123456789", ranged(0, 5, 0, 2, ""), "0156789"},
        {"line past the end inserts at the end", "a\nb\nc", ranged(7, 0, 7, 3, "!"), "a\nb\nc!"},
        {"character clamps before CR", "ab\r\ncd", ranged(0, 10, 0, 10, "X"), "abX\r\ncd"},
        {"two changes, the second on the first's result", "abc",
         ranged(0, 0, 0, 1, "xy") + "," + ranged(0, 3, 0, 3, "!"), "xyb!c"},
        {"no range replaces the whole text", "old", R"({"text":"new"})", "new"},
        {"strings with braces are collected whole", "x", R"({"text":"{[\"}]"})", "{[\"}]"},
        {"range without two positions replaces everything", "old", R"({"range":{"start":{"line":0}},"text":"n"})",
         "n"},
        {"wire characters are UTF-16 units", "\xC3\xA9t\xC3\xA9", ranged(0, 1, 0, 2, "E"), "\xC3\xA9" "E\xC3\xA9"},
        {"an astral character is two units", "\xF0\x9F\x98\x80x", ranged(0, 2, 0, 3, "y"), "\xF0\x9F\x98\x80y"},
        {"Korean line", "\xEA\xB0\x80\xEB\x82\x98 is 1\n", ranged(0, 2, 0, 2, "_x"),
         "\xEA\xB0\x80\xEB\x82\x98_x is 1\n"},
    };
    // In the two-change case "abc" first becomes "xybc", and offset 3 of that result takes the
    // "!", giving "xyb!c"; measured on the old text it would land at the end. A range from 5 back
    // to 2 is treated as 2 to 5, so "234" is cut.
    for (const Case& c : cases) EXPECT_EQ(change(c.text, body_of(c.changes)), c.expected) << c.name;
}

// An empty contentChanges list falls back to a text field elsewhere in the body. With neither, the
// document becomes empty and the old text is not kept.
TEST(LspDocuments, WithoutChangeObjectsTheFirstTextFieldWins) {
    EXPECT_EQ(change("old", R"({"contentChanges":[],"text":"t"})"), "t");
    EXPECT_EQ(change("old", R"({"contentChanges":[]})"), "");
    EXPECT_EQ(change("old", R"({"params":{}})"), "");
}

TEST(LspDocuments, ChangeOfAnUnopenedUriStartsFromTheIndex) {
    LspState state;
    state.workspace_index["w"] = "indexed";
    EXPECT_EQ(lsp_apply_changes(state, "w", body_of(ranged(0, 0, 0, 0, ">"))), ">indexed");
    // A URI in neither map starts from empty text, so the insertion is the whole result.
    EXPECT_EQ(lsp_apply_changes(state, "none", body_of(ranged(0, 0, 0, 0, ">"))), ">");
    // The index still has an entry for "w"; the open text takes precedence over it.
    state.open_documents["w"] = "open";
    EXPECT_EQ(lsp_document_text(state, "w"), "open");
}

TEST(LspDocuments, SplitLines) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a", ""}},
        {"a\nb", {"a", "b"}},
        {"\n", {"", ""}},
        {"a\r\nb\r\n", {"a\r", "b\r", ""}},
    };
    // Lines end at the line feed alone, so a CR stays in its line. A trailing line feed adds a
    // last empty line, yet empty text has no lines at all.
    for (const Case& c : cases) EXPECT_EQ(lsp_split_lines(c.text), c.lines) << c.text;
}

TEST(LspDocuments, InsideOffsetsCountBytes) {
    // é is two bytes: character 1 is between them, 2 after it.
    EXPECT_EQ(lsp_position_offset("\xC3\xA9x", 0, 1), 1u);
    EXPECT_EQ(lsp_position_offset("\xC3\xA9x", 0, 2), 2u);
    EXPECT_EQ(lsp_position_offset("ab\r\ncd", 0, 10), 2u);
    // A negative character clamps to the line start, byte 3, and on the next check a line past the
    // end gives the text size, 5.
    EXPECT_EQ(lsp_position_offset("ab\ncd", 1, -4), 3u);
    EXPECT_EQ(lsp_position_offset("ab\ncd", 5, 0), 5u);
    // Byte 8 lies behind a three-byte syllable, a four-byte emoji and "!", which are 1 + 2 + 1 = 4
    // units.
    EXPECT_EQ(lsp_byte_to_utf16("\xEA\xB0\x80\xF0\x9F\x98\x80!", 8), 4);
    EXPECT_EQ(lsp_utf16_to_byte("\xF0\x9F\x98\x80!", 1), 0u);  // never inside a character
}

}  // namespace
