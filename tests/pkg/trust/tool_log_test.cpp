// The tool audit log summary: how lines are read and counted, which events
// are shown, and the tool-log command with its report and gates.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "pkg_test_support.h"
#include "trust/tool_log.h"

namespace {

using namespace pkg_test;
using ZevoPkg::ToolLogSummary;

// Numbers the lines from 1 and passes blank ones on too, so an entry's line is its position in the
// log and not its rank among the events.
ToolLogSummary summarise(const std::vector<std::string>& lines) {
    ToolLogSummary summary;
    std::int32_t number = 0;
    for (const std::string& line : lines) ZevoPkg::add_tool_log_line(summary, line, ++number);
    return summary;
}

// Builds one log line without escaping anything, so tests can pass JSON escapes or raw bytes. A
// non-empty rest goes in behind the tool and must begin with a comma.
std::string event_line(const std::string& event, const std::string& tool, const std::string& rest = "") {
    return R"({"version":1,"event":")" + event + R"(","tool":")" + tool + "\"" + rest + "}";
}

// The numbers in the case rows below follow this order of fields.
struct LineCase {
    const char* name;
    std::vector<std::string> lines;
    std::size_t events, malformed, bad, approval_required, token_configured;
};

// The counters are separate. A policy_denied line with an empty tool and both flags true gives 0,
// 1, 0, 1, 1: no event and no bad event, but one malformed line and one for each flag.
TEST(PkgToolLogReader, CountsLinesByKind) {
    // The reader does not validate a line as a whole: stray commas pass as long as event and tool
    // are found, while valid JSON without a tool is malformed.
    const std::vector<LineCase> cases = {
        {"blank lines are nothing", {"", "   ", "\t \t", "\r"}, 0, 0, 0, 0, 0},
        {"event and tool make an event", {event_line("executed", "http_get")}, 1, 0, 0, 0, 0},
        {"an empty tool is malformed but its flags count",
         {event_line("policy_denied", "", R"(,"approvalRequired":true,"approvalTokenConfigured":true)")},
         0, 1, 0, 1, 1},
        {"a line that is no JSON is malformed", {"not json at all", "{\"event\":\"executed\"}"}, 0, 2, 0, 0, 0},
        {"broken JSON with both members is accepted", {R"({"event":"executed","tool":"shell",,,)"}, 1, 0, 0, 0, 0},
        {"the three bad kinds, exactly",
         {event_line("policy_denied", "a"), event_line("approval_denied", "a"), event_line("execution_failed", "a"),
          event_line("Policy_Denied", "a"), event_line("EXECUTION_FAILED", "a"), event_line("policy_denied ", "a")},
         6, 0, 3, 0, 0},
        {"flags are counted only when true",
         {event_line("executed", "a", R"(,"approvalRequired":false,"approvalTokenConfigured":true)"),
          event_line("executed", "a", R"(,"approvalRequired":"true")")},
         2, 0, 0, 0, 1},
    };
    for (const LineCase& c : cases) {
        const ToolLogSummary s = summarise(c.lines);
        EXPECT_EQ(s.events.size(), c.events) << c.name;
        EXPECT_EQ(s.malformed_lines, c.malformed) << c.name;
        EXPECT_EQ(s.bad_events, c.bad) << c.name;
        EXPECT_EQ(s.approval_required_events, c.approval_required) << c.name;
        EXPECT_EQ(s.approval_token_configured_events, c.token_configured) << c.name;
    }
}

