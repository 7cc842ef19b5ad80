/*
 * Obtains an approval from outside the engine, either through a request file and a polled response
 * file or by running a shell command. The file path writes a request with a fresh id, then reads
 * the response repeatedly until it approves, refuses or the deadline passes. The command path
 * places the request in environment variables for the length of one run and judges the exit code
 * and output. Both accept the same approving words and share the limits on the length and form of
 * their settings. Settings are read from the environment on each call, so a change takes effect at
 * the next request.
 */
#include "stdlib/ai/tool_approval_sources.h"

#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <thread>

#include "base/path_text.h"
#include "platform/atomic_file.h"
#include "platform/child_capture.h"
#include "platform/environment.h"
#include "platform/regular_file_reader.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/ai/tool_text.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/approval_env.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr std::size_t kMaxSetting = 4096;
// Used when the timeout variable is unset or does not start with a readable number.
constexpr int kDefaultWaitMs = 30000;
constexpr int kMaxWaitMs = 300000;
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// Limits the captured output of the approval command. The response file is not bound by it.
constexpr std::size_t kMaxAnswerBytes = 4096;

// The variable's value, or "" when it is unset.
std::string env_text(const char* name) { return zevo_env_get(name).value_or(std::string()); }

// Callers test for an empty setting beforehand, since empty means not configured there, while a
// setting that fails here is refused with a reason.
bool usable_setting(const std::string& text) {
    return !text.empty() && text.size() <= kMaxSetting && text.find_first_of("\r\n") == std::string::npos;
}

// Compares exactly, so callers trim and lower-case the word first.
bool approving_word(const std::string& word) {
    for (const char* w : {"1", "true", "yes", "y", "allow", "approve", "approved"}) {
        if (word == w) return true;
    }
    return false;
}

// Milliseconds to wait, read as a decimal int the way stoi reads it
// (leading blanks and a sign, trailing text ignored).
int wait_budget_ms() {
    const std::string text = env_text("ZEVO_TOOL_APPROVAL_FILE_TIMEOUT_MS");
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    // from_chars takes a minus but not a plus, so a plus is stepped over by hand. In "+-5" it is
    // left in place, which makes the parse fail instead of reading -5.
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-') ++i;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // No digits and a number too large for int both end here, so an overflowing value gives the
    // default of 30000 and not the maximum.
    if (ec != std::errc()) return kDefaultWaitMs;
    // Out-of-range values are clamped: -5 becomes 0, 900000 becomes 300000, and "250ms" stays 250.
    return value < 0 ? 0 : value > kMaxWaitMs ? kMaxWaitMs : value;
}

// Builds the JSON by hand on a single line. Every variable text must pass through
// tool_json_escape_append, or a quote or line break in it would break the object. The token itself
// is not written, only whether the policy has one.
std::string request_line(const GCDict* spec, const GCDict* policy, const std::string& request_id) {
    std::string line = "{\"version\":1,\"requestId\":\"";
    tool_json_escape_append(line, request_id);
    line += "\",\"tool\":\"";
    tool_json_escape_append(line, tool_spec_name(spec));
    line += "\",\"target\":\"";
    tool_json_escape_append(line, tool_approval_shown_target(spec));
    line += "\",\"message\":\"";
    tool_json_escape_append(line, tool_policy_shown_message(policy));
    line += "\",\"approvalTokenConfigured\":";
    line += tool_policy_has_token(policy) ? "true" : "false";
    line += ",\"summary\":\"";
    tool_json_escape_append(line, tool_approval_summary(spec));
    line += "\"}\n";
    return line;
}

}  // namespace

