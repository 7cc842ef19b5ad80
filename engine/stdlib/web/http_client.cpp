/*
 * Turns a script's request dictionary into one transfer, and its answer into a string or a
 * response dictionary. http_request_common drives it: http_plan_from_spec checks the dictionary
 * and yields an HttpPlan, http_guarded_url may replace or refuse the URL, and then a file URL is
 * read directly while others go through curl_transfer. The plain form returns the body text and
 * throws on a failed transfer; the full form reads status and headers out of curl's header text
 * and records a failure in the dictionary. http_parse_checked_response_json takes such a
 * dictionary and throws unless its ok is truthy.
 */
#include "stdlib/web/http_client.h"

#include <charconv>
#include <optional>

#include "vm/gc.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/text_file.h"
#include "stdlib/web/http_headers.h"
#include "stdlib/web/query_text.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* name, const char* what, int line) {
    throw JitThrow(std::string(name) + "(): " + what, line);
}

const Value* find(const GCDict* d, const char* key) {
    const auto it = d->entries.find(key);
    return it == d->entries.end() ? nullptr : &it->second;
}

// Calls fn(line) for each line of text cut at LF, one trailing CR dropped.
template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
    // Text that ends in LF yields no extra empty line: "a\r\nb\n" gives "a" and "b". An empty line
    // in the middle is still passed on.
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fn(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

// The Content-Type of a body or form body: spec.content_type or the default.
std::string content_type_of(const GCDict* spec, const char* fallback, const char* name, int line) {
    const Value* v = find(spec, "content_type");
    std::string type = v ? need_str(name, *v, 0, line) : std::string(fallback);
    if (http_text_unsupported(type)) fail(name, "content_type contains unsupported characters", line);
    return type;
}

// The code of one "HTTP/..." status line; none when the line is no status
// line or its code does not read.
std::optional<std::int32_t> status_line_code(std::string_view line) {
    if (line.compare(0, 5, "HTTP/") != 0) return std::nullopt;
    const std::size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return std::nullopt;
    std::string_view code = line.substr(sp + 1);
    code = code.substr(0, code.find(' '));
    while (!code.empty() && http_is_space(code.front())) code.remove_prefix(1);
    // from_chars accepts a minus but no plus, so one plus is dropped: "+200" reads as 200. "+-5"
    // keeps its plus and so fails to read.
    if (!code.empty() && code.front() == '+' && code.size() > 1 && code[1] != '-') code.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
    if (ec != std::errc() || end == code.data()) return std::nullopt;
    return value;
}

bool interim_status(std::optional<std::int32_t> code) { return code && *code >= 100 && *code <= 199; }

}  // namespace

bool http_text_unsupported(std::string_view text) { return text.find_first_of("\"\r\n") != std::string_view::npos; }

void http_require_web_scheme(const std::string& url, const char* name, int line) {
    if (url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) {
        fail(name, "URL must start with http://, https://, or file://", line);
    }
}

std::string url_with_query_from_spec(const std::string& url, const GCDict* spec, const char* name, int line) {
    const Value* q = find(spec, "query");
    if (!q) return url;
    if (!q->is_dict()) throw JitThrow(std::string(name) + "(): query must be a dict", line);
    const std::string query = query_build_from_dict(q->as_dict(), line, name);
    if (query.empty()) return url;
    if (url.compare(0, 7, "file://") == 0) throw JitThrow(std::string(name) + "(): file:// URLs do not support query", line);
    // The query has to precede the fragment, so the URL is cut at '#' and joined again:
    // "/p?a=1#top" with b=2 becomes "/p?a=1&b=2#top". A base already ending in '?' or '&' gets no
    // second separator.
    const std::size_t hash = url.find('#');
    std::string base = url.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? std::string() : url.substr(hash);
    if (!base.empty() && base.back() != '&' && base.back() != '?') {
        base.push_back(base.find('?') == std::string::npos ? '?' : '&');
    }
    return base + query + fragment;
}

HttpPlan http_plan_from_spec(const Value* args, int argc, int line) {
    need_args("http_request", argc, 1, 1, line);
    return http_plan_checked(args[0], "http_request", false, line);
}

