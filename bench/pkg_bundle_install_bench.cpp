// Installing a registry bundle the way install does it: unpacked into a
// scratch folder, its canonical hash taken, copied into a staging folder
// beside the store folder and swapped into place; and the memory a large
// bundle file takes to unpack. Measured for 5,000 empty
// files (the per-file cost: target under 5 s for the whole) and for 64
// files of 1 MB (throughput), with the peak resident size. The folders lie
// under TMPDIR: point it at the disk to measure, since syncing costs
// nothing on a memory file system.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/json_text.h"
#include "core/store_staging.h"
#include "pkg_bench_support.h"
#include "registry/package_bundles.h"
#include "registry/package_copy.h"
#include "trust/package_hash.h"

namespace {

namespace fs = std::filesystem;
using pkg_bench::Workspace;

long peak_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string bundle_of(int files, std::size_t bytes) {
    std::string out = "{\n  \"name\": \"many\",\n  \"version\": \"1.0.0\",\n  \"files\": [\n";
    out += "    {\"path\":\"zevo.pkg.json\",\"content\":\"{\\\"name\\\": \\\"many\\\", \\\"version\\\": \\\"1.0.0\\\"}\"}";
    const std::string content(bytes, 'a');
    for (int i = 0; i < files; ++i)
        out += ",\n    {\"path\":\"src/d" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".zevo\",\"content\":\"" +
               content + "\"}";
    return out + "\n  ]\n}\n";
}

// First, while the process is still small: a 256 MB bundle file of 256
// files of 1 MB, unpacked as a stream. Its peak resident size is the
// figure to watch: well under 64 MB plus the largest file.
void BM_BundleFileUnpack256MB(benchmark::State& state) {
    Workspace ws("bundle_file");
    const fs::path bundle = ws.root() / "bundle.json";
    {
        std::ofstream out(bundle, std::ios::binary);
        out << "{\n  \"name\": \"big\",\n  \"version\": \"1.0.0\",\n  \"files\": [\n";
        out << "    {\"path\":\"zevo.pkg.json\",\"content\":\"{}\"}";
        const std::string content((std::size_t{1} << 20) - 1, 'b');
        for (int i = 0; i < 256; ++i)
            out << ",\n    {\"path\":\"data/f" << i << ".bin\",\"content\":\"" << content << "\\n\"}";
        out << "\n  ]\n}\n";
    }
    for (auto _ : state) {
        if (!ZevoPkg::extract_package_bundle_file(bundle, ws.root() / "unpacked")) state.SkipWithError("unpacking failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fs::file_size(bundle)));
    state.counters["peak_rss_kib"] = static_cast<double>(peak_rss_kib());
}
BENCHMARK(BM_BundleFileUnpack256MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void install_bundle(benchmark::State& state, int files, std::size_t bytes) {
    Workspace ws("bundle_install");
    const std::string bundle = bundle_of(files, bytes);
    const fs::path store = ws.root() / "packages";
    fs::create_directories(store);
    for (auto _ : state) {
        const fs::path unpacked = ws.root() / "scratch";
        if (!ZevoPkg::extract_package_bundle(bundle, unpacked)) state.SkipWithError("unpacking failed");
        benchmark::DoNotOptimize(ZevoPkg::package_hash(unpacked));
        ZevoPkg::StagedFolder stage(store / "many");
        std::string why;
        if (!stage.ready() || !ZevoPkg::copy_package_tree(unpacked, stage.path(), {}, why) || !stage.commit(why))
            state.SkipWithError("placing failed");
        fs::remove_all(unpacked);
    }
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(files + 1) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["bundle_bytes"] = static_cast<double>(bundle.size());
    // The bundle text itself is held whole here, as install holds it.
    state.counters["peak_rss_kib"] = static_cast<double>(peak_rss_kib());
}

void BM_BundleInstall5000EmptyFiles(benchmark::State& state) { install_bundle(state, 5000, 0); }
BENCHMARK(BM_BundleInstall5000EmptyFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BundleInstall64Files1MB(benchmark::State& state) { install_bundle(state, 64, std::size_t{1} << 20); }
BENCHMARK(BM_BundleInstall64Files1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
