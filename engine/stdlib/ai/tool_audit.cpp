/*
 * Turns one tool event into a JSON record and appends it to the configured log. The path from the
 * environment decides first whether anything happens. The record is then formatted from spec,
 * policy and a UTC stamp, and only the append itself runs under the shared mutex.
 */
#include "stdlib/ai/tool_audit.h"

#include <ctime>
#include <filesystem>

#include "base/path_text.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/ai/tool_text.h"
#include "stdlib/data/json_io.h"

namespace ZevoStd {

namespace {

// Now in UTC to the second, "" when the clock cannot be turned into a date.
std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // gmtime_r fills the local tm, so threads logging at once share no static date buffer.
    if (gmtime_r(&now, &tm) == nullptr) return {};
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(buffer, n);
}

// Writes its own leading comma, so some member must already be in out. The key is copied unescaped
// and has to be a plain literal.
void append_member(std::string& out, const char* key, const std::string& value) {
    out += ",\"";
    out += key;
    out += "\":\"";
    tool_json_escape_append(out, value);  // strict JSON, whatever bytes a command holds
    out += '"';
}

}  // namespace

std::mutex& tool_audit_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::string tool_audit_line(const GCDict* spec, const GCDict* policy, const char* event, bool approval_required,
                            const std::string& reason, int line, const std::string& ts) {
    std::string out = "{\"version\":1";
    append_member(out, "ts", ts);
    append_member(out, "event", event);
    append_member(out, "tool", tool_spec_name(spec));
    append_member(out, "target", tool_approval_target(spec));
    out += ",\"approvalRequired\":";
    out += approval_required ? "true" : "false";
    // Records whether a token is set, not the token.
    out += ",\"approvalTokenConfigured\":";
    out += tool_policy_has_token(policy) ? "true" : "false";
    append_member(out, "approvalMessage", tool_policy_message(policy));
    out += ",\"line\":";
    out += std::to_string(line);
    append_member(out, "reason", reason);
    out += "}\n";
    return out;
}

void tool_audit_log_event(const GCDict* spec, const GCDict* policy, const char* event, bool approval_required,
                          const std::string& reason, int line) {
    const std::string path = zevo_env_get("ZEVO_TOOL_AUDIT_LOG").value_or(std::string());
    // An unset variable and an empty one both mean no log.
    if (path.empty() || !spec) return;
    const std::filesystem::path target = fs_path_from_utf8(path);
    std::error_code ec;
    // A bare file name has no parent to create. A failure lands in ec and is ignored.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    const std::string record = tool_audit_line(spec, policy, event, approval_required, reason, line, utc_stamp());
    std::lock_guard<std::mutex> lock(tool_audit_mutex());
    zevo_append_file(target.native(), record);  // the log never fails a call
}

}  // namespace ZevoStd
