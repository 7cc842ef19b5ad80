#pragma once
// The small texts that approvals, request files and the audit log share:
// trimming, lower-casing, newline redaction, and what a person approving a
// call is shown of it.

#include <cstddef>
#include <string>
#include <string_view>

class GCDict;

namespace ZevoStd {

// Stores text as the reason (when out is given) and returns false, so a
// check that fails is one line: `return tool_refuse(reason, "...");`.
bool tool_refuse(std::string* out, std::string text);

// TAB, LF and CR become blanks; more than 160 bytes keep their first 157
// followed by "..." (bytes, so a cut may split a character).
std::string tool_redact_newlines(std::string text);
// Without leading and trailing ASCII white space.
std::string tool_trim_ascii(std::string text);
std::string tool_lower_ascii(std::string text);

// Text for whoever approves a call, never cut: TAB, LF and CR become
// blanks; every other control byte (C0, DEL, the C1 range), every byte
// that is not part of valid UTF-8 and each byte of an invisible or
// bidirectional format character (U+200B..U+200F, U+202A..U+202E, U+2066..
// U+2069, U+FEFF, U+2028 ...) becomes "\xNN", so nothing shown can move
// the cursor, redraw a prompt or reorder what the approver reads.
std::string tool_display_text(std::string_view text);

// Appends text as the body of a strict JSON string: as json_escape_append,
// with each byte that is not part of valid UTF-8 written as \ufffd.
void tool_json_escape_append(std::string& out, std::string_view text);

// What the call acts on, redacted (for the audit log): the command of a
// shell spec, the URL of an HTTP spec. Chosen by the tool, so a spec cannot
// show an approver a harmless "url" beside the command that really runs.
// Specs of no known tool show their "url", else their "command", else
// nothing.
std::string tool_approval_target(const GCDict* spec);
// The same target whole, as tool_display_text shows it: what an approver
// is asked about.
std::string tool_approval_shown_target(const GCDict* spec);
// The tool name, then " command=<shown target>" or " url=<shown target>".
std::string tool_approval_summary(const GCDict* spec);
// The longest shown target an approver is asked about; a longer one is
// refused rather than shown in part.
constexpr std::size_t kToolApprovalShownMax = 4096;

// "zevo-tool-<nanoseconds since 1970>-<n>", n counting from 1 per process.
std::string tool_approval_request_id();

// The redacted "approval_message" of the policy when it is a string, else ""
// (also for a null policy).
std::string tool_policy_message(const GCDict* policy);
// The same as an approver is shown it (tool_display_text).
std::string tool_policy_shown_message(const GCDict* policy);
// Whether the policy holds "approval_token", whatever its value; the token
// itself never goes anywhere.
bool tool_policy_has_token(const GCDict* policy);

}  // namespace ZevoStd
