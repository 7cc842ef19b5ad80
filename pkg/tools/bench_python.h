#pragma once
// The Python side of a bench comparison: which interpreter answers, and how
// long its script took.

#include <string>
#include <string_view>
#include <vector>

namespace ZevoPkg {

// A candidate as an argument vector: a text with a blank and no path
// separator is split into words ("py -3" style), any other is one program,
// a relative path made absolute so the probe and the run start the same
// file. Empty for a candidate that is empty or holds CR or LF.
std::vector<std::string> python_candidate_words(const std::string& candidate);

// ZEVO_PYTHON, then python, then python3: the first whose --version run
// exits with 0 and says "Python <major>.<minor>". Empty when none does.
std::vector<std::string> find_python();

// The first "avg (N runs): X ms", in any letter case, and its X.
bool python_average_ms(std::string_view output, double& ms);

struct PythonRun {
    int status = -1;
    std::string output;  // both streams
    double wall_ms = 0;
};

// `python` then `script`, started in `root`.
PythonRun run_python_script(const std::vector<std::string>& python, const std::string& script,
                            const std::string& root);

}  // namespace ZevoPkg
