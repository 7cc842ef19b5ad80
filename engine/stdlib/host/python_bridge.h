// Finding a Python interpreter and the pieces of the programs the bridge
// hands it. The interpreter is never linked: each call writes a small
// program to a private temporary file and starts Python on it from an
// argument vector, never through a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ZevoStd {

struct PythonCommand {
    std::string text;               // the candidate as written; "" when none answered
    std::vector<std::string> argv;  // its words, the first resolved to the program's path
};

// The first call probes the candidates ($ZEVO_PYTHON when set and not
// empty, then python3, then python): each names a program and its
// arguments, split at blanks (python_command_words), and is run with
// "--version" added; the first whose whole output is a Python version line
// is kept. The answer, found or not, holds for the rest of the process.
const PythonCommand& find_python();
// find_python().text.
std::string find_python_command();

// A setting split at spaces and tabs; nothing else has a meaning (no
// quoting, no expansion).
std::vector<std::string> python_command_words(std::string_view setting);

// Forgets the answer so the next call probes again. Tests only.
void reset_python_search_for_tests();

// True when the text is exactly one version line: "Python", blanks, digits,
// '.', digits, then only version characters (digits, letters, '.', '+'),
// and at most trailing white space. Anything else around it (a shell's
// "not found" line quoting a version, say) is not a version.
bool names_python_version(std::string_view text) noexcept;

// True for one or more identifiers joined by single dots ("os.path").
bool is_dotted_python_name(std::string_view text) noexcept;

// The program python_call runs: it imports the module, decodes the
// arguments from their JSON texts, walks the function's dotted name, calls
// it and prints the result as one line of JSON (values JSON cannot hold as
// their str() text). Every text enters the program as a string literal.
std::string python_call_program(const std::string& module, const std::string& function,
                                const std::string& args_json, const std::string& kwargs_json);

}  // namespace ZevoStd
