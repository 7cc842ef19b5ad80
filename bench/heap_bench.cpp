// Heap micro-benchmarks: allocation throughput (every hot path allocates)
// and the cost of one collection over a large live heap.

#include <benchmark/benchmark.h>

#include <string>

#include "vm/gc.h"

namespace {

// Allocations between collections, so garbage stays bounded.
constexpr int kBatch = 1 << 16;

template <class Make>
void allocation_loop(benchmark::State& state, Make make) {
    GC::shutdown();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(make());
        if (++n == kBatch) {
            state.PauseTiming();
            GC::run_gc(nullptr, nullptr);
            state.ResumeTiming();
            n = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
    GC::shutdown();
}

void BM_AllocateString(benchmark::State& state) {
    const std::string text = "short text";
    allocation_loop(state, [&] { return GC::allocate<GCString>(text); });
}
BENCHMARK(BM_AllocateString);

void BM_AllocateArray(benchmark::State& state) {
    allocation_loop(state, [] { return GC::allocate<GCArray>(); });
}
BENCHMARK(BM_AllocateArray);

void BM_AllocateInstance(benchmark::State& state) {
    const std::string name = "Point";
    allocation_loop(state, [&] {
        GCInstance* inst = GC::allocate<GCInstance>(name);
        inst->fields.resize(2, Value::number(0));
        return inst;
    });
}
BENCHMARK(BM_AllocateInstance);

// Allocation plus reclamation: the collections are part of the timing.
void BM_AllocateAndCollect(benchmark::State& state) {
    GC::shutdown();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GC::allocate<GCArray>());
        if (++n == kBatch) {
            GC::run_gc(nullptr, nullptr);
            n = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
    GC::shutdown();
}
BENCHMARK(BM_AllocateAndCollect);

// One collection with 10^6 live objects: a rooted array of arrays, instances
// and strings, so the mark loop visits every kind it switches on.
void BM_CollectLiveHeap(benchmark::State& state) {
    GC::shutdown();
    constexpr int kLive = 1000000;
    GCArray* root = GC::allocate<GCArray>();
    root->elements.reserve(kLive);
    for (int i = 1; i < kLive; ++i) {
        switch (i % 3) {
        case 0: root->elements.push_back(Value::object(GC::allocate<GCArray>())); break;
        case 1: root->elements.push_back(Value::object(GC::allocate<GCInstance>(std::string("C")))); break;
        default: root->elements.push_back(Value::object(GC::allocate<GCString>(std::string("s")))); break;
        }
    }
    GCNativeRoot guard(root);
    for (auto _ : state) {
        GCCollectResult r = GC::run_gc(nullptr, nullptr);
        benchmark::DoNotOptimize(r.survivors);
    }
    state.SetItemsProcessed(state.iterations() * kLive);
    GC::shutdown();
}
BENCHMARK(BM_CollectLiveHeap)->Unit(benchmark::kMillisecond);

// A collection over a deep chain: the explicit mark stack at work.
void BM_CollectDeepChain(benchmark::State& state) {
    GC::shutdown();
    constexpr int kDepth = 1000000;
    GCArray* head = GC::allocate<GCArray>();
    GCArray* cur = head;
    for (int i = 1; i < kDepth; ++i) {
        GCArray* next = GC::allocate<GCArray>();
        cur->elements.push_back(Value::object(next));
        cur = next;
    }
    GCNativeRoot guard(head);
    for (auto _ : state) benchmark::DoNotOptimize(GC::run_gc(nullptr, nullptr).survivors);
    state.SetItemsProcessed(state.iterations() * kDepth);
    GC::shutdown();
}
BENCHMARK(BM_CollectDeepChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
