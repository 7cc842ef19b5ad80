#pragma once
// A table of command lines run in this process, each with the exit status
// and the exact standard output and standard error it must give.

#include <string>
#include <vector>

#include "pkg_test_support.h"

namespace pkg_test {

struct CommandCase {
    std::vector<std::string> words;
    int status;
    std::string out, err;
};

inline void expect_cases(const std::vector<CommandCase>& cases) {
    for (const CommandCase& c : cases) {
        std::string label;
        for (const std::string& w : c.words) label += "[" + w + "]";
        SCOPED_TRACE(label);
        const PkgRun r = run_entry(c.words);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

inline std::string error_line(const std::string& message) { return "[error] " + message + "\n"; }

}  // namespace pkg_test
