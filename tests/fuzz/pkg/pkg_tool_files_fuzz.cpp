// libFuzzer target: the package manager's readers of the files an agent's
// tools leave: the engine's tool audit log (even first byte) and a
// package's zevo.tools.json with its zevo.tools.sig (odd first byte; the
// two texts are split at the first NUL). A log line is an event, malformed
// or blank, never two of these; summaries and audits answer the same twice
// and the audit writes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "pkg/pkg_fuzz_support.h"
#include "trust/audit/audit.h"
#include "trust/tool_log.h"

using namespace ZevoPkg;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps line feeds and NUL bytes exactly as the fuzzer supplied them, and truncation
// drops what an earlier input left behind.
void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

// Folders count as well as files, at every depth, so a new empty folder also changes the number.
std::size_t files_in(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        (void)entry;
        ++n;
    }
    return n;
}

// The log is summarized once from disk and once line by line in memory. The two summaries must
// agree, and the counters are then recomputed from the stored events.
void fuzz_log(std::string_view text) {
    const fs::path log = fuzz_scratch_root() / "tools.jsonl";
    write_file(log, text);
    ToolLogSummary from_file;
    if (!read_tool_log(log, from_file)) fuzz_fail("a regular log file could not be read");

    // The same lines fed one by one count the same (the last line may lack
    // its line feed).
    ToolLogSummary by_line;
    std::size_t lines = 0, blanks = 0;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        // Text after the last line feed is a line only if it is not empty. Both "a\n" and "a" give
        // one line, "a\nb" gives two, and an empty text gives none.
        if (end == text.size() && line.empty()) break;
        ++lines;
        const std::size_t before = by_line.events.size() + by_line.malformed_lines;
        // The counter has already been raised, so the first line is passed as number 1.
        add_tool_log_line(by_line, line, static_cast<std::int32_t>(lines));
        const std::size_t after = by_line.events.size() + by_line.malformed_lines;
        if (after != before && after != before + 1) fuzz_fail("one line counted twice");
        // A line that added neither an event nor a malformed count is taken as blank, which lets
        // the total below account for every line.
        if (after == before) ++blanks;
        at = end + 1;
    }
    if (by_line.events.size() != from_file.events.size() || by_line.malformed_lines != from_file.malformed_lines ||
        by_line.bad_events != from_file.bad_events || by_line.event_counts != from_file.event_counts)
        fuzz_fail("the file and its lines give different summaries");
    if (by_line.events.size() + by_line.malformed_lines + blanks != lines) fuzz_fail("a line went uncounted");

    std::size_t bad = 0, counted = 0;
    for (const ToolLogEntry& e : from_file.events) {
        if (e.event.empty() || e.tool.empty()) fuzz_fail("an accepted event without its event or tool");
        if (is_bad_tool_event(e.event)) ++bad;
    }
    for (const auto& [event, n] : from_file.event_counts) counted += n;
    if (bad != from_file.bad_events || counted != from_file.events.size()) fuzz_fail("counts disagree with the events");

    // A tail of 0 must give no events at all, and 8 can be more than the log holds, so both limits
    // on the result are tested.
    for (int tail : {0, 1, 8}) {
        const auto recent = recent_tool_events(from_file, tail);
        if (recent.size() > static_cast<std::size_t>(tail) || recent.size() > from_file.events.size())
            fuzz_fail("more recent events than asked for");
        const std::string text_once = tool_log_text(from_file, log, tail);
        if (text_once != tool_log_text(from_file, log, tail)) fuzz_fail("the summary text changed");
        if (!text_once.empty() && text_once.back() != '\n') fuzz_fail("summary text does not end its last line");
        ToolLogReport report;
        report.tail = tail;
        report.passed = from_file.bad_events == 0;
        if (tool_log_report(from_file, log, report) != tool_log_report(from_file, log, report))
            fuzz_fail("the report changed");
    }
    // Removing the log keeps the scratch folder from carrying it into later inputs.
    fs::remove(log);
}

void fuzz_policy(std::string_view text) {
    const std::size_t nul = text.find('\0');
    const fs::path dir = fuzz_scratch_root() / "package";
    fs::create_directories(dir);
    const fs::path policy = dir / "zevo.tools.json";
    // Without a NUL, the length is npos and the whole text becomes the policy.
    write_file(policy, text.substr(0, nul));
    // A NUL at the very end writes an empty signature file, which is a different case from having
    // none. The folder is deleted after each input, so no signature is left over from an earlier
    // one.
    if (nul != std::string_view::npos) write_file(dir / "zevo.tools.sig", text.substr(nul + 1));
    // Counted after the inputs are written, so anything above this number was created by the
    // audits.
    const std::size_t files = files_in(fuzz_scratch_root());

    AuditFindings first, second;
    const int n1 = audit_tool_manifest(policy, false, &first);
    const int n2 = audit_tool_manifest(policy, false, &second);
    if (n1 != n2 || first.size() != second.size()) fuzz_fail("the audit answered differently twice");
    if (n1 != static_cast<int>(first.size())) fuzz_fail("the count differs from the findings listed");
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i].message != second[i].message || first[i].kind != second[i].kind)
            fuzz_fail("a finding changed between audits");
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        if (first[i].message.rfind("[audit] ", 0) != 0) fuzz_fail("a finding without its prefix");
    }
    // Passing null asks for the count alone, and it must equal the count from the collecting runs.
    if (audit_tool_manifest(policy, false, nullptr) != n1) fuzz_fail("an uncollected audit counts differently");
    if (files_in(fuzz_scratch_root()) != files) fuzz_fail("the audit wrote a file");
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, so cleanup cannot end the
    // run with an exception.
    fs::remove_all(dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The limit includes the selector byte, so the text is at most 65535 bytes long.
    if (size == 0 || size > 64 * 1024) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        fuzz_log(text);
    else
        fuzz_policy(text);
    return 0;
}
