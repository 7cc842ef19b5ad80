// Chat request documents. Everything here only checks and builds: each
// result is new, nothing is sent. The "messages" entry is the caller's own
// array, so later changes to it show in the document.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/ai/llm_requests.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/core/checkers.h"
#include "stdlib/data/json_io.h"
#include "stdlib/data/schema.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Used by llm_request_of when the caller passes no temperature argument.
constexpr double kDefaultTemperature = 0.2;
// Stands in when a schema form is called without a name, since b_llm_response_schema refuses an
// empty one.
constexpr const char* kDefaultFormatName = "zevo_response";

Value str(std::string_view text) { return Value::string(std::string(text)); }

// Allocates a new array on each call, so no two documents share a list made here.
Value strings(std::initializer_list<const char*> items) {
    GCArray* array = GC::allocate<GCArray>();
    for (const char* item : items) array->elements.push_back(str(item));
    return Value::object(array);
}

// Each name other than the two HTTP tools gets the shell text, so a new tool needs a branch of its
// own here.
const char* tool_description(const std::string& name) {
    if (name == "http_get") return "Fetch a URL and return the response body as text.";
    if (name == "http_request") return "Send an HTTP request with method, URL, headers, query, body, JSON, and timeout fields.";
    return "Run a shell command when an explicit tool policy allows shell execution.";
}

// The schema of one tool field, chosen by words in its type text.
Value llm_tool_field_schema(const std::string& field, const std::string& type) {
    GCDict* out = GC::allocate<GCDict>();
    out->entries["description"] = str(type);
    // The order of the tests decides when a type text holds several of the words: one with both
    // "number" and "dict" becomes a number. Text that matches none of them becomes a string.
    if (type.find("number") != std::string::npos) {
        out->entries["type"] = str("number");
    } else if (type.find("dict") != std::string::npos) {
        out->entries["type"] = str("object");
        // Header values must be strings, while other dict fields accept values of whatever type.
        if (field == "headers") {
            GCDict* values = GC::allocate<GCDict>();
            values->entries["type"] = str("string");
            out->entries["additionalProperties"] = Value::object(values);
        } else {
            out->entries["additionalProperties"] = Value::boolean(true);
        }
    } else if (type.find("json-value") != std::string::npos) {
        // Lists the JSON types by name, so the field takes any JSON value.
        out->entries["type"] = strings({"string", "number", "boolean", "object", "array", "null"});
    } else {
        out->entries["type"] = str("string");
    }
    // Chosen by the field's name alone, whatever its type text says.
    if (field == "method") out->entries["enum"] = strings({"GET", "POST", "PUT", "PATCH", "DELETE"});
    return Value::object(out);
}

// Rewrites the engine's own tool descriptor as a function tool: its fields become JSON Schema
// properties and its required list is taken over as it stands. Both lookups are dereferenced
// directly, so a descriptor must hold "fields" as a dict and "required".
Value llm_openai_tool_schema(const std::string& name, int line) {
    const Value descriptor = tool_schema_for(name, line);
    const GCDict* d = descriptor.as_dict();
    GCDict* properties = GC::allocate<GCDict>();
    for (const auto& [field, type] : tool_dict_find(d, "fields")->as_dict()->entries) {
        properties->entries[field] = llm_tool_field_schema(field, type.to_str());
    }
    GCDict* parameters = GC::allocate<GCDict>();
    parameters->entries["type"] = str("object");
    parameters->entries["properties"] = Value::object(properties);
    parameters->entries["required"] = *tool_dict_find(d, "required");
    // Tells the model that arguments beyond the listed fields are not allowed.
    parameters->entries["additionalProperties"] = Value::boolean(false);
    GCDict* function = GC::allocate<GCDict>();
    function->entries["name"] = str(name);
    function->entries["description"] = str(tool_description(name));
    function->entries["parameters"] = Value::object(parameters);
    GCDict* out = GC::allocate<GCDict>();
    out->entries["type"] = str("function");
    out->entries["function"] = Value::object(function);
    return Value::object(out);
}

// The optional temperature argument at index i, or null when absent.
const Value* optional_arg(const Value* args, int argc, int i) { return argc > i ? &args[i] : nullptr; }

// The request of model, messages and temperature (args[t] when given).
Value base_request(const Value* args, int argc, int t, int line) {
    // Model and messages come first in every request form, but the place of the temperature
    // differs: index 2 in llm_request, 3 with either tools or a schema, 4 with both.
    return llm_request_of(args[0], args[1], optional_arg(args, argc, t), line);
}

// The names travel on as the single argument of llm_tools, so nil here offers the default tools
// and a plain string offers one. Errors about them carry the name llm_tools.
void add_tools(Value request, const Value& names, int line) {
    request.as_dict()->entries["tools"] = b_llm_tools("llm_tools", &names, 1, line);
}

