// The policy decision, in a fixed order of checks so a given spec and policy
// always get the same reason.

#include "stdlib/ai/tool_policy.h"

#include <exception>
#include <string>
#include <unordered_set>
#include <string_view>

#include "stdlib/ai/tool_spec.h"
#include "stdlib/ai/tool_text.h"
#include "stdlib/ai/tool_urls.h"
#include "stdlib/data/json_io.h"
#include "stdlib/web/http_headers.h"
#include "stdlib/web/query_text.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// A command confined by prefixes must not chain, pipe, substitute or
// redirect its way past them: the shell runs the whole line.
constexpr std::string_view kShellControl = ";&|`$()<>";

// Timeout an http_request is counted with when its spec names none.
constexpr double kDefaultTimeoutSeconds = 30;

// Changes a to z only and leaves other bytes alone, so the result does not depend on the locale.
std::string upper_ascii(std::string text) {
    for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

// True when the array value holds a string equal to text once both have
// gone through fold.
template <class Fold>
bool array_contains_folded(const Value& value, const std::string& text, Fold fold) {
    // Anything but an array matches nothing, so a malformed list refuses: policy.tools set to the
    // string "shell" lists no tool at all.
    if (!value.is_arr()) return false;
    const std::string wanted = fold(text);
    for (const Value& e : value.as_array()->elements) {
        if (e.is_str() && fold(e.as_string()->str) == wanted) return true;
    }
    return false;
}

// Checks only that the approval members are well formed. Whether approval is needed is read into a
// local and dropped, since the grant is decided later in tool_call_policy.
bool check_approval_keys(const GCDict* policy, std::string* reason) {
    bool required = false;
    if (!tool_policy_requires_approval(policy, &required, reason)) return false;
    if (const Value* token = tool_dict_find(policy, "approval_token")) {
        if (!token->is_str()) return tool_refuse(reason, "policy.approval_token must be a string");
        const std::string& text = token->as_string()->str;
        // The limit counts bytes, not characters, and the reason does not repeat the token.
        if (text.empty() || text.size() > 512 || text.find_first_of("\r\n") != std::string::npos) {
            return tool_refuse(reason, "policy.approval_token must be 1..512 bytes and contain no newlines");
        }
    }
    const Value* message = tool_dict_find(policy, "approval_message");
    if (message && !message->is_str()) return tool_refuse(reason, "policy.approval_message must be a string");
    return true;
}

// allow_shell must be present and truthy. The prefix and control character rules apply only when
// the policy has command_prefixes.
bool check_shell(const GCDict* spec, const GCDict* policy, std::string* reason) {
    const Value* allow = tool_dict_find(policy, "allow_shell");
    if (!allow || !allow->truthy()) return tool_refuse(reason, "shell tool requires allow_shell: true");
    if (const Value* prefixes = tool_dict_find(policy, "command_prefixes")) {
        // Used without a null or type check because tool_validate_spec has already proved that
        // command is a string.
        const std::string& command = tool_dict_find(spec, "command")->as_string()->str;
        if (!tool_starts_with_any(command, *prefixes)) {
            return tool_refuse(reason, "shell command is outside policy.command_prefixes");
        }
        // The prefix test sees only the start of the line. With the prefix "git ", the command
        // "git log | sort" passes it and is refused here for the pipe.
        if (command.find_first_of(kShellControl) != std::string::npos) {
            return tool_refuse(reason, "shell command contains shell control characters outside policy.command_prefixes");
        }
    }
    return true;
}

bool check_headers(const GCDict* spec, const GCDict* policy, std::string* reason) {
    const Value* headers = tool_dict_find(spec, "headers");
    // Names are one name whatever their case: a request holding one twice
    // would pass the checks below with one value and send both.
    if (headers) {
        // The dict can hold "Accept" and "accept" as two keys. Both lower to "accept", so the
        // second insert fails and the request is refused.
        std::unordered_set<std::string> seen;
        for (const auto& [name, value] : headers->as_dict()->entries) {
            if (!seen.insert(tool_lower_ascii(name)).second) {
                return tool_refuse(reason, "http_request header '" + name + "' is given more than once");
            }
        }
    }
    // The shape of the policy member is checked even when the spec sends no headers. Such a spec
    // then passes, as it has nothing outside the list.
    if (const Value* allowed = tool_dict_find(policy, "allowed_headers")) {
        if (!allowed->is_arr()) return tool_refuse(reason, "policy.allowed_headers must be an array");
        if (headers) {
            for (const auto& [name, value] : headers->as_dict()->entries) {
                if (!tool_array_contains_header(*allowed, name)) {
                    return tool_refuse(reason, "http_request header '" + name + "' is outside policy.allowed_headers");
                }
            }
        }
    }
    if (const Value* required = tool_dict_find(policy, "required_headers")) {
        if (!required->is_dict()) return tool_refuse(reason, "policy.required_headers must be a dict");
        // A spec without a headers member is refused before the required names are looked at.
        if (!headers) return tool_refuse(reason, "http_request missing policy.required_headers");
        for (const auto& [name, value] : required->as_dict()->entries) {
            if (!value.is_str()) return tool_refuse(reason, "policy.required_headers values must be strings");
            const Value* sent = http_header_find(headers->as_dict(), name);
            if (!sent) return tool_refuse(reason, "http_request missing required header '" + name + "'");
            // The value must match byte for byte, so a difference in case or spacing refuses the
            // request.
            if (!sent->is_str() || sent->as_string()->str != value.as_string()->str) {
                return tool_refuse(reason, "http_request header '" + name + "' does not match policy.required_headers");
            }
        }
    }
    return true;
}

bool check_limits(const GCDict* spec, const GCDict* policy, std::string* reason) {
    if (const Value* max = tool_dict_find(policy, "max_body_bytes")) {
        if (!max->is_num()) return tool_refuse(reason, "policy.max_body_bytes must be a number");
        // Written as a negated comparison so that NaN is refused too. Zero is valid and lets only
        // empty bodies through.
        if (!(max->as_num() >= 0)) return tool_refuse(reason, "policy.max_body_bytes must be non-negative");
        // The body comes from the model: one that cannot be written out
        // (it holds itself, is nested too deep) is refused, never thrown.
        std::int64_t size = 0;
        try {
            size = tool_http_request_body_size(spec);
        } catch (const JitThrow& e) {
            return tool_refuse(reason, "http_request body cannot be measured: " + e.message);
        } catch (const std::exception& e) {
            return tool_refuse(reason, std::string("http_request body cannot be measured: ") + e.what());
        }
        // Compared as doubles, so a fractional limit keeps its meaning: with 10.5, a body of 10
        // bytes passes and one of 11 is refused. A body exactly at the limit passes.
        if (static_cast<double>(size) > max->as_num()) {
            return tool_refuse(reason, "http_request body exceeds policy.max_body_bytes");
        }
    }
    if (const Value* max = tool_dict_find(policy, "max_timeout")) {
        if (!max->is_num()) return tool_refuse(reason, "policy.max_timeout must be a number");
        // NaN fails this comparison as well and is refused.
        if (!(max->as_num() > 0)) return tool_refuse(reason, "policy.max_timeout must be positive");
        const Value* timeout = tool_dict_find(spec, "timeout");
        // A spec that names no timeout is still measured: under a max_timeout of 10 it counts as
        // 30 seconds and is refused. as_num needs no check here, since validation requires a
        // number.
        const double seconds = timeout ? timeout->as_num() : kDefaultTimeoutSeconds;
        if (seconds > max->as_num()) return tool_refuse(reason, "http_request timeout exceeds policy.max_timeout");
    }
    return true;
}

// The method compared is the derived one. A spec with a json member and no method counts as POST,
// so http_methods holding only "GET" refuses it.
bool check_http_request(const GCDict* spec, const GCDict* policy, std::string* reason) {
    if (const Value* methods = tool_dict_find(policy, "http_methods")) {
        if (!tool_array_contains_upper(*methods, tool_http_request_method(spec))) {
            return tool_refuse(reason, "http_request method is outside policy.http_methods");
        }
    }
    return check_headers(spec, policy, reason) && check_limits(spec, policy, reason);
}

}  // namespace

