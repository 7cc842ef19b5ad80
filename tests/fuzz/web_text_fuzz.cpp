// libFuzzer target: the web text readers. The first input byte picks one:
// URLs, query strings and form bodies, cookies, curl's header dump with
// the header dictionary builtins, content types, authorization builders,
// server-sent events, or chat responses and streams. What a reader accepts
// and the matching writer writes back reads again to the same parts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data_fuzz_support.h"
#include "stdlib/data/encoding.h"
#include "stdlib/data/json_io.h"
#include "stdlib/web/http_client.h"
#include "stdlib/web/http_headers.h"
#include "vm/gc.h"
#include "vm/objects.h"

namespace {

[[noreturn]] void violated(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "%s:\n  %s\n  %s\n", what, a.c_str(), b.c_str());
    std::abort();
}

// Key-sorted JSON text of a value, for comparing two readings.
std::string canon(Value v) { return ZevoStd::json_pretty_value(v, 1, 0, 1); }

void same(const char* what, Value a, Value b) {
    const std::string x = canon(a), y = canon(b);
    if (x != y) violated(what, x, y);
}

Value str(std::string_view text) { return Value::string(std::string(text)); }

const std::string& text_of(Value v) {
    if (!v.is_str()) std::abort();
    return v.as_string()->str;
}

bool has_upper(std::string_view s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

bool trimmed(std::string_view s) { return ZevoStd::http_trim_view(s).size() == s.size(); }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// url_parse, url_build, url_parse: the same parts, unless a part holds a CR
// or LF. A query written with a leading '?' or a fragment with a leading '#'
// loses that byte in the builder by design, so those are only parsed.
void fuzz_url(std::string_view text) {
    Value input = str(text);
    GCNativeRoot keep_input(input);
    bool refused = false;
    Value parts = fuzz_call("url_parse", {input}, &refused);
    GCNativeRoot keep_parts(parts);
    if (refused) return;
    const auto& e = parts.as_dict()->entries;
    const std::string& query = text_of(e.at("query"));
    const std::string& fragment = text_of(e.at("fragment"));
    if ((!query.empty() && query[0] == '?') || (!fragment.empty() && fragment[0] == '#')) return;
    Value built = fuzz_call("url_build", {parts}, &refused);
    GCNativeRoot keep_built(built);
    if (refused) violated("url_build refused url_parse's parts", std::string(text), canon(parts));
    // Raw line breaks are written percent-encoded, so those parts read back
    // differently by design; the built text must hold none of them.
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        if (text_of(built).find_first_of("\r\n") != std::string::npos)
            violated("url_build wrote a raw line break", std::string(text), text_of(built));
        return;
    }
    Value again = fuzz_call("url_parse", {built}, &refused);
    GCNativeRoot keep_again(again);
    if (refused) violated("url_parse refused url_build's text", std::string(text), text_of(built));
    parts.as_dict()->entries["url"] = Value::nil();
    again.as_dict()->entries["url"] = Value::nil();
    same("url parts differ after a round trip", parts, again);
}

void round_trip(const char* parse, const char* build, Value input) {
    bool refused = false;
    Value parsed = fuzz_call(parse, {input}, &refused);
    GCNativeRoot keep_parsed(parsed);
    if (refused) return;
    Value built = fuzz_call(build, {parsed}, &refused);
    GCNativeRoot keep_built(built);
    if (refused) violated(build, "refused what was parsed", canon(parsed));
    Value again = fuzz_call(parse, {built}, &refused);
    GCNativeRoot keep_again(again);
    if (refused) violated(parse, "refused what was built", text_of(built));
    same(parse, parsed, again);
}

void fuzz_query_form(std::string_view text) {
    Value input = str(text);
    GCNativeRoot keep_input(input);
    round_trip("query_parse", "query_build", input);
    round_trip("form_parse", "form_build", input);
}

