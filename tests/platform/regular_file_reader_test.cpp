// Opening a file that must be a regular file named directly, and replacing
// a file in separate steps with a look at the target between them.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/regular_file_reader.h"

namespace {

class RegularFileFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/zevo_regular_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string at(const char* name) const { return dir_ + "/" + name; }
    std::string dir_;
};

TEST_F(RegularFileFolder, SeeksAndStampsTheOpenedFile) {
    std::ofstream(at("file")) << "0123456789";
    // UTIME_OMIT leaves the access time alone. The modification time is seconds plus nanoseconds:
    // 1700000000 * 10^9 + 123456789 is the single number expected below, so a stamp cut to whole
    // seconds would fail.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("file").c_str(), times, 0), 0);
    ZevoRegularFileReader reader;
    ASSERT_EQ(reader.open(at("file")), ZevoRegularOpen::ok);
    EXPECT_EQ(reader.modified_ns(), 1700000000123456789LL);
    char got[4] = {};
    // From offset 7 only three of the ten bytes remain, so a request for four returns 3 rather
    // than an error. The later seek to 2 goes backwards, which shows that offsets count from the
    // start of the file.
    ASSERT_TRUE(reader.seek(7));
    EXPECT_EQ(reader.read_full(got, 4), 3);
    EXPECT_EQ(std::string(got, 3), "789");
    ASSERT_TRUE(reader.seek(2));
    EXPECT_EQ(reader.read_full(got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "23");

    uint64_t size = 0;
    int64_t modified = 0;
    EXPECT_EQ(zevo_file_stamp(at("file"), size, modified), 0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(modified, reader.modified_ns());
    // The link itself, not what it names.
    ASSERT_EQ(::symlink("file", at("link").c_str()), 0);
    EXPECT_EQ(zevo_file_stamp(at("link"), size, modified), 0);
    // Four is the length of the link's own text, "file"; following the link would have given 10.
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(zevo_file_stamp(at("missing"), size, modified), ENOENT);
}

TEST_F(RegularFileFolder, OnlyARegularFileNamedDirectlyOpens) {
    std::ofstream(at("file")) << "hello";
    ASSERT_EQ(::symlink("file", at("link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(at("dir").c_str(), 0700), 0);
    // The dangling link reports symlink, not a missing file, because the link itself is what gets
    // judged. The FIFO has no writer, so a plain blocking open would hang here. A missing name
    // shares not_regular with the FIFO and the folder.
    const struct {
        const char* name;
        ZevoRegularOpen want;
    } cases[] = {
        {"file", ZevoRegularOpen::ok},           {"link", ZevoRegularOpen::symlink},
        {"dangling", ZevoRegularOpen::symlink},  {"fifo", ZevoRegularOpen::not_regular},
        {"dir", ZevoRegularOpen::not_regular},   {"missing", ZevoRegularOpen::not_regular},
    };
    for (const auto& c : cases) {
        ZevoRegularFileReader r;
        EXPECT_EQ(r.open(at(c.name)), c.want) << c.name;
    }
    ZevoRegularFileReader r;
    ASSERT_EQ(r.open(at("file")), ZevoRegularOpen::ok);
    EXPECT_EQ(r.size(), 5u);
    char buf[16];
    EXPECT_EQ(r.read_full(buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // At the end of the file a further read returns 0, which is not an error.
    EXPECT_EQ(r.read_full(buf, sizeof buf), 0);
}

TEST_F(RegularFileFolder, SteppedReplaceGivesPlainModesAndKeepsExistingOnes) {
    const std::string fresh = at("fresh");
    {
        // The steps run in this order: finish the contents, close the temporary, then put it in
        // the target's place. Each result is 0 on success.
        AtomicFileWriter w(fresh);
        w.stream() << "new";
        EXPECT_EQ(w.finish_writing(), 0);
        EXPECT_EQ(w.close_temp(), 0);
        EXPECT_EQ(w.replace_target(), 0);
    }
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // With a umask of 022 this is 0644, the mode an ordinary create would give, and not the
    // private mode usual for temporaries.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~zevo_current_umask());
    const std::string kept = at("kept");
    std::ofstream(kept) << "old";
    // 0640 differs from what a umask of 022 would give, so the check below can tell a mode kept
    // from the old file from a freshly computed one.
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    {
        AtomicFileWriter w(kept);
        w.stream() << "replaced";
        EXPECT_EQ(w.finish_writing(), 0);
        EXPECT_EQ(w.close_temp(), 0);
        EXPECT_EQ(w.replace_target(), 0);
    }
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::string text;
    std::getline(std::ifstream(kept), text);
    EXPECT_EQ(text, "replaced");
    // Stopping after the close leaves neither a temporary nor a change.
    {
        // replace_target is left out on purpose: the writer's destructor must then discard the
        // temporary and leave the target as it was.
        AtomicFileWriter w(kept);
        w.stream() << "dropped";
        EXPECT_EQ(w.finish_writing(), 0);
        EXPECT_EQ(w.close_temp(), 0);
    }
    std::getline(std::ifstream(kept), text);
    EXPECT_EQ(text, "replaced");
    // The two entries are "fresh" and "kept". ls -A also lists dot files, so a leftover temporary
    // with a hidden name would be counted.
    EXPECT_EQ(std::system(("test $(ls -A '" + dir_ + "' | wc -l) -eq 2").c_str()), 0);
}

// Below a folder only what lies below it opens: a link anywhere on the way,
// "..", an absolute path or something not regular is refused, and the
// checks hold for the descriptor opened.
TEST_F(RegularFileFolder, OpensBeneathAFolderWithoutFollowingLinks) {
    ASSERT_EQ(::mkdir(at("root").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(at("root/sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(at("out").c_str(), 0700), 0);
    std::ofstream(at("root/sub/f")) << "inside";
    std::ofstream(at("out/f")) << "outside";
    // Both links lead to files that exist, so a refusal below comes from the link and not from a
    // missing target.
    ASSERT_EQ(::symlink("../out", at("root/link").c_str()), 0);
    ASSERT_EQ(::symlink("sub/f", at("root/flink").c_str()), 0);
    ASSERT_EQ(::mkfifo(at("root/pipe").c_str(), 0600), 0);
    ZevoRegularFileReader reader;
    ASSERT_EQ(reader.open_beneath(at("root"), "sub/f"), ZevoRegularOpen::ok);
    char got[6] = {};
    // Six bytes are enough to tell the files apart: the wrong one would give "outsid".
    EXPECT_EQ(reader.read_full(got, sizeof got), 6);
    EXPECT_EQ(std::string(got, 6), "inside");
    // "sub/../sub/f" would end inside the root and is refused all the same, because ".." is
    // rejected wherever it leads. It reports symlink, as a real link does.
    const struct {
        const char* relative;
        ZevoRegularOpen expected;
    } cases[] = {
        {"link/f", ZevoRegularOpen::symlink},       {"flink", ZevoRegularOpen::symlink},
        {"sub/../sub/f", ZevoRegularOpen::symlink}, {"../out/f", ZevoRegularOpen::symlink},
        {"pipe", ZevoRegularOpen::not_regular},     {"sub", ZevoRegularOpen::not_regular},
        {"missing", ZevoRegularOpen::not_regular},  {"", ZevoRegularOpen::not_regular},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reader.open_beneath(at("root"), c.relative), c.expected) << c.relative;
    }
    // The file exists and is regular, so only the absolute form of the path can be the reason for
    // this refusal.
    EXPECT_EQ(reader.open_beneath(at("root"), at("out/f")), ZevoRegularOpen::not_regular);
}

// A small-file read judges what it opened: a FIFO is refused without
// waiting for a writer, a device and an oversized file too; a link to a
// regular file is read.
TEST_F(RegularFileFolder, SmallFileReadTakesOnlyBoundedRegularFiles) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    std::ofstream(at("f")) << "12345";
    ASSERT_EQ(::symlink("f", at("link").c_str()), 0);
    std::string out;
    EXPECT_FALSE(zevo_read_small_file(at("pipe"), 100, out));
    // This device never reaches an end, so reading until end of file would not return.
    EXPECT_FALSE(zevo_read_small_file("/dev/zero", 100, out));
    // The limit is inclusive: five bytes fail against 4 and pass against 5.
    EXPECT_FALSE(zevo_read_small_file(at("f"), 4, out));
    ASSERT_TRUE(zevo_read_small_file(at("link"), 5, out));
    EXPECT_EQ(out, "12345");
}

}  // namespace
