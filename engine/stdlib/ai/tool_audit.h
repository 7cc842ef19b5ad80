#pragma once
// The tool audit log: one compact JSON line per event of a policy-gated
// call, appended to the file named by ZEVO_TOOL_AUDIT_LOG. Readers take the
// first occurrence of each key, so the members keep one fixed order:
// version, ts, event, tool, target, approvalRequired,
// approvalTokenConfigured, approvalMessage, line, reason.

#include <mutex>
#include <string>

class GCDict;

namespace ZevoStd {

// Serialises every append in the process, held from open to close.
std::mutex& tool_audit_mutex();

// Appends one event when a log is configured and spec is given; a log that
// cannot be written is skipped silently. policy may be null.
void tool_audit_log_event(const GCDict* spec, const GCDict* policy, const char* event, bool approval_required,
                          const std::string& reason, int line);

// The line itself, ts given; what tool_audit_log_event appends.
std::string tool_audit_line(const GCDict* spec, const GCDict* policy, const char* event, bool approval_required,
                            const std::string& reason, int line, const std::string& ts);

}  // namespace ZevoStd
