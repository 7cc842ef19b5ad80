/*
 * Sends whole JSON-RPC requests through lsp_handle_message and looks at the bytes that come back.
 * The table test compares complete framed answers, so field order and spacing count; the last test
 * searches the answer for the part that depends on the position. Each request runs against a new
 * state with one open document, and the state's sink collects the output. The params are built as
 * raw strings, so their braces have to balance by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "lsp/lsp_server.h"

using namespace zevo::lsp;

namespace {

// The length counts the bytes of the body, not its characters.
std::string frame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One request through the dispatch against one open document, the exact
// bytes written back.
std::string ask(const std::string& text, const std::string& method, const std::string& params) {
    LspState state;
    std::string out;
    // Output is appended, so an answer written in several pieces still compares as one string.
    lsp_init_state(state, false, LspSink{[&](std::string_view b) { out.append(b); }});
    state.open_documents["file:///d.zevo"] = text;
    // The params are spliced in unchanged and must already be complete JSON. The id 11 has to
    // match the one in the expected answers.
    lsp_handle_message(state, R"({"jsonrpc":"2.0","id":11,"method":")" + method + R"(","params":)" + params + "}", true);
    return out;
}

// The outer object is left open so that a case can add members. A case that needs nothing more
// appends one closing brace.
const std::string kDoc = R"({"textDocument":{"uri":"file:///d.zevo"})";

// The brace cut from kDoc closes textDocument and is written again by the next piece, so the
// result is a closed object. Cases that need a further member, such as newName, cut the last brace
// in turn and append their own ending.
std::string at(int line, int character) {
    return kDoc.substr(0, kDoc.size() - 1) + R"(},"position":{"line":)" + std::to_string(line) +
           ",\"character\":" + std::to_string(character) + "}}";
}

TEST(LspFeatureDispatch, ExactAnswers) {
    struct Case {
        const char* name;
        std::string text, method, params, result;
    } cases[] = {
        {"hover on a module member", "y is json.parse(x)\n", "textDocument/hover", at(0, 12),
         R"({"contents":{"kind":"markdown","value":"```zevo\njson.parse(text)\n```\nZevo json standard library module member."}})"},
        {"signature help", "func add(a, b) do\nend\nadd(1, ", "textDocument/signatureHelp", at(2, 7),
         R"j({"signatures":[{"label":"add(a, b)","documentation":"Zevo function.","parameters":[{"label":"a"},{"label":"b"}]}],"activeSignature":0,"activeParameter":1})j"},
        {"document symbols", "struct P\n", "textDocument/documentSymbol", kDoc + "}",
         R"([{"name":"P","kind":23,"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":8}},"selectionRange":{"start":{"line":0,"character":7},"end":{"line":0,"character":8}}}])"},
        {"workspace symbols", "Enum_Pool is 3\n", "workspace/symbol", R"({"query":"pOOl"})",
         R"([{"name":"Enum_Pool","kind":14,"location":{"uri":"file:///d.zevo","range":{"start":{"line":0,"character":0},"end":{"line":0,"character":9}}},"containerName":"file:///d.zevo"}])"},
        {"semantic tokens", "func main() do\n  x is 1 # c\nend", "textDocument/semanticTokens/full", kDoc + "}",
         R"({"data":[0,0,4,0,0,0,5,4,1,3,0,4,1,9,0,0,1,1,9,0,0,2,2,0,0,1,2,1,5,0,0,2,2,0,0,0,3,1,6,0,0,2,3,8,0,1,0,3,0,0]})"},
        {"hover on blank space", "   \n", "textDocument/hover", at(0, 1), "null"},
        {"definition", "total(1)\nfunc total(x) do\nend\n", "textDocument/definition", at(0, 2),
         R"({"uri":"file:///d.zevo","range":{"start":{"line":1,"character":5},"end":{"line":1,"character":10}}})"},
        {"definition of an undeclared builtin", "print(1)\n", "textDocument/definition", at(0, 2), "null"},
        {"references ignore the context", "x is x\n", "textDocument/references",
         at(0, 0).substr(0, at(0, 0).size() - 1) + R"(,"context":{"includeDeclaration":false}})",
         R"([{"uri":"file:///d.zevo","range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}}},)"
         R"({"uri":"file:///d.zevo","range":{"start":{"line":0,"character":5},"end":{"line":0,"character":6}}}])"},
        {"rename", "x is 1\n", "textDocument/rename", at(0, 1).substr(0, at(0, 1).size() - 1) + R"(,"newName":"y"})",
         R"({"changes":{"file:///d.zevo":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},"newText":"y"}]}})"},
        {"rename to an invalid name", "x is 1\n", "textDocument/rename",
         at(0, 1).substr(0, at(0, 1).size() - 1) + R"(,"newName":"2x"})", "null"},
        {"code actions ignore the range", "if ready then\n  go()\n", "textDocument/codeAction",
         kDoc + R"(,"range":{"start":{"line":40,"character":0},"end":{"line":40,"character":0}},"context":{"diagnostics":[]}})",
         R"([{"title":"Insert missing end","kind":"quickfix","edit":{"changes":{"file:///d.zevo":[{"range":{"start":{"line":2,"character":0},"end":{"line":2,"character":0}},"newText":"end\n"}]}}}])"},
    };
    // The comparison covers the complete output, so a second message sent for the same request
    // would fail the case as well.
    for (const Case& c : cases)
        EXPECT_EQ(ask(c.text, c.method, c.params), frame(R"({"jsonrpc":"2.0","id":11,"result":)" + c.result + "}"))
            << c.name;
}

TEST(LspFeatureDispatch, PositionsAfterNonAsciiTextCountUtf16Units) {
    // Character 10 is just behind the comma; as a byte count it would stop inside the string.
    std::string out = ask("print(\"\xEA\xB0\x80\", 2)", "textDocument/signatureHelp", at(0, 10));
    // The closing brace in the search text ends the number, so an index such as 12 cannot match.
    EXPECT_NE(out.find("\"activeParameter\":1}"), std::string::npos) << out;
    // Character 12 is the "s" of json. Taken as a byte offset it would be the space before json,
    // because the syllable has three bytes but counts as one unit, and no word would be found
    // there.
    out = ask("s is \"\xEA\xB0\x80\" + json.parse(t)", "textDocument/hover", at(0, 12));
    EXPECT_NE(out.find("json.parse(text)"), std::string::npos) << out;
}

}  // namespace