ToolApprovalAnswer tool_approval_read_response(const std::string& path, const std::string& request_id,
                                               std::string* reason) {
    // Only the user's own answer counts: a file of another user, one that
    // others may write, or a link is refused rather than read.
    ZevoRegularFileReader file;
    const ZevoRegularOpen opened = file.open(path);
    if (opened == ZevoRegularOpen::not_regular) return ToolApprovalAnswer::none;  // not there yet
    // Ownership and permissions are asked of the file already opened, before any of its content is
    // read.
    if (opened != ZevoRegularOpen::ok || !file.owned_by_me() || file.writable_by_others()) {
        tool_refuse(reason, "approval response file must be a regular file of this user that no one else can write");
        return ToolApprovalAnswer::refused;
    }
    std::string raw(static_cast<std::size_t>(file.size()), '\0');
    const long long got = file.read_full(raw.data(), raw.size());
    // A failed read is treated like a missing file, so the caller's next poll tries again.
    if (got < 0) return ToolApprovalAnswer::none;
    // Cuts the buffer to what was actually read, in case the file became shorter after its size
    // was taken.
    raw.resize(static_cast<std::size_t>(got));
    const std::string text = tool_trim_ascii(std::move(raw));
    if (text.empty()) return ToolApprovalAnswer::none;
    Value doc;
    try {
        // There is no script line behind this text, so 0 is passed. The error is swallowed below
        // and never shown.
        doc = JsonParser::parse_document(text, 0);
    } catch (const JitThrow&) {
        return ToolApprovalAnswer::none;  // most likely still being written
    }
    // Complete JSON of the wrong kind will not mend by waiting, so this refuses at once, unlike
    // the unfinished text above.
    if (!doc.is_dict()) {
        tool_refuse(reason, "approval response file must contain a JSON object");
        return ToolApprovalAnswer::refused;
    }
    const GCDict* response = doc.as_dict();
    const Value* id = tool_dict_find(response, "requestId");
    // An answer left over from an earlier request carries another id. It neither approves nor
    // refuses this one, and polling goes on until the approver replaces it.
    if (!id || !id->is_str() || id->as_string()->str != request_id) return ToolApprovalAnswer::none;
    const Value* allow = tool_dict_find(response, "allow");
    // A boolean "allow" settles the matter and "decision" is not looked at. An "allow" of another
    // type is ignored and "decision" is read instead.
    if (allow && allow->is_bool()) {
        if (allow->as_bool()) return ToolApprovalAnswer::approved;
        tool_refuse(reason, "approval file denied tool request");
        return ToolApprovalAnswer::refused;
    }
    const Value* decision = tool_dict_find(response, "decision");
    if (!decision || !decision->is_str()) {
        tool_refuse(reason, "approval response file must contain bool 'allow' or string 'decision'");
        return ToolApprovalAnswer::refused;
    }
    // Trimmed and lower-cased to suit approving_word, so " Allow " counts as allow. Any word not
    // on that list is a denial.
    const std::string word = tool_lower_ascii(tool_trim_ascii(decision->as_string()->str));
    if (approving_word(word)) return ToolApprovalAnswer::approved;
    tool_refuse(reason, "approval file denied tool request with decision '" + tool_redact_newlines(word) + "'");
    return ToolApprovalAnswer::refused;
}

// The old value must be read before the new one is set. The initializer uses name_, not the
// moved-from parameter, and this works because name_ is declared before previous_.
ScopedToolEnvVar::ScopedToolEnvVar(std::string name, const std::string& value)
    : name_(std::move(name)), previous_(zevo_env_get(name_)) {
    zevo_env_set(name_, value);
}

// An old value that was absent is passed as an empty string, which removes the variable.
ScopedToolEnvVar::~ScopedToolEnvVar() { zevo_env_set(name_, previous_.value_or(std::string())); }

bool tool_approval_write_request_file(const std::string& path, const GCDict* spec, const GCDict* policy,
                                      const std::string& request_id, std::string* reason) {
    const std::filesystem::path target = fs_path_from_utf8(path);
    std::error_code ec;
    // An error here is not examined: if the folder is really missing, opening the writer below
    // fails and gives the reason.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    // The request names what is to run: for the user's eyes only.
    try {
        AtomicFileWriter out(target.native(), AtomicNewFileMode::owner_always);
        out.stream() << request_line(spec, policy, request_id);
        // Puts the finished file in place under its real name, so an approver watching the path
        // does not see half a request. Leaving this out would publish nothing.
        out.commit();
    } catch (const std::exception&) {
        return tool_refuse(reason, "approval request file could not be written");
    }
    return true;
}

