// Listing, walking and globbing over one small tree in a scratch folder,
// which is the current folder while each test runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/builtin_test_util.h"
#include "stdlib/host/glob_pattern.h"
#include "stdlib/host/host_test_util.h"
#include "vm/objects.h"

namespace {

namespace fs = std::filesystem;
using builtin_test::call;
using builtin_test::error_of;
using host_test::ScratchDir;
using Names = std::vector<std::string>;

Value text(const std::string& s) { return Value::string(s); }

// EXPECT_TRUE records a failure but does not leave the function, so the type is tested again
// before the value is used as an array. A wrong type then gives an empty list and the test goes
// on.
Names strings_of(const Value& v) {
    Names out;
    EXPECT_TRUE(v.is_arr());
    if (!v.is_arr()) return out;
    for (const Value& e : v.as_array()->elements) out.push_back(e.as_str());
    return out;
}

// The expected lists below spell out this tree, so a new file at the top level also changes the
// "." walk and perhaps the "*.txt" globs.
class DirBuiltins : public builtin_test::HeapTest {
protected:
    void SetUp() override {
        // Parents are made along the way, so "src/sub" also creates "src". No file is ever put
        // into "empty".
        for (const char* d : {"src/sub", "data", "sub", "empty", "list/inner"}) fs::create_directories(dir.path(d));
        for (const char* f : {"src/b.log", "src/a.txt", "src/sub/c.log", "B.txt", "a.txt", "sub.txt", "sub/x",
                              "data/file1.csv", "data/file10.csv", "a+b(1).txt", "x+y.txt", "\xC3\xA9" "1.txt",
                              "list/b.txt", "list/a.txt"})
            dir.put(f, f);
        // A relative link target is resolved from the folder that holds the link. Creating a link
        // does not need its target, and no "gone.txt" is made, so the last of the three dangles.
        fs::create_symlink("a.txt", dir.path("ln.txt"));
        fs::create_symlink("src", dir.path("link_dir"));
        fs::create_symlink("gone.txt", dir.path("dangling.txt"));
        // The current folder belongs to the whole process, so it is remembered before the move and
        // restored in TearDown; otherwise later tests would start inside this scratch folder.
        before_ = fs::current_path();
        fs::current_path(dir.root());
    }
    void TearDown() override {
        fs::current_path(before_);
        // The override replaces the base version, so the base has to be called by name.
        HeapTest::TearDown();
    }
    ScratchDir dir;

private:
    fs::path before_;
};

TEST_F(DirBuiltins, ListGivesNamesInEnumerationOrder) {
    for (const char* alias : {"file_list", "list_dir"}) {
        Names got = strings_of(call(alias, {text("list")}));
        // The order in which a file system lists its entries is not fixed, so the names are sorted
        // before comparing.
        std::sort(got.begin(), got.end());
        // Bare names without the "list/" prefix, and the subfolder "inner" is listed like a file
        // but not entered.
        EXPECT_EQ(got, (Names{"a.txt", "b.txt", "inner"}));
    }
    EXPECT_EQ(strings_of(call("file_list", {text("empty")})), Names{});
    EXPECT_EQ(error_of("file_list", {text("missing")}), "file_list(): No such file or directory");
    EXPECT_EQ(error_of("file_list", {text("a.txt")}), "file_list(): Not a directory");
    EXPECT_EQ(error_of("file_list", {}), "file_list(): expected 1 arg(s), got 0");
}

TEST_F(DirBuiltins, WalkGivesSortedRegularFiles) {
    struct Case {
        std::string root;
        const char* ext;  // null: left out
        Names expected;
    };
    // The scratch path is known only at run time, which is why roots and expected paths are
    // std::string.
    const std::string abs = dir.root();
    // The extension may come with or without its dot, is compared with case, and when empty
    // filters nothing. The root is tidied before it is put in front of the results: "./src/" gives
    // "src/a.txt" and "data/../src/sub" gives "src/sub/c.log". In the last case '.' (0x2E) sorts
    // before '/' (0x2F), and the byte 0xC3 sorts after all ASCII letters, so bytes must compare as
    // unsigned.
    const Case cases[] = {
        {"src", nullptr, {"src/a.txt", "src/b.log", "src/sub/c.log"}},
        {"src", "log", {"src/b.log", "src/sub/c.log"}},
        {"src", ".log", {"src/b.log", "src/sub/c.log"}},
        {"src", "LOG", {}},
        {"src", "", {"src/a.txt", "src/b.log", "src/sub/c.log"}},
        {"./src/", "txt", {"src/a.txt"}},
        {"src\\sub", nullptr, {"src/sub/c.log"}},
        {"data/../src/sub", nullptr, {"src/sub/c.log"}},
        {abs + "//src/sub/", nullptr, {abs + "/src/sub/c.log"}},
        {"empty", nullptr, {}},
        // Bytes order: 'B' before 'a', "sub.txt" before "sub/x"; the link
        // to a file counts, the folder link and the dangling one do not.
        {".",
         nullptr,
         {"B.txt", "a+b(1).txt", "a.txt", "data/file1.csv", "data/file10.csv", "list/a.txt", "list/b.txt", "ln.txt",
          "src/a.txt", "src/b.log", "src/sub/c.log", "sub.txt", "sub/x", "x+y.txt", "\xC3\xA9" "1.txt"}},
    };
    for (const Case& c : cases) {
        for (const char* alias : {"file_walk", "walk_files"}) {
            // A null extension leaves the argument out altogether, which is a different call from
            // passing an empty string.
            const Value got = c.ext ? call(alias, {text(c.root), text(c.ext)}) : call(alias, {text(c.root)});
            EXPECT_EQ(strings_of(got), c.expected) << c.root << " " << (c.ext ? c.ext : "");
        }
    }
    EXPECT_EQ(error_of("file_walk", {text("missing")}), "file_walk(): No such file or directory");
    EXPECT_EQ(error_of("file_walk", {text("a.txt")}), "file_walk(): Not a directory");
    EXPECT_EQ(error_of("file_walk", {text("src"), Value::number(1)}), "file_walk(): arg 2 must be a string, got 1");
}

TEST_F(DirBuiltins, GlobMatchesWholeItems) {
    struct Case {
        std::string pattern;
        Names expected;
    };
    const std::string abs = dir.root();
    const Case cases[] = {
        {"*.txt", {"B.txt", "a+b(1).txt", "a.txt", "ln.txt", "sub.txt", "x+y.txt", "\xC3\xA9" "1.txt"}},
        {"**/*.txt",
         {"B.txt", "a+b(1).txt", "a.txt", "list/a.txt", "list/b.txt", "ln.txt", "src/a.txt", "sub.txt", "x+y.txt",
          "\xC3\xA9" "1.txt"}},
        {"src/**", {"src/a.txt", "src/b.log", "src/sub/c.log"}},
        {"src/**/*.log", {"src/b.log", "src/sub/c.log"}},
        {"src\\*.log", {"src/b.log"}},
        {"src/*.log", {"src/b.log"}},
        {"data/file?.csv", {"data/file1.csv"}},
        {"*+*.txt", {"a+b(1).txt", "x+y.txt"}},
        {"a+b(1).txt", {"a+b(1).txt"}},
        {"./a.txt", {"a.txt"}},
        {"src\\sub\\c.log", {"src/sub/c.log"}},
        {"src", {}},
        {"missing.txt", {}},
        {"missing/*.txt", {}},
        {"a.txt/*", {}},
        // `?` is one byte: the two-byte letter needs two.
        {"?1.txt", {}},
        {"??1.txt", {"\xC3\xA9" "1.txt"}},
        {"s?b/*", {"sub/x"}},
        {abs + "/src/*.log", {abs + "/src/b.log"}},
    };
    for (const Case& c : cases) {
        for (const char* alias : {"file_glob", "glob_files"}) {
            // Compared without sorting, so the order of the results is part of what is checked.
            EXPECT_EQ(strings_of(call(alias, {text(c.pattern)})), c.expected) << c.pattern;
        }
    }
    EXPECT_EQ(error_of("file_glob", {text("")}), "file_glob(): pattern must not be empty");
    EXPECT_EQ(error_of("file_glob", {text("a"), text("b")}), "file_glob(): expected 1 arg(s), got 2");
}

// A backslash the script writes separates; one inside a name on disk is
// part of the name, so the paths handed back still name the files.
TEST_F(DirBuiltins, NamesOnDiskKeepTheirBackslashes) {
    // The C++ literal holds one backslash, so this is a single file directly inside "sub".
    dir.put("sub/back\\slash.txt", "b");
    EXPECT_EQ(strings_of(call("file_walk", {text("sub")})), (Names{"sub/back\\slash.txt", "sub/x"}));
    // The backslash in the pattern turns into a separator, while the one in the file's name comes
    // back unchanged.
    EXPECT_EQ(strings_of(call("file_glob", {text("sub\\*.txt")})), Names{"sub/back\\slash.txt"});
    // Feeding each result to another builtin shows that the path still opens the way to its file;
    // a backslash turned into a slash would point to a folder that is not there.
    for (const std::string& item : strings_of(call("file_glob", {text("sub/*")})))
        EXPECT_TRUE(call("file_is_file", {text(item)}).is_true()) << item;
}

TEST(GlobPattern, TranslatesToAWholeTextExpression) {
    struct Case {
        const char* glob;
        const char* regex;
    };
    const Case cases[] = {
        {"**/*.txt", "^(?:.*/)?[^/]*\\.txt$"},
        {"a/**", "^a/.*$"},
        {"a**b", "^a.*b$"},
        {"file?.csv", "^file[^/]\\.csv$"},
        {"x\\.^$|()[]{}+y", "^x\\\\\\.\\^\\$\\|\\(\\)\\[\\]\\{\\}\\+y$"},
        {"-#~ ", "^-#~ $"},
        {"", "^$"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZevoStd::glob_to_regex(c.glob), c.regex) << c.glob;
}

}  // namespace