void fuzz_cookies(std::string_view text) {
    Value input = str(text);
    GCNativeRoot keep_input(input);
    round_trip("cookie_parse", "cookie_build", input);
    bool refused = false;
    Value cookies = fuzz_call("cookie_parse", {input}, &refused);
    GCNativeRoot keep_cookies(cookies);
    // The header dictionary form reads the same text.
    GCDict* headers = GC::allocate<GCDict>();
    Value headers_value = Value::object(headers);
    GCNativeRoot keep_headers(headers_value);
    headers->entries["COOKIE"] = input;
    bool refused_dict = false;
    Value from_dict = fuzz_call("cookie_parse", {headers_value}, &refused_dict);
    GCNativeRoot keep_from_dict(from_dict);
    if (refused != refused_dict) violated("cookie_parse of text and of headers disagree", std::string(text), "");
    if (refused) return;
    same("cookie_parse of text and of headers", cookies, from_dict);
    for (const auto& entry : cookies.as_dict()->entries) {
        Value name = str(entry.first);
        GCNativeRoot keep_name(name);
        Value got = fuzz_call("cookie_get", {input, name}, &refused);
        GCNativeRoot keep_got(got);
        if (refused) violated("cookie_get refused a parsed name", entry.first, std::string(text));
        same("cookie_get", got, entry.second);
    }
}

// curl's header dump: the final status and the last block's headers, then
// the header dictionary builtins over that dictionary.
void fuzz_header_dump(std::string_view text) {
    const std::int32_t status = ZevoStd::http_status_from_headers(text);
    if (status >= 100 && status <= 199) violated("an interim status was final", std::string(text), "");
    Value headers = ZevoStd::http_headers_dict_from_text(text);
    GCNativeRoot keep_headers(headers);
    for (const auto& [key, value] : headers.as_dict()->entries) {
        const std::string& v = text_of(value);
        if (key.empty() || has_upper(key) || key.find_first_of(":\n") != std::string::npos || !trimmed(key) ||
            v.find('\n') != std::string::npos || !trimmed(v))
            violated("a header entry is not a trimmed, folded single line", key, v);
        Value wanted = str(upper(key));
        GCNativeRoot keep_wanted(wanted);
        bool refused = false;
        Value got = fuzz_call("headers_get", {headers, wanted}, &refused);
        GCNativeRoot keep_got(got);
        if (refused != !ZevoStd::http_header_name_valid(key)) violated("headers_get refusal", key, "");
        if (!refused) same("headers_get with another case", got, value);
    }
    bool refused = false;
    Value redacted = fuzz_call("headers_redact", {headers}, &refused);
    GCNativeRoot keep_redacted(redacted);
    if (!refused && redacted.as_dict()->entries.size() != headers.as_dict()->entries.size())
        violated("headers_redact changed the names", canon(headers), canon(redacted));
    Value merged = fuzz_call("headers_merge", {headers, headers}, &refused);
    GCNativeRoot keep_merged(merged);
    if (!refused) same("headers_merge of one dictionary twice", merged, headers);
}

void fuzz_content_type(std::string_view text) {
    Value input = str(text);
    GCNativeRoot keep_input(input);
    GCDict* headers = GC::allocate<GCDict>();
    Value headers_value = Value::object(headers);
    GCNativeRoot keep_headers(headers_value);
    headers->entries["Content-TYPE"] = input;
    for (const char* name : {"http_content_type", "http_charset", "http_is_json"}) {
        Value a = fuzz_call(name, {input});
        GCNativeRoot keep_a(a);
        Value b = fuzz_call(name, {headers_value});
        GCNativeRoot keep_b(b);
        same(name, a, b);
        // A quoted charset keeps its inner blanks; the media type is trimmed.
        const bool media_type = std::string_view(name) == "http_content_type";
        if (a.is_str() && (has_upper(text_of(a)) || (media_type && !trimmed(text_of(a)))))
            violated(name, "not folded", text_of(a));
    }
    Value fallback = Value::number(7);
    (void)fuzz_call("http_retry_after", {input, fallback});
}

void fuzz_authorization(std::string_view text) {
    const std::size_t cut = text.find('\0');
    const std::string user(text.substr(0, cut));
    const std::string password(cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1));
    Value u = str(user), p = str(password);
    GCNativeRoot keep_u(u), keep_p(p);
    bool refused = false;
    Value basic = fuzz_call("auth_basic", {u, p}, &refused);
    GCNativeRoot keep_basic(basic);
    if (!refused) {
        const std::string& header = text_of(basic.as_dict()->entries.at("Authorization"));
        if (header.compare(0, 6, "Basic ") != 0) violated("auth_basic", header, "");
        const std::string decoded = ZevoStd::base64_decode_text(header.substr(6), 1, "fuzz");
        if (decoded != user + ":" + password) violated("auth_basic does not decode back", decoded, user);
    }
    Value bearer = fuzz_call("auth_bearer", {u}, &refused);
    GCNativeRoot keep_bearer(bearer);
    if (!refused && text_of(bearer.as_dict()->entries.at("Authorization")) != "Bearer " + user)
        violated("auth_bearer", user, "");
}

