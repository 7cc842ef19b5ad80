#include "tools/bench_metrics.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/text.h"

namespace ZevoPkg {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Where the digits after "<label>:\s+" begin, for the first place that has
// them; npos when none does. White space and digits never overlap, so the
// first place that fits is the leftmost match.
std::size_t labelled_digits(std::string_view text, std::string_view label) {
    for (std::size_t at = text.find(label); at != std::string_view::npos; at = text.find(label, at + 1)) {
        std::size_t p = at + label.size();
        if (p >= text.size() || text[p] != ':') continue;
        const std::size_t blanks = ++p;
        while (p < text.size() && is_space_byte(text[p])) ++p;
        if (p == blanks || p >= text.size() || !is_digit(text[p])) continue;
        return p;
    }
    return std::string_view::npos;
}

}  // namespace

bool parse_bench_number(std::string_view text, std::string_view label, double& value) {
    const std::size_t p = labelled_digits(text, label);
    if (p == std::string_view::npos) return false;
    const std::string_view digits = text.substr(p, decimal_length(text, p));
    double parsed = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // Digits beyond the double range would make "inf" in a JSON report.
    if (ec != std::errc() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

BenchMetrics parse_bench_metrics(std::string_view output) {
    BenchMetrics m;
    m.complete = parse_bench_number(output, "Parse", m.parse_ms);
    m.complete &= parse_bench_number(output, "TypeCheck", m.typecheck_ms);
    m.complete &= parse_bench_number(output, "Compile", m.compile_ms);
    m.complete &= parse_bench_number(output, "Execute", m.execute_ms);
    m.complete &= parse_bench_number(output, "Total", m.total_ms);
    const std::size_t p = labelled_digits(output, "Bytecode");
    if (p != std::string_view::npos) {
        std::size_t end = p;
        while (end < output.size() && is_digit(output[end])) ++end;
        std::int64_t count = 0;
        const auto [ptr, ec] = std::from_chars(output.data() + p, output.data() + end, count);
        // A count past the 32-bit range is held at its top.
        if (ec != std::errc() || count > std::numeric_limits<std::int32_t>::max())
            count = std::numeric_limits<std::int32_t>::max();
        m.bytecode = static_cast<std::int32_t>(count);
    }
    return m;
}

std::string bench_json_number(double value) {
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    if (ec != std::errc()) return "0.000";
    return std::string(buffer, end);
}

bool parse_double_arg(const std::string& text, double& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double parsed = std::strtod(start, &end);
    if (end == start || *end != '\0' || std::isnan(parsed)) return false;
    // An embedded NUL would end the text early for strtod.
    if (static_cast<std::size_t>(end - start) != text.size()) return false;
    value = parsed;
    return true;
}

}  // namespace ZevoPkg
