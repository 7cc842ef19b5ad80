#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "cli/cli_test_support.h"
#include "cli/format_mode.h"

namespace fs = std::filesystem;
using zevo::cli::format_source_file;
using zevo::cli::format_zevo_text;
using zevo::cli::trim_zevo_line;

namespace {

struct FormatCase {
    const char* name;
    const char* input;
    const char* expected;
};

TEST(FormatText, ReindentsByBlockWords) {
    const FormatCase cases[] = {
        {"nested blocks, last line without newline", "func f() do\nif x then\nprint(1)\nelse\nprint(2)\nend\nend",
         "func f() do\n  if x then\n    print(1)\n  else\n    print(2)\n  end\nend\n"},
        {"empty input", "", ""},
        {"blank lines kept, white space lines emptied", "a\n\n\n   \t\nb\n", "a\n\n\n\nb\n"},
        {"crlf endings become lf", "if x then\r\nprint(1)\r\nend\r\n", "if x then\n  print(1)\nend\n"},
        {"stray end stays at depth 0", "end\nx is 1\n", "end\nx is 1\n"},
        {"try without boundary opens", "tryCount is 0\nx\nend\n", "tryCount is 0\n  x\nend\n"},
        {"elsewhere opens but does not close", "elsewhere\nx\n", "elsewhere\n  x\n"},
        {"ending does not close", "if a then\nending\nend\n", "if a then\n  ending\nend\n"},
        {"end. and else: close", "if a then\nx\nend.\nif b then\ny\nelse:\nz\n",
         "if a then\n  x\nend.\nif b then\n  y\nelse:\n  z\n"},
        {"catch needs a boundary to open", "try\nx\ncatch e\ny\nend\ncatchy\nz\n",
         "try\n  x\ncatch e\n  y\nend\ncatchy\nz\n"},
        {"do and then only as last word", "x.do\ny\nend\nundo\nthen_x\nz\n", "x.do\n  y\nend\nundo\nthen_x\nz\n"},
        {"then with trailing spaces", "if a then   \nb\nend", "if a then\n  b\nend\n"},
        {"elif dedents and indents", "if a then\nx\nelif b then\ny\nend\n", "if a then\n  x\nelif b then\n  y\nend\n"},
        {"unclosed block is fine", "while x do\n    y\n", "while x do\n  y\n"},
        {"comments and strings are words", "print(\"do\") # then\nx\n", "print(\"do\") # then\n  x\n"},
        {"high bytes are not trimmed", "\xC2\xA0x\n", "\xC2\xA0x\n"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(format_zevo_text(c.input), c.expected) << c.name;
}

TEST(FormatText, FormattedTextIsAFixedPoint) {
    const std::string once = format_zevo_text("class A\nfunc f() do\nif x then\ny\nend\nend\nend\n");
    EXPECT_EQ(format_zevo_text(once), once);
}

TEST(FormatText, TrimsCLocaleWhiteSpaceOnly) {
    EXPECT_EQ(trim_zevo_line(" \t\v\f\r\n x y \r\n"), "x y");
    EXPECT_EQ(trim_zevo_line("   "), "");
    EXPECT_EQ(trim_zevo_line("\xA0z\x85"), "\xA0z\x85");
}

TEST(FormatText, LongSingleLineDoesNotCrash) {
    std::string line(1 << 20, 'd');
    for (std::size_t i = 0; i < line.size(); i += 3) line[i] = ' ';
    line += " do";
    const std::string out = format_zevo_text(line + "\nx\n");
    EXPECT_EQ(out.size(), line.size() - 1 + 5);  // leading space trimmed, "  x\n" indented
}

class FormatFileTest : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) { return scratch_.write(name, bytes); }
    static std::string read(const fs::path& p) { return cli_test::ScratchFolder::read(p); }
    cli_test::ScratchFolder scratch_{"fmt"};
    const fs::path& dir_ = scratch_.root();
    cli_test::StreamCapture cap_;
};

TEST_F(FormatFileTest, CheckReportsAndLeavesFile) {
    const fs::path ok = write("ok.zevo", "if a then\n  b\nend\n");
    const fs::path bad = write("bad.zevo", "if a then\r\n  b\r\nend\r\n");
    const fs::path empty = write("empty.zevo", "");
    EXPECT_EQ(format_source_file(ok, true), 0);
    EXPECT_EQ(format_source_file(bad, true), 1);
    EXPECT_EQ(format_source_file(empty, true), 0);
    EXPECT_EQ(read(bad), "if a then\r\n  b\r\nend\r\n");
    EXPECT_EQ(cap_.out.str(), "[OK] " + ok.generic_string() + "\n[FAIL] " + bad.generic_string() +
                                  " is not formatted\n[OK] " + empty.generic_string() + "\n");
}

TEST_F(FormatFileTest, RewriteReplacesFileAndKeepsMode) {
    const fs::path bad = write("bad.zevo", "if a then\r\nb\r\nend");
    fs::permissions(bad, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(format_source_file(bad, false), 1);
    EXPECT_EQ(read(bad), "if a then\n  b\nend\n");
    EXPECT_EQ(fs::status(bad).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(cap_.out.str(), "[FORMAT] " + bad.generic_string() + "\n");
    EXPECT_EQ(format_source_file(bad, false), 0);
    // No temporary left behind.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST_F(FormatFileTest, MissingFileFails) {
    EXPECT_EQ(format_source_file(dir_ / "none.zevo", false), 2);
    EXPECT_EQ(cap_.err.str(), "[FAIL] " + (dir_ / "none.zevo").generic_string() + "\n[Error] cannot open file\n");
}

// A write that fails part-way (here: the file size limit) must leave the
// source exactly as it was.
TEST_F(FormatFileTest, FailedWriteKeepsSource) {
    std::string source;
    for (int i = 0; i < 200; ++i) source += "if a then\nb\n";
    const fs::path p = write("big.zevo", source);
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const int status = format_source_file(p, false);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(read(p), source);
    EXPECT_EQ(cap_.err.str(), "[FAIL] " + p.generic_string() + "\n[Error] cannot write file\n");
    EXPECT_EQ(cap_.out.str(), "");
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

}  // namespace

namespace {

TEST_F(FormatFileTest, FolderSummaries) {
    write("a.zevo", "if a then\nb\nend\n");
    write("b.zevo", "x\n");
    zevo::cli::EngineOptions opts;
    opts.format = true;
    opts.format_check_only = true;
    opts.script_path = dir_.string();
    EXPECT_EQ(zevo::cli::run_format_mode(opts), 1);
    EXPECT_NE(cap_.out.str().find("Zevo format check: 1 passed, 1 failed\n"), std::string::npos) << cap_.out.str();
    cap_.out.str("");
    opts.format_check_only = false;
    EXPECT_EQ(zevo::cli::run_format_mode(opts), 0);
    EXPECT_EQ(cap_.out.str(), "[FORMAT] " + (dir_ / "a.zevo").generic_string() + "\n[OK] " +
                                  (dir_ / "b.zevo").generic_string() +
                                  "\nZevo format: 1 formatted, 1 unchanged, 0 failed\n");
    cap_.out.str("");
    opts.format_check_only = true;
    EXPECT_EQ(zevo::cli::run_format_mode(opts), 0);
    EXPECT_NE(cap_.out.str().find("Zevo format check: 2 passed, 0 failed\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(FormatFileTest, RewriteThroughLinkKeepsTheLink) {
    const fs::path real = write("real.zevo", "if a then\nb\nend\n");
    fs::create_directory(dir_ / "sub");
    const fs::path link = dir_ / "sub" / "link.zevo";
    fs::create_symlink(real, link);
    EXPECT_EQ(format_source_file(link, false), 1);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "if a then\n  b\nend\n");
}

}  // namespace
