// Reading chat responses and driving one turn of tool use: the assistant's
// text and JSON, the tool calls in one normalized form (which is itself a
// tool spec), tool messages, and the messages and request of the next turn.
// Every tool runs through tool_call_policy, so the policy, approvals and
// audit log hold for calls a model asks for exactly as for a script's own.

#include <string>
#include <vector>

#include "stdlib/core/named_entry.h"
#include "vm/gc.h"
#include "stdlib/ai/llm_requests.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/registry.h"
#include "stdlib/data/json_io.h"
#include "stdlib/data/schema.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// A response given as text is parsed (errors propagate); other values pass.
Value read_response(const Value& response, int line) {
    if (!response.is_str()) return response;
    return JsonParser::parse_document(response.as_string()->str, line);
}

// A missing key and a value of another type both come back as nullptr, so callers test one pointer
// and never read a string or array as a dictionary.
const GCDict* dict_at(const GCDict* d, const char* key) {
    const Value* v = tool_dict_find(d, key);
    return v && v->is_dict() ? v->as_dict() : nullptr;
}

// Same contract as dict_at, for arrays. An empty array is still returned as a pointer, so callers
// that need an element must test for emptiness themselves.
const GCArray* array_at(const GCDict* d, const char* key) {
    const Value* v = tool_dict_find(d, key);
    return v && v->is_arr() ? v->as_array() : nullptr;
}

// The first choice when "choices" is a non-empty array starting with a dict.
const GCDict* first_choice(const GCDict* response) {
    const GCArray* choices = array_at(response, "choices");
    // The emptiness test has to stand before front(), which is undefined on an empty vector.
    if (!choices || choices->elements.empty() || !choices->elements.front().is_dict()) return nullptr;
    return choices->elements.front().as_dict();
}

// Keys that carry the call's own fields. Arguments are also spread over the top level of the call,
// and an argument with one of these names must not land there, or it would pass for the tool's
// name or the call's id.
bool reserved_argument(const std::string& key) {
    for (const char* r : {"name", "type", "id", "function", "arguments", "raw_arguments"}) {
        if (key == r) return true;
    }
    return false;
}

// Stores the arguments twice: whole under "arguments", and key by key beside the call's own
// fields. With {"path": "a.txt", "id": "7"}, the call gains path "a.txt", while "id" stays
// reachable only through "arguments". Arguments that are not a dictionary, such as an array, are
// only stored whole.
void llm_copy_tool_arguments(GCDict* call, const Value& arguments) {
    call->entries["arguments"] = arguments;
    if (!arguments.is_dict()) return;
    for (const auto& [key, value] : arguments.as_dict()->entries) {
        if (!reserved_argument(key)) call->entries[key] = value;
    }
}

// Brings one raw call into a flat dictionary: id and type as text, then the arguments, then the
// name. {"id": "c1", "function": {"name": "read", "arguments": "{\"path\": \"a\"}"}} becomes id
// "c1", raw_arguments with the original text, arguments {path: "a"}, path "a" and name "read". An
// input that is not a dictionary gives an empty one.
Value llm_normalize_tool_call(const Value& raw, int line) {
    GCDict* call = GC::allocate<GCDict>();
    const Value out = Value::object(call);
    if (!raw.is_dict()) return out;
    const GCDict* src = raw.as_dict();
    for (const char* key : {"id", "type"}) {
        if (const Value* v = tool_dict_find(src, key)) call->entries[key] = Value::string(v->to_str());
    }
    // Name and arguments are read from one holder, while id and type above come from the outer
    // dictionary in both forms.
    const GCDict* holder = dict_at(src, "function");
    if (!holder) holder = src;  // the flat legacy function_call form
    const Value* name = tool_dict_find(holder, "name");
    const std::string name_text = name ? name->to_str() : std::string();
    if (const Value* arguments = tool_dict_find(holder, "arguments")) {
        if (arguments->is_str()) {
            call->entries["raw_arguments"] = *arguments;
            // The parse finishes before the copy starts, so text that fails to parse leaves no
            // half-spread arguments behind. The error stops here, and the call goes on with its
            // text under both "raw_arguments" and "arguments".
            try {
                llm_copy_tool_arguments(call, JsonParser::parse_document(arguments->as_string()->str, line));
            } catch (const JitThrow&) {
                call->entries["arguments"] = *arguments;  // not JSON: kept as the text
            }
        } else {
            llm_copy_tool_arguments(call, *arguments);
        }
    }
    // A missing or empty name leaves the key out altogether, rather than storing an empty string.
    if (!name_text.empty()) call->entries["name"] = Value::string(name_text);
    return out;
}

