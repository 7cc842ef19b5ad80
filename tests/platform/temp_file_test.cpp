// Temporary files: private, exclusive, named with the caller's prefix in
// $TMPDIR, and gone with their owner.

#include "platform/temp_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "stdlib/host/host_test_util.h"

namespace {

// Points TMPDIR at a scratch folder for one test.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        // The value is copied because the setenv below may invalidate the pointer from getenv.
        // had_ keeps an unset variable apart from an empty one.
        if (old) old_ = old;
        // The trailing slash covers a TMPDIR that already ends in one.
        setenv("TMPDIR", (dir_.root() + "/").c_str(), 1);
    }
    void TearDown() override {
        if (had_) {
            setenv("TMPDIR", old_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    // As a member it is built before SetUp changes TMPDIR and removed after TearDown has restored
    // it.
    host_test::ScratchDir dir_;
    bool had_ = false;
    std::string old_;
};

TEST_F(TempFolder, PrivateFileWithPrefixRemovedWithItsOwner) {
    // Declared outside the block so that the name can still be checked after the owner is gone.
    std::string path;
    {
        ZevoTempFile file("snap_", ".json");
        path = file.path();
        EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(dir_.root()));
        const std::string name = std::filesystem::path(path).filename();
        // rfind from position 0 is a prefix test: "zevo_" is put in front of the caller's "snap_".
        EXPECT_EQ(name.rfind("zevo_snap_", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 5), ".json");
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(fcntl(file.fd(), F_GETFD) & FD_CLOEXEC);
        EXPECT_TRUE(file.write_all("body"));
        EXPECT_TRUE(file.close());
        // Closing gives up the descriptor but not the file, which can still be read until the
        // owner is destroyed.
        EXPECT_EQ(file.fd(), -1);
        EXPECT_EQ(host_test::slurp(path), "body");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TempFolder, NamesAreDistinct) {
    std::set<std::string> names;
    // Each file is removed at the end of its round, so distinct names cannot come merely from
    // avoiding files that still exist.
    for (int i = 0; i < 20; ++i) {
        ZevoTempFile file("many_");
        names.insert(file.path());
        // Open files stay put while the next is made.
        EXPECT_TRUE(std::filesystem::exists(file.path()));
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_TRUE(dir_.entries().empty());
}

TEST_F(TempFolder, KeptFileOutlivesItsOwner) {
    std::string path;
    {
        ZevoTempFile file("kept_", ".js");
        path = file.path();
        EXPECT_TRUE(file.write_all("runner"));
        // This cancels the removal by the destructor, so the test deletes the file itself.
        file.keep();
    }
    EXPECT_EQ(host_test::slurp(path), "runner");
    std::filesystem::remove(path);
}

TEST_F(TempFolder, MissingFolderThrows) {
    // TearDown still restores the right value, because SetUp saved the original before either
    // change.
    setenv("TMPDIR", (dir_.root() + "/missing").c_str(), 1);
    EXPECT_THROW(ZevoTempFile("x_"), std::runtime_error);
}

}  // namespace
