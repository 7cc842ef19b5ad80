#pragma once
// The engines the source-tool tests run: the real one the project builds,
// and the scripted stand-in whose every start is logged.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/report_text.h"
#include "core/json_text.h"

namespace pkg_test {

inline std::vector<std::string> real_engine_env() { return {std::string("ZEVO_ENGINE=") + ZEVO_ENGINE_BINARY}; }

inline std::vector<std::string> fake_engine_env(const std::filesystem::path& log) {
    return {std::string("ZEVO_ENGINE=") + FAKE_ENGINE_BINARY, "FAKE_ENGINE_LOG=" + log.string()};
}

// One started engine: its working folder, then its arguments.
struct EngineStart {
    std::string cwd;
    std::vector<std::string> args;
};

// Every start logged so far, in order; the log is emptied.
inline std::vector<EngineStart> take_engine_starts(const std::filesystem::path& log) {
    std::vector<EngineStart> starts;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        EngineStart start;
        std::size_t at = 0;
        bool first = true;
        for (;;) {
            const std::size_t tab = line.find('\t', at);
            const std::string word = line.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
            if (first) {
                start.cwd = word;
            } else {
                start.args.push_back(word);
            }
            first = false;
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        starts.push_back(start);
    }
    std::filesystem::remove(log);
    return starts;
}

// A report's file record as the runners write it.
// Reports carry the output as written, with U+FFFD for bytes that are not
// UTF-8 (the odd-engines test pins the exact bytes).
inline std::string file_record(const std::string& path, const std::string& status, int code,
                               const std::string& output) {
    return "{\"path\":" + ZevoPkg::json_quote(path) + ",\"status\":\"" + status +
           "\",\"exitCode\":" + std::to_string(code) + ",\"durationMs\":N,\"output\":" +
           ZevoPkg::json_quote(ZevoStd::utf8_repaired(output)) +
           "}";
}

// The report lines from "files" on, records already written.
inline std::string files_tail(const std::vector<std::string>& records) {
    std::string text = "  \"files\": [\n";
    for (std::size_t i = 0; i < records.size(); ++i)
        text += "    " + records[i] + (i + 1 < records.size() ? ",\n" : "\n");
    return text + "  ]\n}\n";
}

}  // namespace pkg_test
