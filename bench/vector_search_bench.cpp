// Top-10 cosine search over 100,000 seeded rows of 384 numbers (the rows of
// bench/programs/vector_search.zevo). BM_ContiguousLoop is the physical
// limit: a plain loop over contiguous doubles with the query's norm known,
// then a partial sort of the scores. BM_VectorSearch calls the builtin on
// the same rows held as script arrays, without the interpreter around it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "vm/gc.h"
#include "stdlib/ai/vector_search.h"
#include "vm/objects.h"

namespace {

constexpr std::size_t kDim = 384;
constexpr std::size_t kRows = 100000;
constexpr std::size_t kTop = 10;

// The scripts' generator: Park-Miller steps, exact in doubles.
struct Rows {
    std::vector<double> query;
    std::vector<double> data;  // kRows * kDim, row-major

    Rows() : query(kDim), data(kRows * kDim) {
        double seed = 42;
        const double modulus = 2147483647;
        auto draw = [&] {
            seed = std::fmod(seed * 16807, modulus);
            return seed / modulus * 2 - 1;
        };
        for (double& x : query) x = draw();
        for (double& x : data) x = draw();
    }
};

const Rows& rows() {
    static const Rows r;
    return r;
}

void BM_ContiguousLoop(benchmark::State& state) {
    const Rows& r = rows();
    double query_squares = 0.0;
    for (double x : r.query) query_squares += x * x;
    const double query_norm = std::sqrt(query_squares);
    std::vector<std::pair<double, std::uint32_t>> scores(kRows);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kRows; ++i) {
            const double* y = r.data.data() + i * kDim;
            double dot = 0.0;
            double row_squares = 0.0;
            for (std::size_t j = 0; j < kDim; ++j) {
                dot += r.query[j] * y[j];
                row_squares += y[j] * y[j];
            }
            scores[i] = {dot / (query_norm * std::sqrt(row_squares)), static_cast<std::uint32_t>(i)};
        }
        std::partial_sort(scores.begin(), scores.begin() + kTop, scores.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        benchmark::DoNotOptimize(scores.data());
    }
    state.counters["top"] = static_cast<double>(scores[0].second);
}

void BM_VectorSearch(benchmark::State& state) {
    const Rows& r = rows();
    GCArray* query = GC::allocate<GCArray>();
    for (double x : r.query) query->elements.push_back(Value::number(x));
    GCArray* table = GC::allocate<GCArray>();
    table->elements.reserve(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
        GCArray* row = GC::allocate<GCArray>();
        row->elements.reserve(kDim);
        for (std::size_t j = 0; j < kDim; ++j) row->elements.push_back(Value::number(r.data[i * kDim + j]));
        table->elements.push_back(Value::object(row));
    }
    const Value args[] = {Value::object(query), Value::object(table), Value::number(kTop)};
    double top = -1;
    for (auto _ : state) {
        const Value found = ZevoStd::b_vector_search("vector_search", args, 3, 1);
        top = found.as_array()->elements[0].dict_get("index").as_num();
        benchmark::DoNotOptimize(found);
    }
    state.counters["top"] = top;
}

BENCHMARK(BM_ContiguousLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
