#pragma once
// The engine's benchmark block read back, and the number texts the bench
// reports and their option values use.

#include <cstdint>
#include <string>
#include <string_view>

namespace ZevoPkg {

// One engine run's timings, in milliseconds.
struct BenchMetrics {
    double parse_ms = 0;
    double typecheck_ms = 0;
    double compile_ms = 0;
    double execute_ms = 0;
    double total_ms = 0;
    std::int32_t bytecode = 0;
    bool complete = false;  // all five timings were found; the bytecode line does not count
};

// The first "<label>:" anywhere in the text followed by white space and
// digits with an optional fraction (no sign, no exponent); false, `value`
// untouched, when there is none.
bool parse_bench_number(std::string_view text, std::string_view label, double& value);

// Each label's first match, so a script line such as "Parse: 3" printed
// before the block is the one read.
BenchMetrics parse_bench_metrics(std::string_view output);

// Fixed notation, exactly three decimals.
std::string bench_json_number(double value);

// The whole text as strtod reads it (leading blanks, a sign, an exponent,
// hexadecimal forms), nothing left over. NaN is refused: compared against
// it, every speedup would pass.
bool parse_double_arg(const std::string& text, double& value);

}  // namespace ZevoPkg
