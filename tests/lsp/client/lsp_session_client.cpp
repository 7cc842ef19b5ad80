// The language server driven as an editor drives it: the real engine with
// --lsp on two pipes, answers read under a deadline and parsed as JSON.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Bounds one wait, not a whole test: each byte read may take this long, and so may the engine's
// exit in wait_status().
constexpr int kDeadlineMs = 5000;

// Owns the child process and the parent's ends of three pipes. Tests write with send() or
// write_raw(), read answers with next() or line(), and finish with wait_status(), which closes the
// input and reaps the child. error_output() belongs after that, when the engine can write no more.
class Engine {
public:
    explicit Engine(const std::vector<std::string>& extra = {}) {
        // A server that died must fail the test, not end this process.
        signal(SIGPIPE, SIG_IGN);
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            // The child must drop its copy of in[1] as well: a write end left open in the engine
            // itself would keep its standard input from ever ending.
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
            std::vector<std::string> args{ZEVO_ENGINE_PATH};
            args.insert(args.end(), extra.begin(), extra.end());
            args.push_back("--lsp");
            std::vector<char*> argv;
            // The pointers are taken after args is complete, because a later push_back could move
            // the strings.
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached when execv fails. _exit skips the exit handlers and stream buffers copied
            // from the test process, and wait_status() then returns 127.
            _exit(127);
        }
        // Without the parent's copies of the write ends, the engine's exit ends both output
        // streams; output_ends() relies on that.
        close(in[0]);
        close(out[1]);
        close(err[1]);
        to_ = in[1];
        from_ = out[0];
        err_ = err[0];
        // error_output() reads until nothing is left, which on a blocking pipe would hang while
        // the engine still runs.
        fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    // A child not yet reaped, after an exception or a missed deadline, is killed and waited for,
    // so it neither outlives the test nor stays a zombie.
    ~Engine() {
        close_input();
        if (from_ >= 0) close(from_);
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(err_);
    }

    void write_raw(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(to_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) throw std::runtime_error("write to engine failed");
            done += static_cast<std::size_t>(n);
        }
    }
    // The length counts the bytes of the body, not its characters, and leaves out the header.
    void send(const std::string& body, const char* eol = "\r\n") {
        write_raw("Content-Length: " + std::to_string(body.size()) + eol + eol + body);
    }
    // Ends the engine's standard input. Resetting to_ lets wait_status() and the destructor call
    // this again after a test has already done so.
    void close_input() {
        if (to_ >= 0) close(to_);
        to_ = -1;
    }
    void close_output() {
        close(from_);
        from_ = -1;
    }

    // The next framed message, within the deadline.
    json next() {
        // Reading a byte at a time stops exactly at the blank line, so nothing of the following
        // message is consumed and lost.
        std::string header;
        while (header.size() < 4 || header.compare(header.size() - 4, 4, "\r\n\r\n") != 0) header += byte();
        EXPECT_EQ(header.rfind("Content-Length: ", 0), 0u) << header;
        // "Content-Length: " is 16 characters long, and stoul stops at the carriage return behind
        // the digits.
        std::size_t n = std::stoul(header.substr(16));
        std::string body;
        while (body.size() < n) body += byte();
        return json::parse(body);
    }
    // A raw line of standard output (bare-line answers).
    std::string line() {
        std::string l;
        for (char c = byte(); c != '\n'; c = byte()) l += c;
        return l;
    }
    // True when standard output ends with no further byte.
    bool output_ends() {
        char c;
        return read_within(&c) == 0;
    }
    // The input is closed first because an engine that got no shutdown request ends at end of
    // input. The result is the exit code, or 128 plus the signal number, so 139 for signal 11.
    // After the deadline it is -1, and waited_ stays false so that the destructor kills the child.
    int wait_status() {
        close_input();
        int status = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        // waitpid has no timeout of its own, hence WNOHANG in a loop with pauses of 10 ms.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "engine did not end";
                return -1;
            }
            poll(nullptr, 0, 10);
        }
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string error_output() {
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(err_, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
        return all;
    }

private:
    ssize_t read_within(char* c) {
        pollfd p{from_, POLLIN, 0};
        if (poll(&p, 1, kDeadlineMs) <= 0) throw std::runtime_error("no answer within the deadline");
        return ::read(from_, c, 1);
    }
    char byte() {
        char c;
        if (read_within(&c) != 1) throw std::runtime_error("output ended early");
        return c;
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1, err_ = -1;
    // Once the child is reaped its pid may be given to another process, so the destructor must not
    // signal it.
    bool waited_ = false;
};

// params is pasted in as raw JSON and must already be escaped. request(8, "textDocument/hover")
// gives {"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{}}.
std::string request(int id, const std::string& method, const std::string& params = "{}") {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" + params + "}";
}