// name (args[n]) and strict (args[n + 1]) of a schema form, under its name.
void add_format(Value request, const char* builtin, const Value* args, int argc, int schema, int n, int line) {
    // n is 4 for llm_request_schema and 5 for llm_request_tools_schema, with strict one place
    // later. A name of the wrong type is reported under the calling builtin, an empty one under
    // llm_response_schema.
    const Value name = argc > n ? Value::string(need_str(builtin, args[n], n, line)) : str(kDefaultFormatName);
    // Strict unless the caller says otherwise; a given value counts by its truthiness, so it need
    // not be a boolean.
    const Value strict = Value::boolean(argc > n + 1 ? args[n + 1].truthy() : true);
    const Value format_args[] = {name, args[schema], strict};
    request.as_dict()->entries["response_format"] = b_llm_response_schema("llm_response_schema", format_args, 3, line);
}

// Shared last step of the _json forms: the finished document is built first and then written out
// as text.
Value as_json(const Value& document, int line) { return Value::string(json_stringify_value(document, line)); }

// The _json forms are aliases of the builder they wrap, so their errors
// carry the builder's name.
Value b_llm_request_json(const char* self, const Value* args, int argc, int line) {
    return as_json(b_llm_request(self, args, argc, line), line);
}

Value b_llm_request_tools_json(const char* self, const Value* args, int argc, int line) {
    return as_json(b_llm_request_tools(self, args, argc, line), line);
}

Value b_llm_request_schema(const char* self, const Value* args, int argc, int line) {
    // Three required arguments, then temperature, name and strict. They are positional, so giving
    // a name means giving a temperature as well.
    need_args(self, argc, 3, 6, line);
    Value request = base_request(args, argc, 3, line);
    add_format(request, self, args, argc, 2, 4, line);
    return request;
}

Value b_llm_request_schema_json(const char* self, const Value* args, int argc, int line) {
    return as_json(b_llm_request_schema(self, args, argc, line), line);
}

Value b_llm_request_tools_schema_json(const char* self, const Value* args, int argc, int line) {
    return as_json(b_llm_request_tools_schema(self, args, argc, line), line);
}

// Ties each script name to its function, signature text and help text. The signatures repeat the
// argument limits passed to need_args, so a changed limit has to be changed here as well.
// llm_tool_schemas needs no wrapper, because it runs b_llm_tools itself.
constexpr BuiltinEntry kEntries[] = {
    named<"llm_message", b_llm_message>("llm_message(role, content)",
        "Builds one chat message."),
    named<"llm_messages", b_llm_messages>("llm_messages(system_or_user, [user])",
        "Builds a chat message list from an optional system prompt and a user message."),
    named<"llm_request", b_llm_request>("llm_request(model, messages, [temperature])",
        "Builds an OpenAI-compatible chat request."),
    alias<"llm_request_json", "llm_request", b_llm_request_json>("llm_request_json(model, messages, [temperature])",
        "Builds an OpenAI-compatible chat request as JSON text."),
    named<"llm_request_tools", b_llm_request_tools>("llm_request_tools(model, messages, tool_names, [temperature])",
        "Builds a chat request that offers built-in tools."),
    alias<"llm_request_tools_json", "llm_request_tools", b_llm_request_tools_json>(
        "llm_request_tools_json(model, messages, tool_names, [temperature])",
        "Builds a tool-enabled chat request as JSON text."),
    named<"llm_response_schema", b_llm_response_schema>("llm_response_schema(name, schema, [strict])",
        "Builds a JSON Schema response format from a Zevo schema."),
    named<"llm_request_schema", b_llm_request_schema>(
        "llm_request_schema(model, messages, schema, [temperature], [name], [strict])",
        "Builds a chat request constrained to a response schema."),
    alias<"llm_request_schema_json", "llm_request_schema", b_llm_request_schema_json>(
        "llm_request_schema_json(model, messages, schema, [temperature], [name], [strict])",
        "Builds a schema-constrained chat request as JSON text."),
    named<"llm_request_tools_schema", b_llm_request_tools_schema>(
        "llm_request_tools_schema(model, messages, tool_names, schema, [temperature], [name], [strict])",
        "Builds a tool-enabled chat request constrained to a response schema."),
    alias<"llm_request_tools_schema_json", "llm_request_tools_schema", b_llm_request_tools_schema_json>(
        "llm_request_tools_schema_json(model, messages, tool_names, schema, [temperature], [name], [strict])",
        "Builds a tool-enabled schema-constrained chat request as JSON text."),
    named<"llm_tools", b_llm_tools>("llm_tools([names])",
        "Returns LLM tool descriptors for built-in tools."),
    alias<"llm_tool_schemas", "llm_tools", b_llm_tools>("llm_tool_schemas([names])",
        "Alias for llm_tools."),
};

}  // namespace

