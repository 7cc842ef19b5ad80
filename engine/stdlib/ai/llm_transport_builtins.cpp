// Sending chat requests: one curl child per request, started from an
// argument vector so no endpoint text can reach a shell. The body and the
// authorization line travel in two private temporary files (mode 0600,
// unpredictable names), removed on every way out, so neither the key nor
// the conversation shows on a command line. A "file://" endpoint returns a
// stored response instead, which lets scripts run offline.

#include <string>
#include <vector>

#include "base/path_lookup.h"
#include "platform/child_capture.h"
#include "platform/temp_file.h"
#include "stdlib/ai/llm_requests.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/core/registry.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/approval_env.h"
#include "stdlib/host/text_file.h"
#include "stdlib/web/http_client.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

constexpr int kMaxSeconds = 60;

[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* name, const char* what, int line) {
    throw JitThrow(std::string(name) + "(): " + what, line);
}

// A private file holding bytes, closed so curl reads all of them.
void fill(ZevoTempFile& file, const std::string& bytes, const char* name, int line) {
    if (!file.write_all(bytes) || !file.close()) fail(name, "cannot write a temporary request file", line);
}

std::vector<std::string> llm_curl_argv(const std::string& program, const std::string& header_file,
                                       const std::string& body_file, const std::string& endpoint) {
    // -q first keeps a user's .curlrc out; only http and https are spoken,
    // on the first request and on every redirect, as in every other request;
    // --globoff keeps brackets and braces in the endpoint literal.
    return {program, "-q", "--globoff", "-L", "-s", "--proto", "=http,https", "--proto-redir", "=http,https", "--max-time",
            std::to_string(kMaxSeconds), "-X", "POST", "-H", "Content-Type: application/json", "-H", "@" + header_file,
            "--data-binary", "@" + body_file, "--", endpoint};
}

Value llm_send_request_body(const char* name, const std::string& endpoint, const std::string& key,
                            const std::string& body, int line) {
    if (http_text_unsupported(endpoint) || http_text_unsupported(key)) {
        fail(name, "endpoint and api key must not contain quotes or newlines", line);
    }
    if (endpoint.compare(0, 7, "file://") == 0) return Value::string(read_text_file(endpoint.substr(7), line));
    std::string program = find_command_on_path("curl");
    if (program.empty()) program = "curl";  // does not start; the response stays empty
    try {
        ZevoTempFile body_file("llm_", ".json");
        ZevoTempFile header_file("llm_", ".headers");
        fill(body_file, body, name, line);
        fill(header_file, "Authorization: Bearer " + key + "\n", name, line);
        ZevoCapture run = zevo_run_argv_capture(llm_curl_argv(program, header_file.path(), body_file.path(), endpoint),
                                                tool_approval_env_names());
        return Value::string(std::move(run.output));
    } catch (const std::runtime_error&) {
        fail(name, "cannot write a temporary request file", line);
    }
}

Value b_llm_chat(const char* self, const Value* args, int argc, int line) {
    const std::string& endpoint = need_str_ref(self, args[0], 0, line);
    const std::string& key = need_str_ref(self, args[1], 1, line);
    const Value request = llm_request_of(args[2], args[3], argc == 5 ? &args[4] : nullptr, line);
    return llm_send_request_body("llm_chat", endpoint, key, json_stringify_value(request, line), line);
}

Value b_llm_chat_request(const char* self, const Value* args, int, int line) {
    const std::string& endpoint = need_str_ref(self, args[0], 0, line);
    const std::string& key = need_str_ref(self, args[1], 1, line);
    std::string body;
    if (args[2].is_str()) {
        body = args[2].as_string()->str;
    } else if (args[2].is_dict()) {
        body = json_stringify_value(args[2], line);
    } else {
        fail("llm_chat_request", "request must be a dict or JSON string", line);
    }
    return llm_send_request_body("llm_chat_request", endpoint, key, body, line);
}

// The text one stream chunk adds: the first choice's delta content, else
// its message content, else its text.
std::string chunk_text(const Value& chunk) {
    if (!chunk.is_dict()) return {};
    const Value* choices = tool_dict_find(chunk.as_dict(), "choices");
    if (!choices || !choices->is_arr() || choices->as_array()->elements.empty()) return {};
    const Value& first = choices->as_array()->elements.front();
    if (!first.is_dict()) return {};
    const GCDict* choice = first.as_dict();
    for (const char* part : {"delta", "message"}) {
        const Value* holder = tool_dict_find(choice, part);
        if (holder && holder->is_dict()) {
            const Value* content = tool_dict_find(holder->as_dict(), "content");
            if (content && !content->is_nil()) return content->to_str();
        }
    }
    const Value* text = tool_dict_find(choice, "text");
    return text && !text->is_nil() ? text->to_str() : std::string();
}

Value b_llm_stream_text(const char*, const Value* args, int, int line) {
    Value chunks = args[0];
    if (chunks.is_str()) {
        static const BuiltinFn sse_data = find_builtin("sse_data");
        const Value sse_args[] = {chunks, Value::boolean(true)};
        chunks = sse_data(sse_args, 2, line);
    } else if (!chunks.is_arr()) {
        fail("llm_stream_text", "expected SSE text or array of chunks", line);
    }
    std::string text;
    for (const Value& chunk : chunks.as_array()->elements) text += chunk_text(chunk);
    return Value::string(std::move(text));
}

constexpr BuiltinEntry kEntries[] = {
    named<"llm_chat", b_llm_chat, 4, 5>("llm_chat(endpoint, api_key, model, messages, [temperature])",
        "Sends chat messages to an OpenAI-compatible endpoint and returns the response text."),
    named<"llm_chat_request", b_llm_chat_request, 3, 3>("llm_chat_request(endpoint, api_key, request)",
        "Sends a prepared chat request and returns the response text."),
    named<"llm_stream_text", b_llm_stream_text, 1, 1>("llm_stream_text(sse_or_chunks)",
        "Joins the assistant text of streamed chat chunks."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> llm_transport_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
