/*
 * Carries out HTTP tasks on a worker: either a file URL is read in pieces, or curl is run and its
 * standard output becomes the result. Both senders look at the token first, branch off file URLs,
 * then check the scheme, fill a CurlArgs and hand it to run_curl, which adds the error file and
 * turns a failed run into an exception. Bodies and headers reach curl through temporary files,
 * which must be fully written before the run and must stay in place until it ends. The only state
 * shared between tasks is the counter that numbers body files.
 */
#include "stdlib/web/async_http_tasks.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/path_lookup.h"
#include "base/path_text.h"
#include "platform/exclusive_file.h"
#include "platform/file_reader.h"
#include "platform/process_info.h"
#include "platform/temp_file.h"
#include "stdlib/host/approval_env.h"
#include "stdlib/host/command_runner.h"
#include "stdlib/host/text_file.h"
#include "stdlib/web/curl_command.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

// 64 MiB (64 * 1024 * 1024), the cap for both curl's captured output and a file URL's content. The
// messages spell the figure out, so change them together.
constexpr std::size_t kResultLimit = 67108864;
// The token is looked at once per piece, so this bounds how much is read before a cancellation is
// noticed.
constexpr std::size_t kReadPiece = 65536;
constexpr int kGetSeconds = 15;
constexpr int kNamingAttempts = 128;

[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* name, const std::string& what, int line) {
    throw JitThrow(std::string(name) + "(): " + what, line);
}

std::string curl_program() {
    std::string program = find_command_on_path("curl");
    return program.empty() ? std::string("curl") : program;  // "curl" fails to start
}

// curl's reason goes to a private file of its own: standard output and
// error share the runner's one pipe, which must carry the body alone.
std::string run_curl(CurlArgs& args, const char* name, int line, const AsyncCancellationToken& token) {
    // Held in an optional so that creation can be caught here while the file itself lives on to
    // the end of the function, past the read of curl's messages.
    std::optional<ZevoTempFile> errors;
    try {
        errors.emplace("http_curl_errors_", ".txt");
    } catch (const std::runtime_error&) {
        fail(name, "cannot create temporary error file", line);
    }
    // Our handle is closed first because curl opens the file by its path; the name is read back
    // only after the run.
    errors->close();
    args.error_path = errors->path();
    CommandCapture run = run_capture_argv_cancellable_status(curl_argv(args), {}, token, kResultLimit, -1, false,
                                                           tool_approval_env_names());
    // The exit status decides between success and failure; the error file only supplies the
    // wording. An empty text means the transfer succeeded.
    const std::string failure = curl_failure_text(run.status, read_binary_file_for(errors->path(), line, name));
    if (!failure.empty()) fail(name, failure, line);
    // In HEAD mode curl writes the headers where the body would go.
    return args.head ? std::string() : std::move(run.output);
}

// Removes a request file however the task ends.
struct RemoveOnExit {
    // Stays empty for a request without a body, and the destructor then does nothing.
    std::string path;
    ~RemoveOnExit() {
        // The error_code overload is used because this destructor may run while an exception
        // unwinds, when a second one would end the process. A failed removal is ignored.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove(fs_path_from_utf8(path), ec);
    }
};

}  // namespace

std::string async_read_text_file_cancellable(const std::string& path, int line, const char* name,
                                             const AsyncCancellationToken& token) {
    async_throw_if_cancelled(token);
    std::error_code ec;
    const std::filesystem::path file = fs_path_from_utf8(path);
    // A zero byte would make the OS read a shorter name than the URL's.
    if (path.find('\0') != std::string::npos || !std::filesystem::is_regular_file(file, ec)) {
        fail(name, "file URL must name a regular file", line);
    }
    // When the size can't be read, ec is set and size is meaningless, so both uses below test ec
    // first. The loop enforces the limit on its own in that case.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec && size > kResultLimit) fail(name, "file exceeds 64 MiB async result limit", line);
    ZevoFileReader reader;
    if (!reader.open(path)) fail(name, "cannot open '" + path + "'", line);
    std::string text;
    if (!ec) text.reserve(size);
    for (;;) {
        async_throw_if_cancelled(token);
        // With 67100000 bytes read, the next piece is at most 8864; at exactly 67108864 one more
        // byte is asked for. If that byte arrives the file is too large, if 0 comes back it fits
        // exactly.
        const std::size_t before = text.size();
        // One byte past the limit is enough to see a file that grew.
        const std::size_t want = before < kResultLimit ? std::min(kReadPiece, kResultLimit - before) : 1;
        const long got = reader.read_into(text, want);
        if (got < 0) fail(name, "cannot read '" + path + "'", line);
        if (got == 0) break;
        if (text.size() > kResultLimit) fail(name, "file exceeds 64 MiB async result limit", line);
    }
    // Catches a cancellation that came during the last read, so a cancelled task doesn't return a
    // result.
    async_throw_if_cancelled(token);
    return text;
}

