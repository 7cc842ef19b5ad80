// Throw-away local HTTP servers: a folder of files or a table of canned
// answers, each one Node.js process running a runner carried by the engine
// (server_runners.h), or Python's http.server for files when Node.js is
// missing (with a runner of our own, so it keeps to the same rules). The
// servers are detached and outlive the builtin and the engine; a start
// returns once its own process listens on the port. The engine records
// each runner it started, and http_server_stop ends only one of those.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vm/gc.h"
#include "platform/child_capture.h"
#include "platform/detached_spawn.h"
#include "platform/process_control.h"
#include "platform/regular_file_reader.h"
#include "platform/temp_file.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/fs_common.h"
#include "base/path_lookup.h"
#include "stdlib/host/path_rules.h"
#include "base/path_text.h"
#include "stdlib/web/server_runners.h"
#include "stdlib/web/server_text.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr int kDefaultPort = 8000;
constexpr const char* kHost = "127.0.0.1";
// How long a stop waits for a killed server to end.
constexpr int kStopWaitMs = 5000;
// How long a start waits for its runner to listen; a loaded machine can take
// seconds to start Node.js or Python.
constexpr int kReadyWaitMs = 10000;
constexpr const char* kRunnerPrefix = "http_static_";
constexpr const char* kRunnerSuffix = ".js";
constexpr const char* kRoutesPrefix = "http_routes_";
constexpr const char* kRoutesSuffix = ".json";

[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* name, const std::string& what, int line) {
    throw JitThrow(std::string(name) + "(): " + what, line);
}

// The optional port argument, cut toward zero.
int port_arg(const char* name, const Value* args, int argc, int line) {
    if (argc < 2) return kDefaultPort;
    const std::int64_t port = trunc_to_i64(need_num(name, args[1], 1, line));
    if (port < 1 || port > 65535) fail(name, "port must be 1..65535", line);
    return static_cast<int>(port);
}

// Node.js's path when it is on PATH and answers --version, else "". Asked
// afresh for every start.
std::string node_program() {
    std::string node = find_command_on_path("node");
    if (node.empty()) return {};
    const ZevoCapture probe = zevo_run_argv_capture({node, "--version"});
    return first_nonempty_line(probe.output).empty() ? std::string() : node;
}

// A new private temporary file holding text, or null when it cannot be made
// or written. It is removed when the pointer goes, unless kept.
std::unique_ptr<ZevoTempFile> write_server_file(const char* prefix, const char* suffix, std::string_view text) {
    try {
        auto file = std::make_unique<ZevoTempFile>(prefix, suffix);
        if (file->write_all(std::string(text)) && file->close()) return file;
    } catch (const std::runtime_error&) {
    }
    return nullptr;
}

// Every runner file has this one name pattern, whichever runner it holds.
std::unique_ptr<ZevoTempFile> http_server_runner_file(std::string_view runner_text) {
    return write_server_file(kRunnerPrefix, kRunnerSuffix, runner_text);
}

// A runner this engine started: its id, when it started and the argument
// vector that names its runner. Only these are ever signalled, and only
// while all three still match: a server that died leaves an id the system
// may hand to another process, which must not be killed in its place.
struct StartedRunner {
    pid_t pid;
    unsigned long long start_ticks;
    std::vector<std::string> argv;
};

std::mutex started_mutex;
std::vector<StartedRunner> started_runners;

void remember_runner(pid_t pid, const std::vector<std::string>& argv) {
    const std::optional<unsigned long long> ticks = zevo_process_start_ticks(pid);
    if (!ticks) return;
    const std::lock_guard<std::mutex> hold(started_mutex);
    std::erase_if(started_runners, [&](const StartedRunner& r) { return r.pid == pid; });
    started_runners.push_back({pid, *ticks, argv});
}

enum class RunnerCheck { ours_running, ours_ended, not_ours };

RunnerCheck check_runner(pid_t pid) {
    const std::lock_guard<std::mutex> hold(started_mutex);
    for (const StartedRunner& r : started_runners) {
        if (r.pid != pid) continue;
        const std::optional<unsigned long long> ticks = zevo_process_start_ticks(pid);
        const std::optional<std::vector<std::string>> argv = zevo_process_argv(pid);
        const bool same = ticks && *ticks == r.start_ticks && argv && *argv == r.argv;
        return same ? RunnerCheck::ours_running : RunnerCheck::ours_ended;
    }
    return RunnerCheck::not_ours;
}

struct RunnerStart {
    pid_t pid = -1;      // the listening server, or -1
    std::string reason;  // why not, when known
};

