/*
 * Renders a finished test run as JSON and as JUnit XML, both built as strings and written to disk
 * by the caller. Both take the counters from the summary and the details from the records, so the
 * two must describe the same run. The JSON shares its record format with the other source reports,
 * while free text in the XML is escaped and then stripped of what XML cannot hold.
 */
#include "tools/test_reports.h"

#include <cstdio>

#include "base/utf8_sequence.h"
#include "core/host_text.h"
#include "core/json_text.h"
#include "docs/html_text.h"
#include "tools/source_runs.h"

namespace ZevoPkg {

namespace {

// The UTF-8 bytes of U+FFFD.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// A character XML 1.0 allows: well-formed UTF-8 other than U+FFFE and U+FFFF.
std::size_t xml_char_length(std::string_view text, std::size_t i) {
    const std::size_t n = ZevoStd::utf8_sequence_length(text, i);
    // U+FFFE is EF BF BE and U+FFFF is EF BF BF. Both are well-formed UTF-8, so they need this
    // test of their own; length 0 marks them as not allowed.
    if (n == 3 && text.compare(i, 2, "\xEF\xBF") == 0 && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) return 0;
    return n;
}

// JUnit times are in seconds; three decimals keep every millisecond, so 1234 becomes "1.234" and 5
// becomes "0.005".
std::string seconds(std::int64_t ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(ms) / 1000.0);
    return buffer;
}

std::string xml(std::string_view text) { return xml_safe_text(html_escape(text)); }

}  // namespace

std::string xml_safe_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Control bytes are well-formed one-byte UTF-8, so the sequence test below would let them
        // through; they have to be caught first.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += kReplacement;
            ++i;
            continue;
        }
        const std::size_t n = xml_char_length(text, i);
        // Only one byte is skipped, so reading resumes at the very next one and good text after a
        // bad byte survives: FF 41 becomes U+FFFD and then "A".
        if (n == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    return out;
}

// "total" is the number of records, while "passed", "failed" and "ok" come from the summary; they
// agree only if the caller counted each record once.
std::string test_report_json(const TestRunSummary& run, const std::vector<PackageTestResult>& results) {
    std::string text = "{\n";
    text += "  \"schema\": \"zevo.package.test.v1\",\n";
    text += "  \"version\": 1,\n";
    text += "  \"engine\": " + json_quote(run.engine) + ",\n";
    text += std::string("  \"jit\": ") + (run.jit ? "true" : "false") + ",\n";
    text += std::string("  \"ok\": ") + (run.failed == 0 ? "true" : "false") + ",\n";
    text += "  \"total\": " + std::to_string(results.size()) + ",\n";
    text += "  \"passed\": " + std::to_string(run.passed) + ",\n";
    text += "  \"failed\": " + std::to_string(run.failed) + ",\n";
    text += "  \"tests\": [\n";
    text += file_record_lines(results);
    text += "  ]\n}\n";
    return text;
}

std::string test_report_junit(const TestRunSummary& run, const std::vector<PackageTestResult>& results) {
    std::int64_t total_ms = 0;
    // The sum of the single run times, so time spent between the engine runs is not in it.
    for (const PackageTestResult& r : results) total_ms += r.duration_ms;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<testsuite name=\"zevo\" tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
            std::to_string(run.failed) + "\" errors=\"0\" skipped=\"0\" time=\"" + seconds(total_ms) + "\">\n";
    text += "  <properties>\n";
    text += "    <property name=\"engine\" value=\"" + xml(run.engine) + "\"/>\n";
    text += std::string("    <property name=\"jit\" value=\"") + (run.jit ? "true" : "false") + "\"/>\n";
    text += "    <property name=\"passed\" value=\"" + std::to_string(run.passed) + "\"/>\n";
    text += "  </properties>\n";
    for (const PackageTestResult& r : results) {
        const std::string name = xml(path_to_generic_utf8(r.path));
        text += "  <testcase classname=\"zevo\" name=\"" + name + "\" file=\"" + name + "\" time=\"" +
                seconds(r.duration_ms) + "\">\n";
        // Escaped once and used up to twice: a failed test with output shows it in both <failure>
        // and <system-out>. A failed test without output still gets its <failure> element, with an
        // empty body.
        const std::string output = r.output.empty() ? std::string() : xml(r.output);
        // Any status but "pass" is shown as a failure, whereas the "failures" attribute above is
        // the summary's own count.
        if (r.status != "pass")
            text += "    <failure message=\"exit code " + std::to_string(r.exit_code) + "\">" + output + "</failure>\n";
        if (!r.output.empty()) text += "    <system-out>" + output + "</system-out>\n";
        text += "  </testcase>\n";
    }
    text += "</testsuite>\n";
    return text;
}

}  // namespace ZevoPkg
