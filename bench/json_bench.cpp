// Throughput of the JSON reader and compact writer on a multi-megabyte
// document. With ZEVO_JSON_BENCH_FILE set, that file is measured (the
// comparison script passes the same file to Python's json module);
// otherwise a document is generated.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vm/gc.h"
#include "stdlib/data/json_io.h"

namespace {

// An array of 40000 objects that mix integers, fractions, an exponent, a nested array, literals
// and string escapes. The doubled backslashes put the escapes themselves into the text, so the
// reader has to decode them.
std::string generated_document() {
    std::string s = "[";
    for (int i = 0; i < 40000; ++i) {
        // The comma goes before every object but the first, so the array has no trailing one.
        if (i) s += ',';
        s += "{\"id\":" + std::to_string(i) + ",\"name\":\"user " + std::to_string(i) +
             " \\u00e9\\n\",\"score\":" + std::to_string(i * 0.37) +
             ",\"tags\":[\"alpha\",\"beta\",\"gamma\"],\"active\":true,\"ratio\":1.5e-7,\"none\":null}";
    }
    return s + "]";
}

// Loaded or generated on the first call, then shared by both benchmarks.
const std::string& document() {
    static const std::string doc = [] {
        if (const char* path = std::getenv("ZEVO_JSON_BENCH_FILE")) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            return ss.str();
        }
        return generated_document();
    }();
    return doc;
}

void BM_JsonParse(benchmark::State& state) {
    const std::string& doc = document();
    for (auto _ : state) {
        Value v = ZevoStd::json_parse_document(doc, 1);
        benchmark::DoNotOptimize(v);
        // The parsed tree is garbage by now; collecting it off the clock bounds the heap and times
        // parsing alone.
        state.PauseTiming();
        GC::run_gc(nullptr, nullptr);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

void BM_JsonStringify(benchmark::State& state) {
    const std::string& doc = document();
    // Parsed once, outside the timing. No root guards v, so a collection added to this loop would
    // need one.
    Value v = ZevoStd::json_parse_document(doc, 1);
    std::size_t out_size = 0;
    for (auto _ : state) {
        std::string out = ZevoStd::json_stringify_value(v);
        out_size = out.size();
        benchmark::DoNotOptimize(out);
    }
    // Counts bytes written, not read; every pass writes the same value, so the last size fits all.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out_size));
}

BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonStringify)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