// Starts a runner and waits until it reports that it listens. A runner that
// says it cannot, or ends first, is not a server: the start fails with its
// reason rather than hand back a pid that serves nothing (or a url that
// another program answers).
RunnerStart start_runner(const std::vector<std::string>& argv) {
    RunnerStart out;
    if (argv.front().empty()) return out;
    const ZevoDetachedStart s = zevo_spawn_detached(argv, kReadyWaitMs);
    if (s.pid <= 0) return out;
    if (s.line_seen && s.first_line == "listening") {
        out.pid = s.pid;
        remember_runner(s.pid, argv);
        return out;
    }
    constexpr std::string_view kError = "error: ";
    if (s.line_seen && std::string_view(s.first_line).substr(0, kError.size()) == kError) {
        out.reason = s.first_line.substr(kError.size());  // it exits by itself
        return out;
    }
    if (s.output_ended) {
        out.reason = "the server ended before it listened";
        return out;
    }
    // Still running but not serving: it must not linger.
    if (zevo_kill_group_or_process(s.pid)) zevo_wait_process_ended(s.pid, kStopWaitMs);
    out.reason = s.line_seen ? "unexpected answer from the server" :
                               "the server did not listen within " + std::to_string(kReadyWaitMs / 1000) + " s";
    return out;
}

std::string with_reason(const char* what, const std::string& reason) {
    return reason.empty() ? std::string(what) : std::string(what) + ": " + reason;
}

GCDict* server_dict(const char* type, pid_t pid, int port) {
    GCDict* out = GC::allocate<GCDict>();
    auto& e = out->entries;
    e["type"] = Value::string(type);
    e["pid"] = Value::number(pid);
    e["port"] = Value::number(port);
    e["host"] = Value::string(kHost);
    e["url"] = Value::string("http://" + std::string(kHost) + ":" + std::to_string(port) + "/");
    return out;
}

Value b_http_serve_static(const char* self, const Value* args, int argc, int line) {
    const std::string dir = need_str(self, args[0], 0, line);
    const int port = port_arg(self, args, argc, line);
    if (dir.find_first_of("\r\n") != std::string::npos) fail(self, "directory contains unsupported characters", line);

    std::error_code ec;
    std::string directory;
    if (!path_has_zero_byte(dir)) directory = path_absolute_text(dir, ec);
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();  // "." is the folder itself
    if (directory.empty() || ec || !std::filesystem::is_directory(fs_path_from_utf8(directory), ec)) {
        fail(self, "directory not found: " + dir, line);
    }
    const std::string port_text = std::to_string(port);

    std::unique_ptr<ZevoTempFile> runner;
    std::vector<std::string> argv;
    if (std::string node = node_program(); !node.empty()) {
        runner = http_server_runner_file(kStaticRunnerText);
        if (!runner) fail(self, "failed to write node server runner", line);
        argv = {std::move(node), runner->path(), directory, port_text};
    } else {
        // -I: neither the environment nor the working folder can change
        // which modules the runner imports.
        argv = {find_command_on_path("python3"), "-I", "-c", std::string(kPythonStaticRunnerText), directory,
                port_text};
    }
    const RunnerStart started = start_runner(argv);
    const pid_t pid = started.pid;
    if (pid <= 0) fail(self, with_reason("failed to start python http.server", started.reason), line);

    GCDict* out = server_dict("http_server", pid, port);
    out->entries["directory"] = Value::string(directory);
    out->entries["runner"] = Value::string(runner ? runner->path() : std::string());
    if (runner) runner->keep();
    return Value::object(out);
}

Value b_http_serve_routes(const char* self, const Value* args, int argc, int line) {
    if (!args[0].is_dict()) fail(self, "routes must be a dictionary", line);
    const int port = port_arg(self, args, argc, line);
    std::string node = node_program();
    if (node.empty()) fail(self, "Node.js is required for route servers", line);

    std::unique_ptr<ZevoTempFile> routes = write_server_file(kRoutesPrefix, kRoutesSuffix, json_stringify_value(args[0], line));
    if (!routes) fail(self, "failed to write route data", line);
    std::unique_ptr<ZevoTempFile> runner = http_server_runner_file(kRouteRunnerText);
    if (!runner) fail(self, "failed to write node server runner", line);
    const RunnerStart started = start_runner({std::move(node), runner->path(), routes->path(), std::to_string(port)});
    const pid_t pid = started.pid;
    if (pid <= 0) fail(self, with_reason("failed to start node route server", started.reason), line);

    GCDict* out = server_dict("http_routes_server", pid, port);
    out->entries["routes_file"] = Value::string(routes->path());
    out->entries["runner"] = Value::string(runner->path());
    routes->keep();
    runner->keep();
    return Value::object(out);
}

