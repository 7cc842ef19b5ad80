#pragma once
// The approval decision for one allowed call, trying its sources in a fixed
// order: a blanket switch, the policy token, an allow word, the request and
// response files, the approval command, then a question on the console.

#include <string>

class GCDict;

namespace ZevoStd {

// True when the call may run (at once when the policy needs no approval);
// otherwise *reason says why. Keeps no state: each call re-reads the
// environment and makes new requests.
bool tool_policy_approval_granted(const GCDict* spec, const GCDict* policy, std::string* reason);

// Set, non-empty and, lower-cased, none of "0", "false", "no", "off",
// "deny", "denied".
bool tool_env_truthy(const char* name);
// Set, non-empty and, lower-cased, one of "1", "true", "yes", "y", "allow",
// "approve", "approved".
bool tool_env_allow_value(const char* name);

}  // namespace ZevoStd
