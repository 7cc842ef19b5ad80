// What bench reads back from the engine and from Python, the numbers it
// accepts and writes, and its two reports.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/bench_metrics.h"
#include "tools/bench_python.h"
#include "tools/bench_reports.h"

namespace {

using namespace ZevoPkg;

// The block as the engine prints it.
std::string block(const std::string& parse, const std::string& total, const std::string& bytecode_line) {
    // TypeCheck, Compile and Execute are fixed, while parse and total arrive as text so that a
    // case can hand in something malformed such as "6." or "1e3". The bytecode line is passed
    // whole, with its newline, or left out by passing an empty string. The total need not be the
    // sum of the parts.
    return "\n=== JIT Benchmark Results ===\n  Parse:     " + parse + " ms\n  TypeCheck: 0.5 ms\n  Compile:   1 ms\n"
           "  Execute:   2.25 ms\n  ----------------------------\n  Total:     " + total + " ms\n" + bytecode_line +
           "============================\n";
}

// Each label is searched for on its own through the whole output, so a line printed by the script
// can supply one value and the engine's block the others.
TEST(PkgBenchMetrics, ReadsTheFirstMatchOfEachLabel) {
    struct Case {
        std::string label, output;
        // True when all five times were read. The bytecode count does not matter for it: a block
        // without that line is complete with a count of 0.
        bool complete;
        double parse, total;
        int bytecode;
    };
    // In the third row the script's "Parse: 3" comes before the block's 9 and wins, while the
    // total 12.75 still comes from the block. A number stops at the first character that does not
    // fit, so 1e3 reads as 1 and "6." as 6. A count too large for int is held at 2147483647, but a
    // time too large for double counts as missing and leaves the result incomplete.
    const std::vector<Case> cases = {
        {"the engine's block", block("3.5", "7.25", "  Bytecode:  42 instructions\n"), true, 3.5, 7.25, 42},
        {"no bytecode line", block("3.5", "7.25", ""), true, 3.5, 7.25, 0},
        {"a script line first", "Parse: 3\n" + block("9", "12.75", "  Bytecode:  1 instructions\n"), true, 3, 12.75,
         1},
        // A sign, an exponent or the unit is not part of the number.
        {"exponent cut", block("1e3", "2.5e1", ""), true, 1, 2.5, 0},
        {"no blank after the colon", "Parse:3\n" + block("4", "5", ""), true, 4, 5, 0},
        {"a sign is no number", block("-3", "5", ""), false, 0, 5, 0},
        {"fraction needs digits", block("6.", "5.x", ""), true, 6, 5, 0},
        {"total missing", "Parse: 1\nTypeCheck: 1\nCompile: 1\nExecute: 1\nBytecode: 9\n", false, 1, 0, 9},
        {"nothing", "hello\n", false, 0, 0, 0},
        {"a count past 32 bits", block("1", "1", "  Bytecode:  99999999999 instructions\n"), true, 1, 1,
         2147483647},
        {"digits past the double range", block("1", std::string(400, '9'), ""), false, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const BenchMetrics m = parse_bench_metrics(c.output);
        EXPECT_EQ(m.complete, c.complete) << c.label;
        // Exact comparison of doubles works here because the expected values, such as 3.5, 7.25
        // and 12.75, have exact binary forms.
        EXPECT_EQ(m.parse_ms, c.parse) << c.label;
        EXPECT_EQ(m.total_ms, c.total) << c.label;
        EXPECT_EQ(m.bytecode, c.bytecode) << c.label;
    }
    // The table compares only parse and total, so the three fixed times of the block are checked
    // once here.
    const BenchMetrics m = parse_bench_metrics(block("3.5", "7.25", ""));
    EXPECT_EQ(m.typecheck_ms, 0.5);
    EXPECT_EQ(m.compile_ms, 1);
    EXPECT_EQ(m.execute_ms, 2.25);
}

TEST(PkgBenchMetrics, NumbersInAndOut) {
    // Three decimals are written whatever the size of the value, with rounding: 2/3 gives 0.667
    // and 4 gives 4.000. No exponent appears, even for 1234567.25.
    const std::vector<std::pair<double, std::string>> written = {
        {0, "0.000"}, {1.5, "1.500"}, {4, "4.000"}, {2.0 / 3.0, "0.667"}, {1234567.25, "1234567.250"}, {-2.5, "-2.500"}};
    for (const auto& [value, text] : written) EXPECT_EQ(bench_json_number(value), text) << text;

    struct Read {
        std::string text;
        bool ok;
        double value;
    };
    // The text must be used up to its end: leading blanks, a plus sign, an exponent and
    // hexadecimal (0x10 is 16) pass, while a trailing blank or letter is refused. NaN is refused
    // in each spelling listed. The last row needs the explicit length 2, since a plain literal
    // would end at the zero byte and read as a valid "1".
    const std::vector<Read> reads = {
        {"2", true, 2},    {"1.25", true, 1.25}, {"  3", true, 3},  {"+4", true, 4},    {"-0.5", true, -0.5},
        {"1e1", true, 10}, {"0x10", true, 16},   {"", false, 0},    {"2x", false, 0},   {"2 ", false, 0},
        {"x", false, 0},   {"nan", false, 0},    {"NAN", false, 0}, {"-nan", false, 0}, {std::string("1\0", 2), false, 0},
    };
    for (const Read& r : reads) {
        // A value that no row expects from parsing, so the check below also shows that refused
        // text leaves the caller's variable untouched.
        double value = -99;
        EXPECT_EQ(parse_double_arg(r.text, value), r.ok) << r.text;
        EXPECT_EQ(value, r.ok ? r.value : -99) << r.text;
    }
    double value = 0;
    // Infinity is accepted where nan is not, so a caller that needs a finite number has to check
    // for that itself.
    ASSERT_TRUE(parse_double_arg("inf", value));
    EXPECT_TRUE(std::isinf(value));
}

TEST(PkgBenchPython, AverageLineAndCandidates) {
    struct Case {
        std::string output;
        bool found;
        double ms;
    };
    // Case and most blanks do not matter, but the unit does: the line ending in "1.5 s" is passed
    // over and the later "3 ms" is taken. "4. ms" finds nothing, because digits must follow the
    // point and the unit must come right after the number.
    const std::vector<Case> cases = {
        {"AVG (10 runs): 4.5 ms\n", true, 4.5},
        {"warmup\navg(3runs):12ms\n", true, 12},
        {"Avg ( 10 Runs ) :  7.25  MS", false, 0},  // no blank allowed before the colon
        {"Avg ( 10 Runs ):  7.25  MS", true, 7.25},
        {"avg (10 runs): 1.5 s\navg (2 runs): 3 ms\n", true, 3},
        {"avg (x runs): 1 ms", false, 0},
        {"avg (10 runs): 4. ms", false, 0},
        {"done in 4.5 ms\n", false, 0},
    };
    for (const Case& c : cases) {
        // Stays at -1 when no line fits, which shows that the output argument is written only on
        // success.
        double ms = -1;
        EXPECT_EQ(python_average_ms(c.output, ms), c.found) << c.output;
        EXPECT_EQ(ms, c.found ? c.ms : -1) << c.output;
    }

    const std::string here = std::filesystem::current_path().string();
    // A candidate without a slash or backslash is split at blanks, so "py  -3 " gives two words
    // and no empty ones. One with a separator is a single path, blanks included, and a relative
    // path is joined to the current folder. An empty candidate or one with a line break yields no
    // words at all.
    const std::vector<std::pair<std::string, std::vector<std::string>>> words = {
        {"python3", {"python3"}},
        {"py -3", {"py", "-3"}},
        {"py  -3 ", {"py", "-3"}},
        {"/opt/my python/bin/python3", {"/opt/my python/bin/python3"}},
        {"C:\\Py thon\\python.exe", {"C:\\Py thon\\python.exe"}},
        {"venv/bin/python", {here + "/venv/bin/python"}},
        {"", {}},
        {"python3\n-c", {}},
        {"python3\r", {}},
    };
    for (const auto& [candidate, argv] : words) EXPECT_EQ(python_candidate_words(candidate), argv) << candidate;
}

// Builds a complete set of timings whose parts add up to the total. The 1.25 is the fixed type
// check of 0.25 plus the compile time of 1, so metrics(2, 10, 42) gets an execute time of 6.75.
BenchMetrics metrics(double parse, double total, int bytecode) {
    BenchMetrics m;
    m.parse_ms = parse;
    m.typecheck_ms = 0.25;
    m.compile_ms = 1;
    m.execute_ms = total - parse - 1.25;
    m.total_ms = total;
    m.bytecode = bytecode;
    m.complete = true;
    return m;
}

TEST(PkgBenchReports, BothRunsAndPython) {
    BenchOutcome o;
    o.name = "demo \"x\"";
    o.version = "1.0.0";
    o.main = "src/main.zevo";
    o.interpreter = metrics(2, 10, 42);
    o.jit = metrics(0.5, 2.5, 42);
    // Speedup and ratio each come with a flag that says whether the number is present. The values
    // fit the timings: 10 / 2.5 is 4 for the interpreter against the JIT, and 4.5 / 2.5 is 1.8 for
    // Python against the JIT.
    o.has_speedup = true;
    o.speedup = 4;
    o.python_ran = true;
    o.python_script = "bench/b.py";
    o.python_ms = 4.5;
    o.python_source = "avg_output";
    o.has_ratio = true;
    o.ratio = 1.8;
    // The whole text is compared, so field order, three decimals and the three blanks after
    // "interpreter": and "jit": are all part of what is fixed here. The quotes in the name must
    // come out escaped.
    EXPECT_EQ(bench_report_json(o),
              "{\n"
              "  \"schema\": \"zevo.package.bench.v1\",\n"
              "  \"package\": \"demo \\\"x\\\"\",\n"
              "  \"version\": \"1.0.0\",\n"
              "  \"main\": \"src/main.zevo\",\n"
              "  \"jit_enabled\": true,\n"
              "  \"interpreter\":   {\n"
              "    \"parse_ms\": 2.000,\n"
              "    \"typecheck_ms\": 0.250,\n"
              "    \"compile_ms\": 1.000,\n"
              "    \"execute_ms\": 6.750,\n"
              "    \"total_ms\": 10.000,\n"
              "    \"bytecode\": 42\n"
              "  },\n"
              "  \"jit\":   {\n"
              "    \"parse_ms\": 0.500,\n"
              "    \"typecheck_ms\": 0.250,\n"
              "    \"compile_ms\": 1.000,\n"
              "    \"execute_ms\": 0.750,\n"
              "    \"total_ms\": 2.500,\n"
              "    \"bytecode\": 42\n"
              "  },\n"
              "  \"speedup\": 4.000,\n"
              "  \"python\": {\n"
              "    \"script\": \"bench/b.py\",\n"
              "    \"ms\": 4.500,\n"
              "    \"time_source\": \"avg_output\"\n"
              "  },\n"
              "  \"zevo_faster_by_python\": 1.800\n"
              "}\n");
    // The same outcome as a table: the quotes in the name need no escape here, and the two factors
    // carry an x.
    EXPECT_EQ(bench_summary_markdown(o),
              "# Zevo Package Benchmark Summary\n"
              "\n"
              "| Field | Value |\n"
              "| --- | --- |\n"
              "| Package | demo \"x\" |\n"
              "| Version | 1.0.0 |\n"
              "| Main | `src/main.zevo` |\n"
              "| JIT enabled | yes |\n"
              "| JIT speedup | 4.000x |\n"
              "| Zevo/Python ratio | 1.800x |\n"
              "\n"
              "## Timings\n"
              "\n"
              "| Mode | Parse ms | TypeCheck ms | Compile ms | Execute ms | Total ms | Bytecode |\n"
              "| --- | ---: | ---: | ---: | ---: | ---: | ---: |\n"
              "| Interpreter | 2.000 | 0.250 | 1.000 | 6.750 | 10.000 | 42 |\n"
              "| JIT | 0.500 | 0.250 | 1.000 | 0.750 | 2.500 | 42 |\n"
              "\n"
              "## Python Comparison\n"
              "\n"
              "| Script | Python ms | Source | Zevo faster by |\n"
              "| --- | ---: | --- | ---: |\n"
              "| `bench/b.py` | 4.500 | avg_output | 1.800x |\n");
}

TEST(PkgBenchReports, InterpreterOnlyUnnamedAndEscaped) {
    BenchOutcome o;
    // Holds the characters that the two formats treat differently: a pipe, a backtick and a
    // backslash.
    o.main = "a|b`c\\d.zevo";
    o.jit_enabled = false;
    o.interpreter = metrics(1, 3, 7);
    const std::string json = bench_report_json(o);
    // JSON doubles only the backslash and leaves pipe and backtick alone. Unset name and version
    // stay as empty strings rather than being dropped.
    EXPECT_NE(json.find("  \"package\": \"\",\n  \"version\": \"\",\n  \"main\": \"a|b`c\\\\d.zevo\",\n"
                        "  \"jit_enabled\": false,\n"),
              std::string::npos)
        << json;
    // Parts that did not run are written as null, so a reader finds the same top-level keys as in
    // a full report.
    EXPECT_TRUE(json.ends_with("    \"bytecode\": 7\n  },\n  \"jit\": null,\n  \"speedup\": null,\n"
                               "  \"python\": null,\n  \"zevo_faster_by_python\": null\n}\n"))
        << json;
    const std::string md = bench_summary_markdown(o);
    // Markdown escapes all three characters and puts a placeholder where the name or version is
    // empty, unlike the JSON.
    EXPECT_NE(md.find("| Package | (unnamed) |\n| Version | (unspecified) |\n| Main | `a\\|b\\`c\\\\d.zevo` |\n"
                      "| JIT enabled | no |\n| JIT speedup | n/a |\n| Zevo/Python ratio | n/a |\n"),
              std::string::npos)
        << md;
    EXPECT_TRUE(md.ends_with("| Interpreter | 1.000 | 0.250 | 1.000 | 0.750 | 3.000 | 7 |\n\n"
                             "Python comparison was not run. Use `--python script.py` to include Python "
                             "evidence.\n"))
        << md;
    // Carriage return and newline each become one blank, so the pair leaves two; a raw line break
    // would end the table row.
    EXPECT_EQ(markdown_escape("a\r\nb|c"), "a  b\\|c");
}

}  // namespace