Value b_http_server_url(const char*, const Value* args, int, int line) {
    if (!args[0].is_dict()) fail("http_server_url", "expected server dict", line);
    const auto& entries = args[0].as_dict()->entries;
    const auto it = entries.find("url");
    if (it == entries.end()) fail("http_server_url", "server has no url", line);
    return it->second;
}

// The dictionary's string under key, "" when it is missing or not a string.
std::string string_entry(const GCDict* server, const char* key) {
    const auto it = server->entries.find(key);
    return it != server->entries.end() && it->second.is_str() ? it->second.as_string()->str : std::string();
}

// Whether the file holds exactly one of the runner texts.
bool holds_runner_text(ZevoRegularFileReader& file) {
    for (const std::string_view text : {kStaticRunnerText, kRouteRunnerText}) {
        if (file.size() != text.size()) continue;
        std::string bytes(text.size(), '\0');
        return file.read_full(bytes.data(), bytes.size()) == static_cast<long long>(bytes.size()) && bytes == text;
    }
    return false;
}

// Whether the path names a file that a start made for a server: directly in
// the temporary folder under the server files' name pattern, a regular file
// of this user (a link is never followed), and for a runner one of the
// runner texts. The dictionary is the script's to build, so nothing else is
// ever removed through it.
bool server_file_of_ours(const std::string& path, const char* prefix, const char* suffix, bool runner) {
    const std::string folder = zevo_temp_folder() + "/";
    const std::string head = folder + "zevo_" + prefix;
    const std::string_view tail(suffix);
    if (path.size() < head.size() + tail.size() || path.compare(0, head.size(), head) != 0) return false;
    if (path.compare(path.size() - tail.size(), tail.size(), tail) != 0) return false;
    if (path.find('/', folder.size()) != std::string::npos) return false;
    ZevoRegularFileReader file;
    if (file.open(path) != ZevoRegularOpen::ok || !file.owned_by_me()) return false;
    return !runner || holds_runner_text(file);
}

void remove_entry_file(const GCDict* server, const char* key, const char* prefix, const char* suffix, bool runner) {
    const std::string path = string_entry(server, key);
    if (path.empty() || path_has_zero_byte(path) || !server_file_of_ours(path, prefix, suffix, runner)) return;
    std::error_code ec;
    std::filesystem::remove(fs_path_from_utf8(path), ec);
}

Value b_http_server_stop(const char* self, const Value* args, int, int line) {
    const Value& arg = args[0];
    const GCDict* server = nullptr;
    double pid_number = 0;
    if (arg.is_num()) {
        pid_number = arg.as_num();
    } else if (arg.is_dict()) {
        server = arg.as_dict();
        const auto it = server->entries.find("pid");
        if (it == server->entries.end() || !it->second.is_num()) fail(self, "server has no numeric pid", line);
        pid_number = it->second.as_num();
    } else {
        fail(self, "expected server dict or pid", line);
    }
    const std::int64_t pid = trunc_to_i64(pid_number);
    if (pid < 1) return Value::boolean(false);

    const RunnerCheck check = pid <= INT32_MAX ? check_runner(static_cast<pid_t>(pid)) : RunnerCheck::not_ours;
    bool stopped = false;
    if (check == RunnerCheck::ours_running) {
        const auto id = static_cast<pid_t>(pid);
        stopped = zevo_kill_group_or_process(id);
        if (stopped) zevo_wait_process_ended(id, kStopWaitMs);
    }
    if (server) {
        remove_entry_file(server, "runner", kRunnerPrefix, kRunnerSuffix, true);
        remove_entry_file(server, "routes_file", kRoutesPrefix, kRoutesSuffix, false);
    }
    if (check == RunnerCheck::not_ours)
        fail(self, "process " + std::to_string(pid) + " is not a server this engine started", line);
    return Value::boolean(stopped);
}

constexpr BuiltinEntry kEntries[] = {
    named<"http_serve_static", b_http_serve_static, 1, 2>("http_serve_static(path, [port])",
        "Starts a static file server task."),
    named<"http_serve_routes", b_http_serve_routes, 1, 2>("http_serve_routes(routes, [port])",
        "Starts a local server task that answers fixed routes."),
    named<"http_server_url", b_http_server_url, 1, 1>("http_server_url(server)",
        "Returns the base URL of a local server."),
    named<"http_server_stop", b_http_server_stop, 1, 1>("http_server_stop(server_or_pid)",
        "Stops a local server runner this engine started; refuses any other process."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> local_server_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
