// Finding a Python interpreter and the pieces of the programs the bridge
// hands it. The interpreter is never linked: each call writes a small
// program to a private temporary file and runs it through /bin/sh.
#pragma once

#include <string>
#include <string_view>

namespace ZevoStd {

// The shell text that starts Python, or "" when none answered. The first
// call probes the candidates ($ZEVO_PYTHON when set and not empty, then
// python3, then python) with "<candidate> --version 2>&1" and keeps the
// first whose output names a Python version; the answer, found or not,
// holds for the rest of the process. A candidate holding a space but no
// slash is taken as a command with options ("python3 -I"); any other is
// quoted for the shell, so it names one program and nothing else.
std::string find_python_command();

// Forgets the answer so the next call probes again. Tests only.
void reset_python_search_for_tests();

// True when the text holds "Python", white space, digits, '.' and digits.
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
