/*
 * Finds a Python interpreter that answers and runs one script with it. A candidate text becomes an
 * argument vector, find_python probes that vector with --version, and the vector it returns is the
 * one run_python_script expects, with the script appended. The run's merged output can then go to
 * python_average_ms, which reads the average the script itself printed, while the wall time is
 * measured around the child process. The small scanners at the top serve both text readers: they
 * take a position and hand back a new one, and nothing is kept between calls.
 */
#include "tools/bench_python.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/child_programs.h"
#include "core/host_text.h"
#include "core/text.h"

namespace ZevoPkg {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Gives back i itself when nothing was skipped, so a caller compares the result with its start to
// learn whether there was a blank.
std::size_t skip_space(std::string_view s, std::size_t i) noexcept {
    while (i < s.size() && is_space_byte(s[i])) ++i;
    return i;
}

std::size_t skip_digits(std::string_view s, std::size_t i) noexcept {
    while (i < s.size() && is_digit(s[i])) ++i;
    return i;
}

// `word` at i in any letter case (word is lower case).
bool word_at(std::string_view s, std::size_t i, std::string_view word) noexcept {
    // Callers pass positions straight from skip_space, which may be the end of the text; this test
    // keeps the loop inside it.
    if (i + word.size() > s.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lower(s[i + k]) != word[k]) return false;
    return true;
}

// "Python\s+[0-9]+\.[0-9]+" anywhere, letter case as written.
bool says_python_version(std::string_view text) {
    for (std::size_t at = text.find("Python"); at != std::string_view::npos; at = text.find("Python", at + 1)) {
        const std::size_t blanks = at + 6;
        std::size_t p = skip_space(text, blanks);
        // At least one blank is required, so "Python3.11" does not count and the search moves to
        // the next "Python".
        if (p == blanks) continue;
        const std::size_t major = skip_digits(text, p);
        if (major == p || major >= text.size() || text[major] != '.') continue;
        // For "Python 3.12.1", major stops at the first dot and one digit after it is enough;
        // "Python 3." is refused.
        if (skip_digits(text, major + 1) > major + 1) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> python_candidate_words(const std::string& candidate) {
    if (candidate.empty() || candidate.find_first_of("\r\n") != std::string::npos) return {};
    std::vector<std::string> words;
    // "py -3" becomes {"py", "-3"}, while "/opt/my tools/python" holds a separator and stays one
    // program. A text of blanks alone gives no words, just as an empty one does.
    if (candidate.find(' ') != std::string::npos && candidate.find_first_of("/\\") == std::string::npos) {
        for (std::size_t at = 0; at < candidate.size();) {
            const std::size_t end = std::min(candidate.find(' ', at), candidate.size());
            if (end > at) words.push_back(candidate.substr(at, end - at));
            // The last word has end == size, so this steps past the end and stops the loop.
            at = end + 1;
        }
        return words;
    }
    // The script runs from the package root; a relative path names the
    // file found from here, as the probe does.
    if (candidate.find('/') != std::string::npos && candidate[0] != '/') {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(candidate, ec);
        if (!ec) return {path_to_utf8(full.lexically_normal())};
    }
    // A bare name such as "python3" arrives here unchanged.
    return {candidate};
}

std::vector<std::string> find_python() {
    for (const std::string& candidate : {getenv_utf8("ZEVO_PYTHON"), std::string("python"), std::string("python3")}) {
        std::vector<std::string> words = python_candidate_words(candidate);
        if (words.empty()) continue;
        std::vector<std::string> probe = words;
        probe.push_back("--version");
        std::string output;
        // The exit status alone would accept an unrelated program that tolerates --version. The
        // words are returned without the probe's extra argument.
        if (run_capture_merged_status(probe, output) == 0 && says_python_version(output)) return words;
    }
    return {};
}

bool python_average_ms(std::string_view text, double& ms) {
    // Every piece is a run of one byte class followed by a different one,
    // so reading each greedily finds what the backtracking pattern
    // "avg\s*\(\s*[0-9]+\s*runs\s*\):\s*([0-9]+(?:\.[0-9]+)?)\s*ms" finds.
    for (std::size_t at = 0; at + 3 <= text.size(); ++at) {
        if (!word_at(text, at, "avg")) continue;
        std::size_t p = skip_space(text, at + 3);
        if (p >= text.size() || text[p] != '(') continue;
        p = skip_space(text, p + 1);
        const std::size_t count = skip_digits(text, p);
        if (count == p) continue;
        p = skip_space(text, count);
        if (!word_at(text, p, "runs")) continue;
        p = skip_space(text, p + 4);
        // The bracket and the colon must touch; "avg (5 runs): 12.5 ms" passes and gives 12.5,
        // "avg (5 runs) : 12.5 ms" does not.
        if (p + 1 >= text.size() || text[p] != ')' || text[p + 1] != ':') continue;
        p = skip_space(text, p + 2);
        const std::size_t length = decimal_length(text, p);
        if (length == 0) continue;
        if (!word_at(text, skip_space(text, p + length), "ms")) continue;
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data() + p, text.data() + p + length, value);
        if (ec != std::errc() || !std::isfinite(value)) continue;
        // Set only after the whole pattern and the conversion held, so a false return leaves the
        // caller's value untouched.
        ms = value;
        return true;
    }
    return false;
}

PythonRun run_python_script(const std::vector<std::string>& python, const std::string& script,
                            const std::string& root) {
    std::vector<std::string> argv = python;
    argv.push_back(script);
    PythonRun run;
    // A steady clock: a wall-clock step during the run cannot make the
    // time negative.
    const auto start = std::chrono::steady_clock::now();
    run.status = run_capture_merged_status_in(argv, root, run.output);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Includes starting and ending the interpreter, not just the script's own work.
    run.wall_ms = std::chrono::duration<double, std::milli>(elapsed).count();
    return run;
}

}  // namespace ZevoPkg