// Adds exactly one normalized call per element and keeps the order; an element that is not a
// dictionary still takes its place, as an empty call.
void append_calls(GCArray* out, const GCArray* calls, int line) {
    for (const Value& c : calls->elements) out->elements.push_back(llm_normalize_tool_call(c, line));
}

// A new dictionary with the message's entries and a "role" when it has none.
Value copy_message(const GCDict* message) {
    GCDict* out = GC::allocate<GCDict>();
    out->entries = message->entries;
    out->entries.try_emplace("role", Value::string("assistant"));
    return Value::object(out);
}

// Finds the assistant's message by trying places in a fixed order: a top-level "message", the
// first choice's "message", that choice's "text", and last the response's own "tool_calls" and
// "content". The first three return at once. A response that is not a dictionary yields a message
// with just the role.
Value llm_assistant_message_from_response(const Value& response_value, int line) {
    const Value response = read_response(response_value, line);
    GCDict* out = GC::allocate<GCDict>();
    out->entries["role"] = Value::string("assistant");
    if (!response.is_dict()) return Value::object(out);
    const GCDict* r = response.as_dict();
    if (const GCDict* message = dict_at(r, "message")) return copy_message(message);
    if (const GCDict* choice = first_choice(r)) {
        if (const GCDict* message = dict_at(choice, "message")) return copy_message(message);
        if (const Value* text = tool_dict_find(choice, "text")) {
            out->entries["content"] = Value::string(text->to_str());
            return Value::object(out);
        }
    }
    if (const Value* calls = tool_dict_find(r, "tool_calls"); calls && calls->is_arr()) {
        out->entries["tool_calls"] = *calls;
    }
    if (const Value* content = tool_dict_find(r, "content")) out->entries["content"] = Value::string(content->to_str());
    return Value::object(out);
}

// Reads the first choice only, its message content before its "text". When neither is there, the
// result is an empty string and not an error; only a response given as text can raise one, from
// its parse.
Value b_llm_extract_text(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 1, 1, line);
    const Value response = read_response(args[0], line);
    if (!response.is_dict()) return Value::string("");
    if (const GCDict* choice = first_choice(response.as_dict())) {
        const GCDict* message = dict_at(choice, "message");
        const Value* content = message ? tool_dict_find(message, "content") : nullptr;
        if (content) return Value::string(content->to_str());
        if (const Value* text = tool_dict_find(choice, "text")) return Value::string(text->to_str());
    }
    return Value::string("");
}

Value b_llm_extract_json(const char* self, const Value* args, int argc, int line) {
    // Passes a count of 1, not argc: the text extractor accepts exactly one argument and would
    // reject the optional schema.
    const Value text = b_llm_extract_text(self, args, 1, line);
    const Value value = JsonParser::parse_document(text.as_string()->str, line);
    if (argc == 2) {
        std::vector<std::string> errors;
        // Validation collects its messages in errors, so the script sees them together, joined as
        // "first | second", in a single exception.
        schema_validate_into(value, args[1], "$", errors);
        if (!errors.empty()) {
            std::string joined;
            for (const std::string& e : errors) joined += (joined.empty() ? "" : " | ") + e;
            throw JitThrow(std::string(self) + "(): schema validation failed: " + joined, line);
        }
    }
    return value;
}

