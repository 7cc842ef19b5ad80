// zevopkg docs: the source scan, the report lookup, the three files against
// golden copies and the docs command with its report.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "docs/docs_command.h"
#include "docs/docs_inputs.h"
#include "template_test_support.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::InFolder;
using pkg_test::PkgRun;
using pkg_test::read_file;
using pkg_test::run_entry;
using pkg_test::Scratch;

// Goes into the fixture as the approval token; the full-package test then searches the three
// generated files for it and expects no hit.
const char* const kSecret = "tok-S3cr3t-value";

// A package with every input the generator reads. Reports come in the three
// ways the lookup allows: tests explicitly, quality by manifest key, audit
// as a candidate file.
void write_full_fixture(const Scratch& s) {
    // The two report keys hold paths relative to the package folder, so bench/bench.json means
    // demo/bench/bench.json below.
    s.write("demo/zevo.pkg.json",
            "{\n  \"name\": \"demo\",\n  \"version\": \"1.4.0\",\n  \"bench_report\": \"bench/bench.json\",\n"
            "  \"quality_report\": \"artifacts/q.json\"\n}\n");
    // The source mixes CRLF line ends, HTML special characters inside a string, a constant bound
    // to a call, a constant inside a class and a stray "end)" in an enum. The golden files depend
    // on this exact text, so an edit here means regenerating them.
    s.write("demo/src/app.zevo",
            "LIMIT is 10\r\nGREETING is \"a <b> & 'c'\"\r\nDERIVED is compute()\r\n"
            "func add(a, b) -> int do\r\n  return a + b\r\nend\r\n"
            "class Point extends Base do\r\n  INNER is 1\r\n  func norm() do\r\n    x\r\n  end\r\nend\r\n"
            "enum Color do\r\nend)\r\nend\r\nAFTER is true\r\n");
    s.write("demo/lib/util.zevo", "func audit(x) do\n  x\nend\nfunc nodo(x)\n");
    s.write("demo/zevo.tools.json",
            "{\n  \"tools\": [\"http.get\", \"fs.read\"],\n  \"url_prefixes\": [\"https://api.example.test/\"],\n"
            "  \"http_methods\": [\"GET\"],\n  \"allowed_headers\": [\"Accept\"],\n"
            "  \"required_headers\": {\"X-Client\": \"zevo\"},\n  \"max_body_bytes\": 1048576.9,\n"
            "  \"max_timeout\": 60,\n  \"allow_shell\": false,\n  \"command_prefixes\": [\"git status\"],\n"
            "  \"approval\": true,\n  \"approval_token\": \"" +
                std::string(kSecret) + "\",\n  \"approval_message\": \"ask first\"\n}\n");
    s.write("demo/zevo.plugins.json",
            "{\n  \"sandbox\": \"strict\",\n  \"manifests\": [\"plugins/a.json\"],\n  \"allowed_exports\": [],\n"
            "  \"exports\": [\"scale\"],\n  \"host_capabilities\": [\"log\"],\n  \"max_memory_bytes\": 65536,\n"
            "  \"max_call_ms\": 250.7\n}\n");
    s.write("demo/bench/bench.json", "{\"schema\": \"zevo.package.bench.v1\", \"speedup\": 2.5, \"zevo_faster_by_python\": 1.25}");
    // There is no "total" field here, whereas the test-report.json that a later test adds does
    // have one.
    s.write("demo/artifacts/ci-test.json",
            "{\"schema\": \"zevo.package.test.v1\", \"ok\": false, \"passed\": 4, \"failed\": 1, \"jit\": true}");
    // Of these four records ReportReadsTheWrittenFiles expects two to be counted as findings.
    // Adding or changing a record therefore affects that number as well as the golden copies.
    s.write("demo/artifacts/audit-report.json",
            "{\"passed\": false, \"findings\": [\n"
            "  {\"kind\": \"tool_policy\", \"message\": \"shell <off>\", \"file\": \"zevo.tools.json\", \"line\": 3.7},\n"
            "  {\"kind\": \"\", \"message\": \"\", \"file\": \"x.zevo\", \"line\": 1},\n"
            "  {\"kind\": \"\", \"message\": \"loose end\"},\n"
            "  {\"kind\": \"nested\", \"detail\": {\"a\": 1}, \"message\": \"never matched\"}\n]}");
    s.write("demo/artifacts/q.json",
            "{\"score\": 87.9, \"possible\": 100, \"grade\": \"B\", \"passed\": true, \"warnings\": 2, \"errors\": 0}");
}

