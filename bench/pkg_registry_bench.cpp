// zevopkg's registry folder work: the canonical hash of a 200 MB package of
// 10,000 files (throughput and the peak resident size it leaves), the index
// rebuild over 200 packages of 5 versions, and reading a 10,000-entry index.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "registry/registry_index.h"
#include "trust/package_hash.h"
#include "pkg_bench_support.h"

namespace {

namespace fs = std::filesystem;
using pkg_bench::Workspace;
using pkg_bench::write;

// The figure is the highest resident size the process has ever had, in KiB on Linux, so it never
// goes down again.
long peak_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_PackageHash200MB(benchmark::State& state) {
    Workspace ws("hash");
    constexpr int kFiles = 10000;
    constexpr std::size_t kFileBytes = 20000;  // 200 MB in all
    std::string bytes(kFileBytes, 'a');
    for (int i = 0; i < kFiles; ++i) {
        // Changes 64 letters spread over the file, the last at offset 18,900, inside the 20,000
        // bytes. They depend only on i, so neighbouring files differ and the contents repeat every
        // 26 files.
        for (std::size_t k = 0; k < 64; ++k) bytes[k * 300] = static_cast<char>('a' + (i + k) % 26);
        write(ws.root() / "pkg" / ("d" + std::to_string(i % 100)) / ("f" + std::to_string(i) + ".zevo"), bytes);
    }
    // Read after the files are written, so setup is not counted. Growth of 0 means that hashing
    // stayed within the peak already reached.
    const long rss_before = peak_rss_kib();
    for (auto _ : state) benchmark::DoNotOptimize(ZevoPkg::package_hash(ws.root() / "pkg"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileBytes);
    state.counters["peak_rss_growth_kib"] = static_cast<double>(peak_rss_kib() - rss_before);
}
// Registered first, because a higher peak left by another benchmark would hide the growth measured
// here.
BENCHMARK(BM_PackageHash200MB)->Unit(benchmark::kMillisecond);

// Makes 1,000 version folders of six files each, a manifest and five sources. The index call takes
// no path, so it relies on the Workspace having changed the current folder.
void BM_Index200x5(benchmark::State& state) {
    Workspace ws("index");
    const char* versions[] = {"1.0.0", "1.1.0", "1.2.0", "2.0.0", "2.1.0"};
    for (int p = 0; p < 200; ++p) {
        const std::string name = "pkg" + std::to_string(p);
        for (const char* v : versions) {
            const fs::path dir = ws.root() / "registry" / name / v;
            write(dir / "zevo.pkg.json", "{\"name\":\"" + name + "\",\"version\":\"" + v + "\"}\n");
            for (int f = 0; f < 5; ++f) write(dir / "src" / ("m" + std::to_string(f) + ".zevo"), std::string(2000, 'x'));
        }
    }
    for (auto _ : state)
        if (ZevoPkg::write_registry_index() != 0) state.SkipWithError("index failed");
}
BENCHMARK(BM_Index200x5)->Unit(benchmark::kMillisecond);

// Five entries in a row share a name: i = 7 gives pkg1 at version 1.2.0, so 10,000 entries cover
// 2,000 packages.
void BM_ParseIndex10000(benchmark::State& state) {
    std::string text = "{\n  \"packages\": [\n";
    for (int i = 0; i < 10000; ++i)
        text += std::string(i ? ",\n" : "") + "    {\"name\":\"pkg" + std::to_string(i / 5) + "\",\"version\":\"1." +
                std::to_string(i % 5) + ".0\",\"bundle\":\"pkg/1.0.0/package.zevobundle.json\",\"hash\":\"" +
                std::string(64, 'f') + "\"}";
    text += "\n  ]\n}\n";
    std::size_t count = 0;
    for (auto _ : state) {
        // The parsed list is a temporary, so freeing it is timed along with the parsing.
        count = ZevoPkg::parse_registry_packages(text).size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["entries"] = static_cast<double>(count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseIndex10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
