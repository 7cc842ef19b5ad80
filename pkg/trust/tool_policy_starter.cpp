/*
 * Reads package sources line by line, gathers the agent tools, URL prefixes, methods and header
 * names they mention, and turns the result into the text of a starter policy. Each line adds to
 * one ToolPolicyScan, whose sets drop duplicates and sort the names, so the text does not depend
 * on the order of the lines. No other state passes between lines, so a call spread over several
 * lines is read piece by piece. The text is built last, from the finished scan.
 */
#include "trust/tool_policy_starter.h"

#include <memory>

#include "base/regex_wrapper.h"
#include "core/json_text.h"
#include "core/package_files.h"
#include "core/whole_files.h"

namespace ZevoPkg {

namespace fs = std::filesystem;

namespace {

using ZevoStd::Regex;

struct ScanPatterns {
    std::shared_ptr<const Regex> tool_call =
        Regex::compile(R"re(\b(?:tool_spec|tool\.spec)\s*\(\s*["'](http_get|http_request|shell)["'])re");
    std::shared_ptr<const Regex> tool_name = Regex::compile(R"re(\bname\s*[:=]\s*["'](http_get|http_request|shell)["'])re");
    std::shared_ptr<const Regex> method = Regex::compile(R"re(\bmethod\s*[:=]\s*["']([A-Za-z]+)["'])re");
    std::shared_ptr<const Regex> url = Regex::compile(R"re(["']((?:https?://|file://)[^"'\s,}\)]*)["'])re");
    std::shared_ptr<const Regex> header_key = Regex::compile(R"re("([A-Za-z][A-Za-z0-9_-]*)"\s*:)re");
};

// The local static compiles the expressions on the first call and shares them afterwards, so
// scanning a line costs no compilation.
const ScanPatterns& patterns() {
    static const ScanPatterns p;
    return p;
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// One of these words anywhere in the line is enough, even inside a longer word or a comment.
bool policy_aware(std::string_view line) {
    for (std::string_view word :
         {"tool_spec", "tool.spec", "tool_call_policy", "tool.call_policy", "llm_run_tools", "llm.run_tools"})
        if (contains(line, word)) return true;
    return false;
}

// Group 1 of the first match, or nothing.
bool first_capture(const Regex& re, std::string_view line, std::string_view& capture) {
    ZevoStd::RegexMatches m(re, line);
    if (!m.next()) return false;
    capture = m.group(1);
    return true;
}

std::string upper_ascii(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The value is added as it stands, so the caller passes finished JSON such as "60" or "[]". The
// final member must set last, because JSON allows no comma before the closing brace.
void member(std::string& out, std::string_view name, std::string_view value, bool last = false) {
    out += "  \"";
    out += name;
    out += "\": ";
    out += value;
    out += last ? "\n" : ",\n";
}

}  // namespace

std::string tool_url_prefix(std::string_view url) {
    if (url.rfind("file://", 0) == 0) return "file://";
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return "";
    // The offset steps over the scheme's own slashes: for "https" the "://" is at 5, so the search
    // starts at 8 and finds the slash that ends the host.
    const std::size_t slash = url.find('/', scheme + 3);
    return std::string(slash == std::string_view::npos ? url : url.substr(0, slash + 1));
}

void scan_tool_policy_line(std::string_view line, ToolPolicyScan& scan) {
    const ScanPatterns& p = patterns();
    const bool aware = policy_aware(line);
    std::string_view word;
    // The call pattern holds on any line. The name pattern needs an aware line, since name:
    // "shell" could belong to anything. A shell only sets the flag and does not enter tools.
    if (first_capture(*p.tool_call, line, word) || (aware && first_capture(*p.tool_name, line, word))) {
        if (word == "shell") {
            scan.shell_seen = true;
        } else {
            scan.tools.emplace(word);
        }
    }
    if (aware) {
        // first_capture stops at the first match, so this plain search picks up further tools on
        // the line, such as the second name in a list.
        if (contains(line, "http_get")) scan.tools.emplace("http_get");
        if (contains(line, "http_request")) scan.tools.emplace("http_request");
    }
    if (first_capture(*p.method, line, word)) scan.methods.insert(upper_ascii(word));
    for (ZevoStd::RegexMatches m(*p.url, line); m.next();) {
        // The text is unescaped before it is cut, so the prefix is that of the URL the string
        // stands for.
        std::string prefix = tool_url_prefix(json_unescape(m.group(1)));
        if (!prefix.empty()) scan.url_prefixes.insert(std::move(prefix));
    }
    if (contains(line, "headers")) {
        // In "headers": {"Accept": "x"} both quoted names before a colon match; the first is the
        // member itself and is dropped, leaving Accept.
        for (ZevoStd::RegexMatches m(*p.header_key, line); m.next();) {
            std::string name = json_unescape(m.group(1));
            if (name != "headers") scan.headers.insert(std::move(name));
        }
    }
}

void scan_tool_policy_sources(const fs::path& root, ToolPolicyScan& scan) {
    for (const fs::path& file : package_zevo_files(root)) {
        const std::string text = read_all(file);
        const std::string_view view(text);
        // For "a\nb" the first round takes "a" and sets start to 2; the second finds no newline,
        // takes the rest, "b", and stops. A text ending in a newline gives one more, empty line,
        // which adds nothing.
        for (std::size_t start = 0; start <= view.size();) {
            const std::size_t end = view.find('\n', start);
            scan_tool_policy_line(view.substr(start, end == std::string_view::npos ? end : end - start), scan);
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
}

std::string json_array_from_set(const std::set<std::string>& values) {
    std::string out = "[";
    for (const std::string& value : values) {
        // The size is 1 while only the bracket is there, so no comma comes before the first value.
        if (out.size() > 1) out += ", ";
        out += json_quote(value);
    }
    return out + "]";
}

std::string starter_tool_policy_text(const ToolPolicyScan& scan) {
    const bool http_request = scan.tools.count("http_request") > 0;
    std::string out = "{\n";
    member(out, "version", "1");
    member(out, "tools", json_array_from_set(scan.tools));
    member(out, "url_prefixes", json_array_from_set(scan.url_prefixes));
    // These limits are written only for http_request. The method list then appears even when
    // empty, while an empty header list is left out.
    if (http_request) {
        member(out, "http_methods", json_array_from_set(scan.methods));
        if (!scan.headers.empty()) member(out, "allowed_headers", json_array_from_set(scan.headers));
        member(out, "max_timeout", "60");
        member(out, "max_body_bytes", "1048576");
    }
    member(out, "approval", "false");
    // shell_seen is not consulted: a scan that met a shell tool gets the same text as one that did
    // not.
    member(out, "allow_shell", "false");
    // Always empty, and the shell off: a command prefix allows a program,
    // not a safe set of its arguments ("find " passes "find . -exec ...",
    // "git " passes "git log --output=...", "tar " passes
    // "tar --checkpoint-action=exec=..."), so a person who knows what the
    // package runs writes them, as narrow as the commands allow.
    member(out, "command_prefixes", "[]", true);
    return out + "}\n";
}

}  // namespace ZevoPkg
