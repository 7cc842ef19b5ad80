// One-call requests: GET a URL's body, GET and parse it as JSON, POST a
// body. A file URL given to the GET forms is read directly. A transfer that
// curl reports as failed is an error: a short or empty body never passes
// for the answer.

#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/text_file.h"
#include "stdlib/web/curl_command.h"
#include "stdlib/web/http_client.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {

// Time limits in seconds, handed to curl_transfer as max_time.
constexpr int kGetSeconds = 15;
constexpr int kPostSeconds = 20;

std::string http_get_text(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 1, 1, line);
    return http_get_body(need_str_ref(self, args[0], 0, line), line);
}

}  // namespace

// The scheme and character checks look at the URL as written; from http_guarded_url on, its result
// is the one used. There is no self parameter, so errors name http_get whoever the caller is.
std::string http_get_body(const std::string& written, int line, const HttpUrlGuard* guard) {
    const bool file_url = written.compare(0, 7, "file://") == 0;
    if (!file_url && written.compare(0, 7, "http://") != 0 && written.compare(0, 8, "https://") != 0) {
        throw JitThrow("http_get(): URL must start with http://, https://, or file://", line);
    }
    if (!file_url && http_text_unsupported(written)) {
        throw JitThrow("http_get(): URL contains unsupported characters", line);
    }
    const std::string url = http_guarded_url(written, guard, "http_get", line);
    if (file_url) return read_text_file(url.substr(7), line);
    CurlRequest request;
    request.url = url;
    request.guard = guard;
    request.method = "GET";
    request.max_time = kGetSeconds;
    CurlReply reply = curl_transfer(request, "http_get", line);
    if (!reply.error.empty()) throw JitThrow("http_get(): " + reply.error, line);
    // A member of a local is not moved implicitly on return, so without std::move the whole body
    // would be copied.
    return std::move(reply.output);
}

namespace {

Value b_http_get(const char* self, const Value* args, int argc, int line) {
    return Value::string(http_get_text(self, args, argc, line));
}

// An alias of http_get in its errors, as the fetch is http_get's.
Value b_http_json(const char* self, const Value* args, int argc, int line) {
    // Must outlive the parser, which holds only its address.
    const std::string text = http_get_text(self, args, argc, line);
    JsonParser parser{&text, 0, line};
    return parser.parse_document();
}

// Reads args[0] and args[1] without counting them; the bounds 2 and 3 stand in its kEntries row.
Value b_http_post(const char* self, const Value* args, int argc, int line) {
    const std::string& url = need_str_ref(self, args[0], 0, line);
    if (http_text_unsupported(url)) throw JitThrow(std::string(self) + "(): URL contains unsupported characters", line);
    std::string type = argc == 3 ? need_str(self, args[2], 2, line) : std::string("application/json");
    if (http_text_unsupported(type)) {
        throw JitThrow(std::string(self) + "(): content_type contains unsupported characters", line);
    }
    // The body need not be a string: to_str turns the value into text, and the content type has no
    // influence on that conversion.
    const std::string body = args[1].to_str();
    CurlRequest request;
    request.url = url;
    request.method = "POST";
    request.max_time = kPostSeconds;
    request.headers.emplace_back("Content-Type", std::move(type));
    // The request keeps a pointer, so body has to stay alive and unchanged until curl_transfer
    // returns.
    request.body = &body;
    request.body_prefix = "post_";
    CurlReply reply = curl_transfer(request, self, line);
    if (!reply.error.empty()) throw JitThrow(std::string(self) + "(): " + reply.error, line);
    return Value::string(std::move(reply.output));
}

// http_get and http_json carry no argument bounds here because http_get_text checks for exactly
// one argument itself.
constexpr BuiltinEntry kEntries[] = {
    named<"http_get", b_http_get>("http_get(url)",
        "Fetches a URL and returns the response body."),
    alias<"http_json", "http_get", b_http_json>("http_json(url)",
        "Fetches a URL and parses the response body as JSON."),
    named<"http_post", b_http_post, 2, 3>("http_post(url, body, [content_type])",
        "Posts a body to a URL and returns the response text."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> http_simple_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
