/*
 * Checks which paths collect_source_files returns for a folder, a single file and a missing path,
 * using files written into a scratch folder. Results are turned into root-relative strings, so the
 * expected lists do not depend on where that folder lives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "cli/source_files.h"

namespace fs = std::filesystem;
using zevo::cli::collect_source_files;

namespace {

class SourceFilesTest : public ::testing::Test {
protected:
    void touch(const std::string& rel) { scratch_.write(rel, "print(1)\n"); }
    std::vector<std::string> relative(const std::vector<fs::path>& paths) {
        std::vector<std::string> out;
        for (const auto& p : paths) out.push_back(p.lexically_relative(root_).generic_string());
        return out;
    }
    cli_test::ScratchFolder scratch_{"src"};
    // Refers into scratch_, so it must stay declared after it.
    const fs::path& root_ = scratch_.root();
};

TEST_F(SourceFilesTest, WalksSortedAndSkipsToolFolders) {
    for (const char* f : {"b.zevo", "a/z.zevo", "a/b.zevo", "Build/k.zevo", "build/no.zevo", ".git/no.zevo",
                          "node_modules/x/no.zevo", "zevo_packages/no.zevo", "dist/no.zevo", ".vscode/no.zevo",
                          "c.ZEVO", "d.zevo.bak", "e.txt"})
        touch(f);
    touch("notes/build");  // a file named like a skipped folder is still just a file
    fs::create_directories(root_ / "other");
    // Following this link would list the files of a second time, under other/link.
    fs::create_directory_symlink(root_ / "a", root_ / "other" / "link");
    // Matching is case-sensitive: Build is walked and c.ZEVO is left out. Uppercase B sorts before
    // lowercase a.
    EXPECT_EQ(relative(collect_source_files(root_)),
              (std::vector<std::string>{"Build/k.zevo", "a/b.zevo", "a/z.zevo", "b.zevo"}));
}

TEST_F(SourceFilesTest, SingleFilesAndMissingPaths) {
    touch("one.zevo");
    touch("two.txt");
    EXPECT_EQ(collect_source_files(root_ / "one.zevo"), std::vector<fs::path>{root_ / "one.zevo"});
    EXPECT_TRUE(collect_source_files(root_ / "two.txt").empty());
    EXPECT_TRUE(collect_source_files(root_ / "missing").empty());
    EXPECT_TRUE(collect_source_files(root_ / "missing" / "x.zevo").empty());
}

}  // namespace