// Case-sensitive. When an entry is longer than text, compare sees all of the shorter text and
// finds them unequal, so "git" does not match the entry "github".
bool tool_starts_with_any(const std::string& text, const Value& value) {
    if (!value.is_arr()) return false;
    for (const Value& e : value.as_array()->elements) {
        if (e.is_str() && text.compare(0, e.as_string()->str.size(), e.as_string()->str) == 0) return true;
    }
    return false;
}

// Both sides are folded, so a policy may write "get" and still match the derived "GET".
bool tool_array_contains_upper(const Value& value, const std::string& text) {
    return array_contains_folded(value, text, upper_ascii);
}

bool tool_array_contains_header(const Value& value, const std::string& name) {
    return array_contains_folded(value, name, tool_lower_ascii);
}

// Measures the written-out body rather than the value: "hi" is 2 bytes as body but 4 as json,
// where the quotes count. Writing it out can throw, which check_limits turns into a refusal. A
// valid spec has at most one of the three members, so their order matters only for a spec that was
// not validated.
std::int64_t tool_http_request_body_size(const GCDict* spec) {
    if (const Value* json = tool_dict_find(spec, "json")) {
        return static_cast<std::int64_t>(json_stringify_value(*json).size());
    }
    if (const Value* form = tool_dict_find(spec, "form")) {
        if (!form->is_dict()) return 0;
        return static_cast<std::int64_t>(form_build_from_dict(form->as_dict(), 0, "http_request").size());
    }
    if (const Value* body = tool_dict_find(spec, "body")) {
        if (body->is_str()) return static_cast<std::int64_t>(body->as_string()->str.size());
        return static_cast<std::int64_t>(json_stringify_value(*body).size());
    }
    return 0;
}

