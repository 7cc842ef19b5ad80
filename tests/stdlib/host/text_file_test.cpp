// Path text conversion and the whole-file helpers the rest of the engine
// calls directly: exact bytes in and out, the caller's name in messages, and
// writes that never damage the old file when they fail.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "stdlib/host/host_test_util.h"
#include "stdlib/host/text_file.h"
#include "vm/jit_throw.h"

namespace {

using host_test::ScratchDir;
using host_test::slurp;

// Tests path text conversion and the whole-file readers and writers on real files, mostly in a
// scratch folder. Failures are compared as text: thrown_message joins a JitThrow's message and
// line number, so one comparison covers the caller's name, the path and the line passed in. It
// gives an empty string when nothing is thrown and lets other exceptions through. Two tests change
// state of the whole process, the umask and the file size limit, and put it back before they
// compare results.
template <class F>
std::string thrown_message(F&& f) {
    try {
        f();
    } catch (const JitThrow& e) {
        return e.message + " @" + std::to_string(e.line);
    }
    return "";
}

TEST(PathText, BytesSurviveTheRoundTripUnchanged) {
    // The lone \xE9 is not valid UTF-8 and must still pass unchanged. The text with a zero byte
    // needs its length given, or it would end after the a.
    const std::string cases[] = {
        "", "C:/dir\\file.txt", "\xC3\xA9t\xC3\xA9.txt", "\xE9", std::string("a\0b", 3), "//x//", "rel/./../y",
    };
    for (const std::string& bytes : cases) {
        const std::filesystem::path p = ZevoStd::fs_path_from_utf8(bytes);
        EXPECT_EQ(p.native(), bytes);
        EXPECT_EQ(ZevoStd::fs_path_to_utf8(p), bytes);
    }
    EXPECT_TRUE(ZevoStd::fs_path_from_utf8("").empty());
}

TEST(PathText, GenericFormCollapsesSeparatorRuns) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Runs shrink to one slash even at the start, so //srv/x loses its double slash. A single
    // slash at the end stays, and a backslash is an ordinary character.
    const Case cases[] = {
        {"", ""},          {"/", "/"},          {"///", "/"},          {"a//b/c", "a/b/c"},
        {"/a/b/", "/a/b/"}, {"a//b///", "a/b/"}, {"C:x", "C:x"},        {"a\\b", "a\\b"},
        {"//srv/x", "/srv/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZevoStd::fs_path_to_generic_utf8(ZevoStd::fs_path_from_utf8(c.in)), c.out) << c.in;
    }
}

TEST(TextFile, ReadersReturnExactBytesAndNameTheCaller) {
    ScratchDir dir;
    // Six bytes, with the length given because of the zero among them. The \r\n would show any
    // line end translation.
    const std::string content("x\r\ny\0\xFF", 6);
    const std::string path = dir.put("f.bin", content);
    EXPECT_EQ(ZevoStd::read_text_file(path, 3), content);
    EXPECT_EQ(ZevoStd::read_binary_file_for(path, 3, "env_load"), content);
    EXPECT_EQ(ZevoStd::read_text_file(dir.put("empty", ""), 1), "");

    std::string big(300000, '\0');
    // The step 31 is odd, so the pattern goes through all 256 byte values before it repeats.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
    EXPECT_EQ(ZevoStd::read_text_file(dir.put("big", big), 1), big);

    // Sizes that say nothing: /proc files report 0 bytes yet hold text.
    EXPECT_NE(ZevoStd::read_text_file("/proc/self/status", 1).find("\nUmask:"), std::string::npos);

    const std::string missing = dir.path("no such");
    EXPECT_EQ(thrown_message([&] { ZevoStd::read_text_file(missing, 7); }),
              "file_read(): cannot open '" + missing + "' @7");
    // A folder is reported like a missing file, and the name passed in heads the message, where
    // read_text_file says file_read().
    EXPECT_EQ(thrown_message([&] { ZevoStd::read_binary_file_for(dir.root(), 9, "db_get"); }),
              "db_get(): cannot open '" + dir.root() + "' @9");
}

TEST(TextFile, ChunkedReadSeesEveryByteInOrder) {
    ScratchDir dir;
    std::string big(200001, '\0');
    // A period of 251 does not line up with buffer sizes that are powers of two, so a chunk lost,
    // repeated or swapped would change the result.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
    // The reader asks of its sink only an update(data, n) member; counting the calls shows that
    // the file came in pieces.
    struct Collect {
        std::string got;
        int calls = 0;
        void update(const char* data, std::size_t n) {
            got.append(data, n);
            ++calls;
        }
    } sink;
    ZevoStd::read_file_chunks_for(dir.put("big", big), 1, "file_sha256", sink);
    EXPECT_EQ(sink.got, big);
    EXPECT_GT(sink.calls, 1);
    Collect none;
    EXPECT_EQ(thrown_message([&] { ZevoStd::read_file_chunks_for(dir.root(), 2, "file_sha256", none); }),
              "file_sha256(): cannot open '" + dir.root() + "' @2");
}

TEST(TextFile, WritesCreateParentsReplaceWholeAndLeaveNoTemporaries) {
    ScratchDir dir;
    const std::string path = dir.path("out/sub/x.txt");
    ZevoStd::write_file_for(path, "a longer first text", 1, "db_set");
    // Shorter than the first text, so any of the old bytes left behind would show.
    ZevoStd::write_file_for(path, std::string("b\0", 2), 1, "db_set");
    EXPECT_EQ(slurp(path), std::string("b\0", 2));
    ZevoStd::append_file_for(dir.path("new/log"), "ab", 1, "log");
    ZevoStd::append_file_for(dir.path("new/log"), "ab", 1, "log");
    EXPECT_EQ(slurp(dir.path("new/log")), "abab");
    EXPECT_EQ(dir.entries().size(), 2u);  // out and new only
    EXPECT_EQ(std::vector<std::string>(1, "x.txt"), host_test::ScratchDir::entries_of(dir.path("out/sub")));
}

TEST(TextFile, WriteModesFollowTheUmaskOrTheOldFile) {
    ScratchDir dir;
    // The umask can only be read by setting it, so a passing value goes in and the real one is put
    // back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const std::string fresh = dir.path("fresh");
    ZevoStd::write_file_for(fresh, "x", 1, "file_write");
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // With a umask of 022, for example, 0666 becomes 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

    const std::string kept = dir.put("kept", "old");
    // Differs from the 0644 that the usual umask of 022 would give, so the mode checked below has
    // to come from the old file.
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    ZevoStd::write_file_for(kept, "new", 1, "file_write");
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(TextFile, WritesGoThroughLinksAndIntoDevices) {
    ScratchDir dir;
    const std::string real = dir.put("real", "old");
    const std::string link = dir.path("link");
    std::filesystem::create_symlink(real, link);
    ZevoStd::write_file_for(link, "new", 1, "file_write");
    // Renaming a new file over the link would have turned it into a plain file and left real with
    // its old text.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(slurp(real), "new");

    // A relative link, through a second link, to a file not made yet.
    std::filesystem::create_symlink("later.txt", dir.path("dangling"));
    std::filesystem::create_symlink("dangling", dir.path("chain"));
    ZevoStd::write_file_for(dir.path("chain"), "made", 1, "file_write");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path("chain")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path("dangling")));
    // A relative link is read from the folder it lies in, so the file appears beside the links and
    // not in the current folder.
    EXPECT_EQ(slurp(dir.path("later.txt")), "made");