const std::string kShutdown = request(90, "shutdown");

// The body {} of the first frame names no method and gets no answer, or next() would return that
// before id 1. output_ends() is checked while the input is still open, so the shutdown request
// alone has to end the engine's output.
TEST(LspSession, HeadersWithCrLfOrLfAndExtraHeaderLines) {
    Engine e;
    e.write_raw("Content-Length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}");
    std::string init = request(1, "initialize");
    e.write_raw("Content-Length: " + std::to_string(init.size()) + "\nContent-Type: x\n\n" + init);
    json answer = e.next();
    EXPECT_EQ(answer["id"], 1);
    EXPECT_TRUE(answer["result"]["capabilities"]["hoverProvider"]);
    e.send(kShutdown);
    EXPECT_EQ(e.next()["id"], 90);
    EXPECT_TRUE(e.output_ends());
    EXPECT_EQ(e.wait_status(), 0);
}

TEST(LspSession, HeaderFieldsInAnyOrderAndCase) {
    Engine e;
    const std::string hover = request(3, "textDocument/hover");
    const std::string n = std::to_string(hover.size());
    // The length comes after another field, in lower case, in upper case without a blank behind
    // the colon, and after a value with a colon of its own under bare line feeds.
    const std::string heads[] = {
        "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: " + n + "\r\n\r\n",
        "content-length: " + n + "\r\n\r\n",
        "CONTENT-LENGTH:" + n + "\r\nX-Other: 1\r\n\r\n",
        "X-Trace: a:b\nContent-Length: " + n + "\n\n",
    };
    for (const std::string& head : heads) {
        e.write_raw(head + hover);
        EXPECT_EQ(e.next()["id"], 3) << head;
    }
    // An encoder that writes "/" as "\/" names the same method.
    e.send(R"({"jsonrpc":"2.0","id":7,"method":"textDocument\/hover","params":{}})");
    json escaped = e.next();
    EXPECT_EQ(escaped["id"], 7);
    EXPECT_TRUE(escaped.contains("result")) << escaped.dump();
    // A header block without a length is skipped; the next answer is still
    // the first byte on standard output, so nothing unframed came before it.
    e.write_raw("Content-Type: x\r\n\r\n");
    e.send(kShutdown);
    EXPECT_EQ(e.next()["id"], 90);
    EXPECT_TRUE(e.output_ends());
    EXPECT_EQ(e.wait_status(), 0);
    EXPECT_NE(e.error_output().find("no Content-Length header"), std::string::npos);
}

// Neither notification carries an id of its own, so neither may be answered. Had one been, next()
// would return that message instead of id 90.
TEST(LspSession, ACancelAfterTheAnswerIsNotAnswered) {
    Engine e;
    e.send(request(5, "textDocument/references"));
    EXPECT_EQ(e.next()["id"], 5);
    e.send(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":5}})");
    e.send(R"({"jsonrpc":"2.0","method":"$/unknownNotification","params":{"id":6}})");
    e.send(kShutdown);
    EXPECT_EQ(e.next()["id"], 90);
    EXPECT_TRUE(e.output_ends());
    EXPECT_EQ(e.wait_status(), 0);
}

