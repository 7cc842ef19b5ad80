/*
 * Decides whether a tool call that needs approval may run. The policy is asked first whether
 * approval is needed at all, then the environment switches and token are compared, and only then
 * are the outside approvers and the console consulted. The first source that grants ends the
 * search, while one that refuses merely hands over to the next. When none grants, the reason comes
 * from the approval command, then from the files, and otherwise is a general hint naming the
 * variables to set.
 */
#include "stdlib/ai/tool_approval.h"

#include <initializer_list>
#include <iostream>
#include <optional>

#include "platform/environment.h"
#include "stdlib/ai/tool_approval_sources.h"
#include "stdlib/ai/tool_policy.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/ai/tool_text.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// The match is exact and case-sensitive, so callers lower-case the word first.
bool is_one_of(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (word == w) return true;
    }
    return false;
}

// The lower-cased value of a set, non-empty variable.
std::optional<std::string> lowered_env(const char* name) {
    std::optional<std::string> value = zevo_env_get(name);
    if (!value || value->empty()) return std::nullopt;
    return tool_lower_ascii(std::move(*value));
}

// Asks on the console; only a line read and matching an allow word counts.
bool console_approves(const GCDict* spec, const std::string& message) {
    // The question goes to standard error, which keeps it out of the program's normal output.
    std::cerr << "[Zevo tool approval] Allow " << tool_approval_summary(spec);
    if (!message.empty()) std::cerr << " (" << message << ")";
    std::cerr << "? type yes: " << std::flush;
    std::string line;
    // End of input or a stream that has already failed counts as a refusal, so a run without a
    // console is not approved here.
    if (!std::cin.good() || !std::getline(std::cin, line)) return false;
    // The line is not trimmed, so "YES" passes but "yes" followed by a blank does not.
    return is_one_of(tool_lower_ascii(std::move(line)), {"yes", "y", "allow", "approve"});
}

}  // namespace

// Tests against words that mean off, so an unlisted word such as "enabled" turns the switch on.
bool tool_env_truthy(const char* name) {
    const std::optional<std::string> value = lowered_env(name);
    return value && !is_one_of(*value, {"0", "false", "no", "off", "deny", "denied"});
}

// The opposite default to tool_env_truthy: an unlisted word such as "enabled" does not allow.
bool tool_env_allow_value(const char* name) {
    const std::optional<std::string> value = lowered_env(name);
    return value && is_one_of(*value, {"1", "true", "yes", "y", "allow", "approve", "approved"});
}

bool tool_policy_approval_granted(const GCDict* spec, const GCDict* policy, std::string* reason) {
    bool required = false;
    // When this fails, the call is refused with whatever reason the policy check left.
    if (!tool_policy_requires_approval(policy, &required, reason)) return false;
    if (!required) return true;

    const Value* token_entry = tool_dict_find(policy, "approval_token");
    // Points into the policy, so nothing is copied. A token that is empty or not a string counts
    // as no token.
    const std::string* token =
        token_entry && token_entry->is_str() && !token_entry->as_string()->str.empty() ? &token_entry->as_string()->str
                                                                                       : nullptr;
    const std::string message = tool_policy_shown_message(policy);

    if (tool_env_truthy("ZEVO_TOOL_AUTO_APPROVE")) return true;
    // With a policy token, the ZEVO_TOOL_APPROVAL word is not consulted and cannot stand in for
    // it. A missing or different token does not refuse yet, but goes on to the approvers below.
    // The comparison is exact, with no trimming or lower-casing.
    if (token) {
        const std::optional<std::string> offered = zevo_env_get("ZEVO_TOOL_APPROVAL_TOKEN");
        if (offered && *offered == *token) return true;
    } else if (tool_env_allow_value("ZEVO_TOOL_APPROVAL")) {
        return true;
    }

    // An approver sees the whole request or is not asked: a cut-down
    // command could hide the part that matters.
    const std::size_t shown = tool_approval_shown_target(spec).size();
    if (shown > kToolApprovalShownMax) {
        return tool_refuse(reason, "approval request for tool '" + tool_spec_name(spec) + "' is too long to show whole (" +
                                       std::to_string(shown) + " bytes; at most " +
                                       std::to_string(kToolApprovalShownMax) + ")");
    }

    // Each source gets its own reason, so a later one cannot overwrite an earlier one before the
    // choice below.
    std::string file_reason, command_reason;
    bool file_tried = false, command_tried = false;
    if (tool_approval_file_granted(spec, policy, &file_tried, &file_reason)) return true;
    if (tool_approval_command_granted(spec, policy, &command_tried, &command_reason)) return true;
    // Comes last because it blocks on a person typing. A refusal here leaves no reason of its own.
    if (tool_env_truthy("ZEVO_TOOL_INTERACTIVE_APPROVAL") && console_approves(spec, message)) return true;

    if (command_tried && !command_reason.empty()) return tool_refuse(reason, command_reason);
    if (file_tried && !file_reason.empty()) return tool_refuse(reason, file_reason);
    const std::string lead = "approval required for tool '" + tool_spec_name(spec) + "': set ";
    // The hint for a token policy leaves out ZEVO_TOOL_APPROVAL, which has no effect in that case.
    if (token) {
        return tool_refuse(reason, lead +
                                  "ZEVO_TOOL_APPROVAL_TOKEN to the policy token, "
                                  "ZEVO_TOOL_APPROVAL_REQUEST_FILE/ZEVO_TOOL_APPROVAL_RESPONSE_FILE, "
                                  "ZEVO_TOOL_APPROVAL_COMMAND, or ZEVO_TOOL_AUTO_APPROVE=1");
    }
    return tool_refuse(reason, lead +
                              "ZEVO_TOOL_APPROVAL=allow, "
                              "ZEVO_TOOL_APPROVAL_REQUEST_FILE/ZEVO_TOOL_APPROVAL_RESPONSE_FILE, "
                              "ZEVO_TOOL_APPROVAL_COMMAND, ZEVO_TOOL_INTERACTIVE_APPROVAL=1, or "
                              "ZEVO_TOOL_AUTO_APPROVE=1");
}

}  // namespace ZevoStd
