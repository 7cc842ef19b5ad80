// Every project the templates write passes the package manager's own gates
// as written: check, lint with warnings failing, the format check, and the
// tests where the template ships some.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "support/command_harness.h"
#include "tools/engine_fixtures.h"

namespace {

namespace fs = std::filesystem;

TEST(PkgTemplateGates, EveryTemplatePassesItsOwnGates) {
    struct Template {
        std::vector<std::string> command;  // run in the scratch folder
        std::string project;               // the folder it writes
        bool has_tests;
    };
    pkg_test::Scratch s;
    fs::create_directories(s.root() / "init_app");
    const std::vector<Template> templates = {
        {{"init"}, "init_app", false},
        {{"create", "lib-one"}, "lib_one", false},
        {{"agent", "my-bot"}, "my_bot", true},
    };
    for (const Template& t : templates) {
        const fs::path where = t.command[0] == "init" ? s.root() / t.project : s.root();
        const pkg_test::CommandResult made = pkg_test::run_pkg_command(where, t.command);
        ASSERT_EQ(made.status, 0) << t.project << "\n" << made.out << made.err;
        std::vector<std::vector<std::string>> gates = {
            {"check"}, {"lint", "--fail-on-warning"}, {"format", "--check"}};
        if (t.has_tests) gates.push_back({"test"});
        for (const std::vector<std::string>& gate : gates) {
            const pkg_test::CommandResult r =
                pkg_test::run_pkg_command(s.root() / t.project, gate, pkg_test::real_engine_env());
            EXPECT_EQ(r.status, 0) << t.project << ": zevopkg " << gate[0] << "\n" << r.out << r.err;
        }
    }
}

}  // namespace
