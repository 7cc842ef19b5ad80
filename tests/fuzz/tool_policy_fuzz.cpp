// libFuzzer target for the tool policy readers; the first input byte picks
// one. Even: a spec and a policy (JSON texts split at the first zero byte)
// go through the policy decision, which never throws and gives the same
// answer twice; the audit line and the approval request line written for
// them are one JSON line each that reads back to the same fields. Odd: the
// rest is an approval response file, read for a fixed request id, twice
// with one answer; only a refusal sets the reason, never to a multi-line text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "base/report_text.h"
#include "fuzz_files.h"
#include "platform/file_io.h"
#include "stdlib/ai/tool_approval.h"
#include "stdlib/ai/tool_approval_sources.h"
#include "stdlib/ai/tool_audit.h"
#include "stdlib/ai/tool_policy.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/ai/tool_text.h"
#include "stdlib/data/json_io.h"
#include "vm/gc.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace {

constexpr const char* kRequestId = "zevo-tool-1700000000000000000-1";
constexpr const char* kStamp = "2026-01-02T03:04:05Z";

// The JSON lines carry each invalid UTF-8 byte as U+FFFD.
std::string shown(const std::string& text) { return ZevoStd::utf8_repaired(text); }


const std::string& scratch_dir() {
    static const std::string dir = [] {
        // No approver of this process may be reached through the environment.
        for (const char* name : {"ZEVO_TOOL_AUTO_APPROVE", "ZEVO_TOOL_APPROVAL", "ZEVO_TOOL_APPROVAL_TOKEN",
                                 "ZEVO_TOOL_APPROVAL_REQUEST_FILE", "ZEVO_TOOL_APPROVAL_RESPONSE_FILE",
                                 "ZEVO_TOOL_APPROVAL_COMMAND", "ZEVO_TOOL_INTERACTIVE_APPROVAL", "ZEVO_TOOL_AUDIT_LOG"})
            ::unsetenv(name);
        std::string pattern = fuzz_make_scratch("tool_policy");
        return pattern;
    }();
    return dir;
}

bool parse(const std::string& text, Value* out) {
    try {
        *out = ZevoStd::json_parse_document(text, 1);
        return true;
    } catch (const JitThrow&) {
        return false;
    }
}

const std::string& text_field(const GCDict* d, const char* key, const std::string& line) {
    const Value* v = ZevoStd::tool_dict_find(d, key);
    if (!v || !v->is_str()) fuzz_violated(key, line);
    return v->as_string()->str;
}

// One JSON object on one line ending in a newline.
Value one_line_object(const std::string& line) {
    if (line.empty() || line.back() != '\n' || line.find_first_of("\r\n") != line.size() - 1)
        fuzz_violated("not one line", line);
    Value v;
    if (!parse(line, &v) || !v.is_dict()) fuzz_violated("line does not read back", line);
    return v;
}

bool decide(Value spec, Value policy, std::string* reason) {
    try {
        return ZevoStd::tool_allowed_by_policy(spec, policy, reason);
    } catch (...) {
        fuzz_violated("the policy decision threw", "");
    }
}

void fuzz_decision(const std::string& text) {
    const std::size_t cut = text.find('\0');
    if (cut == std::string::npos) return;
    Value spec, policy;
    if (!parse(text.substr(0, cut), &spec)) return;
    GCNativeRoot keep_spec(spec);
    if (!parse(text.substr(cut + 1), &policy)) return;
    GCNativeRoot keep_policy(policy);

    std::string reason = "unset", again = "unset";
    const bool allowed = decide(spec, policy, &reason);
    if (decide(spec, policy, &again) != allowed || again != reason) fuzz_violated("decision differs", text);
    if (allowed != reason.empty()) fuzz_violated("reason and answer disagree", reason);
    if (!spec.is_dict() || !policy.is_dict()) return;

    const GCDict* s = spec.as_dict();
    const GCDict* p = policy.as_dict();
    bool required = false;
    std::string approval_reason;
    const bool approval_valid = ZevoStd::tool_policy_requires_approval(p, &required, &approval_reason);
    if (allowed && !approval_valid) fuzz_violated("allowed with an invalid approval key", text);
    if (allowed) {
        // No approver is configured: approval is refused exactly when asked for.
        std::string refusal;
        if (ZevoStd::tool_policy_approval_granted(s, p, &refusal) == required) fuzz_violated("approval without approver", text);
    }

    const std::string line = ZevoStd::tool_audit_line(s, p, "policy_denied", required, reason, 7, kStamp);
    const Value record_value = one_line_object(line);
    GCNativeRoot keep_record(record_value);
    const GCDict* record = record_value.as_dict();
    if (text_field(record, "ts", line) != kStamp || text_field(record, "event", line) != "policy_denied" ||
        text_field(record, "tool", line) != shown(ZevoStd::tool_spec_name(s)) ||
        text_field(record, "target", line) != shown(ZevoStd::tool_approval_target(s)) ||
        text_field(record, "approvalMessage", line) != shown(ZevoStd::tool_policy_message(p)) ||
        text_field(record, "reason", line) != shown(reason))
        fuzz_violated("audit line fields", line);
    const Value* number = ZevoStd::tool_dict_find(record, "line");
    if (!number || !number->is_num() || number->as_num() != 7) fuzz_violated("audit line number", line);

    const std::string path = scratch_dir() + "/request.json";
    std::string write_reason;
    if (!ZevoStd::tool_approval_write_request_file(path, s, p, kRequestId, &write_reason)) fuzz_violated("request", write_reason);
    std::string written;
    if (!zevo_read_file(path, written)) std::abort();
    ::unlink(path.c_str());
    const Value request_value = one_line_object(written);
    GCNativeRoot keep_request(request_value);
    const GCDict* request = request_value.as_dict();
    if (text_field(request, "requestId", written) != kRequestId ||
        text_field(request, "tool", written) != shown(ZevoStd::tool_spec_name(s)) ||
        text_field(request, "target", written) != shown(ZevoStd::tool_approval_shown_target(s)) ||
        text_field(request, "summary", written) != shown(ZevoStd::tool_approval_summary(s)) ||
        text_field(request, "message", written) != shown(ZevoStd::tool_policy_shown_message(p)))
        fuzz_violated("request line fields", written);
}

void fuzz_response(const std::string& text) {
    const std::string path = scratch_dir() + "/response.json";
    fuzz_put_file(path, text);
    std::string reason = "untouched", again = "untouched";
    const ZevoStd::ToolApprovalAnswer answer = ZevoStd::tool_approval_read_response(path, kRequestId, &reason);
    if (ZevoStd::tool_approval_read_response(path, kRequestId, &again) != answer || again != reason)
        fuzz_violated("response read differs", text);
    ::unlink(path.c_str());
    if (answer == ZevoStd::ToolApprovalAnswer::refused) {
        if (reason.empty() || reason == "untouched" || reason.find_first_of("\r\n") != std::string::npos)
            fuzz_violated("refusal reason", reason);
    } else if (reason != "untouched") {
        fuzz_violated("reason set without a refusal", reason);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    scratch_dir();
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) fuzz_response(text);
    else fuzz_decision(text);
    GC::shutdown();
    return 0;
}
