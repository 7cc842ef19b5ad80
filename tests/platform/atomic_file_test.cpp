// The replacing writer's modes, header rewrites through seekp, and the errno
// its failures carry.

#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "platform/file_io.h"
#include "stdlib/host/host_test_util.h"

namespace {

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type. If
// stat fails, the zeroed struct makes the result 0 after the failure is recorded.
unsigned mode_of(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// A file that cannot be opened reads as "", just like an empty one.
std::string content(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(AtomicFileWriter, NewFilesGetTheAskedModeAndReplacedOnesKeepTheirs) {
    host_test::ScratchDir dir;
    const std::string plain = dir.path("plain"), owner = dir.path("owner");
    zevo_write_file_atomic(plain, "a");
    // A new file gets what a plain create would give: with a umask of 022, 0666 becomes 0644.
    EXPECT_EQ(mode_of(plain), 0666u & ~static_cast<unsigned>(zevo_current_umask()));
    AtomicFileWriter a(owner, AtomicNewFileMode::owner_only);
    a.stream() << "b";
    a.commit();
    EXPECT_EQ(mode_of(owner), 0600u);
    ASSERT_EQ(::chmod(owner.c_str(), 0640), 0);
    // The mode passed here applies to new files only. The target exists with 0640, which is
    // neither 0600 nor the usual 0644, so a lost mode would show.
    AtomicFileWriter b(owner, AtomicNewFileMode::plain_create);
    b.stream() << "c";
    b.commit();
    EXPECT_EQ(mode_of(owner), 0640u);
    EXPECT_EQ(content(owner), "c");
    EXPECT_EQ(dir.entries().size(), 2u);
}

// An empty view may have a null data pointer; writing it is writing nothing
// (the sanitizer stops a copy from a null pointer).
TEST(AtomicFileWriter, EmptyViewsWithoutDataWriteNothing) {
    host_test::ScratchDir dir;
    const std::string target = dir.path("out.bin");
    zevo_write_file_atomic(target, std::string_view{});
    EXPECT_EQ(content(target), "");
    {
        AtomicFileWriter w(target);
        // One empty write comes before any data and one after it; neither may disturb the two
        // letters between them.
        w.stream().write(nullptr, 0);
        w.stream() << "ab";
        w.stream().write(nullptr, 0);
        w.commit();
    }
    EXPECT_EQ(content(target), "ab");
    EXPECT_EQ(zevo_replace_file(target, std::string_view{}), ZevoWriteStatus::ok);
    EXPECT_EQ(content(target), "");
}

TEST(AtomicFileWriter, SeekpRewritesEarlierBytes) {
    host_test::ScratchDir dir;
    const std::string p = dir.path("f");
    AtomicFileWriter w(p);
    std::ostream& out = w.stream();
    // The filler is longer than a typical stream buffer, so the header rewrite has to reach bytes
    // already passed on.
    out << "HEAD" << std::string(100000, 'x');
    out.seekp(0);
    out << "head";
    // Without this seek the tail would overwrite the filler right after the header. The final
    // position is 4 + 100000 + 4 = 100008.
    out.seekp(0, std::ios::end);
    out << "tail";
    ASSERT_TRUE(out.good());
    EXPECT_EQ(static_cast<long>(out.tellp()), 100008L);
    w.commit();
    EXPECT_EQ(content(p), "head" + std::string(100000, 'x') + "tail");
}

TEST(AtomicFileWriter, AFailedRenameCarriesItsErrnoAndLeavesNoTemporary) {
    host_test::ScratchDir dir;
    const std::string target = dir.path("d");
    // A rename cannot replace a folder, least of all one with something in it, so commit must
    // fail.
    std::filesystem::create_directories(target + "/inside");
    AtomicFileWriter w(target);
    w.stream() << "x";
    try {
        w.commit();
        FAIL() << "commit over a folder succeeded";
    } catch (const std::system_error& e) {
        EXPECT_TRUE(e.code().value() == EISDIR || e.code().value() == ENOTEMPTY) << e.what();
        // Only the start of the message is compared, since the rest is the system's own wording.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot write " + target + ": ", 0), 0u) << e.what();
    }
    // The one entry is the folder itself. The writer is still alive here, so commit must have
    // removed the temporary without help from the destructor.
    EXPECT_EQ(dir.entries().size(), 1u);
}

}  // namespace
