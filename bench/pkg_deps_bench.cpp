// zevopkg's dependency commands over synthetic projects: resolve of a
// 1,000-package graph against a local registry folder (three versions per
// package, two or three dependencies per version), and lock and verify over
// 50 installed packages of 200 files each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/dependency_graph.h"
#include "pkg_bench_support.h"

namespace {

namespace fs = std::filesystem;
using pkg_bench::Workspace;
using pkg_bench::write;

// Pads to four digits, so 42 becomes p0042. The number must stay below 10,000: with five digits
// the unsigned 4 - n.size() wraps round and the string constructor throws.
std::string name_of(int i) {
    std::string n = std::to_string(i);
    return "p" + std::string(4 - n.size(), '0') + n;
}

// Each entry of deps is a finished JSON member, quotes included, and goes in unescaped; an empty
// list leaves an empty dependencies object.
std::string manifest(const std::string& name, const std::string& version, const std::vector<std::string>& deps) {
    std::string out = "{\n  \"name\": \"" + name + "\",\n  \"version\": \"" + version + "\",\n  \"dependencies\": {";
    for (std::size_t i = 0; i < deps.size(); ++i) out += (i ? ",\n    " : "\n    ") + deps[i];
    return out + "\n  }\n}\n";
}

// Console lines go nowhere while a command is timed.
class Quiet {
public:
    Quiet() : old_(std::cout.rdbuf(sink_.rdbuf())) {}
    // Runs before sink_ is destroyed, so std::cout is never left pointing at a dead buffer.
    ~Quiet() { std::cout.rdbuf(old_); }

private:
    // Has to stay declared before old_, whose initializer already uses this stream's buffer.
    std::ostringstream sink_;
    std::streambuf* old_;
};

void BM_Resolve1000(benchmark::State& state) {
    Workspace ws("resolve");
    constexpr int kPackages = 1000;
    const char* versions[] = {"1.0.0", "1.1.0", "1.2.0"};
    for (int i = 0; i < kPackages; ++i) {
        for (int v = 0; v < 3; ++v) {
            std::vector<std::string> deps;
            // i+1 keeps every package reachable; the others add sharing.
            for (int d : {i + 1, 2 * i + 3 + v, 3 * i + 7}) {
                // Package 0 at v = 0 takes 1, 3 and 7; at v = 1 the sum is odd, so it stops after
                // 1 and 4. Targets always have a higher number than i, which rules out cycles, and
                // those past the last package are dropped, so p0999 has no dependencies.
                if (d < kPackages && (deps.size() < 2 || (i + v) % 2 == 0))
                    deps.push_back("\"" + name_of(d) + "\": \"^1." + std::to_string(v % 2) + "\"");
            }
            write(ws.root() / "registry" / name_of(i) / versions[v] / "zevo.pkg.json",
                  manifest(name_of(i), versions[v], deps));
        }
    }
    write(ws.root() / "zevo.pkg.json", manifest("app", "0.1.0", {"\"p0000\": \"^1.0\""}));
    // The first run builds the registry index; the timed ones read it.
    std::size_t resolved = ZevoPkg::resolve_dependency_graph(ws.root(), false).packages.size();
    for (auto _ : state) {
        const ZevoPkg::DependencyGraph graph = ZevoPkg::resolve_dependency_graph(ws.root(), false);
        resolved = graph.packages.size();
        benchmark::DoNotOptimize(resolved);
    }
    state.counters["packages"] = static_cast<double>(resolved);
}
BENCHMARK(BM_Resolve1000)->Unit(benchmark::kMillisecond);

// Lays out an installed project: 199 sources and a manifest make 200 files per package. The
// packages depend on nothing themselves; only the app's manifest names them, at any version.
void write_store(const fs::path& root) {
    std::vector<std::string> deps;
    for (int i = 0; i < 50; ++i) {
        const std::string name = name_of(i);
        deps.push_back("\"" + name + "\": \"*\"");
        const fs::path dir = root / "packages" / name;
        write(dir / "zevo.pkg.json", manifest(name, "1.0.0", {}));
        for (int f = 0; f < 199; ++f)
            write(dir / "src" / ("m" + std::to_string(f) + ".zevo"),
                  "fn f" + std::to_string(f) + "() {\n  return " + std::string(400, 'x') + "\n}\n");
    }
    write(root / "zevo.pkg.json", manifest("app", "0.1.0", deps));
    fs::create_directories(root / "registry");
}

// The lock command is given no path here; the Workspace has already made its folder the current
// one, so it must be constructed first. The folder is not reset between iterations.
void BM_Lock50x200(benchmark::State& state) {
    Workspace ws("lock");
    write_store(ws.root());
    for (auto _ : state) {
        Quiet quiet;
        if (ZevoPkg::run_lock_command({}) != 0) state.SkipWithError("lock failed");
    }
}
BENCHMARK(BM_Lock50x200)->Unit(benchmark::kMillisecond);

void BM_Verify50x200(benchmark::State& state) {
    Workspace ws("verify");
    write_store(ws.root());
    {
        // The inner scope restores the console before timing starts. Locking happens once out
        // here, so the loop times verification alone.
        Quiet quiet;
        if (ZevoPkg::run_lock_command({}) != 0) state.SkipWithError("lock failed");
    }
    for (auto _ : state) {
        // A new Quiet per iteration drops the captured text each time instead of letting it pile
        // up.
        Quiet quiet;
        if (ZevoPkg::run_verify_command("", {}) != 0) state.SkipWithError("verify failed");
    }
}
BENCHMARK(BM_Verify50x200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
