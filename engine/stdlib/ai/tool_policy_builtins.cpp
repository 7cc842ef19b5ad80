// Agent tools under a policy: the decision alone (tool_allowed) and the
// guarded call that asks for approval, runs the tool and records each step
// in the audit log (tool_call_policy).

#include <exception>
#include <string>

#include "stdlib/ai/tool_approval.h"
#include "stdlib/ai/tool_audit.h"
#include "stdlib/ai/tool_policy.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Both refusals of tool_call_policy, by the policy and by approval, end here and share one message
// prefix.
[[noreturn, gnu::cold, gnu::noinline]] void blocked(const std::string& reason, int line) {
    throw JitThrow("tool_call_policy(): blocked by policy: " + reason, line);
}

// An invalid spec or policy gives false here, not an exception.
Value b_tool_allowed(const char*, const Value* args, int, int) {
    return Value::boolean(tool_allowed_by_policy(args[0], args[1], nullptr));
}

// A call that runs logs policy_allowed, then approval_granted if approval was required, then
// executed or execution_failed. A refusal logs policy_denied or approval_denied and throws before
// the tool starts.
Value b_tool_call_policy(const char*, const Value* args, int, int line) {
    const GCDict* policy = args[1].is_dict() ? args[1].as_dict() : nullptr;
    bool required = false;
    // Read before the decision so that a policy_denied record can carry the flag too. An invalid
    // approval member leaves it false, and its reason is dropped because tool_allowed_by_policy
    // checks that member again.
    if (policy) {
        std::string ignored;
        tool_policy_requires_approval(policy, &required, &ignored);
    }
    std::string reason;
    if (!tool_allowed_by_policy(args[0], args[1], &reason)) {
        // The record needs both dicts, so a call with another type in either place throws without
        // being logged.
        if (policy && args[0].is_dict()) {
            tool_audit_log_event(args[0].as_dict(), policy, "policy_denied", required, reason, line);
        }
        blocked(reason, line);
    }
    // Both arguments are dicts from here on, as tool_allowed_by_policy refuses anything else.
    const GCDict* spec = args[0].as_dict();
    tool_audit_log_event(spec, policy, "policy_allowed", required, {}, line);
    if (!tool_policy_approval_granted(spec, policy, &reason)) {
        tool_audit_log_event(spec, policy, "approval_denied", required, reason, line);
        blocked(reason, line);
    }
    if (required) tool_audit_log_event(spec, policy, "approval_granted", true, {}, line);
    try {
        Value result = run_tool_spec(spec, line, policy);
        tool_audit_log_event(spec, policy, "executed", required, {}, line);
        return result;
    } catch (const JitThrow& e) {
        // The failure is recorded first and then rethrown unchanged, so the script sees the tool's
        // own error.
        tool_audit_log_event(spec, policy, "execution_failed", required, e.message, line);
        throw;
    } catch (const std::exception& e) {
        tool_audit_log_event(spec, policy, "execution_failed", required, e.what(), line);
        throw;
    } catch (...) {
        tool_audit_log_event(spec, policy, "execution_failed", required, "unknown error", line);
        throw;
    }
}

constexpr BuiltinEntry kEntries[] = {
    named<"tool_allowed", b_tool_allowed, 2, 2>("tool_allowed(spec, policy)",
        "Checks whether a tool policy allows a tool spec."),
    named<"tool_call_policy", b_tool_call_policy, 2, 2>("tool_call_policy(spec, policy)",
        "Runs an agent tool spec when the policy allows it and records it in the audit log."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> tool_policy_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
