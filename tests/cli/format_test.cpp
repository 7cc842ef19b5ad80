/*
 * Pins down the Zevo source formatter, first as a text function and then on real files. The
 * FormatText tests pass strings to format_zevo_text and compare the whole result. The
 * FormatFileTest tests write sources into a scratch folder, run format_source_file or
 * run_format_mode on them, then check the returned status, the captured output streams and the
 * bytes left on disk. For a single file the status is 0 when it is already formatted, 1 when it
 * differs (rewritten unless only checking) and 2 when it cannot be read or written.
 */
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
#include "frontend/parser.h"
#include "frontend/token.h"

namespace fs = std::filesystem;
using zevo::cli::format_source_file;
using zevo::cli::format_zevo_text;
using zevo::cli::trim_zevo_line;

namespace {

// One row of a text table. The name is streamed into the failure message, since a bare mismatch
// inside the loop would not tell which row broke.
struct FormatCase {
    const char* name;
    const char* input;
    const char* expected;
};

TEST(FormatText, ReindentsByBlockWords) {
    // Each level adds two blanks, and a word counts as a block word only when it stands alone as a
    // token, so tryCount, x.do and m.match(1) leave the depth unchanged. In the match row, "match
    // x" raises the depth to 1, "when 1 then a()" has its body on the same line and opens nothing,
    // "when _" puts b() at depth 2, and the single "end" closes both the arm and the match,
    // returning to 0. A stray "end" must not push the depth below 0.
    const FormatCase cases[] = {
        {"nested blocks, last line without newline", "func f() do\nif x then\nprint(1)\nelse\nprint(2)\nend\nend",
         "func f() do\n  if x then\n    print(1)\n  else\n    print(2)\n  end\nend\n"},
        {"empty input", "", ""},
        {"blank lines kept, white space lines emptied", "a\n\n\n   \t\nb\n", "a\n\n\n\nb\n"},
        {"crlf endings become lf", "if x then\r\nprint(1)\r\nend\r\n", "if x then\n  print(1)\nend\n"},
        {"stray end stays at depth 0", "end\nx is 1\n", "end\nx is 1\n"},
        {"identifiers that start like keywords open nothing",
         "tryCount is 0\nx\ntry_load()\nelse_branch()\nending\nelsewhere\ncatchy\nundo\nthen_x\nx.do\nz\n",
         "tryCount is 0\nx\ntry_load()\nelse_branch()\nending\nelsewhere\ncatchy\nundo\nthen_x\nx.do\nz\n"},
        {"keywords as member names open nothing", "t.end()\nx.then\nm.match(1)\ny\n", "t.end()\nx.then\nm.match(1)\ny\n"},
        {"try and catch", "try\nx\ncatch e\ny\nfinally do\nw\nend\nz\n",
         "try\n  x\ncatch e\n  y\nfinally do\n  w\nend\nz\n"},
        {"then with trailing spaces", "if a then   \nb\nend", "if a then\n  b\nend\n"},
        {"elif and else if", "if a then\nx\nelif b then\ny\nelse if c then\nz\nelse\nw\nend\n",
         "if a then\n  x\nelif b then\n  y\nelse if c then\n  z\nelse\n  w\nend\n"},
        {"one-line if opens nothing; its else block does", "if a then x\nif b then y else z\nif c then p\nelse\nq\nend\n",
         "if a then x\nif b then y else z\nif c then p\nelse\n  q\nend\n"},
        {"unclosed block is fine", "while x do\n    y\n", "while x do\n  y\n"},
        {"comments and strings are not words", "print(\"do\") # then\nx # do\ny\n", "print(\"do\") # then\nx # do\ny\n"},
        {"comment lines stand at the block's level", "if a then\n# inside\nb\n  # still inside\nend\n# out\n",
         "if a then\n  # inside\n  b\n  # still inside\nend\n# out\n"},
        {"for in without do", "for x in items\nprint(x)\nend\nfor i in 1 to 3\nprint(i)\nend\n",
         "for x in items\n  print(x)\nend\nfor i in 1 to 3\n  print(i)\nend\n"},
        {"match arms", "match x\nwhen 1 then a()\nwhen _\nb()\nend\n", "match x\n  when 1 then a()\n  when _\n    b()\nend\n"},
        {"when statement arms", "when x do\nis 1 then a()\nin 2 to 5 then\nb()\nelse then\nc()\nend\n",
         "when x do\n  is 1 then a()\n  in 2 to 5 then\n    b()\n  else then\n    c()\nend\n"},
        {"function expressions", "f is func(v) do\nreturn v\nend\ng is func(v) do return v end\nh is map(xs, func(v) do\nreturn v\nend)\n",
         "f is func(v) do\n  return v\nend\ng is func(v) do return v end\nh is map(xs, func(v) do\n  return v\nend)\n"},
        {"classes, structs and enums", "class A extends B do\nn is 1\nfunc f() do\nreturn 1\nend\nend\nstruct P do\nx\nend\nenum C do\nR\nend\n",
         "class A extends B do\n  n is 1\n  func f() do\n    return 1\n  end\nend\nstruct P do\n  x\nend\nenum C do\n  R\nend\n"},
        {"high bytes are not trimmed", "\xC2\xA0x\n", "\xC2\xA0x\n"},
        {"byte order mark stays first", "\xEF\xBB\xBFif a then\nb\nend\n", "\xEF\xBB\xBFif a then\n  b\nend\n"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(format_zevo_text(c.input), c.expected) << c.name;
}

TEST(FormatText, FormattedTextIsAFixedPoint) {
    // The header "class A" has no "do" yet still opens a block, so y sits three levels deep.
    // Formatting the result again must change nothing, otherwise a check run straight after a
    // rewrite would fail.
    const std::string once = format_zevo_text("class A\nfunc f() do\nif x then\ny\nend\nend\nend\n");
    EXPECT_EQ(format_zevo_text(once), once);
}

TEST(FormatText, TrimsCLocaleWhiteSpaceOnly) {
    EXPECT_EQ(trim_zevo_line(" \t\v\f\r\n x y \r\n"), "x y");
    EXPECT_EQ(trim_zevo_line("   "), "");
    // The bytes A0 and 85 are white space in some single-byte locales but can be the tail of a
    // UTF-8 character, so trimming them would corrupt text.
    EXPECT_EQ(trim_zevo_line("\xA0z\x85"), "\xA0z\x85");
}

TEST(FormatText, LongSingleLineDoesNotCrash) {
    std::string line(1 << 20, 'd');
    // Every third byte becomes a blank, turning the megabyte into a very long run of short words,
    // so the scan has to cope with many tokens on one line.
    for (std::size_t i = 0; i < line.size(); i += 3) line[i] = ' ';
    line = "while" + line + " do";
    const std::string out = format_zevo_text(line + "\nx\n");
    // The header keeps its length and gains a newline (1); the next line is two blanks, "x" and a
    // newline (4).
    EXPECT_EQ(out.size(), line.size() + 1 + 4);  // "  x\n" indented
}

// The bytes of a literal that spans lines (a backslash-newline, a brace
// group broken over lines) are never re-indented or trimmed.
TEST(FormatText, StringLiteralsKeepEveryByte) {
    // In the C++ literals, "\\\n" is a backslash followed by a real newline. The continued lines
    // keep both their leading and trailing blanks, while the blank after the closing parenthesis
    // in the brace row lies outside the literal and is trimmed.
    const FormatCase cases[] = {
        {"backslash-newline continuation", "if a then\nprint(\"one\\\n    two   \\\n  three\")\nend\n",
         "if a then\n  print(\"one\\\n    two   \\\n  three\")\nend\n"},
        {"brace group over lines", "func f() do\nprint(\"{a +   \n      b}\") \nend\n",
         "func f() do\n  print(\"{a +   \n      b}\")\nend\n"},
        {"literal words open nothing", "x is \"if y then\\\nend\"\nz\n", "x is \"if y then\\\nend\"\nz\n"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(format_zevo_text(c.input), c.expected) << c.name;
}

TEST(FormatText, RefusesWhatDoesNotLex) {
    // Token boundaries decide what is a block word, so text the lexer rejects raises its error
    // instead of being formatted by guesswork.
    EXPECT_THROW(format_zevo_text("x is \"open\n"), LexError);
}

// Nesting deeper than the parser accepts is refused before any output is
// built, so memory stays proportional to the input.
TEST(FormatText, RefusesNestingTheParserRefuses) {
    std::string deep;
    for (int i = 0; i <= Parser::kMaxNesting; ++i) deep += "if a then\n";
    for (int i = 0; i <= Parser::kMaxNesting; ++i) deep += "end\n";
    try {
        format_zevo_text(deep);
        // Without this line a formatter that accepted the text would pass the test, because the
        // only other check sits in the catch block.
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "blocks nested deeper than 1000 levels at line 1001; the file was left unchanged");
    }
    std::string ok;
    for (int i = 0; i < 50; ++i) ok += "if a then\n";
    for (int i = 0; i < 50; ++i) ok += "end\n";
    // The 50 headers stand at depths 0 to 49, which is 1225 levels or 2450 blanks, and the 50
    // "end" lines mirror them. Together that is 4900 added bytes, or 2 * 50 * 49.
    EXPECT_EQ(format_zevo_text(ok).size(), ok.size() + 2 * 50 * 49);
}

class FormatFileTest : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) { return scratch_.write(name, bytes); }
    static std::string read(const fs::path& p) { return cli_test::ScratchFolder::read(p); }
    cli_test::ScratchFolder scratch_{"fmt"};
    // Bound to scratch_, so it must stay declared after it: members are initialised in declaration
    // order.
    const fs::path& dir_ = scratch_.root();
    cli_test::StreamCapture cap_;
};

TEST_F(FormatFileTest, CheckReportsAndLeavesFile) {
    const fs::path ok = write("ok.zevo", "if a then\n  b\nend\n");
    // The indentation is already right here; carriage returns alone are enough to make a file
    // count as unformatted.
    const fs::path bad = write("bad.zevo", "if a then\r\n  b\r\nend\r\n");
    const fs::path empty = write("empty.zevo", "");
    EXPECT_EQ(format_source_file(ok, true), 0);
    EXPECT_EQ(format_source_file(bad, true), 1);
    EXPECT_EQ(format_source_file(empty, true), 0);
    // Check mode must only report, so the carriage returns are still there afterwards.
    EXPECT_EQ(read(bad), "if a then\r\n  b\r\nend\r\n");
    EXPECT_EQ(cap_.out.str(), "[OK] " + ok.generic_string() + "\n[FAIL] " + bad.generic_string() +
                                  " is not formatted\n[OK] " + empty.generic_string() + "\n");
}

TEST_F(FormatFileTest, RewriteReplacesFileAndKeepsMode) {
    const fs::path bad = write("bad.zevo", "if a then\r\nb\r\nend");
    // An unusual mode (0640) is set on purpose: a rewrite that fell back on default permissions
    // would show up in the comparison below.
    fs::permissions(bad, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(format_source_file(bad, false), 1);
    EXPECT_EQ(read(bad), "if a then\n  b\nend\n");
    EXPECT_EQ(fs::status(bad).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(cap_.out.str(), "[FORMAT] " + bad.generic_string() + "\n");
    // The second run finds nothing left to change, so the status drops from 1 to 0.
    EXPECT_EQ(format_source_file(bad, false), 0);
    // No temporary left behind.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST_F(FormatFileTest, MissingFileFails) {
    EXPECT_EQ(format_source_file(dir_ / "none.zevo", false), 2);
    // The failure names the file on one line and gives the reason on the next, both on standard
    // error.
    EXPECT_EQ(cap_.err.str(), "[FAIL] " + (dir_ / "none.zevo").generic_string() + "\n[Error] cannot open file\n");
}

// A write that fails part-way (here: the file size limit) must leave the
// source exactly as it was.
TEST_F(FormatFileTest, FailedWriteKeepsSource) {
    std::string source;
    // 200 headers with bodies make 2400 bytes, and the blocks are left open so that indentation
    // makes the result larger still. Both are well over the 1024 byte limit set below, while 200
    // levels stay under the nesting limit.
    for (int i = 0; i < 200; ++i) source += "if a then\nb\n";
    const fs::path p = write("big.zevo", source);
    struct sigaction ignore {}, old {};
    // By default SIGXFSZ kills the process when a write passes the size limit. Ignoring it makes
    // the write return an error, which is the path under test.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so an unprivileged process can raise it again afterwards.
    // The source was written before this point, as it would not fit either.
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const int status = format_source_file(p, false);
    // The limit applies to the whole process, so it is lifted before any check runs and before
    // anything else needs to write a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(read(p), source);
    EXPECT_EQ(cap_.err.str(), "[FAIL] " + p.generic_string() + "\n[Error] cannot write file\n");
    EXPECT_EQ(cap_.out.str(), "");
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir_)) entries += e.is_regular_file();
    // Only the source remains, so a partly written output file must have been removed.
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
    // In check mode the folder run returns 1 because a.zevo is not formatted, and it must leave
    // that file alone for the rewrite below.
    EXPECT_EQ(zevo::cli::run_format_mode(opts), 1);
    EXPECT_NE(cap_.out.str().find("Zevo format check: 1 passed, 1 failed\n"), std::string::npos) << cap_.out.str();
    cap_.out.str("");
    opts.format_check_only = false;
    // A folder rewrite returns 0 even though it changed a file, unlike format_source_file, which
    // returns 1 for a rewritten file. The stream is emptied first so the full output can be
    // compared.
    EXPECT_EQ(zevo::cli::run_format_mode(opts), 0);
    EXPECT_EQ(cap_.out.str(), "[FORMAT] " + (dir_ / "a.zevo").generic_string() + "\n[OK] " +
                                  (dir_ / "b.zevo").generic_string() +
                                  "\nZevo format: 1 formatted, 1 unchanged, 0 failed\n");
    cap_.out.str("");
    opts.format_check_only = true;
    // A second check proves the rewrite reached the disk: both files pass now.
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
    // Replacing the file at the link's own path would turn the link into a regular file and leave
    // real.zevo unformatted. The checks below therefore look at the link and at its target
    // separately.
    EXPECT_EQ(format_source_file(link, false), 1);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "if a then\n  b\nend\n");
}

}  // namespace
