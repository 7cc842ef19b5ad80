// Language-server latency, measured in process through the message handler
// with answers discarded: didChange on a 5,000-line document up to its
// published diagnostics, completion of module members and of the general
// list with 300 indexed workspace files, hover on a builtin name and
// workspace/symbol over 300 indexed files of about 100 KB, and semantic
// tokens of a 1 MiB document; references and rename of a common word over
// the 300 large files, and code actions on a 5,000-line document. Each call is timed alone; the p50_ms and
// p95_ms counters are over those calls.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lsp/lsp_fields.h"
#include "lsp/lsp_server.h"
#include "lsp/lsp_workspace.h"

namespace fs = std::filesystem;
using namespace zevo::lsp;

namespace {

// Eight lines per function: a valid script, so every check runs the type
// checker as well.
std::string script(int functions, const std::string& prefix) {
    std::string s;
    for (int i = 0; i < functions; ++i) {
        // The prefix keeps names apart between files: script(25, "17_") defines f_17_0 to f_17_24,
        // each with its own value_ line.
        std::string n = prefix + std::to_string(i);
        s += "func f_" + n + "(a, b) do\n  total is a + b\n  if total > 10 then\n    print(\"big\", total)\n  end\n"
             "  return total\nend\nvalue_" + n + " is f_" + n + "(1, 2)\n";
    }
    return s;
}

// A language server whose sink counts the bytes of each answer and drops them. The sink captures
// this, so a Server must stay where it was built and not be copied or moved.
struct Server {
    LspState state;
    std::size_t written = 0;
    Server() {
        lsp_init_state(state, false, LspSink{[this](std::string_view b) { written += b.size(); }});
    }
};

// Sorts the caller's samples in place and picks by index, without interpolation. 60 samples give
// index 30 for p50 and 57 for p95; with 20 samples p95 is index 19, the slowest call.
void record_percentiles(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    // With no samples, ms.size() - 1 would wrap around and the indexing would read past the end.
    if (ms.empty()) return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

// Runs call once per iteration with its own clock reading, because the library's own time is an
// average and cannot give percentiles. The duration is computed before push_back runs, so growth
// of the vector stays out of the samples.
template <class Call>
void timed(benchmark::State& state, Call&& call) {
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        call();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    record_percentiles(state, ms);
}

// The text is escaped because it becomes a JSON string; the uri goes in as it stands, so callers
// must pass one that needs no escaping.
std::string open_message(const std::string& uri, const std::string& text) {
    return R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
           R"(","languageId":"zevo","version":1,"text":")" + lsp_json_escape(text) + "\"}}}";
}

// Line and character count from zero, as the protocol has it.
std::string completion_message(const std::string& uri, int line, int character) {
    return R"({"jsonrpc":"2.0","id":7,"method":"textDocument/completion","params":{"textDocument":{"uri":")" + uri +
           R"("},"position":{"line":)" + std::to_string(line) + ",\"character\":" + std::to_string(character) + "}}}";
}