// Collects calls from a top-level "tool_calls" array if there is one, otherwise from every choice
// in order. The top-level array ends the search even when it is empty. No calls, or a response of
// the wrong shape, gives an empty array.
Value tool_calls_of(const Value& response_arg, int line) {
    GCArray* out = GC::allocate<GCArray>();
    const Value result = Value::object(out);
    const Value response = read_response(response_arg, line);
    if (!response.is_dict()) return result;
    const GCDict* r = response.as_dict();
    if (const GCArray* calls = array_at(r, "tool_calls")) {
        append_calls(out, calls, line);
        return result;
    }
    const GCArray* choices = array_at(r, "choices");
    if (!choices) return result;
    for (const Value& choice : choices->elements) {
        if (!choice.is_dict()) continue;
        const GCDict* m = dict_at(choice.as_dict(), "message");
        // A choice without a message dictionary is searched itself, so calls placed directly on
        // the choice are found too.
        if (!m) m = choice.as_dict();
        // The array form wins over the single "function_call"; the older key is looked at only
        // when "tool_calls" is absent or not an array.
        if (const GCArray* calls = array_at(m, "tool_calls")) {
            append_calls(out, calls, line);
        } else if (const Value* legacy = tool_dict_find(m, "function_call"); legacy && legacy->is_dict()) {
            out->elements.push_back(llm_normalize_tool_call(*legacy, line));
        }
    }
    return result;
}

// args is indexed without a check here, so the function relies on the 1, 1 bounds given in its
// kEntries row; the other builtins that leave argc unnamed do the same.
Value b_llm_tool_calls(const char*, const Value* args, int, int line) {
    return tool_calls_of(args[0], line);
}

// The tool message answering call (a call dict or its id) with result.
Value tool_message(const Value& call, const Value& result, int line) {
    // Stays empty when a call dictionary has neither "id" nor "tool_call_id"; the message is still
    // built, with an empty tool_call_id.
    std::string id;
    if (call.is_dict()) {
        const GCDict* d = call.as_dict();
        const Value* v = tool_dict_find(d, "id");
        if (!v) v = tool_dict_find(d, "tool_call_id");
        if (v) id = v->to_str();
    } else {
        id = call.to_str();
    }
    GCDict* out = GC::allocate<GCDict>();
    out->entries["role"] = Value::string("tool");
    out->entries["tool_call_id"] = Value::string(std::move(id));
    // A string result goes in as it is, since stringifying it would add quotes and escapes. Other
    // values become JSON text, so the content is a string either way.
    out->entries["content"] = result.is_str() ? result : Value::string(json_stringify_value(result, line));
    return Value::object(out);
}

Value b_llm_tool_result(const char*, const Value* args, int, int line) {
    return tool_message(args[0], args[1], line);
}

// Runs every call of the response under the policy, in order; the first
// block or failure ends the run with that error.
Value run_tools(const Value& response, const Value& policy, int line) {
    // Looked up once, on the first run, and reused for every later call.
    static const BuiltinFn call_policy = find_builtin("tool_call_policy");
    const Value calls = tool_calls_of(response, line);
    GCArray* out = GC::allocate<GCArray>();
    for (const Value& call : calls.as_array()->elements) {
        const Value gate_args[] = {call, policy};
        // The same normalized call goes to the policy gate and supplies the id of the answer. If
        // the gate throws, the messages gathered so far are dropped, but the tools that already
        // ran keep their effects.
        out->elements.push_back(tool_message(call, call_policy(gate_args, 2, line), line));
    }
    return Value::object(out);
}

Value b_llm_run_tools(const char*, const Value* args, int, int line) {
    return run_tools(args[0], args[1], line);
}

Value next_messages(const Value& messages, const Value& response, const Value& policy, int line) {
    if (!messages.is_arr()) throw JitThrow("llm_next_messages(): messages must be an array", line);
    GCArray* out = GC::allocate<GCArray>();
    // Works on a copy of the element list, so the caller's array keeps its length.
    out->elements = messages.as_array()->elements;
    // The assistant's message has to come before the tool messages, because each of those answers
    // a call by its id.
    out->elements.push_back(llm_assistant_message_from_response(response, line));
    const Value tool_messages = run_tools(response, policy, line);
    for (const Value& m : tool_messages.as_array()->elements) out->elements.push_back(m);
    return Value::object(out);
}

Value b_llm_next_messages(const char*, const Value* args, int, int line) {
    return next_messages(args[0], args[1], args[2], line);
}