TEST(PkgToolLogReader, ReadsTheMembersOfALine) {
    // A carriage return stays in the line and disturbs no reader; escapes
    // are undone; the first occurrence of a key wins.
    const ToolLogSummary s = summarise(
        {"", R"({"ts":"2026-01-02T03:04:05Z","event":"executed","tool":"http_get","target":"https://h/a\"b",)"
             R"("reason":"tab\there","line":12.5,"approvalRequired":true,"event":"policy_denied"})"
             "\r",
         event_line("executed", "http_get", R"(,"line":99999999999)"), event_line("executed", "x", R"(,"line":-4)")});
    ASSERT_EQ(s.events.size(), 3u);
    const ZevoPkg::ToolLogEntry& e = s.events[0];
    // line is the position in the log, while source_line comes from the "line" member of the
    // record.
    EXPECT_EQ(e.line, 2);
    // The fraction of 12.5 is dropped.
    EXPECT_EQ(e.source_line, 12);
    EXPECT_EQ(e.ts, "2026-01-02T03:04:05Z");
    EXPECT_EQ(e.event, "executed");
    EXPECT_EQ(e.tool, "http_get");
    EXPECT_EQ(e.target, "https://h/a\"b");
    EXPECT_EQ(e.reason, "tab\there");
    EXPECT_TRUE(e.approval_required);
    EXPECT_FALSE(e.approval_token_configured);
    // A number beyond 32 bits and a negative one both become 0, the same value a record without a
    // "line" member gets.
    EXPECT_EQ(s.events[1].source_line, 0);
    EXPECT_EQ(s.events[2].source_line, 0);
    // The second "event" member of the first record must not show up here as policy_denied.
    EXPECT_EQ(s.event_counts, (ZevoPkg::ToolLogCounts{{"executed", 3}}));
    EXPECT_EQ(s.tool_counts, (ZevoPkg::ToolLogCounts{{"http_get", 2}, {"x", 1}}));
}

// The target is 4 MiB long. No time limit is checked; a reader whose cost grew with the square of
// the length would show up as a test that hardly ends.
TEST(PkgToolLogReader, LongLinesAreReadInOnePass) {
    const std::string target(4 << 20, 'a');
    const ToolLogSummary s = summarise({event_line("executed", "http_get", ",\"target\":\"" + target + "\"")});
    ASSERT_EQ(s.events.size(), 1u);
    // Compares sizes so that a failure does not print megabytes of text.
    EXPECT_EQ(s.events[0].target.size(), target.size());
}

// Names, targets and reasons come from the log, so from whoever wrote a
// spec: none of them may add a line to the summary or reach the terminal
// as a control sequence.
TEST(PkgToolLogReader, TheTextSummaryEscapesControlBytes) {
    // The reader turns the JSON escapes in these raw strings into real control bytes, which the
    // summary then has to make visible. The literal "sh\xff" is split because the e of "ell" is a
    // hex digit and would otherwise join the escape.
    const ToolLogSummary s = summarise({
        event_line("executed", R"(shell\nrecent:\n  forged policy_allowed x)",
                   R"(,"ts":"t\u001b[2J","target":"a\u0007b\u00ff\u009bc","reason":"one\r\ntwo\tthree")"),
        event_line("policy_denied", "sh\xff" "ell", R"(,"target":"\u001b]0;title\u0007")"),
    });
    // A tail of 8 exceeds the two events, so both appear under recent.
    const std::string text = ZevoPkg::tool_log_text(s, "log.jsonl", 8);
    // Bytes from 0x80 up pass here because they may belong to a UTF-8 character; the C1 control is
    // checked separately below. The cast matters where char is signed, since such bytes would
    // compare as negative.
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (b >= 0x20 && b != 0x7F)) << "control byte " << int(b) << " in:\n" << text;
    }
    // Six header lines, by_event with two entries, by_tool with two and recent with two make 6 + 3
    // + 3 + 3 = 15. A line break let through from the log would raise the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15) << text;
    // In this raw string \n is a backslash and an n, which is how the summary must print it.
    EXPECT_NE(text.find(R"(  shell\nrecent:\n  forged policy_allowed x: 1)"), std::string::npos) << text;
    // A lone 0xFF is not valid UTF-8, so it is shown as an escape, unlike the two-byte ÿ checked
    // below.
    EXPECT_NE(text.find("  sh\\xffell: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(  t\x1b[2J executed shell\nrecent:)"), std::string::npos) << text;
    // ÿ is a character; U+009B is a C1 control, the terminal's CSI.
    EXPECT_NE(text.find(R"( target=a\x07b)" "\xc3\xbf" R"(\xc2\x9bc reason=one\r\ntwo\tthree)"), std::string::npos)
        << text;
    // Left raw, these bytes would be the sequence that sets the terminal's window title.
    EXPECT_NE(text.find(R"(target=\x1b]0;title\x07)"), std::string::npos) << text;
}

