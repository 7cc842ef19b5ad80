// Sanity check that the whole-text web codecs stay linear: sse_parse,
// cookie_parse and headers_redact at 64 KiB, 256 KiB and 1 MiB of input.
// Time per byte should stay flat across the sizes. Freeing the results is
// not timed.

#include <benchmark/benchmark.h>

#include <string>

#include "vm/gc.h"
#include "stdlib/core/registry.h"
#include "vm/objects.h"

namespace {

Value run(const char* name, Value arg) {
    return ZevoStd::find_builtin(name)(&arg, 1, 1);
}

std::string repeat_to(const std::string& piece, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
}

// One whole-text parser over the piece repeated to the benchmark's size.
void parse_text(benchmark::State& state, const char* name, const std::string& piece) {
    const std::string text = repeat_to(piece, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(name, Value::string(text)));
        state.PauseTiming();
        GC::shutdown();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_SseParse(benchmark::State& state) { parse_text(state, "sse_parse", "event: tick\ndata: {\"a\": 1}\nid: 7\n\n"); }

void BM_CookieParse(benchmark::State& state) { parse_text(state, "cookie_parse", "session=a%20b; theme=dark; "); }

void BM_HeadersRedact(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    std::size_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GCDict* h = GC::allocate<GCDict>();
        total = 0;
        for (std::size_t i = 0; total < bytes; ++i) {
            std::string key = (i % 3 == 0 ? "X-Api-Token-" : "X-Header-") + std::to_string(i);
            total += key.size() + 20;
            h->entries[std::move(key)] = Value::string("value-value-value-va");
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(run("headers_redact", Value::object(h)));
        state.PauseTiming();
        GC::shutdown();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(total));
}

BENCHMARK(BM_SseParse)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);
BENCHMARK(BM_CookieParse)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);
BENCHMARK(BM_HeadersRedact)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
