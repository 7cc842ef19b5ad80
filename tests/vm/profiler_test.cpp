/*
 * Checks the profiler that counts calls, arithmetic and branches per instruction position and
 * turns the counts into a text report and JSON. The tests feed events through the `record_`
 * methods and then compare whole reports, or look at single call sites where the rule concerns
 * stored state. A report also needs the chunk, because a site stores only its position and the
 * operation name is looked up in the code. The last fixture writes the JSON to disk and covers
 * replacement, failure, devices and links.
 */
#include "vm/profiler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bytecode/chunk.h"
#include "vm/gc.h"
#include "vm/objects.h"

namespace {

// An operation's place in the list becomes its instruction position, so the `ip` values used when
// recording must match this order. The other instruction arguments are the same for every entry.
JitChunk chunk_of(std::initializer_list<JitOp> ops) {
    JitChunk chunk;
    for (JitOp op : ops) chunk.code.emplace_back(op, 0, 0, 0, 0, -1, 1);
    return chunk;
}

// Calls `f` n times; with n equal to zero nothing is recorded, which the boundary cases rely on.
void repeat(int n, auto&& f) {
    for (int i = 0; i < n; ++i) f();
}

TEST(Profiler, EmptyProfile) {
    Profiler p;
    JitChunk chunk;
    // Sections without sites disappear from the text report, whereas the JSON keeps them as empty
    // arrays.
    EXPECT_EQ(p.text_report(chunk),
              "\n=== Zevo Runtime Profile Report ===\n"
              "Summary\n"
              "  Call sites: 0\n"
              "  Arithmetic sites: 0\n"
              "  Branch sites: 0\n"
              "  Monomorphic call sites: 0\n"
              "  Polymorphic call sites: 0\n"
              "  Pure-number arithmetic sites: 0\n\n");
    EXPECT_EQ(p.to_json(chunk),
              "{\n"
              "  \"summary\": {\n"
              "    \"call_sites\": 0,\n"
              "    \"arithmetic_sites\": 0,\n"
              "    \"branch_sites\": 0,\n"
              "    \"monomorphic_call_sites\": 0,\n"
              "    \"polymorphic_call_sites\": 0,\n"
              "    \"pure_number_arithmetic_sites\": 0\n"
              "  },\n"
              "  \"calls\": [],\n"
              "  \"arithmetic\": [],\n"
              "  \"branches\": []\n"
              "}\n");
}

// One profile touching every verdict, the direction rule, padding and the
// operation names, checked whole in both forms.
class ProfilerGolden : public ::testing::Test {
protected:
    void SetUp() override {
        // ip 0 ADD, 1 SUB, 2 MUL, 3 DIV, 4 MOD, 5 NEG, 6 CMP_LT
        chunk = chunk_of({JitOp::ADD, JitOp::SUB, JitOp::MUL, JitOp::DIV, JitOp::MOD, JitOp::NEG, JitOp::CMP_LT});
        repeat(100, [&] { p.record_call(12, "fib"); });
        // Three calls with two different targets make the site polymorphic. The stored callee
        // stays `f`, the first name seen.
        p.record_call(20, "f");
        p.record_call(20, "g");
        p.record_call(20, "f");
        // 95 number pairs out of 100 give a mostly numeric site, while the 90 out of 100 recorded
        // next fall on the boundary and count as mixed.
        repeat(95, [&] { p.record_arith(0, true); });
        repeat(5, [&] { p.record_arith(0, false); });
        repeat(90, [&] { p.record_arith(1, true); });
        repeat(10, [&] { p.record_arith(1, false); });
        repeat(7, [&] { p.record_arith(5, true); });
        p.record_arith(6, false);        // OP_20 with no number pair
        p.record_arith(123456, true);    // beyond the code
        repeat(3, [&] { p.record_branch(40, true); });
        p.record_branch(40, false);
        // An even split is reported as not taken, because the taken side must be strictly larger
        // to give the direction.
        repeat(2, [&] { p.record_branch(41, true); });
        repeat(2, [&] { p.record_branch(41, false); });
        // Two of three not taken gives 66.7% in the text and 66.67 in the JSON: the bias is the
        // share of the larger side.
        repeat(2, [&] { p.record_branch(42, false); });
        p.record_branch(42, true);
    }
    // GoogleTest builds a new fixture object for each test, so both forms start from the same
    // counts and neither sees the other's records.
    Profiler p;
    JitChunk chunk;
};

TEST_F(ProfilerGolden, TextReport) {
    // Sites are ordered by count, largest first, and in this sample equal counts appear in order
    // of position, as with 0 and 1 or 40 and 41. Positions are padded to five characters; 123456
    // is longer and simply takes more room.
    EXPECT_EQ(p.text_report(chunk),
              "\n=== Zevo Runtime Profile Report ===\n"
              "Summary\n"
              "  Call sites: 2\n"
              "  Arithmetic sites: 5\n"
              "  Branch sites: 3\n"
              "  Monomorphic call sites: 1\n"
              "  Polymorphic call sites: 1\n"
              "  Pure-number arithmetic sites: 2\n"
              "\n"
              "Hot Call Sites (top 2)\n"
              "  ip=   12  calls=     100  mono:fib\n"
              "  ip=   20  calls=       3  poly:2 targets\n"
              "\n"
              "Arithmetic Type Feedback (top 5)\n"
              "  ip=    0  op=     ADD  execs=     100  mostly-num 95%\n"
              "  ip=    1  op=     SUB  execs=     100  mixed\n"
              "  ip=    5  op=     NEG  execs=       7  num-only JIT candidate\n"
              "  ip=    6  op=   OP_20  execs=       1  mixed\n"
              "  ip=123456  op=       ?  execs=       1  num-only JIT candidate\n"
              "\n"
              "Branch Feedback (top 3)\n"
              "  ip=   40  total=       4  taken=       3  not_taken=       1  bias=75.0% taken\n"
              "  ip=   41  total=       4  taken=       2  not_taken=       2  bias=50.0% not-taken\n"
              "  ip=   42  total=       3  taken=       1  not_taken=       2  bias=66.7% not-taken\n"
              "\n");
}

TEST_F(ProfilerGolden, Json) {
    // The JSON gives plain numbers where the text gives verdicts. A branch entry has no direction,
    // so a reader has to compare `taken` with `not_taken`.
    EXPECT_EQ(p.to_json(chunk),
              "{\n"
              "  \"summary\": {\n"
              "    \"call_sites\": 2,\n"
              "    \"arithmetic_sites\": 5,\n"
              "    \"branch_sites\": 3,\n"
              "    \"monomorphic_call_sites\": 1,\n"
              "    \"polymorphic_call_sites\": 1,\n"
              "    \"pure_number_arithmetic_sites\": 2\n"
              "  },\n"
              "  \"calls\": [\n"
              "    {\"ip\":12,\"call_count\":100,\"monomorphic\":true,\"callee\":\"fib\",\"target_count\":1},\n"
              "    {\"ip\":20,\"call_count\":3,\"monomorphic\":false,\"callee\":\"f\",\"target_count\":2}\n"
              "  ],\n"
              "  \"arithmetic\": [\n"
              "    {\"ip\":0,\"op\":\"ADD\",\"total\":100,\"num_num\":95,\"other\":5,\"mono_percent\":95.00},\n"
              "    {\"ip\":1,\"op\":\"SUB\",\"total\":100,\"num_num\":90,\"other\":10,\"mono_percent\":90.00},\n"
              "    {\"ip\":5,\"op\":\"NEG\",\"total\":7,\"num_num\":7,\"other\":0,\"mono_percent\":100.00},\n"
              "    {\"ip\":6,\"op\":\"OP_20\",\"total\":1,\"num_num\":0,\"other\":1,\"mono_percent\":0.00},\n"
              "    {\"ip\":123456,\"op\":\"?\",\"total\":1,\"num_num\":1,\"other\":0,\"mono_percent\":100.00}\n"
              "  ],\n"
              "  \"branches\": [\n"
              "    {\"ip\":40,\"total\":4,\"taken\":3,\"not_taken\":1,\"bias_percent\":75.00},\n"
              "    {\"ip\":41,\"total\":4,\"taken\":2,\"not_taken\":2,\"bias_percent\":50.00},\n"
              "    {\"ip\":42,\"total\":3,\"taken\":1,\"not_taken\":2,\"bias_percent\":66.67}\n"
              "  ]\n"
              "}\n");
}

TEST(Profiler, CallSiteCallees) {
    Profiler p;
    // A first empty name gives way to the next without losing the mark.
    p.record_call(1, "");
    // The empty name still counts as a target, hence two targets at a site that is marked
    // monomorphic.
    p.record_call(1, "f");
    EXPECT_TRUE(p.calls[1].monomorphic);
    EXPECT_EQ(p.calls[1].callee, "f");
    EXPECT_EQ(p.calls[1].targets.size(), 2u);
    // Once polymorphic, always polymorphic.
    p.record_call(2, "f");
    p.record_call(2, "g");
    p.record_call(2, "f");
    p.record_call(2, "f");
    EXPECT_FALSE(p.calls[2].monomorphic);
    // The callee remains the first name seen, and the counts per target go on growing after the
    // site has turned polymorphic: `f` three times and `g` once make four.
    EXPECT_EQ(p.calls[2].callee, "f");
    EXPECT_EQ(p.calls[2].count, 4u);
    EXPECT_EQ(p.calls[2].targets.at("f"), 3u);
}

TEST(Profiler, MostlyNumberBoundary) {
    // The share must be above 90%: 91 of 100 passes and 90 of 100 does not. The percentage is cut,
    // not rounded, so 999 of 1000 shows as 99%. One operation without a number pair is enough to
    // lose the number-only verdict.
    struct Case {
        int num, other;
        const char* verdict;
    } cases[] = {
        {91, 9, "mostly-num 91%"}, {90, 10, "mixed"}, {999, 1, "mostly-num 99%"},
        {0, 3, "mixed"},           {1, 0, "num-only JIT candidate"},
    };
    JitChunk chunk = chunk_of({JitOp::MUL});
    for (const Case& c : cases) {
        // Every case records at position 0, so each needs a fresh profiler or the counts would add
        // up.
        Profiler p;
        repeat(c.num, [&] { p.record_arith(0, true); });
        repeat(c.other, [&] { p.record_arith(0, false); });
        std::string text = p.text_report(chunk);
        // The two spaces before and the newline after make sure that the verdict fills the whole
        // last column and is not part of a longer text.
        EXPECT_NE(text.find(std::string("  ") + c.verdict + "\n"), std::string::npos) << text;
    }
}

TEST(Profiler, TopTenPerSectionLargestFirst) {
    Profiler p;
    JitChunk chunk;
    // Site n gets n + 1 events of each kind. Site 10 therefore leads with 11, and site 0 with a
    // single event is the one cut from the top ten.
    for (int site = 0; site < 11; ++site) {
        repeat(site + 1, [&] { p.record_call(static_cast<std::uint64_t>(site), "f"); });
        repeat(site + 1, [&] { p.record_arith(static_cast<std::uint64_t>(site), true); });
        repeat(site + 1, [&] { p.record_branch(static_cast<std::uint64_t>(site), true); });
    }
    std::string text = p.text_report(chunk);
    for (const char* heading : {"Hot Call Sites (top 10)\n", "Arithmetic Type Feedback (top 10)\n", "Branch Feedback (top 10)\n"}) {
        std::size_t at = text.find(heading);
        ASSERT_NE(at, std::string::npos) << heading;
        // Reading starts right after the heading, and the blank line that closes a section ends
        // the loop.
        std::istringstream lines(text.substr(at + std::string(heading).size()));
        std::string line;
        int n = 0;
        int expected_ip = 10;
        while (std::getline(lines, line) && !line.empty()) {
            ++n;
            char buf[24];
            std::snprintf(buf, sizeof buf, "  ip=%5d  ", expected_ip--);
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test. The expected position falls from 10 to 1.
            EXPECT_EQ(line.rfind(buf, 0), 0u) << line;
        }
        EXPECT_EQ(n, 10) << heading;
    }
    // The summary counts all eleven sites, including the one the section leaves out.
    EXPECT_NE(text.find("  Call sites: 11\n"), std::string::npos);
    // The JSON keeps every site.
    std::string json = p.to_json(chunk);
    std::size_t count = 0;
    // Each entry opens with its `ip` key, so counting that text counts entries: 11 sites in 3
    // sections make 33. Moving on by one keeps the search from finding the same match again.
    for (std::size_t at = json.find("{\"ip\":"); at != std::string::npos; at = json.find("{\"ip\":", at + 1)) ++count;
    EXPECT_EQ(count, 33u);
}

TEST(Profiler, CalleeEscapedInJsonRawInText) {
    Profiler p;
    // The hexadecimal escape ends before `g` because that is no hexadecimal digit; a letter from a
    // to f there would become part of the escape.
    p.record_call(3, "a\"b\\c\nd\te\rf\x01g");
    JitChunk chunk;
    EXPECT_NE(p.to_json(chunk).find("\"callee\":\"a\\\"b\\\\c\\nd\\te\\rf\x01g\""), std::string::npos);
    // The text report prints the name as it is, so a newline in a callee really does break the
    // line.
    EXPECT_NE(p.text_report(chunk).find("mono:a\"b\\c\nd\te\rf\x01g\n"), std::string::npos);
}

TEST(Profiler, MethodCallLabels) {
    GCInstance* point = GC::allocate<GCInstance>(std::string("Point"));
    GCInstance* bare = GC::allocate<GCInstance>();
    // An instance is labelled with its class name, which is empty for one created without a name.
    // Arrays and dictionaries have fixed labels, and the other receivers tried here, a string
    // among them, share the question mark.
    struct Case {
        Value receiver;
        const char* label;
    } cases[] = {
        {Value::object(point), "Point.area"},
        {Value::object(bare), ".area"},
        {Value::object(GC::allocate<GCArray>()), "[array].area"},
        {Value::object(GC::allocate<GCDict>()), "[dict].area"},
        {Value::string("s"), "[?].area"},
        {Value::number(1), "[?].area"},
        {Value::nil(), "[?].area"},
    };
    for (const Case& c : cases) EXPECT_EQ(Profiler::method_label(c.receiver, "area"), c.label);
    // This test has no fixture to empty the shared heap, so it frees its own objects before the
    // next test runs.
    GC::shutdown();
}

class ProfilerFile : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/zevo_profiler_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(ProfilerFile, WritesTheJsonAndReportsFailure) {
    Profiler p;
    JitChunk chunk = chunk_of({JitOp::ADD});
    p.record_arith(0, true);
    const std::string path = (dir / "out.json").string();
    {
        // The inner scope closes the stream, so the old text is on disk before the report replaces
        // it. It is longer than a few bytes so that a tail left behind would show in the
        // comparison.
        std::ofstream old(path);
        old << "an older and much longer report that must not survive in any part\n";
    }
    ASSERT_TRUE(p.write_json(path, chunk));
    // Opened in binary mode so that the comparison is byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), p.to_json(chunk));