TEST(LspSession, PipelinedAndChunkedWrites) {
    Engine e;
    std::string all;
    for (int id = 1; id <= 3; ++id) {
        std::string body = request(id, "textDocument/hover");
        all += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    // All three frames go out in one write, so the engine must keep what follows the first body
    // for its later reads.
    e.write_raw(all);
    for (int id = 1; id <= 3; ++id) EXPECT_EQ(e.next()["id"], id);
    // One message a byte at a time.
    std::string body = request(4, "textDocument/hover");
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (char c : framed) e.write_raw(std::string(1, c));
    EXPECT_EQ(e.next()["id"], 4);
    // A line that is no header gets its answer as one line of JSON without framing, which is why
    // line() reads it and not next().
    e.write_raw("\r\n\r\nhello\n");
    std::string bare = e.line();
    json list = json::parse(bare);
    EXPECT_EQ(list["id"], 1);
    EXPECT_EQ(list["result"][0]["label"], "is");
    e.close_input();
    EXPECT_TRUE(e.output_ends());
    EXPECT_EQ(e.wait_status(), 0);
}

// The request is 66 bytes long while its header promises 500, so the body can be finished only by
// the end of input.
TEST(LspSession, EndOfInputInsideABody) {
    Engine e;
    e.write_raw("Content-Length: 500\r\n\r\n" + request(8, "textDocument/hover"));
    e.close_input();
    // What arrived is handled, then the loop ends normally.
    EXPECT_EQ(e.next()["id"], 8);
    EXPECT_TRUE(e.output_ends());
    EXPECT_EQ(e.wait_status(), 0);
}

// 2147483648 is one more than the largest signed 32-bit integer, and twenty nines exceed 64 bits.
// Each bad block must disappear together with its Content-Type line and cost one line of standard
// error: five blocks, five lines, and none from the good requests.
TEST(LspSession, BadLengthsSkipTheirHeaderBlock) {
    Engine e;
    for (const char* bad : {"abc", "-5", "2147483648", "99999999999999999999", ""})
        e.write_raw(std::string("Content-Length: ") + bad + "\r\nContent-Type: x\r\n\r\n");
    e.send(request(2, "textDocument/hover"));
    EXPECT_EQ(e.next()["id"], 2);
    e.send(kShutdown);
    e.next();
    EXPECT_EQ(e.wait_status(), 0);
    std::string err = e.error_output();
    std::size_t lines = 0;
    for (char c : err) lines += c == '\n';
    EXPECT_EQ(lines, 5u) << err;
}

TEST(LspSession, LargeDocumentAndAVanishedClient) {
    Engine e;
    std::string text;
    // The line is pasted into a JSON string, so its quotes, accent and line feed are already
    // written as JSON escapes.
    const std::string line = "# " + std::string(1000, 'x') + " \\\"q\\\" \\u00e9\\n";
    while (text.size() < 5 * 1024 * 1024) text += line;
    e.send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///big.zevo","text":")" +
           text + R"("}}})");
    json published = e.next();
    EXPECT_EQ(published["method"], "textDocument/publishDiagnostics");
    EXPECT_EQ(published["params"]["uri"], "file:///big.zevo");
    EXPECT_EQ(published["params"]["diagnostics"], json::array());
    // The reader goes away; answers written afterwards must not kill the server.
    e.close_output();
    for (int id = 1; id <= 20; ++id) e.send(request(id, "textDocument/hover"));
    EXPECT_EQ(e.wait_status(), 0);
}