// Blocks the calling thread until an answer or the deadline, which wait_budget_ms caps at five
// minutes.
bool tool_approval_file_granted(const GCDict* spec, const GCDict* policy, bool* attempted, std::string* reason) {
    *attempted = false;
    const std::string request_path = env_text("ZEVO_TOOL_APPROVAL_REQUEST_FILE");
    const std::string response_path = env_text("ZEVO_TOOL_APPROVAL_RESPONSE_FILE");
    // The pair works only together, so one variable without the other counts as not configured and
    // no reason is given.
    if (request_path.empty() || response_path.empty()) return false;
    *attempted = true;
    if (!usable_setting(request_path) || !usable_setting(response_path)) {
        return tool_refuse(reason, "approval request/response file paths must be 1..4096 bytes and contain no newlines");
    }
    // Made anew for each call, and what ties a response to this request in
    // tool_approval_read_response.
    const std::string request_id = tool_approval_request_id();
    if (!tool_approval_write_request_file(request_path, spec, policy, request_id, reason)) return false;
    // The clock starts after the request is written, so a slow write does not shorten the wait. A
    // steady clock keeps changes of the system time from moving the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_budget_ms());
    const std::string response_file = fs_path_from_utf8(response_path).native();
    for (;;) {
        switch (tool_approval_read_response(response_file, request_id, reason)) {
        case ToolApprovalAnswer::approved:
            return true;
        case ToolApprovalAnswer::refused:
            return false;
        case ToolApprovalAnswer::none:
            break;
        }
        // Tested after a reading, so a budget of 0 still looks at the file once. With 120 ms the
        // readings fall at about 0, 50, 100 and 150 ms, and the last one ends the wait.
        if (std::chrono::steady_clock::now() >= deadline) {
            return tool_refuse(reason, "approval file timed out waiting for response");
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

// The exit code is judged before the output, and approval needs both: status 0 and an approving
// word.
bool tool_approval_command_granted(const GCDict* spec, const GCDict* policy, bool* attempted, std::string* reason) {
    *attempted = false;
    const std::string command = env_text("ZEVO_TOOL_APPROVAL_COMMAND");
    if (command.empty()) return false;
    *attempted = true;
    if (!usable_setting(command)) {
        return tool_refuse(reason, "ZEVO_TOOL_APPROVAL_COMMAND must be 1..4096 bytes and contain no newlines");
    }
    const std::string tool = tool_spec_name(spec);
    ZevoCapture run;
    {
        // These variables live in the engine's own environment, which the command inherits. The
        // enclosing block ends right after the run, so the old values are back before the answer
        // is judged.
        ScopedToolEnvVar tool_var("ZEVO_TOOL_APPROVAL_TOOL", tool);
        ScopedToolEnvVar target_var("ZEVO_TOOL_APPROVAL_TARGET", tool_approval_shown_target(spec));
        ScopedToolEnvVar message_var("ZEVO_TOOL_APPROVAL_MESSAGE", tool_policy_shown_message(policy));
        ScopedToolEnvVar token_flag("ZEVO_TOOL_APPROVAL_TOKEN_CONFIGURED", tool_policy_has_token(policy) ? "1" : "0");
        // A token offered in the environment is a secret, and the other
        // approval switches are not the approver's to pass on: it learns
        // only whether the policy has a token.
        run = zevo_run_shell_capture_limited(command, kMaxAnswerBytes, tool_approval_env_names());
    }
    // A negative status means the command never ran, so it is kept apart from a denial by exit
    // code.
    if (run.status < 0) return tool_refuse(reason, "approval command could not be started");
    // Only the output is moved out of run, and its status is still read below.
    const std::string answer = tool_lower_ascii(tool_trim_ascii(std::move(run.output)));
    const std::string denied = "approval command denied tool '" + tool + "' with ";
    // A non-zero exit refuses even if the command printed yes.
    if (run.status != 0) return tool_refuse(reason, denied + "exit code " + std::to_string(run.status));
    if (approving_word(answer)) return true;
    // Exit code 0 with no output is not consent, so a command that merely succeeds has to print an
    // approving word as well.
    if (answer.empty()) return tool_refuse(reason, denied + "empty response");
    return tool_refuse(reason, denied + "response '" + tool_redact_newlines(answer) + "'");
}

}  // namespace ZevoStd