void BM_DidChangeToDiagnostics(benchmark::State& state) {
    Server s;
    const std::string uri = "file:///bench/big.zevo";
    // 625 functions of eight lines make the 5000 lines. Opening the document happens before the
    // timed calls.
    lsp_handle_message(s.state, open_message(uri, script(625, "")), true);
    // Typing one character and deleting it again, alternately.
    const std::string insert =
        R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
        R"(","version":2},"contentChanges":[{"range":{"start":{"line":2500,"character":9},"end":{"line":2500,"character":9}},"rangeLength":0,"text":"x"}]}})";
    const std::string remove =
        R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
        R"(","version":3},"contentChanges":[{"range":{"start":{"line":2500,"character":9},"end":{"line":2500,"character":10}},"rangeLength":1,"text":""}]}})";
    // Flipped before it is read, so the first timed call sends insert, the second remove, and so
    // on.
    bool flip = false;
    timed(state, [&] {
        lsp_handle_message(s.state, (flip = !flip) ? insert : remove, true);
    });
}
BENCHMARK(BM_DidChangeToDiagnostics)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_CompletionMembers(benchmark::State& state) {
    Server s;
    const std::string uri = "file:///bench/big.zevo";
    lsp_handle_message(s.state, open_message(uri, script(625, "") + "x is json.\n"), true);
    const std::string request = completion_message(uri, 5000, 10);
    timed(state, [&] { lsp_handle_message(s.state, request, true); });
}
BENCHMARK(BM_CompletionMembers)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_CompletionGeneralList300Files(benchmark::State& state) {
    // mkdtemp overwrites the six X characters in place, so the template must be a writable string;
    // afterwards it holds the real folder name.
    std::string tmpl = (fs::temp_directory_path() / "zevo_lspbench_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path root(tmpl);
    // 300 files of 200 lines each, in a few folders.
    for (int f = 0; f < 300; ++f) {
        // The remainder spreads the files over ten folders, 30 in each.
        fs::path dir = root / ("pkg" + std::to_string(f % 10));
        fs::create_directories(dir);
        // The temporary stream closes at the end of this statement, so each file is fully written
        // before the server starts indexing.
        std::ofstream(dir / ("m" + std::to_string(f) + ".zevo")) << script(25, std::to_string(f) + "_");
    }
    {
        // The inner block ends the server's life before the folder it indexed is removed.
        Server s;
        lsp_handle_message(s.state,
                           R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"rootUri":"file://)" +
                               lsp_percent_encode(root.generic_string()) + "\"}}",
                           true);
        const std::string uri = "file:///bench/open.zevo";
        lsp_handle_message(s.state, open_message(uri, script(625, "")), true);
        const std::string request = completion_message(uri, 10, 0);
        timed(state, [&] { lsp_handle_message(s.state, request, true); });
        // Shows how many files the index really held, so a time measured over an incomplete
        // workspace can be recognised.
        state.counters["indexed"] = static_cast<double>(s.state.workspace_index.size());
    }
    // With an error code, a failed removal does not throw and end the whole benchmark run.
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_CompletionGeneralList300Files)->Iterations(30)->Unit(benchmark::kMillisecond);

// A workspace of 300 files of about 100 KB each, indexed by initialize;
// removed when the program ends.
struct LargeWorkspace {
    // Stays empty when no temporary folder could be made; the destructor checks this before it
    // deletes anything.
    fs::path root;
    LargeWorkspace() {
        std::string tmpl = (fs::temp_directory_path() / "zevo_lspbench_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return;
        root = tmpl;
        for (int f = 0; f < 300; ++f) {
            fs::path dir = root / ("pkg" + std::to_string(f % 10));
            fs::create_directories(dir);
            // 700 functions of roughly 140 bytes each give the 100 KB.
            std::ofstream(dir / ("m" + std::to_string(f) + ".zevo")) << script(700, std::to_string(f) + "_");
        }
    }
    ~LargeWorkspace() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
    // Each benchmark calls this on its own new Server before timing, so indexing the files is
    // never part of the samples.
    void initialize(Server& s) const {
        lsp_handle_message(s.state,
                           R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"rootUri":"file://)" +
                               lsp_percent_encode(root.generic_string()) + "\"}}",
                           true);
    }
};

// Writing 300 large files is slow, so they are made on first use and shared by the hover, symbol,
// references and rename benchmarks. The reference is const because all of them must find the same
// files.
const LargeWorkspace& large_workspace() {
    static const LargeWorkspace w;
    return w;
}

void BM_HoverBuiltin300LargeFiles(benchmark::State& state) {
    Server s;
    large_workspace().initialize(s);
    const std::string uri = "file:///bench/open.zevo";
    lsp_handle_message(s.state, open_message(uri, "print(1)\n"), true);
    // Character 2 falls inside the word "print" of the opened document.
    const std::string request = R"({"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{"textDocument":{"uri":")" +
                                uri + R"("},"position":{"line":0,"character":2}}})";
    timed(state, [&] { lsp_handle_message(s.state, request, true); });
    // The lambda is called at once, after the timed calls, and adds up the sizes of the index
    // entries in MiB.
    state.counters["indexed_mib"] = [&] {
        double bytes = 0;
        for (const auto& [k, v] : s.state.workspace_index) bytes += static_cast<double>(v.size());
        return bytes / 1048576.0;
    }();
}
BENCHMARK(BM_HoverBuiltin300LargeFiles)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_WorkspaceSymbol300LargeFiles(benchmark::State& state) {
    Server s;
    large_workspace().initialize(s);
    // Beyond the function numbered 3 in file m17, the names f_17_30 to f_17_39 and f_17_300 to
    // f_17_399 also begin with this text, 111 in all.
    const std::string request = R"({"jsonrpc":"2.0","id":9,"method":"workspace/symbol","params":{"query":"f_17_3"}})";
    timed(state, [&] { lsp_handle_message(s.state, request, true); });
}
BENCHMARK(BM_WorkspaceSymbol300LargeFiles)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_SemanticTokens1MiB(benchmark::State& state) {
    Server s;
    const std::string uri = "file:///bench/tokens.zevo";
    // Each block takes the current text size as its prefix. The size only grows, so no two blocks
    // define the same names; the loop stops at the first size of 1 MiB or more.
    std::string text;
    while (text.size() < 1048576) text += script(100, std::to_string(text.size()) + "_");
    lsp_handle_message(s.state, open_message(uri, text), true);
    const std::string request =
        R"({"jsonrpc":"2.0","id":10,"method":"textDocument/semanticTokens/full","params":{"textDocument":{"uri":")" +
        uri + R"("}}})";
    timed(state, [&] { lsp_handle_message(s.state, request, true); });
}
BENCHMARK(BM_SemanticTokens1MiB)->Iterations(30)->Unit(benchmark::kMillisecond);