TEST(LspSession, WorkspaceUnderAPathWithABlankAndAnAccent) {
    // mkdtemp overwrites the XXXXXX in place and therefore needs the string's own writable buffer.
    std::string tmpl = (fs::temp_directory_path() / "zevo_lsp_XXXXXX").string();
    fs::path root = fs::path(mkdtemp(tmpl.data())) / "my proj \xC3\xA9";
    fs::create_directories(root / "lib");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // engine starts.
    std::ofstream(root / "lib" / "shapes.zevo") << "func area_of(s) do\nend\nlimit is 10\n";

    Engine e;
    std::string uri = "file://" + root.generic_string();
    std::string encoded;
    for (char c : uri) {
        // The accent's bytes may be negative as plain char, which isalnum does not accept and %02X
        // would print too wide. As unsigned values they become %C3 and %A9.
        unsigned char u = static_cast<unsigned char>(c);
        if (isalnum(u) || std::string("-./:_~").find(c) != std::string::npos) encoded += c;
        else {
            char buf[4];
            snprintf(buf, sizeof buf, "%%%02X", u);
            encoded += buf;
        }
    }
    e.send(request(1, "initialize", R"({"rootUri":")" + encoded + R"("})"));
    e.next();
    // none.zevo was never opened, so area_of and limit have to come from the files under rootUri.
    e.send(request(2, "textDocument/completion", R"({"textDocument":{"uri":"file:///none.zevo"},"position":{"line":0,"character":0}})"));
    json items = e.next()["result"]["items"];
    json area, limit;
    for (const json& item : items) {
        if (item["label"] == "area_of") area = item;
        if (item["label"] == "limit") limit = item;
    }
    // dump() writes the keys sorted by name, which fixes the order compared here. In the
    // protocol's completion kinds 3 is Function and 21 is Constant; symbol kinds are numbered
    // differently, so the same function is 12 further down.
    EXPECT_EQ(area.dump(), R"j({"detail":"func area_of(s) do","kind":3,"label":"area_of"})j");
    EXPECT_EQ(limit.dump(), R"({"detail":"limit is 10","kind":21,"label":"limit"})");

    // The indexed file's declarations reach symbols and hover, under its encoded URI.
    const std::string file_uri = encoded + "/lib/shapes.zevo";
    EXPECT_NE(file_uri.find("my%20proj%20%C3%A9"), std::string::npos);
    e.send(request(3, "workspace/symbol", R"({"query":"AREA"})"));
    json symbols = e.next()["result"];
    ASSERT_EQ(symbols.size(), 1u) << symbols.dump();
    EXPECT_EQ(symbols[0]["location"]["uri"], file_uri);
    EXPECT_EQ(symbols[0]["kind"], 12);
    e.send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///use.zevo","text":"area_of(1)\n"}}})");
    // Takes the diagnostics that didOpen brings, which would otherwise be read as the hover
    // answer.
    e.next();
    e.send(request(4, "textDocument/hover", R"({"textDocument":{"uri":"file:///use.zevo"},"position":{"line":0,"character":2}})"));
    EXPECT_EQ(e.next()["result"]["contents"]["value"], "```zevo\narea_of(s)\n```\nZevo function.");
    e.send(request(5, "textDocument/documentSymbol", R"({"textDocument":{"uri":")" + file_uri + R"("}})"));
    EXPECT_EQ(e.next()["result"].size(), 2u);
    e.send(kShutdown);
    e.next();
    EXPECT_EQ(e.wait_status(), 0);
    std::error_code ec;
    // The parent of root is the directory mkdtemp made. The error_code form keeps a failed removal
    // from throwing.
    fs::remove_all(root.parent_path(), ec);
}

// The constructor appends --lsp after the extra options, so --strict-syntax stands before it. One
// parser diagnostic among any others is enough. No shutdown is sent here, so ending on closed
// input must also give exit code 0.
TEST(LspSession, StrictSyntaxCountsOnlyBeforeLsp) {
    Engine e({"--strict-syntax"});
    e.send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///s.zevo","text":"print \"a\"\n"}}})");
    json d = e.next()["params"]["diagnostics"];
    bool parser_error = false;
    for (const json& x : d) parser_error |= x["source"] == "zevo-parser";
    EXPECT_TRUE(parser_error) << d.dump();
    EXPECT_EQ(e.wait_status(), 0);
}

}  // namespace
