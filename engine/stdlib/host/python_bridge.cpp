#include "stdlib/host/python_bridge.h"

#include <optional>

#include "platform/environment.h"
#include "stdlib/data/json_io.h"
#include "stdlib/host/command_runner.h"
#include "stdlib/host/command_text.h"

namespace ZevoStd {

namespace {

// Script thread only, like every builtin that reads it.
struct PythonSearch {
    bool searched = false;
    std::string cached;
};

PythonSearch& python_search() {
    static PythonSearch search;
    return search;
}

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_ident_start(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool is_ident_char(char c) noexcept { return is_ident_start(c) || is_digit(c); }
constexpr bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string command_text_for(const std::string& candidate) {
    const bool has_space = candidate.find(' ') != std::string::npos;
    const bool has_slash = candidate.find_first_of("/\\") != std::string::npos;
    if (has_space && !has_slash) return candidate;
    return shell_quote_arg(candidate);
}

// A JSON string literal, which Python reads as the same text.
std::string literal(const std::string& text) {
    std::string out = "\"";
    json_escape_append(out, text);
    out += '"';
    return out;
}

}  // namespace

std::string find_python_command() {
    PythonSearch& search = python_search();
    if (search.searched) return search.cached;
    search.searched = true;  // a failed search is never repeated

    std::optional<std::string> configured = zevo_env_get("ZEVO_PYTHON");
    const std::string candidates[] = {configured.value_or(""), "python3", "python"};
    for (const std::string& candidate : candidates) {
        if (candidate.empty() || candidate.find_first_of("\r\n") != std::string::npos) continue;
        const std::string command = command_text_for(candidate);
        // The exit status says nothing: some builds print the version to
        // standard error and exit with 1.
        if (names_python_version(run_capture_command(command + " --version 2>&1"))) {
            search.cached = command;
            return command;
        }
    }
    return {};
}

void reset_python_search_for_tests() { python_search() = PythonSearch{}; }

bool names_python_version(std::string_view text) noexcept {
    for (std::size_t at = text.find("Python"); at != std::string_view::npos; at = text.find("Python", at + 1)) {
        std::size_t i = at + 6;
        const std::size_t spaces = i;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i == spaces) continue;
        const std::size_t major = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == major || i >= text.size() || text[i] != '.') continue;
        if (i + 1 < text.size() && is_digit(text[i + 1])) return true;
    }
    return false;
}

bool is_dotted_python_name(std::string_view text) noexcept {
    bool at_start = true;  // of an identifier
    for (char c : text) {
        if (at_start) {
            if (!is_ident_start(c)) return false;
            at_start = false;
        } else if (c == '.') {
            at_start = true;
        } else if (!is_ident_char(c)) {
            return false;
        }
    }
    return !at_start;
}

std::string python_call_program(const std::string& module, const std::string& function,
                                const std::string& args_json, const std::string& kwargs_json) {
    std::string p = "import importlib,json,sys\n";
    p += "m=importlib.import_module(" + literal(module) + ")\n";
    p += "args=json.loads(" + literal(args_json) + ")\n";
    p += "kwargs=json.loads(" + literal(kwargs_json) + ")\n";
    p += "target=m\n";
    p += "for part in " + literal(function) + ".split('.'):\n";
    p += "    target=getattr(target, part)\n";
    p += "print(json.dumps(target(*args, **kwargs), ensure_ascii=False, default=str))\n";
    return p;
}

}  // namespace ZevoStd
