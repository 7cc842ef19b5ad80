// The tree-removal refusals, checked as text against made-up current and
// temporary folders so that no real root or parent is ever at stake.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "stdlib/core/builtin_test_util.h"
#include "stdlib/host/host_test_util.h"
#include "stdlib/host/remove_tree_guard.h"

namespace {

using ZevoStd::check_remove_tree;

// Checks which folders the tree removal refuses and with what message. The table test calls
// check_remove_tree, which gets the path, the current folder and the temporary folder as plain
// text, and compares both the refusal and the target. The second test goes through the builtins,
// with the real temporary and current folders pointed at scratch ones. Both share these messages,
// which name file_remove_tree() even when remove_tree was called.
constexpr const char* kEmpty = "file_remove_tree(): path must not be empty";
constexpr const char* kDots = "file_remove_tree(): refusing to remove current or parent directory";
constexpr const char* kRoot = "file_remove_tree(): refusing to remove filesystem root";
constexpr const char* kCwd = "file_remove_tree(): refusing to remove current directory";
constexpr const char* kTemp = "file_remove_tree(): refusing to remove temp directory root";

TEST(RemoveTreeGuard, RefusesRootCurrentParentAndTemp) {
    struct Case {
        const char* path;
        const char* cwd;
        const char* temp;
        const char* refusal;  // null: allowed, with target as below
        // Empty with a refusal, and also in the last case, where there is no refusal but the path
        // cannot be judged.
        const char* target;
    };
    // The dots refusal is for text that normalises to . or .. itself: a/.. becomes . and is
    // refused, while ../.. is first joined to /w, gives / and is refused as the root. Backslashes
    // count as separators, and a slash at the end of either folder makes no difference. Whole
    // paths are compared, so /t/job below the temporary folder is allowed.
    const Case cases[] = {
        {"", "/w/here", "/t/", kEmpty, ""},
        {"   ", "/w/here", "/t/", kEmpty, ""},
        {" \t\n\v\f\r", "/w/here", "/t/", kEmpty, ""},
        {".", "/w/here", "/t/", kDots, ""},
        {"./", "/w/here", "/t/", kDots, ""},
        {"a/..", "/w/here", "/t/", kDots, ""},
        {"a\\..", "/w/here", "/t/", kDots, ""},
        {"..", "/w/here", "/t/", kDots, ""},
        {"../", "/w/here", "/t/", kDots, ""},
        {"/", "/w/here", "/t/", kRoot, ""},
        {"//", "/w/here", "/t/", kRoot, ""},
        {"/..", "/w/here", "/t/", kRoot, ""},
        {"\\", "/w/here", "/t/", kRoot, ""},
        {"../..", "/w", "/t/", kRoot, ""},
        {"/w/here", "/w/here", "/t/", kCwd, ""},
        {"/w/here/", "/w/here", "/t/", kCwd, ""},
        {"/w/here", "/w/here/", "/t/", kCwd, ""},
        {"../here", "/w/here", "/t/", kCwd, ""},
        {"/t", "/w/here", "/t/", kTemp, ""},
        {"/t/", "/w/here", "/t/", kTemp, ""},
        {"/t/", "/w/here", "/t", kTemp, ""},
        {"../../t/x/..", "/w/here", "/t/", kTemp, ""},
        // Allowed: what goes is the normalised text, relative stays relative.
        {"sub", "/w/here", "/t/", nullptr, "sub"},
        {"sub/", "/w/here", "/t/", nullptr, "sub"},
        {"sub\\link\\..", "/w/here", "/t/", nullptr, "sub"},
        {"/t/job", "/w/here", "/t/", nullptr, "/t/job"},
        {"..", "/", "/t/", kDots, ""},
        {"/w", "/w/here", "/t/", nullptr, "/w"},
        {"/w/here", "", "", nullptr, "/w/here"},
        // The current folder unknown: a relative path cannot be judged.
        {"sub", "", "/t/", nullptr, ""},
    };
    for (const Case& c : cases) {
        const ZevoStd::RemoveTreeCheck r = check_remove_tree(c.path, c.cwd, c.temp);
        // A null refusal is turned into empty text for the comparison; no real message is empty,
        // so the two cannot be mixed up.
        EXPECT_STREQ(r.refusal ? r.refusal : "", c.refusal ? c.refusal : "") << '"' << c.path << "\" in " << c.cwd;
        EXPECT_EQ(r.target, c.target) << c.path;
    }
}

class RemoveTreeBuiltin : public builtin_test::HeapTest {};

TEST_F(RemoveTreeBuiltin, RefusesTheRealTempAndCurrentFoldersUntouched) {
    host_test::ScratchDir dir;
    // This file lies in the folder that TMPDIR will name, so it would be lost if a refused removal
    // went ahead.
    dir.put("keep", "k");
    const std::string keep = dir.path("keep");
    setenv("TMPDIR", dir.root().c_str(), 1);
    const std::string temp = builtin_test::call("temp_dir", {}).as_str();
    // Three spellings of one folder, given that temp_dir ends its text with a slash: for /x/ they
    // are /x/, /x and /x/./.
    for (const std::string& p : {temp, temp.substr(0, temp.size() - 1), temp + "./"}) {
        EXPECT_EQ(builtin_test::error_of("file_remove_tree", {Value::string(p)}), kTemp) << p;
    }
    const std::string work = dir.path("work");
    std::filesystem::create_directory(work);
    // The current folder belongs to the whole process, so it is put back below, before dir goes
    // out of scope.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work);
    for (const std::string& p : {work, work + "/", std::string("../work"), std::string("../work/.")}) {
        EXPECT_EQ(builtin_test::error_of("remove_tree", {Value::string(p)}), kCwd) << p;
    }
    // Refused by its text alone; from work it would mean the scratch folder with the kept file in
    // it.
    EXPECT_EQ(builtin_test::error_of("remove_tree", {Value::string("..")}), kDots);
    std::filesystem::current_path(before);
    unsetenv("TMPDIR");
    EXPECT_EQ(host_test::slurp(keep), "k");
    EXPECT_TRUE(std::filesystem::is_directory(work));
}

}  // namespace
