/*
 * Finds a Python interpreter and builds the source text of the program that calls one Python
 * function. Each candidate goes from text to words, then to a path lookup and a trial run, and its
 * merged output has to satisfy names_python_version before it is kept. The answer sits in one
 * function-local static that the accessors share, while the text checks and the program builder
 * keep no state. python_call_program does not check the names it is given, so its caller runs
 * is_dotted_python_name first.
 */
#include "stdlib/host/python_bridge.h"

#include <optional>

#include "base/path_lookup.h"
#include "platform/child_capture.h"
#include "platform/environment.h"
#include "stdlib/data/json_io.h"

namespace ZevoStd {

namespace {

// Script thread only, like every builtin that reads it.
struct PythonSearch {
    // Kept apart from cached, because an empty cached command is also the valid answer "looked and
    // found nothing".
    bool searched = false;
    PythonCommand cached;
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

constexpr bool is_version_char(char c) noexcept {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+';
}

// A JSON string literal, which Python reads as the same text.
std::string literal(const std::string& text) {
    std::string out = "\"";
    json_escape_append(out, text);
    out += '"';
    return out;
}

}  // namespace

const PythonCommand& find_python() {
    PythonSearch& search = python_search();
    if (search.searched) return search.cached;
    search.searched = true;  // a failed search is never repeated

    std::optional<std::string> configured = zevo_env_get("ZEVO_PYTHON");
    const std::string candidates[] = {configured.value_or(""), "python3", "python"};
    for (const std::string& candidate : candidates) {
        // python_command_words splits only at spaces and tabs, so a line break would end up inside
        // a word; such a candidate is passed over.
        if (candidate.find_first_of("\r\n") != std::string::npos) continue;
        std::vector<std::string> argv = python_command_words(candidate);
        // An unset or blank ZEVO_PYTHON yields no words, and the search moves on to python3.
        if (argv.empty()) continue;
        const std::string program = find_command_on_path(argv[0]);
        if (program.empty()) continue;
        argv[0] = program;
        // The probe works on a copy, so "--version" never enters the argv that is cached for real
        // runs.
        std::vector<std::string> probe = argv;
        probe.push_back("--version");
        // The exit status says nothing: some builds print the version to
        // standard error and exit with 1.
        if (names_python_version(zevo_run_argv_capture_merged(probe).output)) {
            search.cached = PythonCommand{candidate, std::move(argv)};
            return search.cached;
        }
    }
    return search.cached;
}

std::string find_python_command() { return find_python().text; }

// References handed out by find_python stay bound to the same static object, but its text and argv
// become empty.
void reset_python_search_for_tests() { python_search() = PythonSearch{}; }

std::vector<std::string> python_command_words(std::string_view setting) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < setting.size()) {
        while (i < setting.size() && (setting[i] == ' ' || setting[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < setting.size() && setting[i] != ' ' && setting[i] != '\t') ++i;
        // Trailing blanks leave start equal to i, so no empty word is added: " py  -3 " gives "py"
        // and "-3".
        if (i > start) words.emplace_back(setting.substr(start, i - start));
    }
    return words;
}

bool names_python_version(std::string_view text) noexcept {
    std::size_t end = text.size();
    while (end > 0 && is_space(text[end - 1])) --end;
    text = text.substr(0, end);
    if (!text.starts_with("Python")) return false;
    // Skips the 6 letters of "Python". For "Python 3.12.1\n" the line break is trimmed, the blank
    // and "3" are passed, the dot is required, and "12.1" runs to the end. "Python 3" fails for
    // want of a dot.
    std::size_t i = 6;
    const std::size_t blanks = i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == blanks) return false;
    const std::size_t major = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == major || i >= text.size() || text[i] != '.') return false;
    ++i;
    if (i >= text.size() || !is_digit(text[i])) return false;
    while (i < text.size() && is_version_char(text[i])) ++i;
    return i == text.size();
}

bool is_dotted_python_name(std::string_view text) noexcept {
    // Still true at the end for empty text and for "a.", so both are refused; "a..b" fails at its
    // second dot.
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
    // The JSON is encoded twice: ["a"] is written as "[\"a\"]", Python's literal undoes the outer
    // layer and json.loads parses the inner one.
    p += "args=json.loads(" + literal(args_json) + ")\n";
    p += "kwargs=json.loads(" + literal(kwargs_json) + ")\n";
    p += "target=m\n";
    p += "for part in " + literal(function) + ".split('.'):\n";
    p += "    target=getattr(target, part)\n";
    p += "print(json.dumps(target(*args, **kwargs), ensure_ascii=False, default=str))\n";
    return p;
}

}  // namespace ZevoStd