// model, the next messages, then everything after response and policy: the
// arguments of the matching request builder.
std::vector<Value> next_args(const Value* args, int argc, int line) {
    // Six arguments (model, messages, response, policy, tool_names, temperature) become four:
    // model, next messages, tool_names, temperature. The four leading arguments are read
    // unchecked, so callers must verify the count first.
    std::vector<Value> out = {args[0], next_messages(args[1], args[2], args[3], line)};
    out.insert(out.end(), args + 4, args + argc);
    return out;
}

// The built request is checked by its builder, under the builder's name.
Value b_llm_next_request(const char* self, const Value* args, int argc, int line) {
    // Must precede next_args, which indexes args and also runs the tools; a wrong count is thus
    // refused before any tool starts.
    need_args(self, argc, 5, 6, line);
    const std::vector<Value> built = next_args(args, argc, line);
    return b_llm_request_tools("llm_request_tools", built.data(), static_cast<int>(built.size()), line);
}

// The _json forms are aliases of the form they wrap and report as it.
Value b_llm_next_request_json(const char* self, const Value* args, int argc, int line) {
    return Value::string(json_stringify_value(b_llm_next_request(self, args, argc, line), line));
}

Value b_llm_next_schema_request(const char* self, const Value* args, int argc, int line) {
    // Six to nine arguments in become four to seven for the builder, since messages, response and
    // policy fold into one.
    need_args(self, argc, 6, 9, line);
    const std::vector<Value> built = next_args(args, argc, line);
    return b_llm_request_tools_schema("llm_request_tools_schema", built.data(), static_cast<int>(built.size()), line);
}

Value b_llm_next_schema_request_json(const char* self, const Value* args, int argc, int line) {
    return Value::string(json_stringify_value(b_llm_next_schema_request(self, args, argc, line), line));
}

// Rows with numbers state their argument bounds here; rows without them belong to functions that
// call need_args themselves. The bounds of a _json row must match the need_args range of the form
// it wraps.
constexpr BuiltinEntry kEntries[] = {
    named<"llm_extract_text", b_llm_extract_text>("llm_extract_text(response)",
        "Returns the assistant text of a chat response."),
    named<"llm_extract_json", b_llm_extract_json, 1, 2>("llm_extract_json(response, [schema])",
        "Parses the assistant text of a chat response as JSON, optionally checked against a schema."),
    named<"llm_tool_calls", b_llm_tool_calls, 1, 1>("llm_tool_calls(response)",
        "Returns the normalized tool calls of a chat response."),
    named<"llm_tool_result", b_llm_tool_result, 2, 2>("llm_tool_result(call_or_id, result)",
        "Builds the tool message that answers a tool call."),
    named<"llm_run_tools", b_llm_run_tools, 2, 2>("llm_run_tools(response, policy)",
        "Runs the tool calls of a chat response under a policy and returns tool messages."),
    named<"llm_next_messages", b_llm_next_messages, 3, 3>("llm_next_messages(messages, response, policy)",
        "Appends a response and its tool results to a message list."),
    named<"llm_next_request", b_llm_next_request>(
        "llm_next_request(model, messages, response, policy, tool_names, [temperature])",
        "Builds the next tool-enabled LLM request after a tool round."),
    alias<"llm_next_request_json", "llm_next_request", b_llm_next_request_json, 5, 6>(
        "llm_next_request_json(model, messages, response, policy, tool_names, [temperature])",
        "Builds the next tool-enabled LLM request after a tool round as JSON text."),
    named<"llm_next_schema_request", b_llm_next_schema_request>(
        "llm_next_schema_request(model, messages, response, policy, tool_names, schema, [temperature], [name], [strict])",
        "Builds the next tool-enabled schema-constrained LLM request after a tool round."),
    alias<"llm_next_schema_request_json", "llm_next_schema_request", b_llm_next_schema_request_json, 6, 9>(
        "llm_next_schema_request_json(model, messages, response, policy, tool_names, schema, [temperature], [name], [strict])",
        "Builds the next tool-enabled schema-constrained LLM request after a tool round as JSON text."),
};

}  // namespace

// The span points into kEntries, which has static storage, so it stays valid after the return.
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> llm_response_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