// Compares generated text with its stored copy. When ZEVO_UPDATE_GOLDEN is set, to whatever value,
// the copy is overwritten first, so the comparison that follows reads what was just written.
void expect_golden(const std::string& name, const std::string& actual) {
    if (std::getenv("ZEVO_UPDATE_GOLDEN") != nullptr) {
        fs::create_directories(pkg_test::golden_path(name).parent_path());
        // The stream is a temporary that closes at the end of this statement, which puts the bytes
        // on disk before golden() reads the file back.
        std::ofstream(pkg_test::golden_path(name), std::ios::binary) << actual;
    }
    EXPECT_EQ(actual, pkg_test::golden(name)) << name;
}

// A relative root with the pipelines' own report path: the report is read
// from where it lies, not from demo/demo/...
TEST(PkgDocs, FullPackageMatchesGoldenFiles) {
    Scratch s;
    write_full_fixture(s);
    InFolder in(s.root());
    fs::path index;
    ASSERT_TRUE(ZevoPkg::generate_package_docs("demo", "demo/site", index, {}, {}, "demo/artifacts/ci-test.json"));
    EXPECT_EQ(index, fs::path("demo/site/index.html"));
    for (const char* file : {"api.json", "search-index.json", "index.html"}) {
        const std::string text = s.read(std::string("demo/site/") + file);
        expect_golden(std::string("docs_full/") + file, text);
        // This check stands apart from the golden comparison because an update run would accept a
        // leaked token into the golden copy and still compare equal; the search fails even then.
        EXPECT_EQ(text.find(kSecret), std::string::npos) << file;
    }
    // The policy JSON is shown in the page with its quotes HTML-escaped. The key stays visible
    // while its value is replaced.
    EXPECT_NE(s.read("demo/site/index.html").find("&quot;approval_token&quot;: &quot;[REDACTED]&quot;"), std::string::npos);
}

