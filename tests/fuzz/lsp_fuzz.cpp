// libFuzzer target: the language server's message loop over one input
// stream, after an initialize of a small scratch workspace and the opening
// of a small document. The first input byte picks how the rest arrives:
// raw bytes for the header block and framing reader, or NUL-separated
// bodies that the target frames itself. Every byte the server writes must
// sit in a well-formed "Content-Length" frame whose body is strict JSON
// (a raw stream may also draw the bare-line answer, one JSON text and LF).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "lsp/lsp_server.h"
#include "platform/raw_stdio.h"
#include "vm/gc.h"

namespace {

using zevo::lsp::LspSink;
using zevo::lsp::LspState;

// Prints at most 4000 bytes, cut earlier by a NUL since %.*s stops there, then aborts so that
// libFuzzer keeps the input as a crash.
[[noreturn]] void violated(const char* what, std::string_view output) {
    std::fprintf(stderr, "%s in output:\n%.*s\n", what, static_cast<int>(std::min<std::size_t>(output.size(), 4000)),
                 output.data());
    std::abort();
}

// RFC 8259 JSON, bytes of 0x80 and above taken as they are.
class StrictJson {
public:
    explicit StrictJson(std::string_view t) : t_(t) {}
    // Accepts one value with optional whitespace around it. The end test refuses trailing text, so
    // "{} x" fails. The position is not reset, so an object serves for one call.
    bool document() {
        space();
        if (!value(0)) return false;
        space();
        return p_ == t_.size();
    }

private:
    void space() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
    }
    // Moves on only when the byte matches, so a caller can try one alternative after another from
    // the same place.
    bool eat(char c) {
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // substr clips at the end of the text, so a cut-off word such as "tru" compares unequal and
    // reads nothing out of range.
    bool word(std::string_view w) {
        if (t_.substr(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }
    bool digits() {
        const std::size_t from = p_;
        while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
        return p_ > from;
    }
    bool number() {
        eat('-');
        if (eat('0')) {
            // A leading zero must stand alone: "0.5" and "-0" go on, "01" is refused here.
            if (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') return false;
        } else if (!digits()) {
            return false;
        }
        if (eat('.') && !digits()) return false;
        if (eat('e') || eat('E')) {
            // At most one sign is taken. In "1e+-5" the plus is eaten, the minus stays, and
            // digits() fails on it.
            if (!eat('+')) eat('-');
            if (!digits()) return false;
        }
        return true;
    }
    bool string() {
        if (!eat('"')) return false;
        while (p_ < t_.size()) {
            const unsigned char c = static_cast<unsigned char>(t_[p_++]);
            if (c == '"') return true;
            // Raw control bytes are refused. The unsigned type matters: as a signed char, bytes
            // from 0x80 up would be negative and fail this test too.
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (p_ >= t_.size()) return false;
            const char e = t_[p_++];
            if (e == 'u') {
                for (int i = 0; i < 4; ++i, ++p_) {
                    if (p_ >= t_.size() || !std::isxdigit(static_cast<unsigned char>(t_[p_]))) return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return false;
            }
        }
        return false;
    }
    // The outermost value has depth 0. A value at depth 257 is refused, which bounds the recursion
    // on deeply nested output.
    bool value(int depth) {
        if (depth > 256 || p_ >= t_.size()) return false;
        const char c = t_[p_];
        if (c == '{' || c == '[') {
            ++p_;
            const char close = c == '{' ? '}' : ']';
            space();
            // The empty container is settled before the loop. After a comma the loop insists on
            // another member, so "[1,]" fails when value() meets the bracket.
            if (eat(close)) return true;
            for (;;) {
                space();
                if (c == '{') {
                    if (!string()) return false;
                    space();
                    if (!eat(':')) return false;
                    space();
                }
                if (!value(depth + 1)) return false;
                space();
                if (eat(close)) return true;
                if (!eat(',')) return false;
            }
        }
        if (c == '"') return string();
        if (c == 't') return word("true");
        if (c == 'f') return word("false");
        if (c == 'n') return word("null");
        return number();
    }

    // Only a view: the text must outlive the checker.
    std::string_view t_;
    std::size_t p_ = 0;
};

void check_body(std::string_view body) {
    if (!StrictJson(body).document()) violated("a body that is not JSON", body);
    // The 18 bytes are compared exactly, so the version member must come first, without spaces,
    // and be followed by another member. A shorter body yields a shorter substr and fails as well.
    if (body.substr(0, 18) != "{\"jsonrpc\":\"2.0\",\"") violated("a body that is no JSON-RPC message", body);
}

// Frames, and bare-line answers when the input could draw them.
void check_output(std::string_view out, bool bare_lines_allowed) {
    constexpr std::string_view kHead = "Content-Length: ";
    std::size_t p = 0;
    while (p < out.size()) {
        if (out.substr(p, kHead.size()) != kHead) {
            if (!bare_lines_allowed) violated("bytes outside a frame", out.substr(p));
            const std::size_t nl = out.find('\n', p);
            // violated() does not return, so nl is a real position below.
            if (nl == std::string_view::npos) violated("a bare answer without its line feed", out.substr(p));
            check_body(out.substr(p, nl - p));
            p = nl + 1;
            continue;
        }
        p += kHead.size();
        std::size_t length = 0, digits = 0;
        // Twelve digits at most keep the length below 10^12, with no overflow in a 64-bit size_t.
        // A thirteenth digit is left unread and fails the blank-line test that follows.
        while (p < out.size() && out[p] >= '0' && out[p] <= '9' && digits < 12) {
            length = length * 10 + static_cast<std::size_t>(out[p++] - '0');
            ++digits;
        }
        if (digits == 0 || out.substr(p, 4) != "\r\n\r\n") violated("a malformed frame header", out.substr(p));
        p += 4;
        // p is at most out.size() once the four header bytes matched, so the subtraction cannot
        // wrap. Comparing p + length instead could.
        if (out.size() - p < length) violated("a frame longer than the output", out.substr(p));
        check_body(out.substr(p, length));
        p += length;
    }
}

// Bits of style vary the header: 1 adds a Content-Type line, 2 writes the length header in lower
// case, 4 ends the block with bare line feeds. Style 0 is the plain form used for the opening
// messages. The length always matches the body.
std::string frame(std::string_view body, unsigned style) {
    std::string out;
    if (style & 1) out += "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n";
    out += (style & 2) ? "content-length: " : "Content-Length: ";
    out += std::to_string(body.size());
    out += (style & 4) ? "\n\n" : "\r\n\r\n";
    out += body;
    return out;
}

struct Fixture {
    std::string root;
    std::string opening;  // initialize of the workspace and didOpen
    LspState state;
};

// mkdtemp writes the unique suffix into pattern itself, hence the mutable data(). The file gives
// the workspace a helper function, which the opening document calls without declaring it.
std::string make_root() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zevo_lsp_fuzz_XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    std::ofstream(pattern + "/lib.zevo") << "fn helper(a, b) {\n    return a + b\n}\nclass Point {\n}\n";
    return pattern;
}

// Built on the first call and then shared by all inputs. The object is never deleted, so the exit
// handler can still read root through this function.
Fixture& fixture() {
    static Fixture* f = [] {
        auto* made = new Fixture;
        made->root = make_root();
        std::atexit([] { std::filesystem::remove_all(fixture().root); });
        zevo::lsp::lsp_init_state(made->state, false, LspSink{});
        made->opening =
            frame("{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\",\"params\":{\"rootUri\":\"file://" +
                      made->root + "\"}}",
                  0) +
            frame("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":"
                  "{\"uri\":\"file:///fuzz/doc.zevo\",\"languageId\":\"zevo\",\"version\":1,\"text\":"
                  "\"let total = helper(1, 2)\\nprint(total)\\nfn twice(x) {\\n    return x * 2\\n}\\n\"}}}",
                  0);
        return made;
    }();
    return *f;
}

// A workspace root from the input would let the indexer walk any folder.
void keep_root(std::string& text) {
    // Turns "rootUri" into "rootUrX". The changed place no longer matches, so searching again from
    // it moves on and the loop ends. The text keeps its size, so lengths already written in a raw
    // stream stay right.
    for (std::size_t at = text.find("rootUri"); at != std::string::npos; at = text.find("rootUri", at))
        text[at + 6] = 'X';
}

// Runs one whole session over the input and returns the bytes given to the sink. The reader works
// on a descriptor, so the input is put in an anonymous memory file.
std::string serve(const std::string& input) {
    const int fd = ::memfd_create("zevo_lsp_fuzz", 0);
    if (fd < 0) std::abort();
    // Writing leaves the offset at the end of the file; without the seek back to 0 the reader
    // would see an empty stream.
    if (::write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
    ::lseek(fd, 0, SEEK_SET);
    std::string output;
    {
        // The catalogue never changes after start-up; everything a session
        // changes starts afresh, as in a new server (a copy of the whole
        // state would cost most of the run).
        LspState& state = fixture().state;
        state.open_documents.clear();
        state.workspace_index.clear();
        state.client_uris.clear();
        state.indexed_symbols.clear();
        state.indexed_symbols_ready = false;
        state.answering = true;
        state.workspace_root.clear();
        // The lambda refers to this call's local output, so the sink has to be set anew for each
        // session.
        state.sink = LspSink{[&output](std::string_view bytes) { output.append(bytes); }};
        auto in = std::make_unique<ZevoRawReader>(fd);
        std::ostringstream log;
        // What goes to log is dropped unchecked. The enclosing block destroys the reader before
        // the descriptor is closed.
        zevo::lsp::lsp_serve(*in, state, log);
    }
    ::close(fd);
    return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // libFuzzer's buffer must not be changed, and keep_root edits in place, so it works on a copy.
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    keep_root(rest);
    const bool raw = (data[0] & 1) == 0;
    std::string input = fixture().opening;
    if (raw) {
        // Each bare line draws the whole completion list: keep them few.
        std::size_t lines = 0;
        for (char c : rest) lines += c == '\n';
        if (lines > 8) return 0;
        input += rest;
    } else {
        std::size_t messages = 0;
        // The bound is inclusive, so an empty rest still gives one empty body and a trailing NUL
        // adds one. For "a\0b", size 3, from runs 0, 2, 4 and two bodies are framed.
        for (std::size_t from = 0; from <= rest.size(); ++messages) {
            // Sixteen bodies are allowed; a seventeenth drops the whole input before anything is
            // served.
            if (messages == 16) return 0;
            const std::size_t cut = std::min(rest.find('\0', from), rest.size());
            // Bit 0 chose the mode, so the shift hands bits 1 to 3 to frame() as the style, the
            // same for each body of this input.
            input += frame(std::string_view(rest).substr(from, cut - from), data[0] >> 1);
            from = cut + 1;
        }
    }
    check_output(serve(input), raw);
    GC::shutdown();
    return 0;
}
