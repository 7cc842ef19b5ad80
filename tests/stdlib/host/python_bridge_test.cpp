// Finding Python: the order of the candidates, how each is split and run,
// and the answer kept for the process; and the private program files the
// bridge hands the interpreter. Stand-in interpreters are small sh scripts
// in a scratch folder that is the whole PATH.

#include "stdlib/host/python_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/host/host_test_util.h"

namespace {

using builtin_test::call;
using builtin_test::str;

// Sets variables for one test and puts the old values back.
using host_test::EnvPatch;

// Runs the search for a Python interpreter, and the builtins that use its answer, against small sh
// scripts in a scratch folder. The fixture makes that folder the whole PATH and clears both the
// ZEVO_PYTHON setting and the remembered answer, so a test plants its scripts, sets the variable
// and then asks. Since the answer is kept between calls, a test that changes scripts or setting
// must reset the search before asking again, unless the kept answer is what it checks. The last
// two tests need no fixture and pass text straight to the version and name checks.
class PythonSearchTest : public builtin_test::HeapTest {
protected:
    void SetUp() override {
        reset_python_search();
        env.set("PATH", dir.root());
        env.set("ZEVO_PYTHON", "");
    }
    void TearDown() override {
        // The kept answer may name a script in this test's folder, so it is dropped before a later
        // test in the process can be given it.
        reset_python_search();
        builtin_test::HeapTest::TearDown();
    }
    static void reset_python_search() { ZevoStd::reset_python_search_for_tests(); }

