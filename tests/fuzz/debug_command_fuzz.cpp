// libFuzzer target: the debugger's breakpoint list and command reader. The
// first input byte holds the stop flags, the first line the breakpoint
// list, the rest the commands a stopped session reads while a fixed walk
// over source lines runs. Every event is one prefixed line of JSON, a
// breakpoint stop is at a listed line, and the walk always ends with the
// terminated event. A terminating command ends the process by design, so
// the session gets the commands before the first one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/debug_protocol.h"

namespace {

using zevo::cli::DebugCommand;
using zevo::cli::kDebugEventPrefix;

bool terminates(const std::string& line) {
    std::istringstream one(line + "\n");
    return zevo::cli::read_debug_command(one) == DebugCommand::kTerminate;
}

JitDebugSnapshot at(std::int32_t line) {
    JitDebugSnapshot s;
    s.line = line;
    s.ip = static_cast<std::uint64_t>(line) * 3;
    s.function = line % 2 ? "<main>" : "step \"odd\"";
    s.frames.push_back({s.function, line, {{"x", std::to_string(line), {}}}});
    s.locals.push_back({"x", std::to_string(line), {}});
    s.globals.push_back({"list", "[1, 2]", {{"0", "1", {}}, {"1", "2", {}}}});
    return s;
}

// The number after "key": in one event line.
std::int64_t member_number(const std::string& event, const char* key) {
    const std::size_t p = event.find(key);
    if (p == std::string::npos) std::abort();
    return std::strtoll(event.c_str() + p + std::char_traits<char>::length(key), nullptr, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nl = text.find('\n');
    const std::string list = text.substr(0, nl);
    const auto breakpoints = zevo::cli::parse_debug_breakpoints(list.c_str());
    for (std::int32_t line : breakpoints) {
        if (line < 1 || list.find(std::to_string(line)) == std::string::npos) std::abort();
    }

    // The whole command stream reads to its end, terminating lines included.
    std::string commands = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    {
        std::istringstream all(commands);
        for (int guard = 0; all && guard < 100000; ++guard) (void)zevo::cli::read_debug_command(all);
    }
    std::istringstream lines(commands);
    std::string kept, line;
    while (std::getline(lines, line) && !terminates(line)) kept += line + "\n";

    std::istringstream in(kept);
    std::ostringstream events;
    JitDebugStops vm_stops;
    zevo::cli::DebugSession session(in, events, vm_stops);
    session.breakpoints = breakpoints;
    session.stop_on_entry = data[0] & 1;
    session.break_on_exception = data[0] & 2;
    session.arm();
    for (std::int32_t line_no : {1, 1, 2, 3, 0, 3, 4, 5, 6, 2, 2, 3, 7, 8, -1, 9, 10, 11, 12, 1})
        if (vm_stops.stops_at(line_no)) session.on_stop(at(line_no));
    session.on_uncaught(JitThrow("[E101] undefined \"f\"\n\tat line 5", 5));
    session.emit_terminated();

    std::istringstream out(events.str());
    std::string event, last;
    int stops = 0;
    while (std::getline(out, event)) {
        if (event.rfind(kDebugEventPrefix, 0) != 0) std::abort();
        const std::string json = event.substr(std::char_traits<char>::length(kDebugEventPrefix));
        if (json.empty() || json.front() != '{' || json.back() != '}') std::abort();
        if (json.find("\"reason\":\"breakpoint\"") != std::string::npos &&
            breakpoints.count(static_cast<std::int32_t>(member_number(json, "\"line\":"))) == 0)
            std::abort();
        if (json.find("\"reason\":\"entry\"") != std::string::npos && stops != 0) std::abort();
        stops += json.find("\"event\":\"stopped\"") != std::string::npos;
        last = json;
    }
    if (last != "{\"event\":\"terminated\"}" || events.str().back() != '\n') std::abort();
    return 0;
}
