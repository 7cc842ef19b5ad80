// Isolated sub-programs: a copy of the engine run on a snapshot of a
// program file, with a JSON snapshot of one value as its first script
// argument. The script thread checks and copies everything; the task body
// only runs the child and removes the snapshots.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "stdlib/async/cancellation.h"

namespace ZevoStd {

enum class AsyncZevoProgramKind { source, bytecode };

// The two snapshot files of one task, removed exactly once: by whoever
// first sets `removed`, or when the last owner lets go.
struct AsyncZevoInvocation {
    std::filesystem::path program_snapshot;
    std::filesystem::path input_snapshot;
    std::atomic<bool> removed{false};

    AsyncZevoInvocation() = default;
    AsyncZevoInvocation(const AsyncZevoInvocation&) = delete;
    AsyncZevoInvocation& operator=(const AsyncZevoInvocation&) = delete;
    ~AsyncZevoInvocation() { remove_snapshots(); }

    void remove_snapshots() noexcept;
};

// An existing regular file named by text, absolute and lexically normal.
// Throws JitThrow "<name>(): path is empty or contains a newline",
// "... cannot resolve path" or "... path must name a regular file" (also
// for a text holding a zero byte, which would name a shorter path).
std::filesystem::path async_zevo_regular_absolute_path(const char* name, const std::string& text, int line);

// By the file name's ending, ASCII case ignored: ".bc" is bytecode (so is
// ".zevo.bc"), ".zevo" source; anything else throws JitThrow.
AsyncZevoProgramKind async_zevo_program_kind(const std::filesystem::path& program, int line);

// The child's argument vector: the engine, "--load" for bytecode, the
// program snapshot, "--" and the input snapshot.
std::vector<std::string> async_zevo_child_argv(const std::filesystem::path& engine, AsyncZevoProgramKind kind,
                                               const std::filesystem::path& program_snapshot,
                                               const std::filesystem::path& input_snapshot);

// Runs the child in its own process group with ZEVO_ASYNC_CHILD=1 and the
// time limit; its output on exit status 0, else JitThrow "async_zevo():
// isolated program exited with code <n>[: <first 8192 bytes>[... [truncated]]]".
std::string async_zevo_run_child(const std::vector<std::string>& argv, std::uint64_t timeout_ms, int line,
                                 const AsyncCancellationToken& token);

}  // namespace ZevoStd
