// Running an outside program under a wall-clock limit and a limit on the
// size of one file it writes. The child leads its own process group, reads
// /dev/null, writes its stdout to /dev/null and its stderr into a pipe that
// a thread drains, and dies with the spawning thread; when the run ends the
// whole group is killed, so nothing it started outlives the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZevoBoundedRun {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::uint32_t timeout_ms = 0;
    std::string watched_path;       // the output file whose size is limited
    std::uint64_t size_limit = 0;
    std::size_t stderr_keep = 65536;  // bytes of stderr kept; the rest is read and dropped
};

struct ZevoBoundedRunResult {
    // The exit status, 128 + signal, or the runner's own code when it stopped
    // the child (124 time limit, 125 wait failure, 127 size limit); -1 when
    // nothing ran.
    int exit_code = -1;
    std::string error_text;  // the kept stderr, or the runner's failure text
    bool timed_out = false;
    bool output_too_large = false;
};

ZevoBoundedRunResult zevo_run_bounded(const ZevoBoundedRun& run);
