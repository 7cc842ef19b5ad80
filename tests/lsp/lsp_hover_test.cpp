/*
 * Checks what is found at a cursor position: the word or dotted name, the enclosing call, and the
 * hover and signature answers given for them. The first two tests use bare text; the later ones
 * also need a state set up by lsp_init_state, with the text stored in it as an open document.
 * Hover draws on functions and constants of the script, on the built-in catalogue and on types
 * inferred from assignments, and its test shows which of these comes first.
 */
#include <gtest/gtest.h>

#include <string>

#include "lsp/lsp_hover.h"
#include "lsp/lsp_words.h"

using namespace zevo::lsp;

namespace {

TEST(LspWords, WordAndHoverWord) {
    struct Case {
        const char* text;
        int line, character;
        const char* word;
        const char* hover;
    } cases[] = {
        {"json.parse(x)", 0, 0, "json", "json.parse"},
        {"json.parse(x)", 0, 3, "json", "json.parse"},
        {"json.parse(x)", 0, 4, "json", "json.parse"},  // on the dot: the word before it
        {"json.parse(x)", 0, 7, "parse", "json.parse"},
        {"json.parse(x)", 0, 10, "parse", "json.parse"},  // on the "(" just after parse
        {"a.b.c", 0, 2, "b", "a.b"},
        {"total", 0, 99, "total", "total"},  // past the end of the line
        {"x is 1", 0, 4, "is", "is"},  // just behind a word
        {"a  b", 0, 2, "", ""},
        {"", 0, 0, "", ""},
        {"a\nb", 5, 0, "", ""},
        {"na\xC3\xAFve", 0, 4, "ve", "ve"},  // UTF-8 bytes are never identifier bytes
    };
    // A column just behind a word still belongs to it, and one past the line end counts as the
    // line end. The hover word joins one dot at most: in "a.b.c" at column 2 the word is "b" and
    // the hover word "a.b", without the "c".
    for (const Case& c : cases) {
        EXPECT_EQ(lsp_word_at(c.text, c.line, c.character), c.word) << c.text << " @" << c.character;
        EXPECT_EQ(lsp_hover_word(c.text, c.line, c.character), c.hover) << c.text << " @" << c.character;
    }
}

// Commas count only at the level of the innermost open call, so "f(a, [1, 2], " is at parameter 2,
// and those in strings and comments are skipped. An open parenthesis with no name before it ends
// the search: "f(x, (a + " finds no call and does not fall back to f.
TEST(LspWords, EnclosingCall) {
    struct Case {
        const char* prefix;
        bool found;
        const char* callee;
        int active;
    } cases[] = {
        {"print(\"a, b\", ", true, "print", 1},
        {"f(a, [1, 2], ", true, "f", 2},
        {"f(a, {k: 1, ", true, "f", 1},
        {"f(a, # x, y, z", true, "f", 1},
        {"f(g(1, 2), ", true, "f", 1},
        {"f(g(1, ", true, "g", 1},
        {"f(x, (a + ", false, "", 0},
        {"obj.method(", true, "obj.method", 0},
        {"x.y.z(", true, "y.z", 0},
        {".f(", true, "f", 0},
        {"f (1", true, "f", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        LspCallInfo info;
        // The word and bracket behind the cursor must not change the result. The prefixes are
        // ASCII and hold one line, so their size is also the cursor column.
        const std::string text = std::string(c.prefix) + "tail)";
        EXPECT_EQ(lsp_enclosing_call(text, 0, static_cast<int>(std::string(c.prefix).size()), info), c.found) << c.prefix;
        // These two checks run for failed lookups as well, where the info has to read as an empty
        // name and 0.
        EXPECT_EQ(info.callee, c.callee) << c.prefix;
        EXPECT_EQ(info.active_parameter, c.active) << c.prefix;
    }
}

// Label and doc are not escaped here, so they must hold nothing that JSON would escape. The \\n in
// the source is the two-character JSON escape, not a line feed.
std::string markdown(const std::string& label, const std::string& doc) {
    return "{\"contents\":{\"kind\":\"markdown\",\"value\":\"```zevo\\n" + label + "\\n```\\n" + doc + "\"}}";
}

TEST(LspHover, LookupOrder) {
    LspState state;
    lsp_init_state(state, false, LspSink{[](std::string_view) {}});
    const std::string own = "json.parse(x)\nlogging.info(m)\nq is g3d.cube()\nfunc add(a, b) -> number do\nend\n"
                            "limit is 10\nrepeat 2 do\n  inner is 4\nend\nprint(1)\nx = 5\nx is compute()\n"
                            "y is 1\nfunc split_me(a,\n  b) do\nfunc print(s) do\n";
    state.open_documents["file:///own.zevo"] = own;
    state.open_documents["file:///other.zevo"] = "func helper([opts], b) do\nend\n";
    auto hover = [&](int line, int character) { return lsp_hover(state, "file:///own.zevo", own, line, character); };
    const std::string json_parse =
        markdown("json.parse(text)", "Zevo json standard library module member.");
    EXPECT_EQ(hover(0, 0), json_parse);
    EXPECT_EQ(hover(0, 7), json_parse);
    EXPECT_EQ(hover(0, 10), json_parse);
    // The name logging leads to the entry for log, and the label shown is log.info.
    EXPECT_EQ(hover(1, 9), markdown("log.info(message, ...)", "Zevo log standard library module member."));
    // Label and description name the module differently here, graphics3d in one and g3d in the
    // other.
    EXPECT_EQ(hover(2, 10), markdown("graphics3d.cube([size], [center])", "Zevo g3d standard library module member."));
    EXPECT_EQ(hover(3, 6), markdown("add(a, b) -> number", "Zevo function."));
    EXPECT_EQ(hover(5, 1), markdown("limit is 10", "Zevo top-level constant."));
    // A constant inside a do-block is not one: only the inferred type is shown.
    EXPECT_EQ(hover(7, 3),
              "{\"contents\":{\"kind\":\"markdown\",\"value\":\"```zevo\\ninner: number\\n```\\nInferred from `inner is 4`.\"}}");
    // An assignment with = is not listed as a top-level constant, so the inferred type answers; "y
    // is 1" two lines further down is one.
    EXPECT_EQ(hover(10, 0),
              "{\"contents\":{\"kind\":\"markdown\",\"value\":\"```zevo\\nx: number\\n```\\nInferred from `x = 5`.\"}}");
    EXPECT_EQ(hover(12, 0), markdown("y is 1", "Zevo top-level constant."));
    EXPECT_EQ(hover(13, 7), "null");  // a header spread over two lines is not found
    EXPECT_EQ(hover(6, 6), "null");  // on a number
    EXPECT_EQ(hover(40, 0), "null");
    // A script function named like a builtin wins over the catalogue.
    EXPECT_EQ(hover(9, 1), markdown("print(s)", "Zevo function."));
    // The stored document and the text argument both lose the script's own print, so now the
    // catalogue entry answers.
    state.open_documents["file:///own.zevo"] = "print(1)\n";
    EXPECT_NE(lsp_hover(state, "file:///own.zevo", "print(1)\n", 0, 1).find("Writes values with a newline."),
              std::string::npos);
    // Assignments below the cursor are not read.
    EXPECT_EQ(lsp_hover_inferred("z is 1\nw = 2\n", 0, "w"), "null");
}

TEST(LspHover, SignatureHelp) {
    LspState state;
    lsp_init_state(state, false, LspSink{[](std::string_view) {}});
    const std::string text = "func add(a, b) do\nend\nadd(1, \nadd(1, 2, 3, \nf(x, (a + \nprint(\"a, b\", \n";
    state.open_documents["u"] = text;
    auto help = [&](int line, int character) { return lsp_signature_help(state, "u", text, line, character); };
    EXPECT_EQ(help(2, 7), R"j({"signatures":[{"label":"add(a, b)","documentation":"Zevo function.","parameters":[{"label":"a"},{"label":"b"}]}],"activeSignature":0,"activeParameter":1})j");
    // Three commas give index 3, but add has two parameters, so the index stops at 1.
    EXPECT_NE(help(3, 13).find("\"activeParameter\":1}"), std::string::npos);  // clamped to the last
    EXPECT_EQ(help(4, 10), "null");
    EXPECT_EQ(help(2, 0), "null");
    // The comma inside the string is not counted; the one behind it makes the index 1.
    EXPECT_NE(help(5, 14).find("\"activeParameter\":1}"), std::string::npos);
    const std::string unknown = "nobody_knows(1, ";
    // A call is found at column 16, but no function of that name is known, so there is nothing to
    // show.
    EXPECT_EQ(lsp_signature_help(state, "u", unknown, 0, 16), "null");
}

}  // namespace