// With a manifest and nothing else, the search index still has entries: 34 standard library
// modules plus 525 of their symbols make the 559 expected below, while the package adds no symbols
// of its own.
TEST(PkgDocs, EmptyPackageCommandAndReport) {
    Scratch s;
    s.write("zevo.pkg.json", "{\"name\": \"empty\", \"version\": \"0.1.0\"}\n");
    InFolder in(s.root());
    // No output folder is named, so the files land in docs, and the folder of the report path,
    // out, does not exist beforehand.
    const PkgRun r = run_entry({"docs", "--json", "out/docs.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[OK] docs report written: out/docs.json\n[OK] generated docs at docs/index.html\n");
    for (const char* file : {"api.json", "search-index.json", "index.html"})
        expect_golden(std::string("docs_empty/") + file, s.read(std::string("docs/") + file));

    const std::string report = s.read("out/docs.json");
    // Reads one top-level field as raw text. The search text wraps the key in 7 characters, a line
    // feed, two spaces and a quote before it and a quote, colon and space after it, hence the 7
    // added to the key length. The value runs to the end of its line and so keeps its trailing
    // comma; the type counts, expected without one, close the object.
    const auto field = [&](const std::string& key) {
        const std::size_t at = report.find("\n  \"" + key + "\": ");
        if (at == std::string::npos) return std::string("<missing>");
        const std::size_t begin = at + key.size() + 7;
        return report.substr(begin, report.find('\n', begin) - begin);
    };
    // The three byte counts are compared with the sizes on disk, so they hold without fixed
    // numbers when the page or the library catalogue changes.
    EXPECT_EQ(field("index_bytes"), std::to_string(fs::file_size(s.root() / "docs/index.html")) + ",");
    EXPECT_EQ(field("api_bytes"), std::to_string(fs::file_size(s.root() / "docs/api.json")) + ",");
    EXPECT_EQ(field("search_index_bytes"), std::to_string(fs::file_size(s.root() / "docs/search-index.json")) + ",");
    EXPECT_EQ(field("symbol_count"), "0,");
    EXPECT_EQ(field("search_entry_count"), "559,");
    EXPECT_EQ(field("test_ok"), "null,");
    EXPECT_EQ(field("audit_present"), "false,");
    EXPECT_EQ(field("search_entry_type_counts"), "{\"stdlib_module\": 34, \"stdlib_symbol\": 525}");
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the report's opening lines.
    EXPECT_EQ(report.rfind("{\n  \"schema\": \"zevo.package.docs.v1\",\n  \"package\": \"empty\",\n", 0), 0u);
}

// Presence is a plain substring test over api.json, and the sections are
// read back from the written files.
TEST(PkgDocs, ReportReadsTheWrittenFiles) {
    Scratch s;
    write_full_fixture(s);
    // This report stands beside the fixture's ci-test.json and has to win: it is written later,
    // and its name comes first among the candidates should both times be equal. That is why the
    // report below says test_ok true and a total of 9, not the fixture's failing run.
    s.write("demo/artifacts/test-report.json", "{\"ok\": true, \"total\": 9, \"passed\": 9, \"failed\": 0}");
    InFolder in(s.root() / "demo");
    ASSERT_EQ(run_entry({"docs", "site", "--json=r.json"}).status, 0);
    const std::string report = s.read("demo/r.json");
    // The quality score of 87.9 is cut to 87, not rounded. The audit adds three search entries
    // although it counts two findings, and the type counts are listed in alphabetical order.
    for (const char* line :
         {"\"out_dir\": \"site\",", "\"index\": \"site/index.html\",", "\"symbol_count\": 9,",
          "\"tool_policy_present\": true,", "\"audit_present\": true,", "\"test_ok\": true,", "\"test_total\": 9,",
          "\"audit_passed\": false,", "\"audit_finding_count\": 2,", "\"quality_passed\": true,",
          "\"quality_score\": 87,", "\"tool_policy_search_entry_count\": 14,", "\"plugin_policy_search_entry_count\": 7,",
          "\"audit_search_entry_count\": 3,",
          "\"search_entry_type_counts\": {\"audit\": 3, \"benchmark\": 1, \"plugin_policy\": 7, \"quality\": 1, "
          "\"stdlib_module\": 34, \"stdlib_symbol\": 525, \"symbol\": 9, \"test\": 1, \"tool_policy\": 14}"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;

    // A function named audit is enough for "audit_present".
    s.write("fn/zevo.pkg.json", "{\"name\": \"a\"}");
    s.write("fn/main.zevo", "func audit() do\nend\n");
    InFolder in2(s.root() / "fn");
    ASSERT_EQ(run_entry({"docs", "--json", "r.json"}).status, 0);
    const std::string r2 = s.read("fn/r.json");
    // Presence comes from the name alone, so it can be true while the outcome is null and the
    // finding count 0. The manifest has no version, and 0.0.0 takes its place.
    for (const char* line : {"\"audit_present\": true,", "\"audit_passed\": null,", "\"audit_finding_count\": 0,",
                             "\"version\": \"0.0.0\","})
        EXPECT_NE(r2.find(line), std::string::npos) << line;
}

// Help wins over surplus arguments: "--help a b" prints the usage with status 0, where "a b" alone
// is an error. An unknown word such as -x is taken as the output folder, so the last case writes
// into a folder of that name.
TEST(PkgDocs, CommandOptions) {
    Scratch s;
    InFolder in(s.root());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"docs", "a", "b"}, 1, "", "[error] docs accepts one output directory and optional --json\n"},
        {{"docs", "--json"}, 1, "", "[error] docs --json requires an output path\n"},
        {{"docs", "--json="}, 1, "", "[error] docs --json requires an output path\n"},
        {{"docs", "--help", "a", "b"}, 0, "Usage: zevopkg docs [outdir] [--json report.json]\n", ""},
        {{"docs", "-h"}, 0, "Usage: zevopkg docs [outdir] [--json report.json]\n", ""},
        {{"docs", "-x", "--json", ""}, 0, "[OK] generated docs at -x/index.html\n", ""},
    };
    for (const Case& c : cases) {
        const PkgRun r = run_entry(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
    }
    // The one case that generates anything names its own folder, so a docs folder here would mean
    // that a help or error case had gone on to write files.
    EXPECT_FALSE(fs::exists(s.root() / "docs"));
}

TEST(PkgDocs, SourceScan) {
    // The last case has a string and a function name of 1 << 20 characters, that is 1048576 each.
    // Both symbols must come back, the name in full, so very long lines are neither dropped nor
    // cut.
    struct Case {
        std::string source;
        std::vector<std::string> symbols;  // kind name line
    } cases[] = {
        {"func add(a, b) -> int do\nfunc add2(a, b)\n", {"function add 1"}},
        {"class Point extends Base do\n  func m() do\n  end\n  C is 1\nend\nC2 is 2\n",
         {"class Point 1", "function m 2", "constant C2 6"}},
        {"enum Color do\nend)\nK is 1\nend\nK2 is -3.5\n", {"enum Color 1", "constant K2 5"}},
        {"end\nend\nA is \"x\\\"y\"\nB is nil\nC is compute()\nD is false\n", {"constant A 3", "constant B 4", "constant D 6"}},
        {"while x do\r\n  E is 1\r\nend\r\nF is 2\r\nstruct S do\r\n", {"constant F 4", "struct S 5"}},
        {"X is \"" + std::string(1 << 20, 'a') + "\"\nfunc " + std::string(1 << 20, 'f') + "(x) do\n",
         {"constant X 1", "function " + std::string(1 << 20, 'f') + " 2"}},
    };
    for (const Case& c : cases) {
        Scratch s;
        // Each case gets a fresh folder holding this one file, so nothing from an earlier case can
        // appear in the result.
        s.write("m.zevo", c.source);
        std::vector<std::string> got;
        for (const ZevoPkg::PackageDocSymbol& sym : ZevoPkg::scan_package_doc_symbols(s.root())) {
            got.push_back(sym.kind + " " + sym.name + " " + std::to_string(sym.line));
            // The symbol's file is relative to the scanned folder, without the scratch path.
            EXPECT_EQ(sym.file, fs::path("m.zevo"));
        }
        // The label is cut to 60 characters because the last source is more than two million
        // characters long.
        EXPECT_EQ(got, c.symbols) << c.source.substr(0, 60);
    }
}

// Candidate files with set modification times: explicit path, manifest key,
// then the newest non-empty candidate, the earlier one on a tie.
TEST(PkgDocs, ReportLookup) {
    using namespace std::chrono_literals;
    // File::candidate is an index into this list, and its order decides ties: with entries 1 and 2
    // both 10 seconds old, artifacts/ci-test.json is expected. Reordering the list breaks the
    // cases below.
    const std::vector<std::string> candidates = {"artifacts/test-report.json", "artifacts/ci-test.json",
                                                 "artifacts/release-test.json", "zevo-test-report.json"};
    struct File {
        int candidate;
        int age;  // seconds before now
        bool empty;
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        // The explicit path is relative to the working folder and so begins with pkg/, while the
        // manifest key and the expected result are relative to the package. An empty expected
        // value means that no report is found.
        std::string explicit_path, manifest_key, expected;
    } cases[] = {
        {"newest wins", {{0, 30, false}, {1, 20, false}, {3, 10, false}}, "", "", "zevo-test-report.json"},
        {"tie keeps the earlier", {{1, 10, false}, {2, 10, false}}, "", "", "artifacts/ci-test.json"},
        {"empty newest falls through", {{0, 30, false}, {2, 5, true}}, "", "", "artifacts/test-report.json"},
        {"none counts", {{0, 5, true}}, "", "", ""},
        {"explicit wins", {{2, 50, false}, {3, 1, false}}, "pkg/artifacts/release-test.json", "", "artifacts/release-test.json"},
        {"empty explicit falls to the key", {{0, 1, true}, {3, 5, false}}, "pkg/artifacts/test-report.json",
         "mine.json", "mine.json"},
        {"missing key falls to candidates", {{1, 1, false}}, "", "nothere.json", "artifacts/ci-test.json"},
    };
    // An empty file is passed over however new it is. In "empty newest falls through"
    // release-test.json is 5 seconds old but has no bytes, so test-report.json at 30 seconds is
    // chosen; an empty explicit file likewise hands over to the manifest key.
    for (const Case& c : cases) {
        Scratch s;
        // The clock is read once per case. Two files with the same age then get the identical
        // time, which the tie case needs.
        const auto now = fs::file_time_type::clock::now();
        const std::string text = "{\"ok\": true, \"total\": 3.7}";
        std::string manifest = "{\"name\": \"p\"";
        if (!c.manifest_key.empty()) {
            manifest += ", \"test_report\": \"" + c.manifest_key + "\"";
            // mine.json is written whatever the key says, so the key nothere.json names a file
            // that does not exist and the lookup has to move on to the candidates.
            s.write("pkg/mine.json", text);
        }
        s.write("pkg/zevo.pkg.json", manifest + "}");
        for (const File& f : c.files) {
            const fs::path p = s.write("pkg/" + candidates[f.candidate], f.empty ? "" : text);
            // The time is set after the write, since writing the file would set it to the present
            // again.
            fs::last_write_time(p, now - std::chrono::seconds(f.age));
        }
        InFolder in(s.root());
        const ZevoPkg::PackageDocInputs got = ZevoPkg::gather_package_doc_inputs("pkg", {}, {}, c.explicit_path);
        EXPECT_EQ(got.tests.found, !c.expected.empty()) << c.name;
        EXPECT_EQ(got.tests.report.generic_string(), c.expected) << c.name;
        if (got.tests.found) {
            // The fraction survives at this stage: the total is kept as 3.7 and not cut to an
            // integer.
            EXPECT_EQ(got.tests.total, 3.7) << c.name;
        }
    }
}

// An audit record the matcher gives up on is counted, and the records
// after it are still read; the report says how many were left out. (An
// unclosed text of backslashes backtracks without end: long subjects alone
// no longer make the matcher give up.)
TEST(PkgDocs, RecordsTooComplexToScanAreCounted) {
    Scratch s;
    s.write("pkg/zevo.pkg.json", "{\"name\": \"p\", \"version\": \"1.0.0\"}");
    s.write("pkg/artifacts/audit-report.json",
            "{\"passed\": false, \"findings\": [\n  {\"kind\": \"" + std::string(400, '\\') +
                "},\n"
                "  {\"kind\": \"tool_policy\", \"message\": \"after it\", \"line\": 2}\n]}");
    InFolder in(s.root() / "pkg");
    const ZevoPkg::PackageDocInputs got = ZevoPkg::gather_package_doc_inputs(".", {}, {}, {});
    // The size is asserted first because the next line indexes the list. One finding is left of
    // two records, and the one given up on shows up in unscanned_lines.
    ASSERT_EQ(got.audit.findings.size(), 1u);
    EXPECT_EQ(got.audit.findings[0].message, "after it");
    EXPECT_EQ(got.unscanned_lines, 1u);

    // The same package through the command: a skipped record does not make it fail, but it is
    // announced in the output and again as a number in the report.
    const PkgRun r = run_entry({"docs", "--json", "r.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[info] 1 line(s) too complex to scan were left out of the docs\n"), std::string::npos)
        << r.out;
    EXPECT_NE(s.read("pkg/r.json").find("\n  \"unscanned_line_count\": 1,\n"), std::string::npos);
}

TEST(PkgDocs, TextReaders) {
    // The first two count, since a space before the colon is allowed. "types" is another name, and
    // the last "type" has no colon after it.
    EXPECT_EQ(ZevoPkg::json_field_occurrences("{\"type\": 1, \"type\" :2, \"types\": 3, \"type\"}", "type"), 2u);
    // Here the spacing matters: the first and third have one space after the colon and count, the
    // second has none and does not, which gives 2.
    EXPECT_EQ(ZevoPkg::json_string_field_value_occurrences("\"type\": \"a\", \"type\":\"a\", \"type\": \"a\"", "type", "a"),
              2u);
    Scratch s;
    // A folder and a missing path both give 0 instead of an error.
    EXPECT_EQ(ZevoPkg::file_size_or_zero(s.root()), 0u);
    EXPECT_EQ(ZevoPkg::file_size_or_zero(s.root() / "missing"), 0u);
    EXPECT_EQ(ZevoPkg::file_size_or_zero(s.write("f", "abc")), 3u);
}

}  // namespace

