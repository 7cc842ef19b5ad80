#pragma once
// Tool policies: which specs may run. Every check answers with a boolean
// and a reason instead of throwing, so one decision serves tool_allowed
// (which drops the reason) and tool_call_policy (which reports it).

#include <cstdint>
#include <string>

#include "vm/value.h"

class GCDict;

namespace ZevoStd {

// True when the policy allows the tool spec; otherwise the first failed check's
// reason goes to *reason (when given). Emptied when allowed. Never throws.
bool tool_allowed_by_policy(const Value& spec, const Value& policy, std::string* reason);

// Reads "approval": true with *required set for a valid value, false with a
// reason for an invalid one. *required starts false.
bool tool_policy_requires_approval(const GCDict* policy, bool* required, std::string* reason);

// True when value is an array and text starts with one of its strings.
bool tool_starts_with_any(const std::string& text, const Value& value);
// True when value is an array holding text, both upper-cased.
bool tool_array_contains_upper(const Value& value, const std::string& text);
// True when value is an array holding the header name, both lower-cased.
bool tool_array_contains_header(const Value& value, const std::string& name);

// Bytes of the body an http_request spec would send.
std::int64_t tool_http_request_body_size(const GCDict* spec);

}  // namespace ZevoStd