TEST(PkgToolLogReader, RecentEventsAreTheTail) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 20; ++i) lines.push_back(event_line("executed", "t" + std::to_string(i)));
    const ToolLogSummary s = summarise(lines);
    // With 20 lines a tail of 8 starts at 20 - 8 + 1 = 13. A tail larger than the log gives the
    // whole log, and zero or less gives nothing, so first is unused there.
    const struct {
        int tail;
        int first, count;
    } cases[] = {{8, 13, 8}, {0, 0, 0}, {-3, 0, 0}, {1, 20, 1}, {20, 1, 20}, {500, 1, 20}};
    for (const auto& c : cases) {
        const std::vector<ZevoPkg::ToolLogEntry> recent = ZevoPkg::recent_tool_events(s, c.tail);
        ASSERT_EQ(recent.size(), static_cast<std::size_t>(c.count)) << c.tail;
        // Also fixes the order: oldest first.
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(recent[i].line, c.first + i) << c.tail;
    }
}

// The indent is that of the closing brace, and members stand two spaces deeper. An empty object
// has no line break, so the same indent ends up between its braces; the report of a log without
// events shows this form.
TEST(PkgToolLogReader, CountObjects) {
    std::ostringstream empty, two;
    ZevoPkg::write_tool_log_json_object(empty, {}, "  ");
    ZevoPkg::write_tool_log_json_object(two, {{"a\"b", 2}, {"c", 10}}, "  ");
    EXPECT_EQ(empty.str(), "{  }");
    EXPECT_EQ(two.str(), "{\n    \"a\\\"b\": 2,\n    \"c\": 10\n  }");
}

// gtest builds a new fixture object for each test, so each one starts with its own scratch folder.
class PkgToolLogCommand : public ::testing::Test {
protected:
    // Runs the command in the scratch folder, which is why the tests can use relative paths for
    // logs and reports.
    PkgRun run(const std::vector<std::string>& words) {
        std::vector<std::string> args = {"tool-log"};
        args.insert(args.end(), words.begin(), words.end());
        return run_zevopkg(s_.root(), args);
    }
    Scratch s_;
};

