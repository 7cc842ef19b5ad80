#include "stdlib/web/curl_command.h"

#include <optional>

#include "platform/child_capture.h"
#include "platform/temp_file.h"
#include "stdlib/host/path_lookup.h"
#include "stdlib/host/text_file.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

std::vector<std::string> curl_argv(const CurlArgs& a) {
    std::vector<std::string> argv = {a.program, "-q", "-L", "-s", "--proto", "=http,https", "--proto-redir",
                                     "=http,https"};
    if (!a.dump_headers_path.empty()) argv.insert(argv.end(), {"-D", a.dump_headers_path});
    if (!a.body_out_path.empty()) argv.insert(argv.end(), {"-o", a.body_out_path});
    argv.insert(argv.end(), {"--max-time", std::to_string(a.max_time)});
    if (!a.method.empty()) argv.insert(argv.end(), {"-X", a.method});
    if (!a.header_file_path.empty()) argv.insert(argv.end(), {"-H", "@" + a.header_file_path});
    if (!a.data_file_path.empty()) argv.insert(argv.end(), {"--data-binary", "@" + a.data_file_path});
    argv.insert(argv.end(), {"--", a.url});
    return argv;
}

std::string curl_header_file_text(const HttpHeaderList& headers) {
    std::string text;
    for (const auto& [name, value] : headers) text.append(name).append(": ").append(value).append("\n");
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

}  // namespace

CurlReply curl_transfer(const CurlRequest& request, const char* name, int line) {
    CurlArgs args;
    args.program = find_command_on_path("curl");
    if (args.program.empty()) args.program = "curl";  // fails to start; the reply stays empty
    args.max_time = request.max_time;
    args.method = request.method;
    args.url = request.url;

    std::optional<ZevoTempFile> body_file, header_file, dump_file, out_file;
    if (request.body) {
        body_file.emplace(request.body_prefix, ".txt");
        fill(*body_file, *request.body, name, line);
        args.data_file_path = body_file->path();
    }
    if (!request.headers.empty()) {
        header_file.emplace("http_header_lines_", ".txt");
        fill(*header_file, curl_header_file_text(request.headers), name, line);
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
        reply.body = read_text_file(out_file->path(), line);
        reply.header_text = read_text_file(dump_file->path(), line);
    } else {
        reply.output = std::move(run.output);
    }
    return reply;
}

}  // namespace ZevoStd
