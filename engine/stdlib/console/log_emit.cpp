/*
 * Keeps the process-wide log settings and turns each accepted message into one line of text or
 * JSON. A record is first compared with the minimum level, then formatted, written to standard
 * output and, if a file is set, appended there. All settings sit in one state object behind its
 * own mutex, separate from the console mutex. That mutex is held through formatting and both
 * writes, so records do not mix and a setting cannot change halfway through one. No setup call is
 * needed, as the defaults give text records from DEBUG upward on standard output alone.
 */
#include "stdlib/console/log_emit.h"

#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string_view>
#include <system_error>

#include "base/path_text.h"
#include "platform/file_io.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

// Every field is read and written under mutex. level holds a spelling returned by
// log_canonical_level, and an empty file means that no log file is in use.
struct LogState {
    std::mutex mutex;
    std::string level = "DEBUG";
    bool json = false;
    std::string file;
};

LogState& state() {
    static LogState s;
    return s;
}

int rank_of(std::string_view level) {
    struct Rank {
        std::string_view name;
        int rank;
    };
    // Only the order matters for filtering: with WARN (30) as the minimum, INFO (20) is dropped
    // and ERROR (40) passes. OFF lies far above the other ranks, so as a minimum it shuts them all
    // out.
    static constexpr Rank kRanks[] = {
        {"TRACE", 0}, {"DEBUG", 10}, {"INFO", 20},  {"WARN", 30},
        {"WARNING", 30}, {"ERROR", 40}, {"FATAL", 50}, {"OFF", 1000000},
    };
    for (const Rank& r : kRanks) {
        if (r.name == level) return r.rank;
    }
    // Names outside the table, which log_event permits, are treated like INFO.
    return 20;
}

std::string local_time_text() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    tzset();  // TZ may have changed since the last record
    // A failed conversion gives an empty string, and the record is still written with a blank
    // time. localtime_r fills the local tm, so no shared buffer is involved.
    if (localtime_r(&now, &tm) == nullptr) return {};
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return std::string(buf, n);
}

// Only the text is escaped. The key goes in as it is, so callers must pass one that needs no
// escaping, as the literals in record_text do.
void append_json_field(std::string& out, std::string_view key, std::string_view text) {
    out += '"';
    out += key;
    out += "\":\"";
    json_escape_append(out, text);
    out += '"';
}

// Reads s without locking, so the caller must hold its mutex. The text form is the level and time
// in brackets followed by the message; fields appear only in the JSON form.
std::string record_text(const LogState& s, const std::string& level, const std::string& message,
                        const Value& fields, int line) {
    const std::string time = local_time_text();
    std::string out;
    if (s.json) {
        out += '{';
        append_json_field(out, "time", time);
        out += ',';
        append_json_field(out, "level", level);
        out += ',';
        append_json_field(out, "message", message);
        // Nil, passed by callers without fields, leaves the "fields" member out altogether rather
        // than writing null.
        if (fields.is_dict()) {
            out += ",\"fields\":";
            json_append_value(out, fields, line);
        }
        out += '}';
    } else {
        out += '[';
        out += level;
        out += ' ';
        out += time;
        out += "] ";
        out += message;
    }
    out += '\n';
    return out;
}

void create_parent_dirs(const std::filesystem::path& p) {
    // Errors are left to the open that follows.
    std::error_code ec;
    // A bare file name such as "app.log" has no parent, so there is nothing to create.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
}

}  // namespace

void log_emit(const std::string& level, const std::string& message, const Value& fields, int line) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Equal ranks pass, so a minimum of WARN keeps WARN records. At TRACE the comparison is
    // skipped, as no rank lies below 0.
    if (s.level != "TRACE" && rank_of(level) < rank_of(s.level)) return;
    // Built completely before the first write, so an error thrown while serialising the fields
    // leaves no partial record behind.
    const std::string record = record_text(s, level, message, fields, line);
    std::cout.write(record.data(), static_cast<std::streamsize>(record.size()));
    if (s.file.empty()) return;
    const std::filesystem::path path = fs_path_from_utf8(s.file);
    create_parent_dirs(path);
    // Standard output already has the record at this point, so a file error is raised after the
    // line was shown. The lock guard releases the mutex when the exception leaves.
    switch (zevo_append_file(path.native(), record)) {
        case ZevoWriteStatus::ok:
            return;
        case ZevoWriteStatus::cannot_open:
            throw JitThrow("log(): cannot open log file '" + s.file + "'", line);
        case ZevoWriteStatus::failed_writing:
            throw JitThrow("log(): failed writing log file '" + s.file + "'", line);
    }
}

std::string log_canonical_level(const std::string& name) {
    std::string up = name;
    for (char& c : up) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
    // Folds the alias so that one spelling per level is stored and reported. The loop below then
    // accepts only names from its list, and an empty result tells the caller that the name is
    // unknown.
    if (up == "WARNING") up = "WARN";
    static constexpr std::string_view kLevels[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "OFF"};
    for (std::string_view l : kLevels) {
        if (l == up) return up;
    }
    return {};
}

std::string log_get_level() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The copy for the caller is made while the lock is held, so it cannot be torn by a concurrent
    // log_store_level.
    return s.level;
}

// Does no checking of its own. Pass a result of log_canonical_level, since any other text would
// rank as 20 in later comparisons.
void log_store_level(const std::string& canonical) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.level = canonical;
}

bool log_store_json(bool on) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Takes effect with the next record; one being written holds the mutex and finishes in the old
    // format.
    s.json = on;
    return on;
}

void log_store_file(const char* self, const std::string& path, bool append, int line) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.file = path;
    // An empty path turns file output off. In append mode the file is not touched here, so one
    // that cannot be opened shows up at the first record instead.
    if (path.empty() || append) return;
    const std::filesystem::path p = fs_path_from_utf8(path);
    create_parent_dirs(p);
    // Replacing the contents with nothing empties the file now, and later records are appended to
    // it one by one.
    if (zevo_replace_file(p.native(), {}) != ZevoWriteStatus::ok) {
        throw JitThrow(std::string(self) + "(): cannot open '" + path + "'", line);
    }
}

}  // namespace ZevoStd