namespace {

// The real page in headless Chromium (Selenium from Debian): the tables
// render, the search box filters all three and shows each "no match" row.
TEST(PkgDocs, PageSearchInHeadlessChromium) {
    Scratch s;
    write_full_fixture(s);
    InFolder in(s.root());
    fs::path index;
    ASSERT_TRUE(ZevoPkg::generate_package_docs("demo", "demo/site", index, {}, {}, {}));
    const fs::path shots = fs::path(ZEVOPKG_TEST_ARTIFACT_DIR);
    fs::create_directories(shots);
    const fs::path shot = shots / "docs_page_json_parse.png";
    // The screenshot folder outlives the scratch folder, so a picture from an earlier run is
    // removed first. Without this the final existence check could pass on an old file.
    fs::remove(shot);
    const fs::path log = s.root() / "browser.log";
    // The index path is relative to the scratch folder and is made absolute for the browser
    // script. Each path is quoted for the shell, and both output streams go to the log.
    const std::string command = "/usr/bin/python3 " + pkg_test::single_quoted(std::string(ZEVOPKG_TEST_DIR) +
                                                                              "/docs/docs_page_browser.py") +
                                " " + pkg_test::single_quoted(fs::absolute(index).string()) + " " +
                                pkg_test::single_quoted(shot.string()) + " >" +
                                pkg_test::single_quoted(log.string()) + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << read_file(log);
    // The log also holds the error stream, so even a warning printed next to "ok" fails the test.
    EXPECT_EQ(read_file(log), "ok\n");
    EXPECT_TRUE(fs::exists(shot));
}

}  // namespace