HttpPlan http_plan_checked(const Value& spec_value, const char* name, bool in_task, int line) {
    if (!spec_value.is_dict()) fail(name, "spec must be a dict", line);
    const GCDict* spec = spec_value.as_dict();
    const Value* url = find(spec, "url");
    if (!url || !url->is_str()) fail(name, "spec.url must be a string", line);
    HttpPlan plan;
    plan.url = url->as_string()->str;
    if (http_text_unsupported(plan.url)) fail(name, "URL contains unsupported characters", line);
    plan.url = url_with_query_from_spec(plan.url, spec, name, line);
    // Judged again as it goes out, query and all.
    if (http_text_unsupported(plan.url)) fail(name, "URL contains unsupported characters", line);

    const Value* body = find(spec, "body");
    const Value* json = find(spec, "json");
    const Value* form = find(spec, "form");
    // Presence counts, not value: a key holding nil is still a body, so {body: nil, json: 1} is
    // refused.
    if ((body != nullptr) + (json != nullptr) + (form != nullptr) > 1) {
        fail(name, "accepts only one of body, json, or form", line);
    }
    plan.has_body = body || json || form;
    plan.method = plan.has_body ? "POST" : "GET";
    // An explicit method replaces the default, so a GET with a body can be asked for. Upper-casing
    // comes before the letter test, which then needs to accept A to Z alone: "patch" becomes
    // "PATCH", while "M-SEARCH" fails on its hyphen.
    if (const Value* m = find(spec, "method")) plan.method = need_str(name, *m, 0, line);
    for (char& c : plan.method) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (plan.method.empty()) fail(name, "method must contain letters only", line);
    for (char c : plan.method) {
        if (c < 'A' || c > 'Z') fail(name, "method must contain letters only", line);
    }

    plan.file_url = plan.url.compare(0, 7, "file://") == 0;
    // A task checks the scheme when it runs, and the rest of the
    // specification here for every URL.
    if (!in_task) {
        if (plan.file_url) {
            if (plan.method != "GET" || plan.has_body) fail(name, "file:// only supports body-less GET", line);
            return plan;
        }
        http_require_web_scheme(plan.url, name, line);
    }

    if (const Value* t = find(spec, "timeout")) {
        if (!t->is_num()) fail(name, "timeout must be a number", line);
        const double d = t->as_num();
        // NaN reads as 0 and values beyond the int range saturate, so both fail.
        const std::int32_t secs = trunc_to_i32(d);
        if (secs < 1 || secs > 3600) fail(name, "timeout must be 1..3600 seconds", line);
        plan.timeout = secs;
    }

    bool has_content_type = false;
    if (const Value* h = find(spec, "headers")) {
        if (!h->is_dict()) fail(name, "headers must be a dict", line);
        for (const auto& [key, value] : h->as_dict()->entries) {
            if (!http_header_name_valid(key)) fail(name, "header name contains unsupported characters", line);
            // Non-string values are accepted and sent as their text, so the check has to look at
            // the converted text rather than the value.
            std::string text = value.to_str();
            if (http_text_unsupported(text)) fail(name, "header value contains unsupported characters", line);
            if (http_same_name(key, "content-type")) has_content_type = true;
            plan.headers.emplace_back(key, std::move(text));
        }
    }

    // A Content-Type is added only when the headers dictionary has none in any letter case, so the
    // caller's own is not doubled. spec.content_type is read for form and body alone, and just
    // when that default is needed; with json the added type is fixed.
    if (json) {
        plan.body = json_stringify_value(*json, line);
        if (!has_content_type) plan.headers.emplace_back("Content-Type", "application/json");
    } else if (form) {
        if (!form->is_dict()) fail(name, "form must be a dict", line);
        plan.body = form_build_from_dict(form->as_dict(), line, name);
        if (!has_content_type) {
            plan.headers.emplace_back("Content-Type",
                                      content_type_of(spec, "application/x-www-form-urlencoded", name, line));
        }
    } else if (body) {
        plan.body = body->is_str() ? body->as_string()->str : json_stringify_value(*body, line);
        if (!has_content_type) plan.headers.emplace_back("Content-Type", content_type_of(spec, "application/json", name, line));
    }
    return plan;
}

std::int32_t http_status_from_headers(std::string_view text) {
    std::int32_t status = 0;
    // Later final lines overwrite earlier ones, so a dump with 302, 100 and 200 gives 200. A
    // status line whose code does not read leaves the earlier status in place.
    for_each_line(text, [&](std::string_view line) {
        const std::optional<std::int32_t> code = status_line_code(line);
        // An interim 1xx answer (100 Continue) is never the final status.
        if (code && !interim_status(code)) status = *code;
    });
    return status;
}

