/*
 * Drives the language server in process: a test passes message bodies to lsp_handle_message and
 * reads what the server writes to its sink. Server collects those bytes, frames() splits them back
 * into JSON, and TempDir supplies real folders for the workspace index. State lives as long as its
 * Server, so open documents and the index carry over from one send to the next within a test. The
 * tests cover answers and errors, document synchronisation, formatting, completion, and how open
 * texts and indexed files combine under their URIs.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/lsp_completion.h"
#include "lsp/lsp_server.h"
#include "lsp/lsp_workspace.h"
#include "stdlib/core/registry.h"

using namespace zevo::lsp;
namespace fs = std::filesystem;

namespace {

// A server whose output is kept as bytes.
struct Server {
    LspState state;
    std::string out;
    Server() {
        // The sink captures this, so a copied or moved Server would still write into the out of
        // the original object. Pass it by reference, as completion_items does.
        lsp_init_state(state, false, LspSink{[this](std::string_view b) { out.append(b); }});
    }
    // Clearing first means out holds the output of this message alone. The handler's return value
    // is dropped, so tests about stopping call lsp_handle_message directly.
    std::string send(const std::string& body, bool framed = true) {
        out.clear();
        lsp_handle_message(state, body, framed);
        return out;
    }
    // The bodies of the framed messages written by the last send.
    std::vector<nlohmann::json> frames() const {
        std::vector<nlohmann::json> all;
        // Walks the buffer by the announced lengths. With "Content-Length: 52" at p = 0, the blank
        // line is found at 18, the digits are the 2 characters from 16, the body starts at 22 and
        // the next frame at 74. A wrong length therefore breaks the parse or the next header
        // check.
        std::size_t p = 0;
        while (p < out.size()) {
            EXPECT_EQ(out.compare(p, 16, "Content-Length: "), 0);
            std::size_t end = out.find("\r\n\r\n", p);
            std::size_t n = std::stoul(out.substr(p + 16, end - p - 16));
            all.push_back(nlohmann::json::parse(out.substr(end + 4, n)));
            p = end + 4 + n;
        }
        return all;
    }
};

// The length is in bytes, not characters, which matters for the bodies that hold Korean text.
std::string frame(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& name) {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer. The
        // requested name becomes a child of that unique folder, which lets a test choose names
        // with spaces or non-ASCII letters without clashing with another run.
        std::string tmpl = (fs::temp_directory_path() / "zevo_lsp_XXXXXX").string();
        path = fs::path(mkdtemp(tmpl.data())) / name;
        fs::create_directories(path);
    }
    // Removes the parent, because path is only the child of the folder mkdtemp made. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path.parent_path(), ec);
    }
    // Parent folders are made on demand, and binary mode keeps the byte count exact for the size
    // limit tests.
    void write(const std::string& rel, const std::string& text) const {
        fs::path p = path / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
};

TEST(LspDispatch, InitializeAnswersTheFixedCapabilities) {
    Server s;
    // The two sizes belong together: 33 bytes of envelope before the capabilities, 626 of
    // capabilities and the closing brace make 660. A change to the capabilities has to update both
    // numbers.
    EXPECT_EQ(lsp_capabilities().size(), 626u);
    std::string out = s.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"rootUri":null}})");
    EXPECT_EQ(out, "Content-Length: 660\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":" + std::string(lsp_capabilities()) + "}");
    // The id comes back as it was sent, including its escaped quote.
    EXPECT_EQ(s.send(R"({"id":"a\"b","method":"shutdown"})"), frame(R"({"jsonrpc":"2.0","id":"a\"b","result":null})"));
    // An id that is present but null still marks a request, so it gets an answer.
    EXPECT_EQ(s.send(R"({"id":null,"method":"textDocument/hover"})"), frame(R"({"jsonrpc":"2.0","id":null,"result":null})"));
}

TEST(LspDispatch, NotificationsAreNeverAnswered) {
    Server s;
    // No id of its own: a notification, whatever its method or params.
    for (const char* message : {
             R"({"jsonrpc":"2.0","method":"textDocument/hover","params":{}})",
             R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":7}})",
             R"({"jsonrpc":"2.0","method":"$/setTrace","params":{"value":"off","id":"x"}})",
             R"({"jsonrpc":"2.0","method":"nope"})",
             R"({"params":{"id":3},"method":"nope"})",
         })
        EXPECT_EQ(s.send(message), "") << message;
    // The id is found at the top level even when it comes after params, unlike the ids nested
    // inside params above.
    EXPECT_EQ(s.send(R"({"method":"nope","params":{},"id":"c"})"),
              frame(R"({"jsonrpc":"2.0","id":"c","error":{"code":-32601,"message":"method not found"}})"));
}

TEST(LspDispatch, MethodsSpelledWithEscapes) {
    Server s;
    // Writing to the map directly skips didOpen, so no diagnostics are published on the way.
    s.state.open_documents["u"] = "x is 1\n";
    EXPECT_EQ(s.send(R"({"id":5,"jsonrpc":"2.0","method":"textDocument\/formatting","params":{"textDocument":{"uri":"u"}}})"),
              frame(R"({"jsonrpc":"2.0","id":5,"result":[{"range":{"start":{"line":0,"character":0},"end":{"line":1,"character":0}},"newText":"x is 1\n"}]})"));
    s.send(R"({"jsonrpc":"2.0","method":"text\u0044ocument\/didOpen","params":{"textDocument":{"text":"end\n","uri":"file:\/\/\/b.zevo"}}})");
    std::vector<nlohmann::json> f = s.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0]["params"]["uri"], "file:///b.zevo");
    EXPECT_EQ(f[0]["params"]["diagnostics"][0]["message"], "unmatched end");
}

TEST(LspDispatch, UnknownMethodsAndStopping) {
    Server s;
    // -32601 is the JSON-RPC code for an unknown method. It is sent only because the message has
    // an id; the notification below stays silent.
    EXPECT_EQ(s.send(R"({"jsonrpc":"2.0","id":4,"method":"nope"})"),
              frame(R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"method not found"}})"));
    EXPECT_EQ(s.send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})"), "");
    // The return value tells the caller whether to keep reading: true after an ordinary message,
    // false after shutdown and after exit.
    EXPECT_TRUE(lsp_handle_message(s.state, R"({"method":"initialized"})", true));
    EXPECT_FALSE(lsp_handle_message(s.state, R"({"id":2,"method":"shutdown"})", true));
    // Drops the answer to shutdown, so the last check sees only what exit writes.
    s.out.clear();
    EXPECT_FALSE(lsp_handle_message(s.state, R"({"method":"exit"})", true));
    EXPECT_EQ(s.out, "");
}

TEST(LspDispatch, AnIdThatIsNoJsonIsAnsweredInJson) {
    Server s;
    // A raw line feed in a string id must not reach the answer as it is.
    const std::string bodies[] = {"{\"id\":\"sh: abc\n1\",\"method\":\"nope\"}",
                                  R"({"id":"a\q","method":"shutdown"})", R"({"id":00012,"method":"nope"})"};
    // The line feed stays part of the id and is escaped on output, the unknown escape \q loses its
    // backslash, and 00012 loses its leading zeros.
    const nlohmann::json ids[] = {"sh: abc\n1", "aq", 12};
    for (std::size_t i = 0; i < std::size(bodies); ++i) {
        s.send(bodies[i]);
        // frames() uses a strict JSON parser that rejects raw control characters, unknown escapes
        // and leading zeros, so getting past this line already shows that the answer is valid
        // JSON.
        const std::vector<nlohmann::json> answers = s.frames();
        ASSERT_EQ(answers.size(), 1u) << bodies[i];
        EXPECT_EQ(answers[0]["id"], ids[i]) << bodies[i];
    }
}

TEST(LspDispatch, AFailingHandlerAnswersRequestsWithAnInternalError) {
    LspState state;
    std::string out;
    int failures = 0;
    // The first write of each message fails, as a handler that throws would.
    lsp_init_state(state, false, LspSink{[&](std::string_view b) {
                       // Calls with an even count throw and the others pass: call 0 is the normal
                       // answer and is lost, call 1 is the error answer and arrives.
                       if (failures++ % 2 == 0) throw std::runtime_error("boom");
                       out.append(b);
                   }});
    // A failing handler must not end the session, hence true here and for the notification below.
    EXPECT_TRUE(lsp_handle_message(state, R"({"id":6,"method":"textDocument/formatting"})", true));
    EXPECT_EQ(out, frame(R"({"jsonrpc":"2.0","id":6,"error":{"code":-32603,"message":"internal error"}})"));
    out.clear();
    // Starts the count again so that the first write of the next message is the one that fails.
    failures = 0;
    EXPECT_TRUE(lsp_handle_message(
        state, R"({"method":"textDocument/didOpen","params":{"textDocument":{"uri":"u","text":"x"}}})", true));
    // The failed write was the diagnostics. A notification has no id to answer, so no error
    // message follows.
    EXPECT_EQ(out, "");
}

TEST(LspDispatch, BareLines) {
    Server s;
    std::string out = s.send("hello", false);
    ASSERT_EQ(out.back(), '\n');
    EXPECT_EQ(out.rfind("{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":[", 0), 0u);
    // A bare line that is no request is answered with the general completion items under id 1,
    // ended by a line feed instead of being framed.
    EXPECT_EQ(out, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":" + lsp_completion_items(s.state, "") + "}\n");
    // A bare line holding a known request is answered framed.
    EXPECT_EQ(s.send(R"({"id":9,"method":"shutdown"})", false), frame(R"({"jsonrpc":"2.0","id":9,"result":null})"));
}

TEST(LspDispatch, DocumentsPublishDiagnostics) {
    Server s;
    s.send(R"({"method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///a.zevo","text":"end\n"}}})");
    std::vector<nlohmann::json> f = s.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0]["method"], "textDocument/publishDiagnostics");
    EXPECT_EQ(f[0]["params"]["uri"], "file:///a.zevo");
    ASSERT_FALSE(f[0]["params"]["diagnostics"].empty());
    EXPECT_EQ(f[0]["params"]["diagnostics"][0]["message"], "unmatched end");

    // The change is incremental: characters 0 to 3 of "end" are replaced and the line feed after
    // them stays, which gives the "x is 1" line checked below.
    s.send(R"({"method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///a.zevo"},"contentChanges":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":3}},"text":"x is 1"}]}})");
    f = s.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(f[0]["params"]["diagnostics"].empty());
    EXPECT_EQ(s.state.open_documents["file:///a.zevo"], "x is 1\n");

    // Closing publishes an empty list even for a document that was not open, so a client drops
    // whatever it still shows for that URI.
    EXPECT_EQ(s.send(R"({"method":"textDocument/didClose","params":{"textDocument":{"uri":"file:///never"}}})"),
              frame(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":"file:///never","diagnostics":[]}})"));
    // Without a URI there is nothing to store or publish under, so the message is ignored.
    EXPECT_EQ(s.send(R"({"method":"textDocument/didOpen","params":{"textDocument":{"text":"end"}}})"), "");
}

TEST(LspDispatch, FormattingReplacesTheWholeDocument) {
    Server s;
    s.state.open_documents["u"] = "if x then\nprint(1)\nend\n";
    // The first character takes three bytes in UTF-8 but one UTF-16 unit, so the line ends at
    // character 6, not at 8.
    s.state.open_documents["k"] = "\xEA\xB0\x80 is 1";
    struct Case {
        const char* uri;
        const char* expected;
    } cases[] = {
        {"empty", R"([{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"newText":""}])"},
        {"u", R"([{"range":{"start":{"line":0,"character":0},"end":{"line":3,"character":0}},"newText":"if x then\n  print(1)\nend\n"}])"},
        // The end character counts UTF-16 units.
        {"k", "[{\"range\":{\"start\":{\"line\":0,\"character\":0},\"end\":{\"line\":0,\"character\":6}},\"newText\":\"\xEA\xB0\x80 is 1\\n\"}]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.send(std::string(R"({"id":5,"method":"textDocument/formatting","params":{"textDocument":{"uri":")") +
                         c.uri + "\"}}}"),
                  frame(std::string(R"({"jsonrpc":"2.0","id":5,"result":)") + c.expected + "}"))
            << c.uri;
}

// A document that does not lex, or nests deeper than the parser accepts,
// gets an error answer and no edit, at a cost near the text's own size.
TEST(LspDispatch, FormattingRefusesWhatCannotRun) {
    Server s;
    s.state.open_documents["open"] = "x is \"open\n";
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "func f() do\n";
    s.state.open_documents["deep"] = deep;
    const auto ask = [&](const char* uri) {
        return s.send(std::string(R"({"id":7,"method":"textDocument/formatting","params":{"textDocument":{"uri":")") +
                      uri + "\"}}}");
    };
    EXPECT_EQ(ask("deep"),
              frame(R"({"jsonrpc":"2.0","id":7,"error":{"code":-32803,"message":"blocks nested deeper than 1000 levels at line 1001; the file was left unchanged"}})"));
    const std::string open = ask("open");
    // -32803 is the protocol's code for a request that was valid but failed. Only the start of the
    // lexer message is fixed here.
    EXPECT_NE(open.find(R"("error":{"code":-32803,"message":"[Zevo lexer error] line 1: )"), std::string::npos) << open;
    EXPECT_EQ(open.find("newText"), std::string::npos) << open;
}

// Sends a completion request and returns its items. The URI is pasted into the JSON as it is, so
// it must not need escaping.
std::vector<nlohmann::json> completion_items(Server& s, const std::string& uri, int line, int character) {
    s.send(R"({"id":3,"method":"textDocument/completion","params":{"textDocument":{"uri":")" + uri +
           R"("},"position":{"line":)" + std::to_string(line) + ",\"character\":" + std::to_string(character) + "}}}");
    std::vector<nlohmann::json> f = s.frames();
    EXPECT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0]["result"]["isIncomplete"], false);
    return f[0]["result"]["items"].get<std::vector<nlohmann::json>>();
}

TEST(LspCompletion, ModuleMembersAfterADot) {
    Server s;
    // Line by line: two known modules before a dot, a half-typed member, a module after Korean
    // text, an unknown name before a dot, a chain of dots, and a position after an opening
    // parenthesis.
    s.state.open_documents["u"] = "x is json.\nlogging.\ny is json.pa\n\xEA\xB0\x80 is g3d.\nfoo.\na.b.c\njson.parse(\n";
    std::vector<nlohmann::json> items = completion_items(s, "u", 0, 10);
    ASSERT_EQ(items.size(), 27u);
    EXPECT_EQ(items[0].dump(), R"j({"detail":"json.parse(text)","kind":2,"label":"parse"})j");
    // The typed "pa" does not narrow the list: all 27 members come back, as they do right after
    // the dot.
    EXPECT_EQ(completion_items(s, "u", 2, 12), items);
    // Character 99 lies beyond the line and counts as its end.
    EXPECT_EQ(completion_items(s, "u", 1, 99).size(), 10u);
    // Korean text before the dot: the wire character counts UTF-16 units.
    std::vector<nlohmann::json> g3d = completion_items(s, "u", 3, 9);
    ASSERT_EQ(g3d.size(), 10u);
    // The short name g3d lists the members of graphics3d, and the detail shows the full name.
    EXPECT_EQ(g3d[0]["detail"].get<std::string>().rfind("graphics3d.", 0), 0u);

    const std::size_t general = completion_items(s, "u", 0, 0).size();
    EXPECT_GT(general, 28u);
    for (int line : {4, 5, 6, 99}) EXPECT_EQ(completion_items(s, "u", line, 40).size(), general) << line;
}

TEST(LspCompletion, GeneralListOrder) {
    Server s;
    // Only some of these lines may reach the list. inner and deep sit inside blocks, name uses =
    // instead of is, calc is set from a call, and print is already offered as a builtin; none of
    // them appears in the expected tail.
    s.state.open_documents["file:///b.zevo"] =
        "func add(a, b) do\n  inner is 3\nend\nlimit is 10\nname = 5\ncalc is compute()\nfunc print(x) do\nend\n"
        "repeat 3 do\n  deep is 1\nend\nclass Shape\nenum Color\nstruct Point\ns is \"t\"\n";
    // The second add must not appear, since the requested document has already supplied that name.
    s.state.open_documents["file:///a.zevo"] = "func add(q) do\nend\nother is true\n";

    std::vector<nlohmann::json> items = completion_items(s, "file:///b.zevo", 99, 0);
    std::vector<std::string> labels;
    for (const auto& i : items) labels.push_back(i["label"]);

    // Keywords, then modules, then the registered builtins in byte order.
    ASSERT_GE(labels.size(), 51u);
    // Labels 0 to 15 are keywords and 16 to 50 are modules, so the builtins start at 51.
    EXPECT_EQ(labels[0], "is");
    EXPECT_EQ(labels[15], "global");
    EXPECT_EQ(labels[16], "array");
    EXPECT_EQ(labels[50], "llm");
    std::vector<std::string> builtins = ZevoStd::names();
    std::sort(builtins.begin(), builtins.end());
    std::vector<std::string> expected_builtins;
    // A builtin whose name is already among the first 51 labels is left out, so a label is not
    // offered twice.
    for (const std::string& n : builtins)
        if (std::find(labels.begin(), labels.begin() + 51, n) == labels.begin() + 51) expected_builtins.push_back(n);
    std::size_t catalogue_end = 51 + expected_builtins.size();
    ASSERT_GE(labels.size(), catalogue_end);
    EXPECT_EQ(std::vector<std::string>(labels.begin() + 51, labels.begin() + catalogue_end), expected_builtins);
    // Names that more than one source could supply must still show up once.
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "random"), 1);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "print"), 1);

    // Then the request's document, then the others by URI.
    std::vector<std::string> tail;
    for (std::size_t i = catalogue_end; i < items.size(); ++i)
        tail.push_back(items[i]["label"].get<std::string>() + "|" + items[i]["detail"].get<std::string>() + "|" +
                       std::to_string(items[i]["kind"].get<int>()));
    // The last number is the protocol's item kind: 3 function, 7 class, 13 enum, 21 constant, 22
    // struct. a.zevo sorts before b.zevo, yet comes last because the request was for b.zevo.
    EXPECT_EQ(tail, (std::vector<std::string>{"add|func add(a, b) do|3", "limit|limit is 10|21", "Shape|class Shape|7",
                                              "Color|enum Color|13", "Point|struct Point|22", "s|s is \"t\"|21",
                                              "other|other is true|21"}));
}

TEST(LspWorkspace, RootUris) {
    EXPECT_EQ(lsp_root_from_uri("file:///home/u/p"), "/home/u/p");
    // The drive letter keeps the slash in front of it; only %3A is decoded.
    EXPECT_EQ(lsp_root_from_uri("file:///c%3A/work/proj"), "/c:/work/proj");
    // %zz has no hex digits and %4 is cut short, so both stay as written.
    EXPECT_EQ(lsp_root_from_uri("file:///a%20b/%C3%A9/%zz/%4"), "/a b/\xC3\xA9/%zz/%4");
    // A URI of another scheme has no folder, which is reported as an empty root.
    EXPECT_EQ(lsp_root_from_uri("untitled:x"), "");
    // Slash, colon and -._~ stay as they are. Other bytes become upper-case hex, including the
    // percent sign itself.
    EXPECT_EQ(lsp_percent_encode("/a b/\xC3\xA9#%-._~:"), "/a%20b/%C3%A9%23%25-._~:");
}

TEST(LspWorkspace, IndexKeepsScriptFilesWithinTheLimits) {
    TempDir dir("work space \xC3\xA9");
    dir.write("main.zevo", "func main_fn() do\nend\n");
    dir.write("build.zevo", "b is 1\n");
    dir.write("empty.zevo", "");
    // The extension is matched with its case, so this file is not indexed, and neither is the
    // empty one above.
    dir.write("upper.ZEVO", "u is 1\n");
    dir.write("notes.txt", "n is 1\n");
    // Folders with these names are skipped at any depth tried here, while the file build.zevo at
    // the top is kept.
    for (const char* skipped : {".git", "node_modules", "zevo_packages", ".zevo", "dist", "build"})
        dir.write(std::string("sub/") + skipped + "/hidden.zevo", "h is 1\n");
    // The size limit is inclusive: a file of 1048576 bytes is indexed, one byte more is not.
    dir.write("sub/exact.zevo", std::string(1048576, 'x'));
    dir.write("sub/over.zevo", std::string(1048577, 'x'));
    // If the index followed this link, exact.zevo would be listed a second time under linked/.
    fs::create_directory_symlink(dir.path / "sub", dir.path / "linked");

    Server s;
    std::string uri = "file://" + lsp_percent_encode(dir.path.generic_string());
    s.send(R"({"id":1,"method":"initialize","params":{"rootUri":")" + uri + "\"}}");
    std::vector<std::string> keys;
    for (const auto& [k, v] : lsp_all_documents(s.state)) keys.push_back(std::string(k));
    EXPECT_EQ(keys, (std::vector<std::string>{uri + "/build.zevo", uri + "/main.zevo", uri + "/sub/exact.zevo"}));
    EXPECT_NE(uri.find("work%20space%20%C3%A9"), std::string::npos);

    // An open document under an indexed URI is listed once, with its text.
    s.state.open_documents[uri + "/main.zevo"] = "open";
    // The requested document comes first and the rest follow by URI, here build.zevo and then
    // main.zevo, which is why the open text is at position 2.
    DocumentListing listing = lsp_documents_for(s.state, uri + "/sub/exact.zevo");
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing[0].first, uri + "/sub/exact.zevo");
    EXPECT_EQ(listing[2].second, "open");
    // With no requested document, the listing is in plain URI order.
    EXPECT_EQ(lsp_documents_for(s.state, "").front().first, uri + "/build.zevo");
}

TEST(LspWorkspace, CanonicalUris) {
    struct Case {
        const char* uri;
        const char* canonical;
    } cases[] = {
        {"file:///home/u/c++%20tools/a.zevo", "file:///home/u/c%2B%2B%20tools/a.zevo"},
        {"file:///home/u/c%2b%2b%20tools/a.zevo", "file:///home/u/c%2B%2B%20tools/a.zevo"},
        {"file:///x/%ec%9e%91(1)@!$&'*,;=.zevo", "file:///x/%EC%9E%91%281%29%40%21%24%26%27%2A%2C%3B%3D.zevo"},
        {"file:///c%3A/work/a.zevo", "file:///c:/work/a.zevo"},
        {"file:///odd%zz%4", "file:///odd%25zz%254"},
        {"untitled:Untitled-1", "untitled:Untitled-1"},
    };
    // A file URI is decoded and encoded again, so %2b and + both become %2B, and a stray percent
    // sign becomes %25. The second check shows that a canonical URI maps to itself, without which
    // repeated lookups could drift apart.
    for (const Case& c : cases) {
        EXPECT_EQ(lsp_canonical_uri(c.uri), c.canonical) << c.uri;
        EXPECT_EQ(lsp_canonical_uri(c.canonical), c.canonical) << c.uri;
    }
}

// The way some editors spell a file URI: lower-case hex, and the sub-delims
// and "+" left as they are.
std::string editor_uri(const std::string& path) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "file://";
    // unsigned char keeps isalnum defined for bytes above 127 and the shift below from going
    // negative. Byte 0xEC gives 14 and 12, so it is written as %ec.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

TEST(LspWorkspace, OneFileUnderTwoSpellingsCountsOnce) {
    // The Korean folder makes the spellings differ in the case of hex digits, the other one in how
    // + is written.
    for (const char* folder : {"작업 공간", "c++ tools"}) {
        TempDir dir(folder);
        dir.write("lib.zevo", "func greet(name) do\n  return name\nend\n");
        dir.write("main.zevo", "greet(1)\n");
        Server s;
        s.state.workspace_root = dir.path.string();
        lsp_index_workspace(s.state);
        const std::string index_uri = "file://" + lsp_percent_encode(dir.path.generic_string()) + "/main.zevo";
        const std::string lib_uri = "file://" + lsp_percent_encode(dir.path.generic_string()) + "/lib.zevo";
        const std::string open_uri = editor_uri(dir.path.generic_string() + "/main.zevo");
        // If the two spellings were equal, the rest of the test would prove nothing.
        ASSERT_NE(open_uri, index_uri);
        s.send(R"({"method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + open_uri +
               R"(","text":"greet(1)\ngreet(2)\n"}}})");
        // Diagnostics go out under the spelling the client used, not the canonical one.
        EXPECT_EQ(s.frames().at(0)["params"]["uri"], open_uri);

        // The tail shared by the references and rename requests, with the cursor on the first
        // greet. newName matters only to rename.
        const std::string at_greet = R"("params":{"textDocument":{"uri":")" + open_uri +
                                     R"("},"position":{"line":0,"character":1},"newName":"salute"}})";
        nlohmann::json refs, edit;
        s.send(R"({"id":1,"method":"textDocument/references",)" + at_greet);
        refs = s.frames().at(0)["result"];
        // One definition in lib.zevo and two calls in the open text. Counting the copy of
        // main.zevo on disk as well would add a fourth.
        ASSERT_EQ(refs.size(), 3u) << refs.dump();
        EXPECT_EQ(refs[0]["uri"], lib_uri);
        EXPECT_EQ(refs[1]["uri"], open_uri);
        EXPECT_EQ(refs[2]["uri"], open_uri);
        EXPECT_EQ(refs[2]["range"]["start"]["line"], 1);

        s.send(R"({"id":2,"method":"textDocument/rename",)" + at_greet);
        edit = s.frames().at(0)["result"]["changes"];
        // The edits are grouped under two URIs, and the open file appears only under the client's
        // spelling.
        ASSERT_EQ(edit.size(), 2u) << edit.dump();
        EXPECT_EQ(edit[open_uri].size(), 2u);
        EXPECT_EQ(edit[lib_uri].size(), 1u);

        s.send(R"({"id":3,"method":"workspace/symbol","params":{"query":"greet"}})");
        EXPECT_EQ(s.frames().at(0)["result"].size(), 1u);

        // The index's spelling reads the open text too, and closing under
        // either spelling ends the open document.
        s.send(R"({"id":4,"method":"textDocument/definition","params":{"textDocument":{"uri":")" + index_uri +
               R"("},"position":{"line":1,"character":2}}})");
        EXPECT_EQ(s.frames().at(0)["result"]["uri"], lib_uri);
        s.send(R"({"method":"textDocument/didClose","params":{"textDocument":{"uri":")" + index_uri + R"("}}})");
        EXPECT_TRUE(s.state.open_documents.empty());
        s.send(R"({"id":5,"method":"textDocument/references",)" + at_greet);
        // After the close the file on disk counts again: the definition and its one call.
        EXPECT_EQ(s.frames().at(0)["result"].size(), 2u);
    }
}

// Workspace symbols of index files are kept between searches: an open text
// that shadows one, a close and a new indexing must each show through.
TEST(LspWorkspace, WorkspaceSymbolsFollowOpenTextsAndReindexing) {
    TempDir dir("symbols");
    dir.write("a.zevo", "func alpha() do\nend\n");
    Server s;
    const std::string uri = "file://" + lsp_percent_encode(dir.path.generic_string()) + "/a.zevo";
    // Sent a second time further down to make the server index the folder again.
    const std::string init = R"({"id":1,"method":"initialize","params":{"rootUri":"file://)" +
                             lsp_percent_encode(dir.path.generic_string()) + "\"}}";
    s.send(init);
    auto names = [&](const std::string& query) {
        s.send(R"({"id":2,"method":"workspace/symbol","params":{"query":")" + query + "\"}}");
        std::vector<std::string> found;
        // The answer needs a name: looping over a member of the temporary that frames() returns
        // would read it after it is gone.
        const nlohmann::json answer = s.frames().at(0);
        for (const auto& symbol : answer["result"]) found.push_back(symbol["name"]);
        return found;
    };
    using Names = std::vector<std::string>;
    // The query ignores case. Asking again in lower case must find the same symbol when the kept
    // ones are used.
    EXPECT_EQ(names("ALP"), Names{"alpha"});
    EXPECT_EQ(names("alp"), Names{"alpha"});
    s.send(R"({"method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
           R"(","text":"func beta() do\nend\n"}}})");
    // An empty query matches every symbol, so alpha would show up here if the file on disk were
    // not hidden by the open text.
    EXPECT_EQ(names(""), Names{"beta"});
    s.send(R"({"method":"textDocument/didClose","params":{"textDocument":{"uri":")" + uri + R"("}}})");
    EXPECT_EQ(names(""), Names{"alpha"});
    dir.write("a.zevo", "struct gamma\n");
    dir.write("b.zevo", "class delta\nend\n");
    s.send(init);
    // Results follow the order of the files, a.zevo before b.zevo, not the order of the names.
    EXPECT_EQ(names(""), (Names{"gamma", "delta"}));
}

TEST(LspWorkspace, IndexStopsAtThreeHundredFiles) {
    TempDir dir("many");
    for (int i = 0; i < 301; ++i) dir.write("f" + std::to_string(i) + ".zevo", "x is 1\n");
    // Empty files are not indexed, so they neither appear in the 300 nor push the count beyond it.
    for (int i = 0; i < 5; ++i) dir.write("e" + std::to_string(i) + ".zevo", "");
    Server s;
    s.state.workspace_root = dir.path.string();
    lsp_index_workspace(s.state);
    EXPECT_EQ(s.state.workspace_index.size(), 300u);
    // Indexing a folder that does not exist must empty the index, not leave the 300 earlier
    // entries in place.
    s.state.workspace_root = (dir.path / "missing").string();
    lsp_index_workspace(s.state);
    EXPECT_TRUE(s.state.workspace_index.empty());
}

}  // namespace
