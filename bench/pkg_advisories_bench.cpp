// Reading a registry's advisories: 5,000 stored advisory objects, every
// field read. With ZEVO_ADVISORY_BENCH_FILE set, the text is also written
// there, so a peer can read the very same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "registry/advisories.h"

namespace {

// Builds the JSON text by hand from the counter, so each run gets the same bytes. Ten advisories
// in a row share a package name: i = 57 gives pkg5 at version 1.7.0, severity high, status active.
// The ids stay distinct, since i % 9000 never wraps below 5,000.
std::string advisories_text() {
    static const char* severities[] = {"critical", "high", "moderate", "low"};
    static const char* statuses[] = {"active", "resolved", "dismissed"};
    std::string text = "{\n  \"advisories\": [\n";
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        // The braces, escaped quotes and escaped newline lie inside string values, so a reader has
        // to follow JSON string rules to find where an object ends.
        text += "    {\"id\":\"" + std::string(12, '0') + std::to_string(1000 + i % 9000) + "\",\"name\":\"pkg" +
                std::to_string(i / 10) + "\",\"version\":\"1." + std::to_string(i % 10) + ".0\",\"severity\":\"" +
                severities[i % 4] + "\",\"status\":\"" + statuses[i % 3] + "\",\"title\":\"Parser bug " + n +
                " with {braces} and \\\"quotes\\\"\",\"description\":\"Crashes on nested input; see the tracker for "
                "the full story of case " + n + ".\\nSecond line.\",\"url\":\"https://example.invalid/advisories/" + n +
                "\",\"createdBy\":\"local-admin\",\"createdAt\":\"2026-01-02T03:04:05Z\",\"updatedAt\":"
                "\"2026-01-02T03:04:05Z\"}" + (i + 1 < 5000 ? ",\n" : "\n");
    }
    return text + "  ]\n}\n";
}

void BM_ParseAdvisories5000(benchmark::State& state) {
    const std::string text = advisories_text();
    // Written before the loop, so the disk is not timed; the temporary stream closes at the end of
    // this statement.
    if (const char* file = std::getenv("ZEVO_ADVISORY_BENCH_FILE")) std::ofstream(file, std::ios::binary) << text;
    std::size_t count = 0;
    for (auto _ : state) {
        const std::vector<ZevoPkg::RegistryAdvisory> list = ZevoPkg::parse_registry_advisories(text);
        count = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    // A parser that dropped entries would look faster, so a short count voids the result.
    if (count != 5000) state.SkipWithError("not every advisory was read");
    state.counters["advisories"] = static_cast<double>(count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseAdvisories5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
