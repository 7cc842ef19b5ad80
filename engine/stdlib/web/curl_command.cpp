#include "stdlib/web/curl_command.h"

#include <optional>
#include <string_view>

#include "platform/child_capture.h"
#include "platform/temp_file.h"
#include "stdlib/host/path_lookup.h"
#include "stdlib/host/text_file.h"
#include "stdlib/web/http_headers.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {
std::string_view stock_reason(int status);
}  // namespace

std::vector<std::string> curl_argv(const CurlArgs& a) {
    std::vector<std::string> argv = {a.program, "-q", "-L", "-s", "--proto", "=http,https", "--proto-redir",
                                     "=http,https"};
    if (!a.error_path.empty()) argv.insert(argv.end(), {"-S", "--stderr", a.error_path});
    if (!a.dump_headers_path.empty()) argv.insert(argv.end(), {"-D", a.dump_headers_path});
    if (!a.body_out_path.empty()) argv.insert(argv.end(), {"-o", a.body_out_path});
    argv.insert(argv.end(), {"--max-time", std::to_string(a.max_time)});
    if (a.head) argv.push_back("-I");
    if (!a.method.empty()) argv.insert(argv.end(), {"-X", a.method});
    if (a.keep_body) argv.insert(argv.end(), {"--post301", "--post302"});
    if (!a.header_file_path.empty()) argv.insert(argv.end(), {"-H", "@" + a.header_file_path});
    if (!a.data_file_path.empty()) argv.insert(argv.end(), {"--data-binary", "@" + a.data_file_path});
    argv.insert(argv.end(), {"--", a.url});
    return argv;
}

std::string curl_header_file_text(const HttpHeaderList& headers, bool has_body) {
    std::string text;
    bool has_expect = false;
    for (const auto& [name, value] : headers) {
        const bool blank = http_trim_view(value).empty();
        if (http_same_name(name, "expect")) {
            has_expect = true;
            // An empty expectation is one servers refuse (417): it asks
            // for none, which curl's "Expect:" says.
            if (blank) {
                text.append(name).append(":\n");
                continue;
            }
        }
        // curl reads "Name:" with nothing but blanks after it as "do not send".
        if (blank) {
            text.append(name).append(";\n");
        } else {
            text.append(name).append(": ").append(value).append("\n");
        }
    }
    if (has_body && !has_expect) text.append("Expect:\n");
    return text;
}

void curl_set_method(CurlArgs& args, const std::string& method, bool has_body) {
    args.head = false;
    args.keep_body = false;
    args.method.clear();
    if (method == "HEAD") {
        args.head = true;  // with a body curl refuses at once
    } else if (!(method == "GET" && !has_body) && !(method == "POST" && has_body)) {
        args.method = method;
        args.keep_body = has_body;
    }
}

std::string curl_failure_text(int status, const std::string& curl_errors) {
    if (status == 0) return {};
    if (status < 0) return "transfer failed: curl could not be started";
    // The last "curl: (N) reason" line; -S writes one per failure.
    std::string_view reason;
    std::string_view rest = curl_errors;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = http_trim_view(rest.substr(0, nl));
        if (line.compare(0, 7, "curl: (") == 0) {
            const std::size_t close = line.find(") ");
            if (close != std::string_view::npos) reason = line.substr(close + 2);
        } else if (reason.empty() && !line.empty()) {
            reason = line;  // a refusal of the options, such as two methods
        }
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    std::string text = "transfer failed (curl " + std::to_string(status) + ")";
    if (reason.empty()) reason = stock_reason(status);
    if (!reason.empty()) text.append(": ").append(reason);
    return text;
}

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void fail_write(const char* name, int line) {
    throw JitThrow(std::string(name) + "(): cannot write a temporary request file", line);
}

// A new private file holding bytes, closed so curl reads all of them.
void fill(ZevoTempFile& file, const std::string& bytes, const char* name, int line) {
    if (!file.write_all(bytes) || !file.close()) fail_write(name, line);
}

// curl's documented meaning of the exit statuses a transfer commonly ends
// with, for the runs where it wrote no reason of its own.
std::string_view stock_reason(int status) {
    switch (status) {
    case 2: return "curl could not start the transfer";
    case 6: return "Could not resolve host";
    case 7: return "Failed to connect to host";
    case 18: return "Partial file";
    case 28: return "Operation timed out";
    case 47: return "Too many redirects";
    case 52: return "Empty reply from server";
    case 56: return "Failure in receiving network data";
    default: return {};
    }
}

}  // namespace

CurlReply curl_transfer(const CurlRequest& request, const char* name, int line) {
    CurlArgs args;
    args.program = find_command_on_path("curl");
    if (args.program.empty()) args.program = "curl";  // fails to start; the reply stays empty
    args.max_time = request.max_time;
    curl_set_method(args, request.method, request.body != nullptr);
    args.url = request.url;

    std::optional<ZevoTempFile> body_file, header_file, dump_file, out_file;
    ZevoTempFile error_file("http_curl_errors_", ".txt");
    error_file.close();
    args.error_path = error_file.path();
    if (request.body) {
        body_file.emplace(request.body_prefix, ".txt");
        fill(*body_file, *request.body, name, line);
        args.data_file_path = body_file->path();
    }
    const std::string header_lines = curl_header_file_text(request.headers, request.body != nullptr);
    if (!header_lines.empty()) {
        header_file.emplace("http_header_lines_", ".txt");
        fill(*header_file, header_lines, name, line);
        args.header_file_path = header_file->path();
    }
    if (request.full) {
        // Made here, exclusively, so curl writes into files that are ours.
        dump_file.emplace("http_headers_", ".txt");
        out_file.emplace("http_body_", ".txt");
        dump_file->close();
        out_file->close();
        args.dump_headers_path = dump_file->path();
        args.body_out_path = out_file->path();
    }

    CurlReply reply;
    ZevoCapture run = zevo_run_argv_capture(curl_argv(args));
    if (request.full) {
        if (!args.head) reply.body = read_text_file(out_file->path(), line);
        reply.header_text = read_text_file(dump_file->path(), line);
    } else if (!args.head) {
        reply.output = std::move(run.output);  // in HEAD mode curl writes the headers there
    }
    reply.error = curl_failure_text(run.status, read_text_file(error_file.path(), line));
    return reply;
}

}  // namespace ZevoStd
