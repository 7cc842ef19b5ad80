// The path builtins: taking paths apart, normalising and joining them as
// text with either separator, and the current, home and temporary folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/host/host_test_util.h"
#include "vm/objects.h"

namespace {

using builtin_test::call;
using builtin_test::error_of;
using builtin_test::num;
using host_test::EnvVar;
using host_test::ScratchDir;

// Checks the path builtins mostly as tables of input and expected text. Splitting, normalising and
// joining are given plain strings with no files behind them, while path_relative, cwd and temp_dir
// also depend on the disk, the current folder or the environment. Tests that need such
// surroundings create them with ScratchDir or EnvVar, whose destructors put things back at the end
// of the scope. Backslashes are accepted as separators in the input, but a drive such as "C:" is
// just another name.
Value text(const std::string& s) { return Value::string(s); }

class PathBuiltins : public builtin_test::HeapTest {};

TEST_F(PathBuiltins, TakeTextApartAndNormalise) {
    struct Case {
        const char* builtin;
        const char* input;
        const char* expected;
    };
    // Names split at the last separator, so "a/b/" has an empty basename and "a/b" as its dirname.
    // The extension starts at the last dot, except that a leading dot, as in ".profile", does not
    // start one. In normalising, ".." removes the name before it: "a/b/.." leaves "a/", and "a/.."
    // leaves nothing and becomes ".". A ".." with nothing to remove stays in a relative path, so
    // "a/../../b" gives "../b", but vanishes at the root, so "/../a" gives "/a".
    const Case cases[] = {
        {"path_basename", "a/b/c.txt", "c.txt"},
        {"path_basename", "a/b/", ""},
        {"path_basename", "a\\b\\", ""},
        {"path_basename", "a\\b\\c.txt", "c.txt"},
        {"path_basename", "C:\\", ""},
        {"path_basename", "", ""},
        {"path_dirname", "a/b/c.txt", "a/b"},
        {"path_dirname", "a/b/", "a/b"},
        {"path_dirname", "c.txt", ""},
        {"path_dirname", "/", "/"},
        {"path_dirname", "/a", "/"},
        {"path_dirname", "a//b", "a"},
        {"path_dirname", "a\\b", "a"},
        {"path_dirname", "C:\\a", "C:"},
        {"path_dirname", "", ""},
        {"path_ext", "a.tar.gz", ".gz"},
        {"path_ext", ".profile", ""},
        {"path_ext", "a", ""},
        {"path_ext", "..", ""},
        {"path_ext", "a.", "."},
        {"path_ext", "d.x/file", ""},
        {"path_stem", "a.tar.gz", "a.tar"},
        {"path_stem", ".profile", ".profile"},
        {"path_stem", "dir/a.", "a"},
        {"path_normalize", "a/./b/../c", "a/c"},
        {"path_normalize", "a/b/..", "a/"},
        {"path_normalize", "a/..", "."},
        {"path_normalize", "./", "."},
        {"path_normalize", "../a/", "../a/"},
        {"path_normalize", "/../a", "/a"},
        {"path_normalize", "", ""},
        {"path_normalize", "a\\.\\b\\..\\c", "a/c"},
        {"path_normalize", "a//b///c/", "a/b/c/"},
        {"path_normalize", "../../a/..", "../.."},
        {"path_normalize", "a/../../b", "../b"},
        {"path_normalize", "/..", "/"},
        {"path_normalize", "a/b/.", "a/b/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(c.builtin, {text(c.input)}).as_str(), c.expected) << c.builtin << "(\"" << c.input << "\")";
    }
}

TEST_F(PathBuiltins, JoinWithTheJoiningRule) {
    // Wraps the items in one script array, because path_join takes its parts either as separate
    // arguments or as a single array.
    auto arr = [](std::vector<Value> items) {
        GCArray* a = GC::allocate<GCArray>();
        a->elements.assign(items.begin(), items.end());
        return Value::object(a);
    };
    struct Case {
        std::vector<Value> args;
        const char* expected;
    };
    // A slash is added only when the left part does not already end in a separator, so "a\" and
    // "b" keep their backslash. An absolute part discards what came before it, an empty last part
    // leaves a trailing slash, and empty first parts disappear. Parts that are not strings are
    // turned into text: 3 gives "dir/3" and nil gives "x/nil".
    const Case cases[] = {
        {{text("a"), text("b"), text("c")}, "a/b/c"},
        {{arr({text("a"), text("b")})}, "a/b"},
        {{text("a/"), text("b")}, "a/b"},
        {{text("a\\"), text("b")}, "a\\b"},
        {{text("a"), text("/b")}, "/b"},
        {{text("a"), text("")}, "a/"},
        {{text(""), text("a")}, "a"},
        {{text(""), text(""), text("a")}, "a"},
        {{text("dir"), num(3)}, "dir/3"},
        {{arr({})}, ""},
        {{arr({text("x"), Value::nil()})}, "x/nil"},
        // Drives are ordinary elements here, so neither of these picks up
        // or keeps a drive ("C:/y" and "D:y" elsewhere).
        {{text("C:/x"), text("/y")}, "/y"},
        {{text("C:/x"), text("D:y")}, "C:/x/D:y"},
    };
    const ZevoStd::BuiltinFn join = ZevoStd::find_builtin("path_join");
    ASSERT_NE(join, nullptr);
    for (const Case& c : cases) {
        std::vector<Value> args = c.args;
        EXPECT_EQ(join(args.data(), static_cast<int>(args.size()), 1).as_str(), c.expected) << c.expected;
    }
    EXPECT_EQ(call("path_separator", {}).as_str(), "/");
}

// Rows that only mean something where paths carry drives or share names.
// Here "C:" and "\\server" are ordinary elements (see the tables above).
TEST_F(PathBuiltins, DriveAndShareRowsDoNotApply) {
    // GTEST_SKIP leaves the test at once, so these rows appear in the test output as text and are
    // not checked.
    GTEST_SKIP() << R"(no drives or share names: path_dirname("C:\") = "C:\", path_join("C:/x", "D:y") = "D:y", )"
                 << R"(path_abs("C:/x/../y") = "C:\y", path_relative("D:\x", "C:\y") = "", )"
                 << R"(generic form of "\\server\share\x" = "\\server/share/x")";
}

TEST_F(PathBuiltins, ArgumentErrors) {
    struct Case {
        const char* builtin;
        std::vector<Value> args;
        const char* message;
    };
    // In the type errors the message shows the offending value, so num(2) reads "got 2". The last
    // row has the right count and type and fails on its content, with a system-style message.
    const Case cases[] = {
        {"path_basename", {}, "path_basename(): expected 1 arg(s), got 0"},
        {"path_dirname", {num(1)}, "path_dirname(): arg 1 must be a string, got 1"},
        {"path_relative", {text("a"), num(2)}, "path_relative(): arg 2 must be a string, got 2"},
        {"path_relative", {text("a"), text("b"), text("c")}, "path_relative(): expected 1..2 arg(s), got 3"},
        {"path_join", {}, "path_join(): expected 1+ arg(s), got 0"},
        {"path_separator", {text("x")}, "path_separator(): expected 0 arg(s), got 1"},
        {"home_dir", {num(1)}, "home_dir(): expected 0 arg(s), got 1"},
        {"temp_dir", {num(1)}, "temp_dir(): expected 0 arg(s), got 1"},
        {"path_abs", {text("")}, "path_abs(): Invalid argument"},
    };
    for (const Case& c : cases) {
        const ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(c.builtin);
        ASSERT_NE(fn, nullptr) << c.builtin;
        std::vector<Value> args = c.args;
        // Stays empty if nothing is thrown, which matches no expected message, so a call that
        // wrongly succeeds fails the row.
        std::string got;
        try {
            fn(args.data(), static_cast<int>(args.size()), 1);
        } catch (const JitThrow& e) {
            got = e.message;
        }
        EXPECT_EQ(got, c.message);
    }
}

TEST_F(PathBuiltins, AbsoluteAndCurrentFolders) {
    const std::string here = std::filesystem::current_path().native();
    EXPECT_EQ(call("cwd", {}).as_str(), here);
    // cwd accepts and ignores extra arguments, whereas home_dir and temp_dir reject them in the
    // table above.
    EXPECT_EQ(call("cwd", {num(1), text("ignored")}).as_str(), here);
    EXPECT_EQ(call("path_abs", {text("/x/../y")}).as_str(), "/y");
    EXPECT_EQ(call("path_abs", {text("\\x\\.\\y")}).as_str(), "/x/y");
    // A relative path is put behind the current folder and normalised as text; the folders need
    // not exist, and the trailing slash is kept.
    EXPECT_EQ(call("path_abs", {text("a/./b/")}).as_str(), here + "/a/b/");
}

TEST_F(PathBuiltins, RelativeThroughWhatExists) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path("a/b/c"));
    std::filesystem::create_symlink(dir.path("a/b"), dir.path("link"));
    struct Case {
        std::string path, base, expected;
    };
    // The second column is the folder to start from. "link" points to "a/b", so "link/c" seen from
    // "a" is "b/c". "a/new/x" does not exist, yet from "a/b" it is one step up and then "new/x".
    // An absolute path against the relative base in the last row gives empty text.
    const Case cases[] = {
        {dir.path("a/b/c"), dir.path("a"), "b/c"},
        {dir.path("a"), dir.path("a/b"), ".."},
        {dir.path("a/b"), dir.path("a/b"), "."},
        {dir.path("a\\b\\c"), dir.path("a"), "b/c"},
        // Links resolve before the comparison; missing tails stay as text.
        {dir.path("link/c"), dir.path("a"), "b/c"},
        {dir.path("a/new/x"), dir.path("a/b"), "../new/x"},
        {"/x", "relative_missing", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call("path_relative", {text(c.path), text(c.base)}).as_str(), c.expected) << c.path;
    }
    // With no base given, the path is taken relative to the current folder.
    EXPECT_EQ(call("path_relative", {text(std::filesystem::current_path().native() + "/x/y")}).as_str(), "x/y");
}

TEST_F(PathBuiltins, HomeFollowsTheEnvironmentInOrder) {
    struct Case {
        const char *home, *profile, *drive, *rest, *expected;
    };
    // HOME comes first, then USERPROFILE, then HOMEDRIVE and HOMEPATH joined together. An empty
    // variable counts as unset, so the second row falls through to "/p". The drive pair needs both
    // halves: "D:" with an empty rest gives empty text.
    const Case cases[] = {
        {"/home/h", "/p", "D:", "\\x", "/home/h"},
        {"", "/p", nullptr, nullptr, "/p"},
        {nullptr, "", "D:", "\\x", "D:\\x"},
        {nullptr, nullptr, "D:", "", ""},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // All four variables are set or unset for every row, so values from the machine running
        // the test cannot leak in. They are restored at the end of each pass through the loop.
        EnvVar home("HOME", c.home), profile("USERPROFILE", c.profile), drive("HOMEDRIVE", c.drive),
            rest("HOMEPATH", c.rest);
        EXPECT_EQ(call("home_dir", {}).as_str(), c.expected);
    }
}

TEST_F(PathBuiltins, TempFolderEndsInASlash) {
    ScratchDir dir;
    {
        EnvVar tmp("TMPDIR", dir.root().c_str());
        EXPECT_EQ(call("temp_dir", {}).as_str(), dir.root() + "/");
    }
    {
        const std::string file = dir.put("plain", "x");
        EnvVar tmp("TMPDIR", file.c_str());
        // A TMPDIR that names a plain file is reported as an error; no other folder is tried in
        // its place.
        EXPECT_EQ(error_of("temp_dir", {}), "temp_dir(): Not a directory");
    }
}

}  // namespace
