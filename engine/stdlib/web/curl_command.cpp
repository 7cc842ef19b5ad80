/*
 * Builds curl command lines, runs them and turns the outcome into a reply or an error text.
 * curl_set_method, curl_header_file_text and curl_argv prepare a run, and curl_failure_text
 * explains how it ended; run_once joins them for a single run. curl_transfer lets curl follow
 * redirects when the request has no guard. With a guard it makes one run per hop, reads the
 * redirect from the dumped headers and asks the guard before going on, carrying the changing URL,
 * method, body and headers in a Hop.
 */
#include "stdlib/web/curl_command.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "base/path_lookup.h"
#include "platform/child_capture.h"
#include "platform/temp_file.h"
#include "stdlib/host/approval_env.h"
#include "stdlib/host/text_file.h"
#include "stdlib/web/http_headers.h"
#include "stdlib/web/url_target.h"
#include "vm/jit_throw.h"

namespace ZevoStd {

namespace {
// Declared early because curl_failure_text, which must be visible outside, uses it before its
// definition.
std::string_view stock_reason(int status);
}  // namespace

// Empty fields add no option. -q has to be the first argument, or curl reads the user's
// configuration file, which could change what is sent.
std::vector<std::string> curl_argv(const CurlArgs& a) {
    // --globoff: brackets and braces are the URL's own bytes, never a
    // pattern that turns one request into many.
    std::vector<std::string> argv = {a.program, "-q", "--globoff"};
    if (a.follow_redirects) argv.push_back("-L");
    // -s silences the progress meter. The protocol lists hold for the first URL and for redirects
    // alike, so a redirect to file: or ftp: is refused by curl.
    argv.insert(argv.end(), {"-s", "--proto", "=http,https", "--proto-redir", "=http,https"});
    // -S brings back the error messages that -s hides, and --stderr sends them to the file that
    // curl_failure_text later gets.
    if (!a.error_path.empty()) argv.insert(argv.end(), {"-S", "--stderr", a.error_path});
    if (!a.dump_headers_path.empty()) argv.insert(argv.end(), {"-D", a.dump_headers_path});
    if (!a.body_out_path.empty()) argv.insert(argv.end(), {"-o", a.body_out_path});
    argv.insert(argv.end(), {"--max-time", std::to_string(a.max_time)});
    if (a.head) argv.push_back("-I");
    if (!a.method.empty()) argv.insert(argv.end(), {"-X", a.method});
    // On a followed 301 or 302 curl would otherwise turn a POST into a GET and drop the body.
    if (a.keep_body) argv.insert(argv.end(), {"--post301", "--post302"});
    if (!a.header_file_path.empty()) argv.insert(argv.end(), {"-H", "@" + a.header_file_path});
    // --data-binary sends the file's bytes unchanged, while -d would strip line breaks.
    if (!a.data_file_path.empty()) argv.insert(argv.end(), {"--data-binary", "@" + a.data_file_path});
    // After "--" a URL that begins with a dash can't be read as an option.
    argv.insert(argv.end(), {"--", a.url});
    return argv;
}

// Writes one line per header in the form curl's -H @file reads. An empty X-A becomes "X-A;", which
// curl sends as a header with no value.
std::string curl_header_file_text(const HttpHeaderList& headers, bool has_body) {
    std::string text;
    bool has_expect = false;
    for (const auto& [name, value] : headers) {
        const bool blank = http_trim_view(value).empty();
        if (http_same_name(name, "expect")) {
            has_expect = true;
            // An empty expectation is one servers refuse (417): it asks
            // for none, which curl's "Expect:" says.
            if (blank) {
                text.append(name).append(":\n");
                continue;
            }
        }
        // curl reads "Name:" with nothing but blanks after it as "do not send".
        if (blank) {
            text.append(name).append(";\n");
        } else {
            text.append(name).append(": ").append(value).append("\n");
        }
    }
    // For larger bodies curl would add "Expect: 100-continue" by itself and wait for an answer.
    // The bare name turns that off unless the caller set an expectation.
    if (has_body && !has_expect) text.append("Expect:\n");
    return text;
}

// Resets all three fields first, so nothing is left from an earlier setting. GET without a body
// and POST with one are what curl picks unaided and get no -X. A GET with a body, a POST without
// one, or a PUT is named outright. HEAD needs -I, since -X HEAD would leave curl waiting for a
// body.
void curl_set_method(CurlArgs& args, const std::string& method, bool has_body) {
    args.head = false;
    args.keep_body = false;
    args.method.clear();
    if (method == "HEAD") {
        args.head = true;  // with a body curl refuses at once
    } else if (!(method == "GET" && !has_body) && !(method == "POST" && has_body)) {
        args.method = method;
        args.keep_body = has_body;
    }
}

// Returns "" for success, otherwise a one-line reason. Status 6 with "curl: (6) Could not resolve
// host: x" gives "transfer failed (curl 6): Could not resolve host: x".
std::string curl_failure_text(int status, const std::string& curl_errors) {
    if (status == 0) return {};
    if (status < 0) return "transfer failed: curl could not be started";
    // The last "curl: (N) reason" line; -S writes one per failure.
    std::string_view reason;
    std::string_view rest = curl_errors;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = http_trim_view(rest.substr(0, nl));
        if (line.compare(0, 7, "curl: (") == 0) {
            const std::size_t close = line.find(") ");
            // Overwrites any earlier reason, so the last such line wins; other lines are used only
            // while no reason is known.
            if (close != std::string_view::npos) reason = line.substr(close + 2);
        } else if (reason.empty() && !line.empty()) {
            reason = line;  // a refusal of the options, such as two methods
        }
        // npos + 1 would wrap to 0, remove nothing and loop forever on a last line without a
        // newline.
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    std::string text = "transfer failed (curl " + std::to_string(status) + ")";
    if (reason.empty()) reason = stock_reason(status);
    if (!reason.empty()) text.append(": ").append(reason);
    return text;
}

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void fail_write(const char* name, int line) {
    throw JitThrow(std::string(name) + "(): cannot write a temporary request file", line);
}

// A new private file holding bytes, closed so curl reads all of them.
void fill(ZevoTempFile& file, const std::string& bytes, const char* name, int line) {
    if (!file.write_all(bytes) || !file.close()) fail_write(name, line);
}

// curl's documented meaning of the exit statuses a transfer commonly ends
// with, for the runs where it wrote no reason of its own.
std::string_view stock_reason(int status) {
    switch (status) {
    case 2: return "curl could not start the transfer";
    case 6: return "Could not resolve host";
    case 7: return "Failed to connect to host";
    case 18: return "Partial file";
    case 28: return "Operation timed out";
    case 47: return "Too many redirects";
    case 52: return "Empty reply from server";
    case 56: return "Failure in receiving network data";
    default: return {};
    }
}

}  // namespace

