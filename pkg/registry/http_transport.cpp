#include "registry/http_transport.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/child_programs.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "platform/temp_file.h"

namespace ZevoPkg {

namespace {

HttpCommandRunner g_runner = nullptr;
std::size_t g_bundle_limit = kPackageFileLimit;

int run_curl(const std::vector<std::string>& argv, std::string& output) {
    return g_runner ? g_runner(argv, output) : run_capture_command_status(argv, output);
}

// Refused before anything starts: a CR or LF in the token would add header
// lines of the caller's choosing, and none of the three belongs in a URL or
// a token.
bool unsafe_text(const std::string& text) { return text.find_first_of("\"\r\n") != std::string::npos; }

std::vector<std::string> curl_head(const char* max_time) {
    // -q only works as the first argument: it keeps ~/.curlrc out.
    // --globoff: one URL is one request, brackets and braces included.
    return {"curl", "-q", "--globoff", "-L", "-s", "--fail", "--max-time", max_time, "--proto-redir", "=http,https"};
}

// The Authorization header in an exclusive 0600 file, passed as -H @FILE
// and removed with this object. An empty token adds no header. Throws when
// the file cannot be made.
class AuthHeader {
public:
    explicit AuthHeader(const std::string& token) {
        if (token.empty()) return;
        file_.emplace("http_auth_", ".txt");
        if (!file_->write_all("Authorization: Bearer " + token + "\n") || !file_->close()) failed_ = true;
    }
    bool failed() const { return failed_; }
    void add_to(std::vector<std::string>& argv) const {
        if (!file_) return;
        argv.push_back("-H");
        argv.push_back("@" + file_->path());
    }

private:
    std::optional<ZevoTempFile> file_;
    bool failed_ = false;
};

}  // namespace

void set_http_command_runner_for_testing(HttpCommandRunner runner) { g_runner = runner; }

void set_bundle_limit_for_testing(std::size_t limit) { g_bundle_limit = limit ? limit : kPackageFileLimit; }

std::string http_get_text(const std::string& url) {
    if (unsafe_text(url)) return "";
    std::vector<std::string> argv = curl_head("20");
    argv.insert(argv.end(), {"--", url});
    std::string out;
    run_curl(argv, out);
    return out;
}

bool http_get_bundle(const std::string& url, std::unique_ptr<ZevoTempFile>& file, std::string& why) {
    file.reset();
    why.clear();
    if (unsafe_text(url)) return false;
    std::vector<std::string> argv = curl_head("120");
    argv.insert(argv.end(), {"--max-filesize", std::to_string(g_bundle_limit), "--", url});
    std::unique_ptr<ZevoTempFile> body;
    try {
        body = std::make_unique<ZevoTempFile>("bundle_", ".json");
    } catch (const std::exception&) {
        return false;
    }
    bool over = false;
    int status = 0;
    if (g_runner) {
        std::string out;
        run_curl(argv, out);
        over = out.size() > g_bundle_limit;
        if (!over && !body->write_all(out)) return false;
    } else {
        status = run_command_to_fd(argv, body->fd(), g_bundle_limit, over);
    }
    if (!body->close()) return false;
    if (over || status == 63) {  // 63: curl's own "maximum file size exceeded"
        why = "registry bundle exceeds the 1 GiB package limit: " + url;
        return false;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(body->path(), ec);
    if (status != 0 || ec || size == 0) return false;
    if (size > g_bundle_limit) {
        why = "registry bundle exceeds the 1 GiB package limit: " + url;
        return false;
    }
    file = std::move(body);
    return true;
}

bool http_get_json(const std::string& url, const std::string& token, std::string& out) {
    out.clear();
    if (unsafe_text(url) || unsafe_text(token)) return false;
    std::optional<AuthHeader> auth;
    try {
        auth.emplace(token);
    } catch (const std::exception&) {
        return false;
    }
    if (auth->failed()) return false;
    std::vector<std::string> argv = curl_head("20");
    auth->add_to(argv);
    argv.insert(argv.end(), {"--", url});
    run_curl(argv, out);
    return !out.empty();
}

bool http_post_json(const std::string& url, const std::string& body, const std::string& token, std::string& out,
                    bool secret_body) {
    if (unsafe_text(url) || unsafe_text(token)) return false;
    // The body can carry secrets (recovery codes): a private file, removed
    // on every path when these objects go.
    std::optional<ZevoTempFile> body_file;
    std::optional<AuthHeader> auth;
    try {
        body_file.emplace("http_post_", ".json");
        auth.emplace(token);
    } catch (const std::exception&) {
        return false;
    }
    if (!body_file->write_all(body) || !body_file->close() || auth->failed()) return false;
    std::vector<std::string> argv = curl_head("30");
    if (secret_body) argv.insert(argv.end(), {"--max-redirs", "0"});
    argv.insert(argv.end(), {"-X", "POST", "-H", "Content-Type: application/json"});
    auth->add_to(argv);
    argv.insert(argv.end(), {"--data-binary", "@" + body_file->path(), "--", url});
    std::string answer;
    const int status = run_curl(argv, answer);
    if (status != 0) {
        out = std::move(answer);
        return false;
    }
    while (!answer.empty() && is_space_byte(answer.back())) answer.pop_back();
    out = std::move(answer);
    return true;
}

std::string query_escape(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace ZevoPkg
