// SHA-256 throughput: the in-memory digest at several sizes, the portable
// compression routine alone, HMAC, and the file_sha256 builtin on a file.
// With ZEVO_SHA256_BENCH_FILE set that file is hashed (the comparison script
// hands the same file to sha256sum); otherwise a generated 64 MiB file is.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "vm/gc.h"
#include "stdlib/core/registry.h"
#include "base/sha256.h"

namespace {

// Fills the buffer with the same bytes on every run: each is the low eight bits of the scrambled
// index shifted right by 11, so index 0 gives 0 and index 1 gives 239 (0xEF).
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 11);
    return s;
}

void BM_Sha256(benchmark::State& state) {
    const std::string data = pattern(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ZevoStd::Sha256Digest d = ZevoStd::sha256_digest(data);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The 1 MiB input is exactly 16384 blocks of 64 bytes, so no padding or final step is timed.
// h.state is not reset between iterations; each pass continues from the previous one's result.
void BM_Sha256Portable(benchmark::State& state) {
    const std::string data = pattern(1 << 20);
    ZevoStd::CheckpointSha256 h;
    for (auto _ : state) {
        ZevoStd::sha256_compress_portable(h.state, reinterpret_cast<const std::uint8_t*>(data.data()),
                                          data.size() / 64);
        benchmark::DoNotOptimize(h.state);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

// Throughput counts the message bytes only, so HMAC's fixed extra hashing weighs far more on the
// 64-byte case than on the 1 MiB one.
void BM_HmacSha256(benchmark::State& state) {
    const std::string data = pattern(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ZevoStd::Sha256Digest d = ZevoStd::hmac_sha256_digest("benchmark key", data);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The file measured by BM_FileSha256: the given one, or a generated one
// removed at exit.
struct BenchFile {
    std::string path;
    // Set only for a generated file, so the destructor never deletes one named by the environment.
    bool owned = false;
    long long size = 0;
    BenchFile() {
        if (const char* given = std::getenv("ZEVO_SHA256_BENCH_FILE")) {
            path = given;
        } else {
            // mkstemp writes the chosen name over the X's, so this must be a writable array and
            // path is copied from it afterwards.
            char name[] = "/tmp/zevo_sha256_bench_XXXXXX";
            const int fd = mkstemp(name);
            if (fd < 0) return;
            const std::string chunk = pattern(1 << 20);
            for (int i = 0; i < 64; ++i) {
                if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
            }
            close(fd);
            path = name;
            owned = true;
        }
        // The size is measured, not assumed, which covers a given file as well as a generated one
        // cut short by a failed write.
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            size = std::ftell(f);
            std::fclose(f);
        }
    }
    ~BenchFile() {
        if (owned) std::remove(path.c_str());
    }
};

void BM_FileSha256(benchmark::State& state) {
    // Static because the framework may call this function several times while settling the
    // iteration count; the file is then generated once.
    static BenchFile file;
    ZevoStd::BuiltinFn fn = ZevoStd::find_builtin("file_sha256");
    Value arg = Value::string(file.path);
    for (auto _ : state) {
        Value v = fn(&arg, 1, 1);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file.size);
    GC::shutdown();
}

BENCHMARK(BM_Sha256)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Sha256Portable);
BENCHMARK(BM_HmacSha256)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_FileSha256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