// The events written back as a stream: every line ends in CR LF, so a
// value's own final CR survives the reader dropping one.
bool write_events(Value events, std::string& out) {
    for (const Value& ev : events.as_array()->elements) {
        const auto& e = ev.as_dict()->entries;
        out += "event: " + text_of(e.at("event")) + "\r\n";
        std::string_view data = text_of(e.at("data"));
        for (;;) {
            const std::size_t nl = data.find('\n');
            out += "data: ";
            out += data.substr(0, nl);
            out += "\r\n";
            if (nl == std::string_view::npos) break;
            data.remove_prefix(nl + 1);
        }
        if (const auto id = e.find("id"); id != e.end()) out += "id: " + text_of(id->second) + "\r\n";
        if (const auto retry = e.find("retry"); retry != e.end()) {
            if (retry->second.is_str()) {
                out += "retry: " + text_of(retry->second) + "\r\n";
            } else {
                const double n = retry->second.as_num();
                if (!(n < 9007199254740992.0)) return false;  // digits past exact doubles
                char digits[32];
                std::snprintf(digits, sizeof digits, "%.0f", n);
                out += std::string("retry: ") + digits + "\r\n";
            }
        }
        out += "\r\n";
    }
    return true;
}

void fuzz_sse(std::string_view text) {
    Value input = str(text);
    GCNativeRoot keep_input(input);
    bool refused = false;
    Value events = fuzz_call("sse_parse", {input}, &refused);
    GCNativeRoot keep_events(events);
    if (refused) violated("sse_parse refused text", std::string(text), "");
    std::string written;
    if (write_events(events, written)) {
        Value back = str(written);
        GCNativeRoot keep_back(back);
        Value again = fuzz_call("sse_parse", {back}, &refused);
        GCNativeRoot keep_again(again);
        same("sse events after a round trip", events, again);
    }
    (void)fuzz_call("sse_data", {input});
    (void)fuzz_call("sse_data", {input, Value::boolean(true)});
}

// Chat responses as text and as the parsed value give the same answers;
// a stream as SSE text and as its parsed chunks the same text.
void fuzz_chat(std::string_view text) {
    Value input = str(text);
    GCNativeRoot keep_input(input);
    bool refused = false;
    Value parsed = fuzz_call("json_parse", {input}, &refused);
    GCNativeRoot keep_parsed(parsed);
    for (const char* name : {"llm_extract_text", "llm_tool_calls", "llm_usage", "llm_extract_json"}) {
        bool refused_text = false;
        Value a = fuzz_call(name, {input}, &refused_text);
        GCNativeRoot keep_a(a);
        // A string value is read as response text itself.
        if (refused || parsed.is_str()) continue;
        bool refused_value = false;
        Value b = fuzz_call(name, {parsed}, &refused_value);
        GCNativeRoot keep_b(b);
        if (refused_text != refused_value) violated(name, "text and value refusals differ", std::string(text));
        if (!refused_text) same(name, a, b);
    }
    Value streamed = fuzz_call("llm_stream_text", {input}, &refused);
    GCNativeRoot keep_streamed(streamed);
    bool refused_chunks = false;
    Value chunks = fuzz_call("sse_data", {input, Value::boolean(true)}, &refused_chunks);
    GCNativeRoot keep_chunks(chunks);
    if (refused != refused_chunks) violated("llm_stream_text and sse_data refusals differ", std::string(text), "");
    if (refused) return;
    Value again = fuzz_call("llm_stream_text", {chunks}, &refused);
    GCNativeRoot keep_again(again);
    if (refused) violated("llm_stream_text refused parsed chunks", std::string(text), "");
    same("llm_stream_text of text and of chunks", streamed, again);
}

}  // namespace

// Inputs end with a collection, not a shutdown, so the pools stay; every
// pool exists from here on, and the shutdown registered after them runs
// before their destructors at exit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)GC::run_gc(nullptr, nullptr);
    std::atexit([] { GC::shutdown(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
        case 0: fuzz_url(text); break;
        case 1: fuzz_query_form(text); break;
        case 2: fuzz_cookies(text); break;
        case 3: fuzz_header_dump(text); break;
        case 4: fuzz_content_type(text); break;
        case 5: fuzz_authorization(text); break;
        case 6: fuzz_sse(text); break;
        default: fuzz_chat(text); break;
    }
    // A shutdown would free the pool blocks and the next input fill them
    // again: most of the run.
    (void)GC::run_gc(nullptr, nullptr);
    return 0;
}