// The policy must not be null. A missing approval member is valid and means no approval is needed.
bool tool_policy_requires_approval(const GCDict* policy, bool* required, std::string* reason) {
    *required = false;
    const Value* approval = tool_dict_find(policy, "approval");
    if (!approval) return true;
    if (approval->is_bool()) {
        *required = approval->as_bool();
        return true;
    }
    // Zero means no approval, and other numbers ask for it, including negative ones and fractions
    // such as 0.5.
    if (approval->is_num()) {
        *required = !(approval->as_num() == 0);  // NaN asks for approval
        return true;
    }
    if (approval->is_str()) {
        const std::string& written = approval->as_string()->str;
        const std::string mode = tool_lower_ascii(written);
        for (const char* word : {"true", "yes", "on", "required", "always", "manual", "interactive", "token"}) {
            if (mode == word) {
                *required = true;
                return true;
            }
        }
        for (const char* word : {"false", "no", "off", "none", "never", "optional"}) {
            // Valid, with *required still false from the start.
            if (mode == word) return true;
        }
        // An unknown word is an error rather than a silent "off", so a misspelt "requird" blocks
        // the call instead of skipping approval. The reason shows the word as it was written.
        return tool_refuse(reason, "policy.approval has unsupported mode '" + written + "'");
    }
    return tool_refuse(reason, "policy.approval must be a bool, number, or string");
}

// The order of checks decides which reason is reported: types, spec rules, policy.tools, approval
// members, then the rules of the tool itself.
bool tool_allowed_by_policy(const Value& spec, const Value& policy, std::string* reason) {
    if (!spec.is_dict()) return tool_refuse(reason, "tool spec must be a dict");
    if (!policy.is_dict()) return tool_refuse(reason, "tool policy must be a dict");
    std::string invalid;
    // Has to come before the checks below, which read command, url, headers and timeout without
    // testing their types again.
    if (!tool_validate_spec(spec, &invalid)) return tool_refuse(reason, std::move(invalid));
    const GCDict* s = spec.as_dict();
    const GCDict* p = policy.as_dict();
    const std::string name = tool_spec_name(s);
    if (const Value* tools = tool_dict_find(p, "tools")) {
        // The identity fold makes this an exact match, so "Shell" in policy.tools does not list
        // the tool "shell".
        if (!array_contains_folded(*tools, name, [](const std::string& t) { return t; })) {
            return tool_refuse(reason, "tool '" + name + "' is not listed in policy.tools");
        }
    }
    if (!check_approval_keys(p, reason)) return false;
    if (name == "shell") {
        if (!check_shell(s, p, reason)) return false;
    } else {
        // Validation knows three tools, so what is not shell here is http_get or http_request, and
        // both have a string url.
        const std::string& url = tool_dict_find(s, "url")->as_string()->str;
        if (!tool_url_allowed(url, p)) {
            if (!tool_dict_find(p, "url_prefixes")) {
                return tool_refuse(reason, name + " file:// URL requires a file:// folder in policy.url_prefixes");
            }
            return tool_refuse(reason, name + " URL is outside policy.url_prefixes");
        }
        // http_get is judged by its URL alone. Methods, headers and limits concern http_request
        // only.
        if (name == "http_request" && !check_http_request(s, p, reason)) return false;
    }
    if (reason) reason->clear();
    return true;
}

}  // namespace ZevoStd