    ZevoStd::write_file_for("/dev/null", "discarded", 1, "file_write");
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // Still a character device, so the bytes went into it and no regular file took its place.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(TextFile, WritesReachAPipeThroughItsDescriptorLink) {
    // What /dev/stdout is when output goes to a pipe: a link to "pipe:[N]".
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The link's text is not a path that exists, so a writer that followed it by name would miss
    // the pipe; it has to open the link itself.
    const std::string link = "/proc/self/fd/" + std::to_string(fds[1]);
    ZevoStd::write_file_for(link, "through", 1, "file_write");
    ::close(fds[1]);
    char buf[16] = {};
    // The write end is already closed, so if nothing had arrived this would return 0 instead of
    // waiting forever.
    const ssize_t got = ::read(fds[0], buf, sizeof buf);
    ::close(fds[0]);
    EXPECT_EQ(std::string(buf, got > 0 ? static_cast<std::size_t>(got) : 0), "through");
}

TEST(TextFile, FailedWritesKeepTheOldFile) {
    ScratchDir dir;
    const std::string path = dir.put("keep.txt", "old content");

    // A folder in the way: nothing is written, the folder stays.
    const std::string folder = dir.path("folder");
    std::filesystem::create_directory(folder);
    dir.put("folder/inside", "i");
    EXPECT_EQ(thrown_message([&] { ZevoStd::write_file_for(folder, "x", 4, "file_write"); }),
              "file_write(): cannot open '" + folder + "' @4");
    EXPECT_EQ(thrown_message([&] { ZevoStd::append_file_for(folder, "x", 4, "file_append"); }),
              "file_append(): cannot open '" + folder + "' @4");
    EXPECT_EQ(slurp(dir.path("folder/inside")), "i");

    // The disk "fills up" half way through: the write fails, the old bytes
    // stay and the temporary is gone.
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write that passes the limit fail
    // with an error instead.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered, so it can be raised again without privileges. At 4096 bytes
    // the 100000 byte text cannot be written whole.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string too_big(100000, 'z');
    const std::string replace_error =
        thrown_message([&] { ZevoStd::write_file_for(path, too_big, 5, "file_write"); });
    const ZevoWriteStatus append_status = zevo_append_file(path, too_big);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    // Put back after the limit, so that no write can pass the small limit while the signal is
    // deadly again.
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(replace_error, "file_write(): failed writing '" + path + "' @5");
    EXPECT_EQ(append_status, ZevoWriteStatus::failed_writing);
    // The failed append may have added some z bytes, so only the 11 old ones are compared.
    EXPECT_EQ(slurp(path).substr(0, 11), "old content");
    EXPECT_EQ(dir.entries().size(), 2u);  // keep.txt and folder: no temporary left
}

TEST(TextFile, ParentThatIsAFileIsAHostError) {
    ScratchDir dir;
    dir.put("plain", "p");
    // This failure comes from making the parent folders and is not a JitThrow, so thrown_message
    // would not catch it.
    EXPECT_THROW(ZevoStd::write_file_for(dir.path("plain/sub/x"), "x", 1, "file_write"),
                 std::filesystem::filesystem_error);
    EXPECT_EQ(slurp(dir.path("plain")), "p");
    EXPECT_EQ(thrown_message([&] { ZevoStd::write_file_for("", "x", 2, "file_write"); }),
              "file_write(): cannot open '' @2");
}

}  // namespace
