// Exclusive advisory locks: a second holder waits a bounded time and then
// gives up; a released or dead holder's lock is free again.

#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FileLock : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "zevo_lock_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(FileLock, OneHolderAtATime) {
    const std::string file = (dir_ / "db.json.lock").string();
    ZevoFileLock first, second;
    ASSERT_EQ(first.lock_file(file, 0), 0);
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(second.lock_file(file, 30), ETIMEDOUT);
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.lock_file(file, 0), 0);
    second.release();
    // The lock file stays: removing it would let two writers lock two files.
    EXPECT_TRUE(fs::exists(file));

    // A folder is locked in place, with nothing made inside it.
    ASSERT_EQ(first.lock_folder(dir_.string(), 0), 0);
    EXPECT_EQ(second.lock_folder(dir_.string(), 30), ETIMEDOUT);
    first.release();
    EXPECT_EQ(second.lock_folder(dir_.string(), 0), 0);

    EXPECT_EQ(first.lock_file((dir_ / "missing" / "x.lock").string(), 0), ENOENT);
    EXPECT_EQ(first.lock_folder((dir_ / "missing").string(), 0), ENOENT);
}

TEST_F(FileLock, AKilledHolderLeavesNoLock) {
    const std::string file = (dir_ / "x.lock").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ZevoFileLock held;
        const char byte = held.lock_file(file, 0) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(byte, 'y');
    ZevoFileLock mine;
    EXPECT_EQ(mine.lock_file(file, 20), ETIMEDOUT);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(mine.lock_file(file, 5000), 0);
}

}  // namespace
