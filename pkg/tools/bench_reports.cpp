/*
 * Turns a finished BenchOutcome into two texts, a JSON report and a Markdown summary. Both go by
 * the same flags in the outcome, so a figure that was not obtained shows as null in one and n/a in
 * the other instead of a misleading zero. Numbers pass through bench_json_number in both, which
 * keeps the figures identical across the two texts. The functions only build text from their
 * arguments; writing it to a file is up to the caller.
 */
#include "tools/bench_reports.h"

#include "core/json_text.h"

namespace ZevoPkg {

namespace {

// The flag decides, not the value: a ratio that was never computed still holds 0 and would read as
// a measured 0.000.
std::string number_or_null(bool available, double value) { return available ? bench_json_number(value) : "null"; }
std::string times_or_na(bool available, double value) { return available ? bench_json_number(value) + "x" : "n/a"; }

}  // namespace

std::string markdown_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // An unescaped bar would open a new cell: "a|b" comes out as "a\|b".
        if (c == '\\' || c == '|' || c == '`') {
            out += '\\';
            out += c;
        } else if (c == '\r' || c == '\n') {
            // A line break would end the table row. CR and LF are replaced one by one, so a CRLF
            // pair leaves two blanks.
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string bench_metrics_json(const BenchMetrics& m, int indent) {
    // indent must not be negative, since the cast would turn it into an enormous length.
    const std::string outer(static_cast<std::size_t>(indent), ' ');
    const std::string inner = outer + "  ";
    std::string text = outer + "{\n";
    text += inner + "\"parse_ms\": " + bench_json_number(m.parse_ms) + ",\n";
    text += inner + "\"typecheck_ms\": " + bench_json_number(m.typecheck_ms) + ",\n";
    text += inner + "\"compile_ms\": " + bench_json_number(m.compile_ms) + ",\n";
    text += inner + "\"execute_ms\": " + bench_json_number(m.execute_ms) + ",\n";
    text += inner + "\"total_ms\": " + bench_json_number(m.total_ms) + ",\n";
    text += inner + "\"bytecode\": " + std::to_string(m.bytecode) + "\n";
    // No line break follows the brace, which lets bench_report_json put its comma directly after
    // it.
    return text + outer + "}";
}

void bench_metrics_markdown_row(std::ostringstream& out, std::string_view label, const BenchMetrics& m) {
    // The seven cells follow the order of the heading row in bench_summary_markdown; a change to
    // one needs the same change in the other.
    out << "| " << markdown_escape(label) << " | " << bench_json_number(m.parse_ms) << " | "
        << bench_json_number(m.typecheck_ms) << " | " << bench_json_number(m.compile_ms) << " | "
        << bench_json_number(m.execute_ms) << " | " << bench_json_number(m.total_ms) << " | " << m.bytecode
        << " |\n";
}

std::string bench_report_json(const BenchOutcome& o) {
    std::string text = "{\n";
    text += "  \"schema\": \"zevo.package.bench.v1\",\n";
    text += "  \"package\": \"" + json_escape(o.name) + "\",\n";
    text += "  \"version\": \"" + json_escape(o.version) + "\",\n";
    text += "  \"main\": \"" + json_escape(o.main) + "\",\n";
    text += std::string("  \"jit_enabled\": ") + (o.jit_enabled ? "true" : "false") + ",\n";
    // The metrics object carries its own indent, hence the wide gap.
    text += "  \"interpreter\": " + bench_metrics_json(o.interpreter, 2) + ",\n";
    // With the JIT off, o.jit holds only default zeros, so null is written in place of timings
    // that were never taken.
    text += o.jit_enabled ? "  \"jit\": " + bench_metrics_json(o.jit, 2) + ",\n" : "  \"jit\": null,\n";
    text += "  \"speedup\": " + number_or_null(o.has_speedup, o.speedup) + ",\n";
    if (o.python_ran) {
        text += "  \"python\": {\n";
        text += "    \"script\": \"" + json_escape(o.python_script) + "\",\n";
        text += "    \"ms\": " + bench_json_number(o.python_ms) + ",\n";
        text += "    \"time_source\": \"" + json_escape(o.python_source) + "\"\n";
        text += "  },\n";
    } else {
        text += "  \"python\": null,\n";
    }
    // The last member, hence no comma; both Python branches above end with one, so the document
    // stays valid either way.
    text += "  \"zevo_faster_by_python\": " + number_or_null(o.has_ratio, o.ratio) + "\n";
    return text + "}\n";
}

std::string bench_summary_markdown(const BenchOutcome& o) {
    std::ostringstream out;
    out << "# Zevo Package Benchmark Summary\n\n";
    out << "| Field | Value |\n| --- | --- |\n";
    // The placeholder fills a cell that would otherwise be blank; the JSON report keeps the empty
    // text as it is.
    out << "| Package | " << (o.name.empty() ? "(unnamed)" : markdown_escape(o.name)) << " |\n";
    out << "| Version | " << (o.version.empty() ? "(unspecified)" : markdown_escape(o.version)) << " |\n";
    out << "| Main | `" << markdown_escape(o.main) << "` |\n";
    out << "| JIT enabled | " << (o.jit_enabled ? "yes" : "no") << " |\n";
    out << "| JIT speedup | " << times_or_na(o.has_speedup, o.speedup) << " |\n";
    // The extra line break ends the table, so the heading that follows is not taken as part of it.
    out << "| Zevo/Python ratio | " << times_or_na(o.has_ratio, o.ratio) << " |\n\n";
    out << "## Timings\n\n";
    out << "| Mode | Parse ms | TypeCheck ms | Compile ms | Execute ms | Total ms | Bytecode |\n";
    out << "| --- | ---: | ---: | ---: | ---: | ---: | ---: |\n";
    bench_metrics_markdown_row(out, "Interpreter", o.interpreter);
    if (o.jit_enabled) bench_metrics_markdown_row(out, "JIT", o.jit);
    out << "\n";
    if (o.python_ran) {
        out << "## Python Comparison\n\n";
        out << "| Script | Python ms | Source | Zevo faster by |\n| --- | ---: | --- | ---: |\n";
        // The ratio has its own flag, so this row can show a Python time next to n/a.
        out << "| `" << markdown_escape(o.python_script) << "` | " << bench_json_number(o.python_ms) << " | "
            << markdown_escape(o.python_source) << " | " << times_or_na(o.has_ratio, o.ratio) << " |\n";
    } else {
        out << "Python comparison was not run. Use `--python script.py` to include Python evidence.\n";
    }
    return out.str();
}

}  // namespace ZevoPkg