namespace {

// Counts only redirects followed by curl_transfer's own loop, so at most 21 runs are made;
// unguarded requests leave the limit to curl.
constexpr int kMaxRedirects = 20;

// What one curl run sends.
struct Hop {
    std::string url;
    std::string method;
    // Not owned: it points to the request's body, which must outlive the hop. Null means no body,
    // which also steers curl_set_method and the Expect line.
    const std::string* body = nullptr;
    HttpHeaderList headers;
};

// One curl run. With dump the response headers go to a file and come back
// in header_text, also in the body-text form.
CurlReply run_once(const CurlRequest& request, const Hop& hop, bool follow, bool dump, const char* name, int line) {
    CurlArgs args;
    args.program = find_command_on_path("curl");
    if (args.program.empty()) args.program = "curl";  // fails to start; the reply stays empty
    args.follow_redirects = follow;
    args.max_time = request.max_time;
    curl_set_method(args, hop.method, hop.body != nullptr);
    args.url = hop.url;

    // Declared at function level so the files outlive the blocks that create them; curl opens them
    // by path, and the output files are read after the run.
    std::optional<ZevoTempFile> body_file, header_file, dump_file, out_file;
    ZevoTempFile error_file("http_curl_errors_", ".txt");
    error_file.close();
    args.error_path = error_file.path();
    if (hop.body) {
        body_file.emplace(request.body_prefix, ".txt");
        fill(*body_file, *hop.body, name, line);
        args.data_file_path = body_file->path();
    }
    const std::string header_lines = curl_header_file_text(hop.headers, hop.body != nullptr);
    if (!header_lines.empty()) {
        header_file.emplace("http_header_lines_", ".txt");
        fill(*header_file, header_lines, name, line);
        args.header_file_path = header_file->path();
    }
    // Made here, exclusively, so curl writes into files that are ours.
    if (dump || request.full) {
        dump_file.emplace("http_headers_", ".txt");
        dump_file->close();
        args.dump_headers_path = dump_file->path();
    }
    if (request.full) {
        out_file.emplace("http_body_", ".txt");
        out_file->close();
        args.body_out_path = out_file->path();
    }

    CurlReply reply;
    ZevoCapture run = zevo_run_argv_capture(curl_argv(args), tool_approval_env_names());
    // A full request has the body in its own file through -o; otherwise it is the captured output.
    // HEAD leaves both empty.
    if (request.full) {
        if (!args.head) reply.body = read_text_file(out_file->path(), line);
    } else if (!args.head) {
        reply.output = std::move(run.output);  // in HEAD mode curl writes the headers there
    }
    if (dump_file) reply.header_text = read_text_file(dump_file->path(), line);
    reply.error = curl_failure_text(run.status, read_text_file(error_file.path(), line));
    return reply;
}

// The status and Location of the last response block of a header dump.
std::pair<int, std::string> last_redirect(std::string_view text) {
    // For "HTTP/1.1 301 Moved" followed by "Location: /a" the result is 301 and "/a". Text without
    // a status line gives status 0, which the caller doesn't take for a redirect.
    int status = 0;
    std::string location;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.compare(0, 5, "HTTP/") == 0) {
            const std::size_t sp = line.find(' ');
            int code = 0;
            if (sp != std::string_view::npos) {
                // Takes up to three characters after the first space, so "HTTP/2 200" works
                // without a reason phrase. If they aren't digits, code stays 0.
                std::string_view digits = line.substr(sp + 1, 3);
                std::from_chars(digits.data(), digits.data() + digits.size(), code);
            }
            if (code < 100 || code > 199) {  // an interim answer opens no block of its own
                status = code;
                // Drops the Location of the previous block, so an old redirect isn't mistaken for
                // one in the final answer.
                location.clear();
            }
        } else {
            const std::size_t colon = line.find(':');
            if (colon != std::string_view::npos && http_same_name(http_trim_view(line.substr(0, colon)), "location")) {
                location = std::string(http_trim_view(line.substr(colon + 1)));
            }
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return {status, location};
}

// Headers that identify the user to one origin; curl_transfer removes them when a redirect leads
// to another.
bool credential_header(const std::string& name) {
    return http_same_name(name, "authorization") || http_same_name(name, "cookie") ||
           http_same_name(name, "proxy-authorization");
}

}  // namespace