    // The parent folder does not exist. Writing must fail and must not create the folder as a side
    // effect.
    const std::string missing = (dir / "no_such_dir" / "out.json").string();
    EXPECT_FALSE(p.write_json(missing, chunk));
    EXPECT_FALSE(std::filesystem::exists(dir / "no_such_dir"));
    EXPECT_FALSE(p.write_json(dir.string(), chunk));  // a folder is no file
    // A device is written in place, not renamed over.
    EXPECT_TRUE(p.write_json("/dev/null", chunk));
    // Only the report is left in the folder: no temporary behind.
    std::size_t entries = 0;
    // Counted after the failed attempts as well as the successful ones, so a leftover from any of
    // them would raise the number above one.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u);

    // A link is written through, and stays a link.
    const auto link = dir / "link.json";
    std::filesystem::create_symlink(path, link);
    // The extra record changes the report, so content left from the first write could not pass for
    // the new one.
    p.record_arith(0, false);
    ASSERT_TRUE(p.write_json(link.string(), chunk));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // Reads the target by its own path, which shows that the data went to the file behind the
    // link.
    std::ifstream again(path, std::ios::binary);
    std::stringstream now;
    now << again.rdbuf();
    EXPECT_EQ(now.str(), p.to_json(chunk));
}

}  // namespace
