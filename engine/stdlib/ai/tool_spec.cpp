// Validation of agent tool specs, in a fixed rule order so the first broken
// rule is always the one reported, and the tool descriptors.

#include "stdlib/ai/tool_spec.h"

#include <initializer_list>
#include <string_view>

#include "vm/gc.h"
#include "stdlib/ai/tool_text.h"
#include "stdlib/web/http_client.h"
#include "stdlib/web/http_headers.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Case-sensitive, and false when text is shorter than prefix.
bool starts_with(std::string_view text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_newline(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Query and form values: no dictionary, and an array holds no container.
bool scalar_params(const GCDict* params) {
    // A "tag" of ["a", "b"] passes, while [["a"]] or a dict in its place does not.
    for (const auto& [key, value] : params->entries) {
        if (value.is_dict()) return false;
        if (value.is_arr()) {
            for (const Value& e : value.as_array()->elements) {
                if (e.is_arr() || e.is_dict()) return false;
            }
        }
    }
    return true;
}

// A null params means the member is absent, which is valid. The dict check must come first because
// scalar_params reads the entries directly.
bool validate_params(const Value* params, const char* what, std::string* error) {
    if (!params) return true;
    const std::string prefix = std::string("http_request ") + what;
    if (!params->is_dict()) return tool_refuse(error, prefix + " must be a dict");
    if (!scalar_params(params->as_dict())) return tool_refuse(error, prefix + " values must be scalars or arrays of scalars");
    return true;
}

// Runs after validate_http has accepted the URL. Members are checked in a fixed order, and the
// first broken rule ends the check.
bool validate_http_request(const GCDict* spec, const std::string& url, std::string* error) {
    const Value* body = tool_dict_find(spec, "body");
    const Value* json = tool_dict_find(spec, "json");
    const Value* form = tool_dict_find(spec, "form");
    const bool has_body = body || json || form;
    // Each comparison adds 0 or 1. Presence is what counts, so a member holding a null value is
    // still one of the bodies.
    if ((body != nullptr) + (json != nullptr) + (form != nullptr) > 1) {
        return tool_refuse(error, "http_request tool accepts only one of 'body', 'json', or 'form'");
    }
    const Value* method = tool_dict_find(spec, "method");
    if (method && !method->is_str()) return tool_refuse(error, "http_request method must be a string");
    // Checks the method that will be derived for the request, so an absent one passes as GET or
    // POST. An empty string stays empty and is refused, because letters starts false for it.
    const std::string derived = tool_http_request_method(spec);
    bool letters = !derived.empty();
    for (char c : derived) letters = letters && is_ascii_letter(c);
    if (!letters) return tool_refuse(error, "http_request method must contain letters only");
    const Value* query = tool_dict_find(spec, "query");
    if (!validate_params(query, "query", error)) return false;
    if (!validate_params(form, "form", error)) return false;
    // The method is already upper-cased, so "get" is accepted. A body without a method derives
    // POST and fails the first test, and has_body catches a body sent with an explicit GET.
    if (starts_with(url, "file://")) {
        if (derived != "GET" || has_body) return tool_refuse(error, "http_request file:// only supports body-less GET");
        // as_dict is fine here because validate_params has already required a dict. An empty query
        // is let through, as it adds nothing to the URL.
        if (query && !query->as_dict()->entries.empty()) {
            return tool_refuse(error, "http_request file:// does not support query");
        }
    }
    if (const Value* headers = tool_dict_find(spec, "headers")) {
        if (!headers->is_dict()) return tool_refuse(error, "http_request headers must be a dict");
        for (const auto& [name, value] : headers->as_dict()->entries) {
            if (!http_header_name_valid(name)) {
                return tool_refuse(error, "http_request header name contains unsupported characters");
            }
            if (!value.is_str()) return tool_refuse(error, "http_request header values must be strings");
            if (http_text_unsupported(value.as_string()->str)) {
                return tool_refuse(error, "http_request header value contains unsupported characters");
            }
        }
    }
    if (const Value* type = tool_dict_find(spec, "content_type")) {
        if (!type->is_str()) return tool_refuse(error, "http_request content_type must be a string");
        if (http_text_unsupported(type->as_string()->str)) {
            return tool_refuse(error, "http_request content_type contains unsupported characters");
        }
    }
    if (const Value* timeout = tool_dict_find(spec, "timeout")) {
        if (!timeout->is_num()) return tool_refuse(error, "http_request timeout must be a number");
        const double t = timeout->as_num();
        // Both ends are included. The negated range also refuses NaN, for which each comparison is
        // false.
        if (!(t >= 1 && t <= 3600)) return tool_refuse(error, "http_request timeout must be 1..3600 seconds");
    }
    return true;
}

bool validate_http(const GCDict* spec, const std::string& tool, std::string* error) {
    const Value* url = tool_dict_find(spec, "url");
    if (!url || !url->is_str()) return tool_refuse(error, tool + " tool requires string field 'url'");
    const std::string& text = url->as_string()->str;
    if (!starts_with(text, "http://") && !starts_with(text, "https://") && !starts_with(text, "file://")) {
        return tool_refuse(error, tool + " URL must start with http://, https://, or file://");
    }
    if (http_text_unsupported(text)) return tool_refuse(error, tool + " URL contains unsupported characters");
    // For http_get the check ends with the URL, so other members do not make the spec invalid.
    return tool == "http_get" || validate_http_request(spec, text, error);
}

bool validate_shell(const GCDict* spec, std::string* error) {
    const Value* command = tool_dict_find(spec, "command");
    if (!command || !command->is_str()) return tool_refuse(error, "shell tool requires string field 'command'");
    const std::string& text = command->as_string()->str;
    if (text.empty()) return tool_refuse(error, "shell command must not be empty");
    // The control characters that check_shell looks for do not include line breaks. It relies on
    // this rule having refused them, since a second line would be a second command.
    if (has_newline(text)) return tool_refuse(error, "shell command contains unsupported newline characters");
    return true;
}

Value string_array(std::initializer_list<const char*> items) {
    GCArray* array = GC::allocate<GCArray>();
    for (const char* item : items) array->elements.push_back(Value::string(item));
    return Value::object(array);
}

}  // namespace

// Returns a pointer into the dict's own entries, to be used only while the entry stays there.
// nullptr means the key is absent, whereas a key holding a null value gives a valid pointer. dict
// must not be null.
const Value* tool_dict_find(const GCDict* dict, const char* key) {
    const auto it = dict->entries.find(key);
    return it == dict->entries.end() ? nullptr : &it->second;
}

// error may be null when only the answer matters, as in tool_validate. On success it is emptied,
// so text from an earlier check does not linger.
bool tool_validate_spec(const Value& spec, std::string* error) {
    if (!spec.is_dict()) return tool_refuse(error, "tool spec must be a dict");
    const GCDict* dict = spec.as_dict();
    const Value* name = tool_dict_find(dict, "name");
    if (!name || !name->is_str()) return tool_refuse(error, "tool spec requires string field 'name'");
    const std::string& tool = name->as_string()->str;
    bool ok;
    if (tool == "http_get" || tool == "http_request") {
        ok = validate_http(dict, tool, error);
    } else if (tool == "shell") {
        ok = validate_shell(dict, error);
    } else {
        return tool_refuse(error, "unknown tool '" + tool + "'");
    }
    if (ok && error) error->clear();
    return ok;
}

std::string tool_http_request_method(const GCDict* spec) {
    const Value* method = tool_dict_find(spec, "method");
    if (method && method->is_str()) {
        std::string upper = method->as_string()->str;
        for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        return upper;
    }
    for (const char* key : {"body", "json", "form"}) {
        if (tool_dict_find(spec, key)) return "POST";
    }
    return "GET";
}

// Works on specs that failed validation too, since the audit log records denied ones: a missing
// name gives "", and one that is not a string is written as text.
std::string tool_spec_name(const GCDict* spec) {
    const Value* name = tool_dict_find(spec, "name");
    return name ? name->to_str() : std::string();
}

// Describes the members a tool takes as a dict of name, kind, required and fields. The branches
// set required for the known tools, and any other name throws before it is read.
Value tool_schema_for(const std::string& name, int line) {
    GCDict* fields = GC::allocate<GCDict>();
    const char* required;
    if (name == "shell") {
        required = "command";
        fields->entries["command"] = Value::string("string:shell-command");
    } else if (name == "http_get" || name == "http_request") {
        required = "url";
        fields->entries["url"] = Value::string("string:http-url|file-url");
        if (name == "http_request") {
            // These are the optional members of http_request, on top of url. The list should stay
            // in step with what validate_http_request checks.
            static constexpr std::pair<const char*, const char*> kFields[] = {
                {"query", "dict:query-params"},  {"method", "string:http-method"},
                {"headers", "dict:string-values"}, {"body", "string|json-value"},
                {"json", "json-value"},           {"form", "dict:form-params"},
                {"content_type", "string:mime-type"}, {"timeout", "number:seconds"},
            };
            for (const auto& [field, type] : kFields) fields->entries[field] = Value::string(type);
        }
    } else {
        throw JitThrow("tool_schema(): unknown tool '" + name + "'", line);
    }
    GCDict* out = GC::allocate<GCDict>();
    out->entries["name"] = Value::string(name);
    out->entries["kind"] = Value::string("tool");
    // An array even though each tool has just one required member: ["command"] for shell, ["url"]
    // for the HTTP tools.
    out->entries["required"] = string_array({required});
    out->entries["fields"] = Value::object(fields);
    return Value::object(out);
}

}  // namespace ZevoStd