Value http_headers_dict_from_text(std::string_view text) {
    GCDict* headers = GC::allocate<GCDict>();
    bool interim = false;
    for_each_line(text, [&](std::string_view line) {
        if (line.compare(0, 5, "HTTP/") == 0) {
            // A final response block starts afresh; an interim one is skipped.
            interim = interim_status(status_line_code(line));
            // Clearing here drops the headers of a redirect, so 302 followed by 200 leaves just
            // those of the 200. An HTTP/ line whose code does not read is not interim, so it
            // clears too.
            if (!interim) headers->entries.clear();
            return;
        }
        if (interim) return;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view name = http_trim_view(line.substr(0, colon));
        if (name.empty()) return;
        std::string key(name);
        for (char& c : key) c = http_ascii_lower(c);
        // A repeated name keeps its last value: of two Set-Cookie lines the second remains.
        headers->entries[std::move(key)] = Value::string(std::string(http_trim_view(line.substr(colon + 1))));
    });
    return Value::object(headers);
}

Value http_response_dict(std::int32_t status, std::string body, std::string_view header_text, std::string url) {
    GCDict* out = GC::allocate<GCDict>();
    out->entries["status"] = Value::number(status);
    out->entries["ok"] = Value::boolean(status >= 200 && status <= 299);
    out->entries["body"] = Value::string(std::move(body));
    out->entries["headers"] = http_headers_dict_from_text(header_text);
    out->entries["url"] = Value::string(std::move(url));
    return Value::object(out);
}

Value http_parse_checked_response_json(const char* name, const Value& response, int line) {
    if (!response.is_dict()) throw JitThrow(std::string(name) + "(): expected response dict", line);
    const GCDict* r = response.as_dict();
    const Value* status = find(r, "status");
    // A missing or non-numeric status counts as 0, which is also what http_request_common stores
    // for a failed transfer; the error text is used just in that case. ok decides whether to
    // throw, so status 200 without ok is still an error.
    const std::int64_t code = status && status->is_num() ? trunc_to_i64(status->as_num()) : 0;
    const Value* ok = find(r, "ok");
    if (!ok || !ok->truthy()) {
        // A transfer that failed says why rather than "HTTP status 0".
        const Value* error = find(r, "error");
        if (code == 0 && error && error->is_str()) throw JitThrow(std::string(name) + "(): " + error->as_string()->str, line);
        throw JitThrow(std::string(name) + "(): HTTP status " + std::to_string(code), line);
    }
    const Value* body = find(r, "body");
    if (!body || !body->is_str()) throw JitThrow(std::string(name) + "(): response body is not text", line);
    JsonParser parser{&body->as_string()->str, 0, line};
    return parser.parse_document();
}

std::string http_guarded_url(const std::string& url, const HttpUrlGuard* guard, const char* name, int line) {
    if (!guard) return url;
    std::optional<std::string> allowed = (*guard)(url);
    if (!allowed) fail(name, "URL is outside policy.url_prefixes", line);
    return std::move(*allowed);
}

Value http_request_common(const Value* args, int argc, int line, bool full, const HttpUrlGuard* guard) {
    HttpPlan plan = http_plan_from_spec(args, argc, line);
    // The guard sees the URL with its query joined on. What it returns is what gets read or sent,
    // while the response dictionary reports plan.url, the URL the script asked for.
    const std::string sent = http_guarded_url(plan.url, guard, "http_request", line);
    if (plan.file_url) {
        const std::string path = sent.substr(7);
        std::string content = read_text_file(path, line);
        if (!full) return Value::string(std::move(content));
        return http_response_dict(200, std::move(content), {}, std::move(plan.url));
    }
    CurlRequest request;
    request.url = sent;
    request.guard = guard;
    request.method = plan.method;
    request.max_time = plan.timeout;
    request.headers = std::move(plan.headers);
    // The body is passed as a pointer into plan, so plan must stay alive and unchanged until
    // curl_transfer returns. has_body decides, not the text, so an empty body still sets the
    // pointer.
    if (plan.has_body) request.body = &plan.body;
    request.full = full;
    CurlReply reply = curl_transfer(request, "http_request", line);
    if (!full) {
        if (!reply.error.empty()) fail("http_request", reply.error.c_str(), line);
        return Value::string(std::move(reply.output));
    }
    std::int32_t status = http_status_from_headers(reply.header_text);
    // curl may report success though no final status line reads, as when the header text holds
    // just a 100. The full form counts that as a failure as well; the plain form has already
    // returned without looking at the status.
    if (reply.error.empty() && status == 0) reply.error = "transfer failed: no final response";
    // A failed transfer's status line may have come, its answer did not.
    if (!reply.error.empty()) status = 0;
    Value response = http_response_dict(status, std::move(reply.body), reply.header_text, std::move(plan.url));
    if (!reply.error.empty()) response.as_dict()->entries["error"] = Value::string(std::move(reply.error));
    return response;
}

}  // namespace ZevoStd
