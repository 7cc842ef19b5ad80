// async_zevo: another program run as a task by a child copy of the engine.
// Everything is checked and copied here, on the script thread; the body
// holds the prepared argument vector and the snapshot files' owner.

#include <cmath>
#include <memory>
#include <string>

#include "base/path_lookup.h"
#include "base/path_text.h"
#include "platform/environment.h"
#include "platform/file_reader.h"
#include "stdlib/async/isolated_program.h"
#include "stdlib/async/json_snapshot.h"
#include "stdlib/async/runtime_settings.h"
#include "stdlib/async/task_results.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr const char* kName = "async_zevo";
constexpr std::uint64_t kDefaultTimeoutMs = 30000;
constexpr double kMaxTimeoutMs = 3600000;
constexpr std::uintmax_t kMaxProgramBytes = 67108864;
constexpr std::size_t kReadPiece = 65536;

[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* what, int line) {
    throw JitThrow(std::string("async_zevo(): ") + what, line);
}

// Gives a null pointer for a missing key, which lets callers tell an absent entry from one holding
// nil. The pointer refers into the dictionary's own storage.
const Value* find(const GCDict* d, const char* key) {
    const auto it = d->entries.find(key);
    return it == d->entries.end() ? nullptr : &it->second;
}

// Only a missing key selects the default. A value that is not a number becomes 0 and so fails the
// same range test as a real 0. For example 1500 passes, while 0.5, 1500.5 and 3600001 are refused.
std::uint64_t timeout_of(const GCDict* spec, int line) {
    const Value* t = find(spec, "timeout_ms");
    if (!t) return kDefaultTimeoutMs;
    const double d = t->is_num() ? t->as_num() : 0;
    if (!(d >= 1 && d <= kMaxTimeoutMs && d == std::trunc(d))) {
        fail("spec.timeout_ms must be an integer from 1 to 3600000", line);
    }
    return static_cast<std::uint64_t>(d);
}

// ZEVO_EXECUTABLE when set and not empty, else the path the engine started
// under; a bare name that is not a file here is looked up along PATH.
std::filesystem::path engine_path(int line) {
    std::string text = zevo_env_get("ZEVO_EXECUTABLE").value_or("");
    if (text.empty()) text = runtime_executable();
    if (text.empty()) fail("runtime executable is unavailable; launch through the Zevo CLI or set ZEVO_EXECUTABLE", line);
    try {
        // The text is tried as a path first, so a file found that way wins over a command of the
        // same name on PATH.
        return async_zevo_regular_absolute_path(kName, text, line);
    } catch (const JitThrow&) {
        // Text with an embedded null character is not looked up. When the lookup finds nothing,
        // the bare throw passes on the first error, which concerns the path as it was given.
        const std::string found = text.find('\0') == std::string::npos ? find_command_on_path(text) : std::string();
        if (found.empty()) throw;
        return async_zevo_regular_absolute_path(kName, found, line);
    }
}

// The program file's bytes, at most 64 MiB, read once.
std::string program_bytes(const std::filesystem::path& program, int line) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(program, ec)) fail("program must name a regular file", line);
    const std::uintmax_t size = std::filesystem::file_size(program, ec);
    // A failed size query is reported with the same message as a file that is too large.
    if (ec || size > kMaxProgramBytes) fail("program exceeds 64 MiB snapshot limit", line);
    ZevoFileReader reader;
    if (!reader.open(fs_path_to_utf8(program))) fail("cannot open program", line);
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        // Each request is capped by what is still missing, so at most the measured size is read
        // even if the file grows. For 100000 bytes the first request is 65536 and, if that is
        // filled, the next is 34464. A file that has shrunk ends in an error instead of a short
        // snapshot.
        const long got = reader.read_into(bytes, std::min<std::size_t>(kReadPiece, size - bytes.size()));
        if (got <= 0) fail("cannot read complete program snapshot", line);
    }
    return bytes;
}

Value b_async_zevo(const Value* args, int argc, int line) {
    need_args(kName, argc, 1, 2, line);
    // Tested before the spec is looked at, so an engine already running as an isolated child
    // refuses every spec, valid or not.
    if (async_isolated_child_storage().load()) fail("recursive isolated program spawning is disabled", line);
    const GCDict* spec = need_dict(kName, args[0], 0, line);
    const Value* program_text = find(spec, "program");
    if (!program_text || !program_text->is_str()) fail("spec.program must be a string", line);
    const Value* input_value = find(spec, "input");
    // A missing input is encoded as nil, so the child gets an input file in either case.
    const Value input = input_value ? *input_value : Value::nil();
    const std::uint64_t timeout_ms = timeout_of(spec, line);
    const std::int32_t scope = argc == 2 ? async_id_arg(kName, args[1], 1, line) : 0;

    const std::filesystem::path engine = engine_path(line);
    const std::filesystem::path program = async_zevo_regular_absolute_path(kName, program_text->as_string()->str, line);
    const AsyncZevoProgramKind kind = async_zevo_program_kind(program, line);

    // Encoding the input and reading the program both may throw. Doing them before any temporary
    // file is written means such an error leaves nothing on disk.
    AsyncJsonSnapshotEncoder encoder(line);
    encoder.encode(input, 0);
    const std::string bytes = program_bytes(program, line);

    // From here every way out removes what was written: the record on its
    // last release, the body when it ends.
    auto invocation = std::make_shared<AsyncZevoInvocation>();
    // The suffix follows the kind found for the original file, so the snapshot keeps telling
    // bytecode from source.
    const char* suffix = kind == AsyncZevoProgramKind::bytecode ? ".zevo.bc" : ".zevo";
    invocation->program_snapshot = fs_path_from_utf8(async_write_snapshot_temp(bytes, suffix, line));
    invocation->input_snapshot = fs_path_from_utf8(async_write_snapshot_temp(encoder.out, ".json", line));
    // The child is given the snapshot paths, not the original program path, so later edits to that
    // file do not change what this task runs.
    std::vector<std::string> argv =
        async_zevo_child_argv(engine, kind, invocation->program_snapshot, invocation->input_snapshot);

    return async_store_task(
        [invocation = std::move(invocation), argv = std::move(argv), timeout_ms,
         line](const AsyncCancellationToken& token) {
            // Declared before the child is run, so the files stay in place for the whole call and
            // are removed whether it returns or throws.
            struct Cleanup {
                AsyncZevoInvocation& record;
                ~Cleanup() { record.remove_snapshots(); }
            } cleanup{*invocation};
            return async_zevo_run_child(argv, timeout_ms, line, token);
        },
        scope, kName, line);
}

// This row is filled in directly, and its function takes no name parameter; that is why the
// messages use kName.
constexpr BuiltinEntry kEntries[] = {
    {"async_zevo", b_async_zevo, "async_zevo(spec, [scope_id])",
     "Runs a snapshotted Zevo program in an isolated child process; spec contains program, JSON-safe input, and optional timeout_ms."},
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_zevo_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
