#pragma once
// The two outside approvers: a pair of files (the engine writes a one-line
// JSON request and polls for the answer) and an approval command (run with
// the request in environment variables; its output is the answer).
//
// Each source sets *attempted to false on entry and to true once its
// variables are set and non-empty; an unconfigured source returns false,
// not attempted, leaving *reason alone. A source that was attempted and did
// not approve leaves its reason. Nothing an approver does throws.

#include <optional>
#include <string>

class GCDict;

namespace ZevoStd {

bool tool_approval_file_granted(const GCDict* spec, const GCDict* policy, bool* attempted, std::string* reason);
bool tool_approval_command_granted(const GCDict* spec, const GCDict* policy, bool* attempted, std::string* reason);

// Writes the request line whole (temporary file, then rename), creating
// missing parent folders. False with "approval request file could not be
// written" when it cannot.
bool tool_approval_write_request_file(const std::string& path, const GCDict* spec, const GCDict* policy,
                                      const std::string& request_id, std::string* reason);

// What one reading of the response file says about request_id: none while
// it is missing, empty, not yet whole JSON or about another request;
// refused (with *reason) for a denial or a malformed answer.
enum class ToolApprovalAnswer { none, approved, refused };
ToolApprovalAnswer tool_approval_read_response(const std::string& path, const std::string& request_id,
                                               std::string* reason);

// Sets one environment variable for its lifetime; the old value, or the
// variable's absence, comes back when it goes. An empty value removes it.
class ScopedToolEnvVar {
public:
    ScopedToolEnvVar(std::string name, const std::string& value);
    ~ScopedToolEnvVar();
    ScopedToolEnvVar(const ScopedToolEnvVar&) = delete;
    ScopedToolEnvVar& operator=(const ScopedToolEnvVar&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace ZevoStd
