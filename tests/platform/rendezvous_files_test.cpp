// The shared-folder steps: a claim by directory creation, an exclusive new
// file that never writes through a planted link, and entry lookups.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/rendezvous_files.h"

namespace {

class RendezvousFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/zevo_rendezvous_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string at(const char* name) const { return dir_ + "/" + name; }
    // A file that cannot be opened yields an empty string, so comparing with non-empty text also
    // proves that the file is there.
    static std::string content(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
};

TEST_F(RendezvousFolder, ClaimSucceedsOnceWhateverHoldsTheName) {
    EXPECT_EQ(zevo_claim_directory(at("rank-0.lock")), 0);
    // Creating a directory either succeeds or finds the name taken in one step, so of several
    // peers racing for a rank only one gets 0.
    EXPECT_EQ(zevo_claim_directory(at("rank-0.lock")), EEXIST);
    std::ofstream(at("file")) << "x";
    EXPECT_EQ(zevo_claim_directory(at("file")), EEXIST);
    // The link's target does not exist, yet the name is taken: a claim must not look through the
    // link.
    ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
    EXPECT_EQ(zevo_claim_directory(at("dangling")), EEXIST);
}

TEST_F(RendezvousFolder, NewFileIsExclusiveAndNeverWritesThroughALink) {
    std::ofstream(at("victim")) << "keep";
    ASSERT_EQ(::symlink("victim", at("link").c_str()), 0);
    ASSERT_EQ(::symlink("absent", at("dangling").c_str()), 0);
    // An ordinary file, a link to a file and a link to nothing: each must fail and leave the
    // object closed.
    for (const char* name : {"victim", "link", "dangling"}) {
        ZevoSharedNewFile f;
        EXPECT_NE(f.create(at(name)), 0) << name;
        EXPECT_FALSE(f.is_open());
    }
    EXPECT_EQ(content(at("victim")), "keep");
    // Following the dangling link would have created "absent".
    EXPECT_NE(::access(at("absent").c_str(), F_OK), 0);

    ZevoSharedNewFile f;
    ASSERT_EQ(f.create(at("new")), 0);
    EXPECT_EQ(f.write_all("abc", 3), 0);
    EXPECT_EQ(f.sync(), 0);
    EXPECT_EQ(f.close(), 0);
    // Once closed, the object refuses writes with EBADF, and the contents checked next lack the
    // "d".
    EXPECT_EQ(f.write_all("d", 1), EBADF);
    EXPECT_EQ(content(at("new")), "abc");
    // Peers under other accounts read it: a plain create's mode, not 0600.
    struct stat st {};
    ASSERT_EQ(::stat(at("new").c_str(), &st), 0);
    // With a umask of 022 this is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~zevo_current_umask());
}

TEST_F(RendezvousFolder, EntryKindsWithAndWithoutFollowingLinks) {
    std::ofstream(at("file")) << "12345";
    ASSERT_EQ(::symlink("file", at("link").c_str()), 0);
    ASSERT_EQ(::mkdir(at("dir").c_str(), 0700), 0);
    // The size pointer is optional; the later calls omit it.
    ZevoEntryKind kind{};
    unsigned long long size = 0;
    EXPECT_EQ(zevo_entry_kind(at("file"), false, kind, &size), 0);
    EXPECT_EQ(kind, ZevoEntryKind::regular);
    EXPECT_EQ(size, 5u);
    // The second argument decides whether a link is followed: the same entry is regular with true
    // and symlink with false.
    EXPECT_EQ(zevo_entry_kind(at("link"), true, kind), 0);
    EXPECT_EQ(kind, ZevoEntryKind::regular);
    EXPECT_EQ(zevo_entry_kind(at("link"), false, kind), 0);
    EXPECT_EQ(kind, ZevoEntryKind::symlink);
    EXPECT_EQ(zevo_entry_kind(at("dir"), false, kind), 0);
    EXPECT_EQ(kind, ZevoEntryKind::directory);
    // Absence is a successful lookup: the call returns 0 and the kind carries the answer.
    EXPECT_EQ(zevo_entry_kind(at("absent"), true, kind), 0);
    EXPECT_EQ(kind, ZevoEntryKind::missing);
    // A file where a folder should be is an error, not a missing entry.
    EXPECT_EQ(zevo_entry_kind(at("file") + "/rank-0.zgrad", true, kind), ENOTDIR);
    EXPECT_EQ(zevo_rename_entry(at("file"), at("moved")), 0);
    // The first rename took the source away, so ENOENT is about "file", although "moved" exists.
    EXPECT_EQ(zevo_rename_entry(at("file"), at("moved")), ENOENT);
}

}  // namespace