    // An executable sh script named name in the scratch folder.
    std::string program(const std::string& name, const std::string& body) {
        const std::string path = dir.put(name, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // Members go in reverse order: env puts the old variables back first, so PATH stops naming the
    // scratch folder while dir still exists.
    host_test::ScratchDir dir;
    EnvPatch env;
};

// Both default names are planted, so a setting that is turned down shows as python3.
TEST_F(PythonSearchTest, CandidatesInOrderAndHowEachIsRun) {
    program("python3", "echo 'Python 3.50.1'");
    program("python", "echo 'Python 2.7.18'");
    // A version on standard error with a failing status still counts.
    const std::string erring = program("erring-python", "echo 'Python 3.99.0' >&2; exit 1");
    const std::string spaced = program("my python", "echo 'Python 3.99.0'");
    // Answers only when its first argument is -3. The setting "pyopt -3" is run with --version
    // added after -3 and passes; plain "pyopt" sees --version first, prints nothing and is passed
    // over.
    program("pyopt", "[ \"$1\" = -3 ] && echo 'Python 3.3.3'");
    // Three near misses: no number, no dot in the number, no blank before it.
    program("nover", "echo Python; echo 'Python 3'; echo 'Python3.1'");
    // A shell's complaint quoting a version is no version.
    program("shellish", "echo 'sh: 1: Python 3.1: not found'");
    // The first line alone would pass; the second spoils it, because the output as a whole must be
    // one version.
    program("chatty", "echo 'Python 3.12.1'; echo 'and more'");

    struct Case {
        std::string configured;
        std::string expected;
    };
    const Case cases[] = {
        {"", "python3"},
        {erring, erring},
        // One rule: the setting is a program and its arguments split at
        // blanks, so a path holding a space names the program "…/my".
        {spaced, "python3"},
        {"pyopt -3", "pyopt -3"},
        {"pyopt", "python3"},
        {"nover", "python3"},
        {"shellish", "python3"},
        {"chatty", "python3"},
        {"py\nthon", "python3"},
        {"missing-python", "python3"},
    };
    for (const Case& c : cases) {
        // Without this the second case would get the python3 kept from the first.
        reset_python_search();
        env.set("ZEVO_PYTHON", c.configured);
        EXPECT_EQ(ZevoStd::find_python_command(), c.expected) << c.configured;
    }

    // ZEVO_PYTHON still holds missing-python, so the search has to pass a bad setting and a
    // missing python3 to reach python. That one reports 2.7.18, which shows that an old major
    // version is accepted.
    std::filesystem::remove(dir.path("python3"));
    reset_python_search();
    EXPECT_EQ(ZevoStd::find_python_command(), "python");
}

TEST_F(PythonSearchTest, ConfiguredTextNeverReachesTheShellAsCode) {
    const std::string planted = dir.path("planted");
    // Split at blanks, the last setting does start a real shell, but its script is only 'touch
    // with the quote left open, so sh fails and prints no version.
    for (const std::string& hostile : {"x;touch " + planted, "$(touch " + planted + ")", "`touch " + planted + "`",
                                       "/bin/sh -c 'touch " + planted + "'"}) {
        reset_python_search();
        env.set("ZEVO_PYTHON", hostile);
        // No python3 or python is planted here, so once the setting fails nothing is left and the
        // answer is empty.
        EXPECT_EQ(ZevoStd::find_python_command(), "") << hostile;
        EXPECT_FALSE(std::filesystem::exists(planted)) << hostile;
    }
}

TEST_F(PythonSearchTest, ArgumentsAreWordsNeverShellText) {
    const std::string planted = dir.path("planted");
    const std::string seen = dir.path("seen");
    // Each argument is written with a bar after it, which shows where words end. The file is
    // appended to, so a second run of the script would show as well.
    program("python3", "printf '%s|' \"$@\" >> '" + seen + "'; echo 'Python 3.11.4'");
    const std::string setting = "python3  $(touch " + planted + ")\t`id` '-I'";
    env.set("ZEVO_PYTHON", setting);
    // The command comes back as it was set, double space and tab included, not rejoined from the
    // split words.
    EXPECT_EQ(ZevoStd::find_python_command(), setting);
    EXPECT_FALSE(std::filesystem::exists(planted));
    std::ifstream in(seen);
    const std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Quotes, backticks and $( are plain characters of a word: '-I' arrives with its quotes on.
    // The probe adds --version as the last word.
    EXPECT_EQ(args, "$(touch|" + planted + ")|`id`|'-I'|--version|");
    // In argv the program is the full path found on PATH, and the probe's --version is not part of
    // it.
    EXPECT_EQ(ZevoStd::find_python().argv,
              (std::vector<std::string>{dir.path("python3"), "$(touch", planted + ")", "`id`", "'-I'"}));
}

// A failed search is kept too: the script and setting added after the first call change nothing
// until the reset. In the same way python3 still counts as available after its file is removed.
TEST_F(PythonSearchTest, OneSearchPerProcessFoundOrNot) {
    EXPECT_EQ(call("python_available", {}).as_bool(), false);
    EXPECT_EQ(call("python_executable", {}).as_str(), "");
    program("python3", "echo 'Python 3.12.0'");
    env.set("ZEVO_PYTHON", "python3");
    EXPECT_EQ(call("python_available", {}).as_bool(), false);

    reset_python_search();
    EXPECT_EQ(call("python_executable", {}).as_str(), "python3");
    std::filesystem::remove(dir.path("python3"));
    EXPECT_EQ(call("python_available", {}).as_bool(), true);
}

// A stand-in interpreter that reports on the program file it was given.
TEST_F(PythonSearchTest, ProgramFilesArePrivateAndRemoved) {
    // The space and the apostrophe would break a program path that was pasted into a shell command
    // without proper quoting.
    const std::string tmp = dir.path("it's tmp");
    std::filesystem::create_directory(tmp);
    env.set("TMPDIR", tmp);
    // Answers the version probe, otherwise prints the mode, name and folder of the file it was
    // given. The tools have full paths because PATH holds only the scratch folder.
    program("python3",
            "[ \"$1\" = --version ] && { echo 'Python 3.1.2'; exit; }\n"
            "echo \"$(/usr/bin/stat -c %a \"$1\") $(/usr/bin/basename \"$1\") $(/usr/bin/dirname \"$1\")\"; echo to-stderr >&2");
    // Mode 600 keeps the program readable by its owner alone. What the script writes to standard
    // error is part of the python_call result, unlike that of python_eval below.
    const std::string call_out = call("python_call", {str("m"), str("f")}).as_str();
    EXPECT_EQ(call_out.substr(0, 16), "600 zevo_pycall_") << call_out;
    EXPECT_NE(call_out.find(".py " + tmp + "\nto-stderr\n"), std::string::npos) << call_out;
    const std::string eval_out = call("python_eval", {str("pass")}).as_str();
    EXPECT_EQ(eval_out.substr(0, 12), "600 zevo_py_") << eval_out;
    EXPECT_NE(eval_out.find(".py " + tmp + "\n"), std::string::npos) << eval_out;
    EXPECT_EQ(eval_out.find("to-stderr"), std::string::npos) << eval_out;  // stays the engine's
    EXPECT_TRUE(host_test::ScratchDir::entries_of(tmp).empty());

    // The message goes on with text that is not compared, so rfind from position 0 checks only
    // that it starts this way.
    env.set("TMPDIR", dir.path("no such folder"));
    EXPECT_EQ(builtin_test::error_of("python_eval", {str("pass")}).rfind(
                  "python_eval(): cannot write the Python program: cannot create a temporary file in ", 0),
              0u);
}

TEST(PythonNames, VersionText) {
    struct Case {
        const char* text;
        bool names_version;
    };
    // The text must be a single version line: Python with a capital, blanks, digits, a dot and a
    // digit. More may be glued on, as in 3.12.0rc1 or 3.11.2+, and a line end may follow, but no
    // further word.
    const Case cases[] = {
        {"Python 3.11.7\n", true},  {"Python\t3.1", true},   {"Python 3.12.0rc1\r\n", true}, {"Python 3.11.2+", true},
        {"x Python  2.7 x", false}, {"Python 3 Python 3.9", false}, {"Python 3.1 x", false}, {"Python 3.1\nmore", false},
        {"sh: 1: Python 3.1: not found", false}, {"Python3.1", false}, {"Python 3", false},   {"Python 3.", false},
        {"python 3.1", false},      {"Python .1", false},   {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ZevoStd::names_python_version(c.text), c.names_version) << c.text;
}

// Each part between dots must be non-empty and must not start with a digit. The é is refused
// although Python itself allows it in a name.
TEST(PythonNames, DottedIdentifiers) {
    for (const char* good : {"os", "os.path", "_x.y1._", "A.b.C"}) EXPECT_TRUE(ZevoStd::is_dotted_python_name(good)) << good;
    for (const char* bad : {"", "1abc", "a..b", "a b", "a.", ".a", "a.1b", "a-b", "é", "a;b"})
        EXPECT_FALSE(ZevoStd::is_dotted_python_name(bad)) << bad;
}

}  // namespace
