// The shared helpers: text, digests, whole files, child programs, the
// engine search and a package's source list.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/child_programs.h"
#include "core/digests.h"
#include "core/engine_path.h"
#include "core/package_files.h"
#include "core/text.h"
#include "core/whole_files.h"
#include "pkg_test_support.h"

namespace {

using namespace ZevoPkg;
using pkg_test::InFolder;
using pkg_test::Scratch;
namespace fs = std::filesystem;

TEST(PkgText, TrimsNormalisesAndMatchesSuffixes) {
    // Hyphens and spaces become underscores one for one, with no collapsing, so "--" gives "__"
    // and letter case is kept.
    EXPECT_EQ(normalize_name("My-Package name"), "My_Package_name");
    EXPECT_EQ(normalize_name(""), "");
    EXPECT_EQ(normalize_name("--"), "__");
    // trim_ascii_ws drops a leading UTF-8 byte order mark, but only when its three bytes are
    // complete: "\xEF\xBB " loses the space and keeps both bytes. trim_copy strips whitespace only
    // and leaves the mark in place.
    EXPECT_EQ(trim_ascii_ws("\xEF\xBB\xBF  x\n"), "x");
    EXPECT_EQ(trim_ascii_ws("\xEF\xBB\xBF"), "");
    EXPECT_EQ(trim_ascii_ws("\xEF\xBB "), "\xEF\xBB");
    EXPECT_EQ(trim_copy(" \t\v\f\r\nx y\n"), "x y");
    EXPECT_EQ(trim_copy("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
    // Only ASCII letters are lowered; the two bytes of the UTF-8 letter pass through unchanged.
    EXPECT_EQ(lowercase_copy("AbZ-\xC3\x84"), "abz-\xC3\x84");
    EXPECT_TRUE(has_suffix("a.zevo-plugin.json", ".zevo-plugin.json"));
    // The suffix is longer than the text here, which must simply be no match.
    EXPECT_FALSE(has_suffix("json", ".zevo-plugin.json"));
    EXPECT_TRUE(has_suffix("anything", ""));
}

TEST(PkgText, HexAndQuoting) {
    // The width is fixed at 16 lowercase digits, so 255 is padded with 14 zeros.
    EXPECT_EQ(hex64(255), "00000000000000ff");
    EXPECT_EQ(hex64(UINT64_MAX), "ffffffffffffffff");
    EXPECT_EQ(hex64(0x0123456789abcdefULL), "0123456789abcdef");
    // An inner double quote gets a backslash, and empty text still becomes a pair of quotes, so it
    // stays an argument.
    EXPECT_EQ(shell_quote("a\"b"), "\"a\\\"b\"");
    EXPECT_EQ(shell_quote(""), "\"\"");
}

TEST(PkgDigests, TextAndFilesHashInProcess) {
    EXPECT_EQ(sha256_text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Scratch s;
    // A name no command line could have carried is hashed like any other.
    const fs::path odd = s.write("a\"b\nc.txt", "abc");
    EXPECT_EQ(sha256_file(odd), sha256_text("abc"));
    // 3 * 65536 + 17 is 196625 bytes, so a reader working in 64 KiB blocks must also hash a short
    // last piece.
    std::string big(3 * 65536 + 17, 'z');
    EXPECT_EQ(sha256_file(s.write("big.bin", big)), sha256_text(big));
    // A missing file and a folder both give "", which cannot be mistaken for the digest of an
    // empty file.
    EXPECT_EQ(sha256_file(s.root() / "missing"), "");
    EXPECT_EQ(sha256_file(s.root()), "");
}

TEST(PkgFiles, WriteCreatesFoldersAndReplacesWhole) {
    Scratch s;
    const fs::path p = s.root() / "a" / "b" / "c.json";
    // Neither a nor a/b exists yet, so this write has to create both. The next text is shorter on
    // purpose: a tail of the first would show if the old content were not replaced whole.
    EXPECT_TRUE(write_all(p, "first, longer text"));
    EXPECT_TRUE(write_all(p, "second"));
    EXPECT_EQ(read_all(p), "second");
    EXPECT_EQ(read_all(s.root() / "missing"), "");
    EXPECT_EQ(read_all(s.root()), "");
    // No temporary is left beside the target.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(p.parent_path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"c.json"});
}

TEST(PkgFiles, FailedWritesReportFalseOrThrow) {
    Scratch s;
    // Linux refuses data written to /dev/full as if the disk were full. That and a folder as the
    // target come back as false.
    EXPECT_FALSE(write_all("/dev/full", "x"));
    EXPECT_FALSE(write_all(s.root(), "x"));
    s.write("plain", "x");
    // plain is a regular file and cannot become a parent folder. This failure throws instead of
    // returning false, so callers have to expect both.
    EXPECT_THROW(write_all(s.root() / "plain" / "inner.json", "x"), fs::filesystem_error);
}

TEST(PkgChildren, StatusAndOutputAsWritten) {
    // The old text shows that out is replaced, not appended to.
    std::string out = "stale";
    EXPECT_EQ(run_capture_command_status({"/bin/sh", "-c", "echo one; echo two; exit 3"}, out), 3);
    EXPECT_EQ(out, "one\ntwo\n");
    EXPECT_EQ(run_capture_command_status({"/bin/sh", "-c", "printf 'a\\r\\n\\0b'"}, out), 0);
    // The explicit length 5 is needed because the NUL would otherwise end the literal after three
    // characters.
    EXPECT_EQ(out, std::string("a\r\n\0b", 5));
    // The shell kills itself, and death by a signal is reported as 128 plus its number, 143 for
    // SIGTERM.
    EXPECT_EQ(run_capture_command_status({"/bin/sh", "-c", "kill -TERM $$"}, out), 128 + 15);
    // A program that cannot be started gives -1, which no exit status (0 to 255) can equal, and
    // clears the output. An empty argument vector counts as such a failure too.
    EXPECT_EQ(run_capture_command_status({"/nonexistent/program"}, out), -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run_capture_command_status({"zevo-no-such-program-anywhere"}, out), -1);
    EXPECT_EQ(run_capture_command_status({}, out), -1);
    EXPECT_EQ(run_capture_command({"/bin/sh", "-c", "echo hi; exit 1"}), "hi\n");
}

TEST(PkgChildren, HostileValuesReachTheChildByteForByte) {
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
    const std::vector<std::string> values = {"$(id)", "`id`", "a\"b", "it's", "; rm -rf x", "%PATH%", "*", "", high};
    // printf repeats its format for each remaining argument and ends each with a NUL. No argument
    // can contain a NUL, so the boundaries are unambiguous, and the empty value shows up as a lone
    // NUL.
    std::vector<std::string> argv = {"printf", "%s\\0"};  // found along PATH
    argv.insert(argv.end(), values.begin(), values.end());
    std::string out;
    ASSERT_EQ(run_capture_command_status(argv, out), 0);
    std::string expected;
    for (const std::string& v : values) expected += v + '\0';
    EXPECT_EQ(out, expected);
}

TEST(PkgEngine, SearchOrder) {
    Scratch s;
    // The search starts in l5, which puts l1 four folders up and the scratch root five up.
    const fs::path deep = s.root() / "l1" / "l2" / "l3" / "l4" / "l5";
    fs::create_directories(deep);
    const fs::path own = s.root() / "own";
    fs::create_directories(own);
    // An empty file is enough to be found; the search does not ask whether it can be executed.
    auto engine_at = [&](const fs::path& dir, const char* name = "ZevoFinal") {
        std::ofstream(dir / name) << "";
    };
    {
        InFolder in(deep);
        // A path given by the caller is returned as it is, although nothing exists there.
        EXPECT_EQ(find_engine_path("/no/such/engine", own), "/no/such/engine");
        EXPECT_EQ(find_engine_path("", own), "ZevoFinal");
        // From here engines are added from the lowest priority to the highest without removing
        // earlier ones, so each check shows the new one winning: own folder, then l1, then l3,
        // then the current folder, where ZevoFinal goes before ZevoEngine.
        engine_at(own, "ZevoEngine");
        EXPECT_EQ(find_engine_path("", own), (own / "ZevoEngine").string());
        // Five folders up is past the search; four up is its last folder.
        engine_at(s.root());
        EXPECT_EQ(find_engine_path("", own), (own / "ZevoEngine").string());
        engine_at(s.root() / "l1", "ZevoEngine");
        EXPECT_EQ(find_engine_path("", own), (s.root() / "l1" / "ZevoEngine").string());
        engine_at(s.root() / "l1" / "l2" / "l3");
        EXPECT_EQ(find_engine_path("", own), (s.root() / "l1" / "l2" / "l3" / "ZevoFinal").string());
        engine_at(deep, "ZevoEngine");
        EXPECT_EQ(find_engine_path("", own), "./ZevoEngine");
        engine_at(deep);
        EXPECT_EQ(find_engine_path("", own), "./ZevoFinal");
    }
    // With nothing around, the real search finds the engine built beside
    // the test program.
    pkg_test::clear_zevo_environment();
    // The root is only one folder above fresh, so the engine left there would be found before the
    // one beside the program.
    fs::remove(s.root() / "ZevoFinal");
    fs::create_directories(s.root() / "fresh");
    InFolder in(s.root() / "fresh");
    const fs::path beside = fs::path(ZEVOPKG_BINARY).parent_path() / "ZevoFinal";
    EXPECT_EQ(test_engine_path(), beside.string());
}

TEST(PkgSources, ZevoFilesSortedAndCaseSensitive) {
    Scratch s;
    s.write("pkg/b.zevo", "");
    s.write("pkg/a/z.zevo", "");
    s.write("pkg/A.ZEVO", "");
    s.write("pkg/notes.txt", "");
    s.write("pkg/.hidden/h.zevo", "");
    const fs::path root = s.root() / "pkg";
    // Paths sort part by part, so a/z.zevo comes before b.zevo. Hidden folders are searched, while
    // A.ZEVO is left out because the extension must match in case.
    EXPECT_EQ(package_zevo_files(root),
              (std::vector<fs::path>{root / ".hidden/h.zevo", root / "a/z.zevo", root / "b.zevo"}));
    // A .zevo file given as the root is its own list and a missing path gives an empty one, but an
    // existing file of another kind throws.
    EXPECT_EQ(package_zevo_files(root / "b.zevo"), std::vector<fs::path>{root / "b.zevo"});
    EXPECT_TRUE(package_zevo_files(s.root() / "missing").empty());
    EXPECT_THROW(package_zevo_files(root / "notes.txt"), fs::filesystem_error);
}

}  // namespace
