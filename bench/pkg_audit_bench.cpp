// The package audit over one 100,000-line source file, every line through
// every rule (printing off, no list, as the quality score calls it). With
// ZEVO_AUDIT_BENCH_FILE set, the source is also written there, so a peer
// can scan the very same text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "pkg_bench_support.h"
#include "trust/audit/audit.h"

namespace {

// Mostly ordinary code, with a risky or plugin line now and then.
std::string source_text() {
    static const char* lines[] = {
        "total = total + item.price * item.count",
        "if value > limit then",
        "    print(\"value too large: \" + str(value))",
        "end",
        "names = list_map(items, func(x) do return x.name end)",
        "# a comment about the parser's state machine and its tables",
        "result = json_parse(text)",
        "for i in range(0, 10) do",
        "    tool_result = compute(i, \"plugin-free text\")",
        "    http_status = check(i)",
    };
    static const char* risky[] = {
        "data = http_get(\"https://example.invalid/api\")",
        "os.run(\"ls -l\")",
        "p = plugin_load(\"lib/x.so\")",
        "path = \"C:\\\\tools\\\\bin\"",
        "tool_call(spec)",
    };
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += i % 50 == 49 ? risky[(i / 50) % 5] : lines[i % 10];
        text += '\n';
    }
    return text;
}

void BM_AuditPackage100kLines(benchmark::State& state) {
    pkg_bench::Workspace space("audit");
    const std::string text = source_text();
    pkg_bench::write(space.root() / "pkg/src/main.zevo", text);
    if (const char* file = std::getenv("ZEVO_AUDIT_BENCH_FILE")) std::ofstream(file, std::ios::binary) << text;
    int count = 0;
    for (auto _ : state) {
        count = ZevoPkg::audit_package_findings(space.root() / "pkg", false, nullptr);
        benchmark::DoNotOptimize(count);
    }
    if (count != 2400) state.SkipWithError("unexpected finding count");
    state.counters["findings"] = count;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_AuditPackage100kLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