// Builds a request for a method that takes a document position. extra is pasted into params right
// behind the position object, so when not empty it must start with a comma.
std::string position_request(int id, const std::string& method, const std::string& uri, int line, int character,
                             const std::string& extra = "") {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
           R"(","params":{"textDocument":{"uri":")" + uri + R"("},"position":{"line":)" + std::to_string(line) +
           ",\"character\":" + std::to_string(character) + "}" + extra + "}}";
}

// "total" occurs three times in every function of the large files.
void BM_ReferencesCommonWord300LargeFiles(benchmark::State& state) {
    Server s;
    large_workspace().initialize(s);
    const std::string uri = "file:///bench/open.zevo";
    lsp_handle_message(s.state, open_message(uri, "total is 1\n"), true);
    const std::string request = position_request(12, "textDocument/references", uri, 0, 1,
                                                 R"(,"context":{"includeDeclaration":true})");
    // Taken after initialize and didOpen, so their output is left out; the difference divided by
    // the iterations is the mean output per request.
    std::size_t before = s.written;
    timed(state, [&] { lsp_handle_message(s.state, request, true); });
    state.counters["answer_mib"] =
        static_cast<double>(s.written - before) / static_cast<double>(state.iterations()) / 1048576.0;
}
BENCHMARK(BM_ReferencesCommonWord300LargeFiles)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_RenameCommonWord300LargeFiles(benchmark::State& state) {
    Server s;
    large_workspace().initialize(s);
    const std::string uri = "file:///bench/open.zevo";
    lsp_handle_message(s.state, open_message(uri, "total is 1\n"), true);
    const std::string request =
        position_request(13, "textDocument/rename", uri, 0, 1, R"(,"newName":"grand_total")");
    // By the protocol a rename answers with edits for the client to apply. Here they are
    // discarded, so each iteration asks the same question again.
    timed(state, [&] { lsp_handle_message(s.state, request, true); });
}
BENCHMARK(BM_RenameCommonWord300LargeFiles)->Iterations(20)->Unit(benchmark::kMillisecond);

// Every quick-fix family has something to find in the document.
void BM_CodeActions5000Lines(benchmark::State& state) {
    Server s;
    const std::string uri = "file:///bench/actions.zevo";
    std::string text;
    // Each round adds ten lines, so 500 rounds make the 5000; the number in the h_, p_ and f_
    // names keeps those apart.
    for (int i = 0; i < 500; ++i) {
        const std::string n = std::to_string(i);
        text += "h_" + n + " is auth_bearer(token)\nlog_info(msg, h_" + n + ")\nresult is tool_call(spec)\n"
                "p_" + n + " is {}\nok is python_call(f, [1])\nr is http_post(url, body)\nfunc f_" + n +
                "(a) do\n  return a + 1\nend\nprint(\"done\")\n";
    }
    // This block is opened on the last line and has no matching end.
    text += "if open then\n";
    lsp_handle_message(s.state, open_message(uri, text), true);
    // The range is empty at the start of the document and the diagnostics list is empty, so the
    // request itself points to no problem.
    const std::string request = R"({"jsonrpc":"2.0","id":14,"method":"textDocument/codeAction","params":{"textDocument":{"uri":")" +
                                uri + R"("},"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"context":{"diagnostics":[]}}})";
    timed(state, [&] { lsp_handle_message(s.state, request, true); });
}
BENCHMARK(BM_CodeActions5000Lines)->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