// The role can be any string here; it is not compared with a list of known roles.
Value b_llm_message(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 2, 2, line);
    GCDict* out = GC::allocate<GCDict>();
    out->entries["role"] = Value::string(need_str(self, args[0], 0, line));
    out->entries["content"] = Value::string(need_str(self, args[1], 1, line));
    return Value::object(out);
}

// With one argument the result is a single user message; with two, the system message comes first.
// Unlike llm_message, which requires strings, this converts its arguments to text.
Value b_llm_messages(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 1, 2, line);
    GCArray* out = GC::allocate<GCArray>();
    const auto add = [&](const char* role, std::string content) {
        const Value pair[] = {str(role), Value::string(std::move(content))};
        out->elements.push_back(b_llm_message(self, pair, 2, line));
    };
    if (argc == 2) {
        std::string system = args[0].to_str();
        // An empty system prompt is left out instead of sent as an empty message: ("", "Hi") gives
        // just the user message.
        if (!system.empty()) add("system", std::move(system));
    }
    // The last argument is the user's text in both forms: index 0 of one, index 1 of two.
    add("user", args[argc - 1].to_str());
    return Value::object(out);
}

// Common core of all request builders. Its checks run before the document is allocated and name
// llm_request in their errors, whichever builder was called.
Value llm_request_of(const Value& model, const Value& messages, const Value* temperature, int line) {
    need_str_ref("llm_request", model, 0, line);
    need_arr("llm_request", messages, 1, line);
    // A null pointer means the argument was not given and selects 0.2. A nil passed by the script
    // is still an argument and goes through the number check.
    const double t = temperature ? need_num("llm_request", *temperature, 2, line) : kDefaultTemperature;
    GCDict* out = GC::allocate<GCDict>();
    out->entries["model"] = model;
    out->entries["messages"] = messages;
    out->entries["temperature"] = Value::number(t);
    return Value::object(out);
}

Value b_llm_request(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 2, 3, line);
    return base_request(args, argc, 2, line);
}

// Builds the plain request first, so model, messages and temperature are checked before the tool
// names are looked at.
Value b_llm_request_tools(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 3, 4, line);
    Value request = base_request(args, argc, 3, line);
    add_tools(request, args[2], line);
    return request;
}

// Argument places are model 0, messages 1, tool names 2, schema 3, temperature 4, name 5 and
// strict 6; the indexes passed below must follow that order.
Value b_llm_request_tools_schema(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 4, 7, line);
    Value request = base_request(args, argc, 4, line);
    add_tools(request, args[2], line);
    add_format(request, self, args, argc, 3, 5, line);
    return request;
}

// Wraps the converted schema in two layers: an inner dict with name, strict and schema, and an
// outer one that gives its type and holds it under "json_schema".
Value b_llm_response_schema(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 2, 3, line);
    std::string name = need_str(self, args[0], 0, line);
    if (name.empty()) throw JitThrow(std::string(self) + "(): name must not be empty", line);
    const Value& schema = args[1];
    if (!schema.is_str() && !schema.is_dict()) {
        throw JitThrow(std::string(self) + "(): schema must be a type string or dict", line);
    }
    const bool strict = argc == 3 ? args[2].truthy() : true;
    GCDict* inner = GC::allocate<GCDict>();
    inner->entries["name"] = Value::string(std::move(name));
    inner->entries["strict"] = Value::boolean(strict);
    // strict is passed to the conversion as well as stored, so the schema and the flag beside it
    // come from the same setting.
    inner->entries["schema"] = schema_to_json_schema_value(schema, strict, line);
    GCDict* out = GC::allocate<GCDict>();
    out->entries["type"] = str("json_schema");
    out->entries["json_schema"] = Value::object(inner);
    return Value::object(out);
}

Value b_llm_tools(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 0, 1, line);
    // No argument and nil both mean the three tools listed here. Another tool has to be added to
    // this list to be offered by default.
    Value names = argc == 0 || args[0].is_nil() ? strings({"http_get", "http_request", "shell"}) : args[0];
    if (names.is_str()) {
        // A single name is wrapped in an array, so the loop below has one form to handle.
        GCArray* one = GC::allocate<GCArray>();
        one->elements.push_back(names);
        names = Value::object(one);
    } else if (!names.is_arr()) {
        throw JitThrow(std::string(self) + "(): expected nil, string, or array of tool names", line);
    }
    GCArray* out = GC::allocate<GCArray>();
    // Names already handled, in order of first use. A linear search is enough for lists as short
    // as these.
    std::vector<std::string> seen;
    for (const Value& v : names.as_array()->elements) {
        std::string name = v.to_str();
        // Empty and repeated names are skipped without an error: ["shell", "", "shell"] gives one
        // descriptor.
        if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        out->elements.push_back(llm_openai_tool_schema(name, line));
        // Comes after the schema call, because the move leaves name unusable.
        seen.push_back(std::move(name));
    }
    return Value::object(out);
}

// The span points at a constant table with static lifetime, so it stays valid for the whole run.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> llm_request_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
