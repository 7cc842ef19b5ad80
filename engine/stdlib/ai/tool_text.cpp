#include "stdlib/ai/tool_text.h"

#include <chrono>
#include <cstdint>
#include <mutex>

#include "stdlib/ai/tool_spec.h"
#include "stdlib/host/env_text.h"
#include "stdlib/web/http_headers.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr std::size_t kRedactedMax = 160;

// The string entry under key, or null.
const std::string* string_field(const GCDict* spec, const char* key) {
    const Value* v = tool_dict_find(spec, key);
    return v && v->is_str() ? &v->as_string()->str : nullptr;
}

// The field an approver is shown: "command" for the shell, "url" for the
// HTTP tools, and for anything else the url when it is a string.
const char* target_field(const GCDict* spec) {
    const std::string name = tool_spec_name(spec);
    if (name == "shell") return "command";
    if (name == "http_get" || name == "http_request") return "url";
    return string_field(spec, "url") ? "url" : "command";
}

}  // namespace

bool tool_refuse(std::string* out, std::string text) {
    if (out) *out = std::move(text);
    return false;
}

std::string tool_redact_newlines(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    if (text.size() > kRedactedMax) {
        text.resize(kRedactedMax - 3);
        text += "...";
    }
    return text;
}

std::string tool_trim_ascii(std::string text) { return env_trim_ascii(std::move(text)); }

std::string tool_lower_ascii(std::string text) {
    for (char& c : text) c = http_ascii_lower(c);
    return text;
}

std::string tool_approval_target(const GCDict* spec) {
    const std::string* text = string_field(spec, target_field(spec));
    return text ? tool_redact_newlines(*text) : std::string();
}

std::string tool_approval_summary(const GCDict* spec) {
    const std::string name = tool_spec_name(spec);
    const char* field;
    if (name == "shell" || name == "http_get" || name == "http_request") {
        field = target_field(spec);
    } else {
        field = tool_dict_find(spec, "url") ? "url" : "command";
    }
    std::string out = name + " " + field + "=";
    if (const std::string* text = string_field(spec, field)) out += tool_redact_newlines(*text);
    return out;
}

std::string tool_approval_request_id() {
    static std::mutex mutex;
    static std::uint64_t counter = 0;
    std::uint64_t n;
    {
        std::lock_guard<std::mutex> lock(mutex);
        n = ++counter;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return "zevo-tool-" + std::to_string(nanos) + "-" + std::to_string(n);
}

std::string tool_policy_message(const GCDict* policy) {
    const std::string* text = policy ? string_field(policy, "approval_message") : nullptr;
    return text ? tool_redact_newlines(*text) : std::string();
}

bool tool_policy_has_token(const GCDict* policy) { return policy && tool_dict_find(policy, "approval_token"); }

}  // namespace ZevoStd