TEST_F(PkgToolLogCommand, SummaryAndReport) {
    s_.write("logs/audit.jsonl",
             event_line("policy_allowed", "http_get", R"(,"ts":"t1","target":"https://a/x","line":3)") + "\n\n" +
                 event_line("policy_denied", "shell", R"(,"reason":"no \"rm\"","approvalRequired":true)") + "\n" +
                 event_line("executed", "http_get", R"(,"ts":"t3","approvalTokenConfigured":true)") + "\n");
    // The tail limits only the recent events; the counts still cover all three records.
    const PkgRun r = run({"logs/audit.jsonl", "--tail", "2", "--json", "out/r.json"});
    // A denied event alone does not fail the run. The report says the same, with passed and
    // denied_or_failed both true.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // A missing time is shown as <no-ts>, while an empty target or reason is left out. There is no
    // malformed_lines row, since that count is zero.
    EXPECT_EQ(r.out,
              "Zevo tool audit log\n"
              "file: logs/audit.jsonl\n"
              "events: 3\n"
              "denied_or_failed: 1\n"
              "approval_required_events: 1\n"
              "approval_token_configured_events: 1\n"
              "by_event:\n"
              "  executed: 1\n"
              "  policy_allowed: 1\n"
              "  policy_denied: 1\n"
              "by_tool:\n"
              "  http_get: 2\n"
              "  shell: 1\n"
              "recent:\n"
              "  <no-ts> policy_denied shell reason=no \"rm\"\n"
              "  t3 executed http_get\n"
              "[OK] tool-log report written: out/r.json\n");
    // Unlike the text, the report keeps empty members and writes a missing source line as 0, so
    // the entries have the same shape.
    EXPECT_EQ(s_.read("out/r.json"),
              "{\n"
              "  \"schema\": \"zevo.tool_log.summary.v1\",\n"
              "  \"passed\": true,\n"
              "  \"log\": \"logs/audit.jsonl\",\n"
              "  \"event_count\": 3,\n"
              "  \"bad_event_count\": 1,\n"
              "  \"denied_or_failed\": true,\n"
              "  \"malformed\": false,\n"
              "  \"malformed_lines\": 0,\n"
              "  \"fail_on_denied\": false,\n"
              "  \"tail\": 2,\n"
              "  \"approval_required_events\": 1,\n"
              "  \"approval_token_configured_events\": 1,\n"
              "  \"counts\": {\n"
              "    \"executed\": 1,\n"
              "    \"policy_allowed\": 1,\n"
              "    \"policy_denied\": 1\n"
              "  },\n"
              "  \"tool_counts\": {\n"
              "    \"http_get\": 2,\n"
              "    \"shell\": 1\n"
              "  },\n"
              "  \"recent_events\": [\n"
              "    {\"line\":3,\"source_line\":0,\"ts\":\"\",\"event\":\"policy_denied\",\"tool\":\"shell\","
              "\"target\":\"\",\"reason\":\"no \\\"rm\\\"\",\"approval_required\":true,"
              "\"approval_token_configured\":false},\n"
              "    {\"line\":4,\"source_line\":0,\"ts\":\"t3\",\"event\":\"executed\",\"tool\":\"http_get\","
              "\"target\":\"\",\"reason\":\"\",\"approval_required\":false,\"approval_token_configured\":true}\n"
              "  ]\n"
              "}\n");

    // The default tail shows all three, the first with its target.
    const PkgRun all = run({"logs/audit.jsonl"});
    EXPECT_NE(all.out.find("recent:\n  t1 policy_allowed http_get target=https://a/x\n  <no-ts>"), std::string::npos)
        << all.out;
}

TEST_F(PkgToolLogCommand, DeniedEventsFailOnlyWhenAsked) {
    s_.write("a.jsonl", event_line("policy_denied", "http_get") + "\n");
    const PkgRun plain = run({"a.jsonl"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    // Both spellings set the same gate, and the report knows it only as fail_on_denied. The report
    // is written before the command fails, so it can still be read afterwards.
    for (const std::string flag : {"--fail-on-denied", "--fail-on-blocked"}) {
        const PkgRun r = run({"a.jsonl", flag, "--json=r.json"});
        EXPECT_EQ(r.status, 1) << flag;
        EXPECT_EQ(r.err, "[error] tool audit log contains denied or failed events\n") << flag;
        EXPECT_NE(r.out.find("[OK] tool-log report written: r.json\n"), std::string::npos) << flag;
        const std::string report = s_.read("r.json");
        EXPECT_NE(report.find("\"passed\": false,"), std::string::npos) << flag;
        EXPECT_NE(report.find("\"fail_on_denied\": true,"), std::string::npos) << flag;
    }
    // Another letter case is no denial.
    s_.write("b.jsonl", event_line("Policy_Denied", "http_get") + "\n");
    EXPECT_EQ(run({"b.jsonl", "--fail-on-denied"}).status, 0);
}

// Malformed lines fail the run without any flag. The only line here lacks a tool.
TEST_F(PkgToolLogCommand, MalformedLinesFailAfterTheReport) {
    s_.write("m.jsonl", "{\"event\":\"executed\"}\n");
    const PkgRun r = run({"m.jsonl", "--tail", "0", "--json", "r.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[error] tool audit log contains malformed lines\n");
    // The malformed_lines row appears because its count is not zero. With a tail of 0 the recent
    // heading is dropped as well.
    EXPECT_EQ(r.out,
              "Zevo tool audit log\nfile: m.jsonl\nevents: 0\ndenied_or_failed: 0\napproval_required_events: 0\n"
              "approval_token_configured_events: 0\nmalformed_lines: 1\nby_event:\nby_tool:\n"
              "[OK] tool-log report written: r.json\n");
    // The empty event list still breaks the line between its brackets, unlike the empty count
    // objects.
    EXPECT_EQ(s_.read("r.json"),
              "{\n  \"schema\": \"zevo.tool_log.summary.v1\",\n  \"passed\": false,\n  \"log\": \"m.jsonl\",\n"
              "  \"event_count\": 0,\n  \"bad_event_count\": 0,\n  \"denied_or_failed\": false,\n"
              "  \"malformed\": true,\n  \"malformed_lines\": 1,\n  \"fail_on_denied\": false,\n  \"tail\": 0,\n"
              "  \"approval_required_events\": 0,\n  \"approval_token_configured_events\": 0,\n"
              "  \"counts\": {  },\n  \"tool_counts\": {  },\n  \"recent_events\": [\n  ]\n}\n");
    // Without a report the failure comes right after the summary.
    const PkgRun bare = run({"m.jsonl"});
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.err, "[error] tool audit log contains malformed lines\n");
}

// No events means nothing was denied, so the gate passes. The recent heading is missing although
// the default tail is in force.
TEST_F(PkgToolLogCommand, EmptyLogPasses) {
    s_.write("e.jsonl", "");
    const PkgRun r = run({"e.jsonl", "--fail-on-denied"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Zevo tool audit log\nfile: e.jsonl\nevents: 0\ndenied_or_failed: 0\napproval_required_events: 0\n"
              "approval_token_configured_events: 0\nby_event:\nby_tool:\n");
}

TEST_F(PkgToolLogCommand, WordsAndInputErrors) {
    s_.write("e.jsonl", event_line("executed", "a") + "\n");
    // The usage text goes to standard output in both uses; only the status tells a missing log
    // argument, 1, from a request for help, 0.
    const std::string usage =
        "Usage:\n  zevopkg tool-log <tool-audit.jsonl> [--tail n] [--fail-on-denied] [--json report.json]\n";
    // Help wins even when a --tail without a value follows. e.jsonl exists, so the errors in its
    // rows come from the options. 99999999999 does not fit in 32 bits and counts as no integer,
    // and a folder is reported like a missing file.
    const struct {
        std::vector<std::string> words;
        int status;
        std::string out, err;
    } cases[] = {
        {{}, 1, usage, ""},
        {{"--help"}, 0, usage, ""},
        {{"-h", "--tail"}, 0, usage, ""},
        {{"e.jsonl", "--tail"}, 1, "", "[error] --tail requires a value\n"},
        {{"e.jsonl", "--tail", "x"}, 1, "", "[error] --tail requires an integer\n"},
        {{"e.jsonl", "--tail="}, 1, "", "[error] --tail requires an integer\n"},
        {{"e.jsonl", "--tail", "99999999999"}, 1, "", "[error] --tail requires an integer\n"},
        {{"e.jsonl", "--json"}, 1, "", "[error] tool-log --json requires an output path\n"},
        {{"e.jsonl", "--json="}, 1, "", "[error] tool-log --json requires an output path\n"},
        {{"e.jsonl", "--verbose"}, 1, "", "[error] unknown tool-log option: --verbose\n"},
        {{"missing.jsonl"}, 1, "", "[error] tool audit log not found: missing.jsonl\n"},
        {{"."}, 1, "", "[error] tool audit log not found: .\n"},
    };
    for (const auto& c : cases) {
        const PkgRun r = run(c.words);
        // The first case has no words, and back() must not be called on an empty vector.
        const std::string label = c.words.empty() ? "(none)" : c.words.back();
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.out, c.out) << label;
        EXPECT_EQ(r.err, c.err) << label;
    }
    // A tail is read from the integer it begins with; a negative one is 0.
    for (const std::string tail : {"--tail=1x", "--tail=+1"}) {
        // Reading stops at the first character that is not part of the number, so 1x gives 1, and
        // a leading plus sign is accepted.
        const PkgRun r = run({"e.jsonl", tail, "--json", "t.json"});
        EXPECT_EQ(r.status, 0) << tail;
        EXPECT_NE(s_.read("t.json").find("\"tail\": 1,"), std::string::npos) << tail;
    }
    // A report that cannot be written fails after the summary.
    const PkgRun unwritable = run({"e.jsonl", "--json", "e.jsonl/r.json"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "[error] failed to write tool-log JSON report: e.jsonl/r.json\n");
    // A search from the end limited to position 0 tests for a prefix.
    EXPECT_EQ(unwritable.out.rfind("Zevo tool audit log\n", 0), 0u);
    const PkgRun negative = run({"e.jsonl", "--tail", "-5", "--json", "t.json"});
    // The report shows the tail as 0, not as the -5 that was given.
    EXPECT_EQ(negative.out.find("recent:"), std::string::npos);
    EXPECT_NE(s_.read("t.json").find("\"tail\": 0,"), std::string::npos);
}

}  // namespace
