#pragma once
// Agent tool specs: the call dictionary of one of the three tools ("shell",
// "http_get", "http_request"), its validation, the names and descriptors
// derived from it, and running a valid spec with no policy in the way.
//
// An entry is "present" when the dictionary holds the key, whatever its
// value, so a spec with `body: nil` has a body.

#include <string>

#include "vm/value.h"

class GCDict;

namespace ZevoStd {

// True for a valid spec. On failure the first broken rule's message goes to
// *error (when given); on success *error is emptied. Only reads the tool spec.
bool tool_validate_spec(const Value& spec, std::string* error);

// "method" upper-cased when it is a string; else "POST" when any of body,
// json or form is present; else "GET".
std::string tool_http_request_method(const GCDict* spec);

// The display text of "name", or "" when the tool spec has none.
std::string tool_spec_name(const GCDict* spec);

// The descriptor {name, kind, required, fields} of a tool; any other name
// throws "tool_schema(): unknown tool '<name>'" at line.
Value tool_schema_for(const std::string& name, int line);

// Validates and runs the tool spec without any policy and returns the tool's
// result. An invalid spec throws "tool_call(): invalid spec: <message>";
// the HTTP tools' own errors pass through unchanged.
Value run_tool_spec(const GCDict* spec, int line);
// The same under a policy that has allowed the call: the URL sent, and
// every redirect hop, is the one the policy allows (tool_url_allowed).
Value run_tool_spec(const GCDict* spec, int line, const GCDict* policy);

// The entry under key, or null when the dictionary lacks it.
const Value* tool_dict_find(const GCDict* dict, const char* key);

}  // namespace ZevoStd
