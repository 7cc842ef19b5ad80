#pragma once
// What one bench invocation found, and the JSON report and Markdown summary
// written from it.

#include <sstream>
#include <string>
#include <string_view>

#include "tools/bench_metrics.h"

namespace ZevoPkg {

struct BenchOutcome {
    std::string name, version;  // manifest texts as written
    std::string main;           // below the package root, generic form
    bool jit_enabled = true;
    BenchMetrics interpreter, jit;  // jit stays zero when its run is skipped
    bool has_speedup = false;
    double speedup = 0;
    bool python_ran = false;
    std::string python_script;  // below the package root, generic form
    double python_ms = 0;
    std::string python_source;  // "avg_output" or "wall_clock"
    bool has_ratio = false;
    double ratio = 0;
};

// Safe in a Markdown table cell: backslash, bar and backtick get a
// backslash before them, CR and LF become blanks.
std::string markdown_escape(std::string_view text);

// `indent` blanks and "{", a member a line at indent + 2, the closing brace
// at `indent`, no final line break.
std::string bench_metrics_json(const BenchMetrics& metrics, int indent);
void bench_metrics_markdown_row(std::ostringstream& out, std::string_view label, const BenchMetrics& metrics);

// The "zevo.package.bench.v1" document and the summary, each ending in a
// line break.
std::string bench_report_json(const BenchOutcome& outcome);
std::string bench_summary_markdown(const BenchOutcome& outcome);

}  // namespace ZevoPkg