CurlReply curl_transfer(const CurlRequest& request, const char* name, int line) {
    Hop hop{request.url, request.method, request.body, request.headers};
    if (!request.guard) return run_once(request, hop, true, false, name, line);
    // The redirect rules below compare the method by name, so the default curl would have chosen
    // is written out first.
    if (hop.method.empty()) hop.method = hop.body ? "POST" : "GET";
    std::string all_headers;
    for (int hops = 0;; ++hops) {
        CurlReply reply = run_once(request, hop, false, true, name, line);
        // The reply carries the headers of all hops so far. last_redirect still finds the newest
        // answer, because each run's dump is appended at the end.
        all_headers += reply.header_text;
        reply.header_text = all_headers;
        if (!reply.error.empty()) return reply;
        const auto [status, location] = last_redirect(reply.header_text);
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (!redirect || location.empty()) return reply;
        const auto fail = [&](const char* why) {
            reply.error = why;
            // The body of the redirect answer must not pass for the result of a failed transfer.
            // The collected headers stay in the reply.
            reply.output.clear();
            reply.body.clear();
            return reply;
        };
        // Tested after the answer is known to be a redirect: the run after 20 redirects may still
        // succeed, and only a 21st redirect fails.
        if (hops == kMaxRedirects) return fail("transfer failed: too many redirects");
        // Each step runs only if the one before gave a value, so an unreadable URL, an
        // unresolvable Location and a refusal by the guard all end in the same error. A relative
        // Location is resolved against the current hop, and what the guard returns, not what it
        // was given, is requested next.
        const std::optional<UrlTarget> from = url_target_parse(hop.url);
        const std::optional<UrlTarget> to = from ? url_target_resolve(*from, location) : std::nullopt;
        const std::optional<std::string> next = to ? (*request.guard)(url_target_text(*to)) : std::nullopt;
        const std::optional<UrlTarget> reached = next ? url_target_parse(*next) : std::nullopt;
        if (!reached) return fail("redirect target is outside policy.url_prefixes");
        // After 303 everything but HEAD becomes a GET without a body. After 301 or 302 only POST
        // does, so a PUT keeps its method and body. 307 and 308 change nothing.
        if (status == 303 ? hop.method != "HEAD" : (status != 307 && status != 308 && hop.method == "POST")) {
            hop.method = "GET";
            hop.body = nullptr;
        }
        // from holds a value here, since reached could not have one otherwise. The headers are
        // removed from the hop itself, so they stay gone even if a later redirect leads back to
        // the first origin; request.headers is untouched.
        if (!url_same_origin(*from, *reached)) {
            std::erase_if(hop.headers, [](const auto& header) { return credential_header(header.first); });
        }
        hop.url = *next;
    }
}

}  // namespace ZevoStd
