#pragma once
// The line rules that diagnostics and quick fixes both detect: credentials
// reaching a log, and tool policies that grant too much. Each pass keeps its own set of names believed to hold credentials.

#include <set>
#include <string>
#include <string_view>

#include "lsp/lsp_patterns.h"

namespace zevo::lsp {

using LspNameSet = std::set<std::string, std::less<>>;

struct LspRulePatterns {
    LinePattern assignment{R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s+(?:is|=)\s*(.+)$)"};
    LinePattern credential{
        R"((?i)\b(auth_bearer|auth_basic|headers_merge)\s*\(|\bhttp\.(auth_bearer|auth_basic|headers_merge)\s*\(|\b(authorization|proxy-authorization|cookie|set-cookie|x-api-key|api-key|x-auth-token|x-csrf-token|x-xsrf-token|token|secret|api[-_]?key)\b)"};
    LinePattern empty_dict{R"(^\s*\{\s*\}\s*$)"};
    LinePattern one_line_dict{R"(^\s*\{[^\n]*\}\s*$)"};
    LinePattern broad_policy{R"((?i)\btools\b[^\n}]*http_(get|request)|http_(get|request)[^\n}]*\btools\b)"};
};

// Compiled once for the process.
const LspRulePatterns& lsp_rule_patterns();

// True when some name of the set occurs in text as a whole word
// (case-sensitive); false for an empty set.
bool lsp_mentions_sensitive_name(const LspNameSet& names, std::string_view text);

// A one-line dictionary literal that grants nothing specific ({}), or
// grants HTTP tools without naming url_prefixes.
bool lsp_weak_policy(std::string_view value);

// The tracking step of an assignment line: a value holding headers_redact
// clears the name, one with a credential or a tracked name adds it.
void lsp_track_assignment(LspNameSet& names, std::string_view name, std::string_view value);

}  // namespace zevo::lsp