std::string async_write_request_body_temp(const std::string& body, int line) {
    // Shared by all worker threads. Relaxed order is enough because only the distinctness of the
    // numbers matters, and fetch_add gives that by itself.
    static std::atomic<std::uint64_t> sequence{1};
    const std::string prefix =
        zevo_temp_folder() + "/zevo_async_http_request_" + std::to_string(zevo_process_id()) + "_";
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
        std::string path = prefix + std::to_string(sequence.fetch_add(1, std::memory_order_relaxed)) + ".body";
        switch (zevo_write_new_file(path, body)) {
        case ZevoNewFileStatus::ok: return path;
        // The name is taken, perhaps by a leftover of an earlier process with the same id. The
        // next round draws a new number; the other failures would not be cured by a new name and
        // end the task at once.
        case ZevoNewFileStatus::exists: continue;
        case ZevoNewFileStatus::cannot_create: fail("async_http_request", "cannot create temporary body file", line);
        case ZevoNewFileStatus::cannot_write: fail("async_http_request", "cannot write temporary body file", line);
        }
    }
    fail("async_http_request", "cannot allocate unique temporary body file", line);
}

std::string async_http_get_send(const std::string& url, int line, const AsyncCancellationToken& token) {
    static constexpr const char* kName = "async_http_get";
    async_throw_if_cancelled(token);
    if (url.compare(0, 7, "file://") == 0) return async_read_text_file_cancellable(url.substr(7), line, kName, token);
    http_require_web_scheme(url, kName, line);
    if (http_text_unsupported(url)) fail(kName, "URL contains unsupported characters", line);
    CurlArgs args;
    args.program = curl_program();
    args.max_time = kGetSeconds;
    args.url = url;
    return run_curl(args, kName, line, token);
}

std::string async_http_request_send(const HttpPlan& plan, int line, const AsyncCancellationToken& token) {
    static constexpr const char* kName = "async_http_request";
    async_throw_if_cancelled(token);
    if (plan.file_url) {
        if (plan.method != "GET" || plan.has_body) fail(kName, "file:// only supports body-less GET", line);
        return async_read_text_file_cancellable(plan.url.substr(7), line, kName, token);
    }
    http_require_web_scheme(plan.url, kName, line);

    CurlArgs args;
    args.program = curl_program();
    args.max_time = plan.timeout;
    curl_set_method(args, plan.method, plan.has_body);
    args.url = plan.url;
    // Declared outside the if so that the file outlasts run_curl below; it is removed when this
    // function returns or throws.
    RemoveOnExit body_file;
    if (plan.has_body) {
        body_file.path = async_write_request_body_temp(plan.body, line);
        args.data_file_path = body_file.path;
    }
    // Header values (tokens among them) go to curl in a private file, never
    // on its command line.
    std::optional<ZevoTempFile> header_file;
    // Empty only when there are neither headers nor a body, since a body alone already yields an
    // "Expect:" line. No header file is made then.
    const std::string header_lines = curl_header_file_text(plan.headers, plan.has_body);
    if (!header_lines.empty()) {
        try {
            header_file.emplace("http_header_lines_", ".txt");
        } catch (const std::runtime_error&) {
            fail(kName, "cannot create temporary header file", line);
        }
        // The close is checked as well as the write, because buffered bytes may fail to reach the
        // file only then, and curl would send a cut header list.
        if (!header_file->write_all(header_lines) || !header_file->close()) {
            fail(kName, "cannot write temporary header file", line);
        }
        args.header_file_path = header_file->path();
    }
    return run_curl(args, kName, line, token);
}

}  // namespace ZevoStd
