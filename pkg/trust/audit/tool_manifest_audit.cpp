// zevo.tools.json checked statically: every rule is applied and each broken
// one is a finding, so one run shows everything a package must fix.
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "core/file_names.h"
#include "core/host_text.h"
#include "core/json_readers.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "trust/audit/audit.h"
#include "trust/audit/finding_sink.h"
#include "trust/tool_policy_signature.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// The match is exact and case-sensitive, so "Shell" in the manifest does not count as the tool
// "shell": tools() reports it as unknown and shell() treats the tool as not listed.
bool contains(const Strings& list, std::string_view word) {
    for (const std::string& entry : list)
        if (entry == word) return true;
    return false;
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Compares ASCII ranges directly, so the answer does not depend on the locale, and digits, '-' and
// bytes of multi-byte UTF-8 characters are all refused.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The manifest's fields as read, before any rule is applied. A has_ flag tells a field that was
// given from one left at its default, which the value alone cannot show: max_timeout is 0 in both
// cases. The string arrays carry no flag, so for the rules a missing array and an empty one are
// the same.
struct ToolPolicy {
    Strings tools, url_prefixes, http_methods, allowed_headers, command_prefixes;
    std::vector<std::pair<std::string, std::string>> required_headers;
    bool has_required_headers = false;
    double max_body_bytes = 0, max_timeout = 0;
    bool has_max_body_bytes = false, has_max_timeout = false;
    bool allow_shell = false, has_allow_shell = false;
    bool approval_bool = false, has_approval_bool = false;
    std::string approval_text, approval_token, approval_message;
    bool has_approval_text = false, has_approval_token = false, has_approval_message = false;
};

ToolPolicy read_tool_policy(std::string_view text) {
    ToolPolicy p;
    p.tools = manifest_string_array(text, "tools");
    p.url_prefixes = manifest_string_array(text, "url_prefixes");
    p.http_methods = manifest_string_array(text, "http_methods");
    p.allowed_headers = manifest_string_array(text, "allowed_headers");
    p.command_prefixes = manifest_string_array(text, "command_prefixes");
    p.required_headers = manifest_string_object(text, "required_headers", &p.has_required_headers);
    p.max_body_bytes = manifest_number_field(text, "max_body_bytes", 0, &p.has_max_body_bytes);
    p.max_timeout = manifest_number_field(text, "max_timeout", 0, &p.has_max_timeout);
    p.allow_shell = manifest_bool_field(text, "allow_shell", false, &p.has_allow_shell);
    // "approval" may be a boolean or a string, so it is read once as each type; approval_mode()
    // then goes by whichever flag is set.
    p.approval_bool = manifest_bool_field(text, "approval", false, &p.has_approval_bool);
    p.approval_text = manifest_string_field(text, "approval", "", &p.has_approval_text);
    p.approval_token = manifest_string_field(text, "approval_token", "", &p.has_approval_token);
    p.approval_message = manifest_string_field(text, "approval_message", "", &p.has_approval_message);
    return p;
}

// Applies the rules to one manifest and sends each broken one to the sink. The path, the text and
// the sink are held by reference or view, so they must outlive this object.
class ToolPolicyRules {
public:
    ToolPolicyRules(const fs::path& file, std::string_view text, FindingSink& sink)
        : file_(file), shown_(path_to_generic_utf8(file)), text_(text), sink_(sink) {}

    // Fills p_ first, since every rule after it reads from there. A broken rule does not stop the
    // later ones, and the approval mode is worked out before approval_token(), which needs it.
    void run() {
        p_ = read_tool_policy(text_);
        tools();
        const bool approval = approval_mode();
        approval_token(approval);
        approval_message();
        http_tools();
        shell();
    }

    // Public because audit_tool_manifest also reports through it, before run() or after it. The
    // rule text has to read on from the fixed opening: "is empty" becomes "[audit] tool policy
    // manifest is empty at <path>".
    void fail(const std::string& rule) {
        sink_.add("tool_policy", "[audit] tool policy manifest " + rule + " at " + shown_, file_, 0);
    }

private:
    void tools() {
        if (p_.tools.empty()) return fail("must contain non-empty string array 'tools'");
        for (const std::string& tool : p_.tools)
            if (tool != "http_get" && tool != "http_request" && tool != "shell")
                fail("contains unknown tool '" + tool + "'");
    }

    // Tells whether approval is on. A missing field, a wrong type and an unknown mode all count as
    // off, and the last two are findings as well, so an approval_token beside an unknown mode
    // gives a second finding.
    bool approval_mode() {
        if (!manifest_has_field(text_, "approval")) return false;
        if (p_.has_approval_bool) return p_.approval_bool;
        if (!p_.has_approval_text) {
            fail("approval must be a boolean or string mode");
            return false;
        }
        // The mode is compared in lower case, so "Required" is accepted, while the message for an
        // unknown mode quotes the manifest's own spelling.
        const std::string mode = lowercase_copy(p_.approval_text);
        for (const char* on : {"true", "yes", "on", "required", "always", "manual", "interactive", "token"})
            if (mode == on) return true;
        for (const char* off : {"false", "no", "off", "none", "never", "optional"})
            if (mode == off) return false;
        fail("approval contains unsupported mode: " + p_.approval_text);
        return false;
    }

    // The token itself is a secret: no message names it.
    void approval_token(bool approval) {
        // Presence is asked of the raw text because has_approval_token is also false for a field
        // of the wrong type: an absent token is fine, one that is not a string is a finding.
        if (!manifest_has_field(text_, "approval_token")) return;
        if (!p_.has_approval_token) return fail("approval_token must be a string");
        // There is no return here, so the token's form is still checked: an empty token with
        // approval off gives two findings.
        if (!approval) fail("approval_token requires approval to be enabled");
        const std::string& token = p_.approval_token;
        // The limit counts bytes, not characters: 512 bytes pass and 513 fail, and a non-ASCII
        // character uses up several of them.
        if (token.empty() || token.size() > 512 || has_line_break(token))
            fail("approval_token must be 1..512 bytes and contain no newlines");
    }

    // An empty message is accepted, and so is a message while approval is off; only the type and
    // line breaks are checked.
    void approval_message() {
        if (!manifest_has_field(text_, "approval_message")) return;
        if (!p_.has_approval_message) return fail("approval_message must be a string");
        if (has_line_break(p_.approval_message)) fail("approval_message must not contain newlines");
    }

    // url_prefixes serves both HTTP tools, so either one requires it and it may not stand without
    // them. The other request fields belong to http_request alone: with tools ["http_get"], a
    // non-empty http_methods is a finding.
    void http_tools() {
        const bool get = contains(p_.tools, "http_get"), request = contains(p_.tools, "http_request");
        if (!get && !request) {
            if (!p_.url_prefixes.empty()) fail("url_prefixes requires http_get or http_request in tools");
        } else if (p_.url_prefixes.empty()) {
            fail("http tools require non-empty 'url_prefixes'");
        } else {
            for (const std::string& prefix : p_.url_prefixes) {
                if (prefix.empty()) fail("url_prefixes must not contain empty strings");
                if (!starts_with(prefix, "http://") && !starts_with(prefix, "https://") &&
                    !starts_with(prefix, "file://"))
                    fail("url prefix must start with http://, https://, or file://: " + prefix);
            }
        }
        if (request) {
            request_rules();
        } else {
            if (!p_.http_methods.empty()) fail("http_methods requires http_request in tools");
            if (!p_.allowed_headers.empty()) fail("allowed_headers requires http_request in tools");
            // These three go by the flag, not the value, so a max_timeout of 0 without
            // http_request is still noticed. The two arrays above go by being non-empty.
            if (p_.has_required_headers) fail("required_headers requires http_request in tools");
            if (p_.has_max_body_bytes) fail("max_body_bytes requires http_request in tools");
            if (p_.has_max_timeout) fail("max_timeout requires http_request in tools");
        }
    }

    void request_rules() {
        if (p_.http_methods.empty()) fail("http_request requires non-empty 'http_methods'");
        for (const std::string& method : p_.http_methods) {
            if (method.empty()) {
                fail("http_methods must not contain empty strings");
                continue;
            }
            // Stops at the first bad character, so a method gives one finding however many it
            // holds: "G3T!" is reported once, for the '3'.
            for (const char c : method)
                if (!ascii_letter(c)) {
                    fail("http method contains unsupported characters: " + method);
                    break;
                }
        }
        for (const std::string& name : p_.allowed_headers)
            if (!http_header_name_manifest_safe(name)) fail("allowed_headers contains unsupported header name: " + name);
        // The flag with no pairs means the field is there but yielded no usable header; leaving
        // the field out altogether is allowed.
        if (p_.has_required_headers && p_.required_headers.empty())
            fail("required_headers must be an object with string header values");
        for (const auto& [name, value] : p_.required_headers) {
            if (!http_header_name_manifest_safe(name)) fail("required_headers contains unsupported header name: " + name);
            // This message names neither the header nor its value, unlike the one for a bad name.
            if (has_line_break(value)) fail("required_headers contains unsupported newline characters");
        }
        if (p_.has_max_body_bytes && p_.max_body_bytes < 0) fail("max_body_bytes must be non-negative");
        // Written as a negated comparison so that 0, negative numbers and NaN all fail; 0.5
        // passes. A max_body_bytes of 0, in contrast, is accepted above.
        if (p_.has_max_timeout && !(p_.max_timeout > 0)) fail("max_timeout must be positive");
    }

    // Listing the shell tool takes both an explicit allow_shell of true and at least one command
    // prefix. Without the tool neither may be set, though an allow_shell of false is accepted.
    void shell() {
        if (contains(p_.tools, "shell")) {
            if (!(p_.has_allow_shell && p_.allow_shell)) fail("shell requires 'allow_shell': true");
            if (p_.command_prefixes.empty()) fail("shell requires non-empty 'command_prefixes'");
            for (const std::string& prefix : p_.command_prefixes) {
                if (prefix.empty()) fail("command_prefixes must not contain empty strings");
                if (prefix.find_first_of("\"\r\n") != std::string::npos)
                    fail("command prefix contains unsupported characters");
            }
            return;
        }
        if (p_.allow_shell) fail("allow_shell true requires shell in tools");
        if (!p_.command_prefixes.empty()) fail("command_prefixes requires shell in tools");
    }

    const fs::path& file_;
    const std::string shown_;
    std::string_view text_;
    ToolPolicy p_;
    FindingSink& sink_;
};

}  // namespace

// Returns the number of findings for one manifest. A wrong version does not end the audit: the
// remaining rules still run on the same text.
int audit_tool_manifest(const fs::path& path, bool print, AuditFindings* findings) {
    FindingSink sink{print, findings};
    const std::string text = read_all(path);
    ToolPolicyRules rules(path, text, sink);
    // Empty text ends the audit with this one finding, since going on would only add the ones for
    // the missing version and tools.
    if (text.empty()) {
        rules.fail("is empty");
        return sink.count;
    }
    if (!manifest_version_is_one(text)) rules.fail("must contain numeric field 'version': 1");
    rules.run();
    const fs::path signature = path.parent_path() / kToolPolicySignature;
    // The signature is optional and is looked for beside the manifest; only one that exists and
    // does not verify is a finding.
    if (fs::exists(signature)) {
        std::string status;
        // The status text serves both outcomes: as the rule text of a finding on failure, and as a
        // printed line on success, which leaves the count unchanged.
        if (!tool_policy_signature_status(path, status)) {
            rules.fail(status);
        } else if (print) {
            std::cout << "[audit] " << status << " at " << path_to_generic_utf8(signature) << '\n';
        }
    }
    return sink.count;
}

}  // namespace ZevoPkg
