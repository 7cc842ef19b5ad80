// Cost of one cmd_run("true"): a shell started, waited for and its output
// collected. The comparison script runs Python's subprocess.run the same way.

#include <benchmark/benchmark.h>

#include "gc.h"
#include "stdlib/core/registry.h"

namespace {

void BM_CmdRunTrue(benchmark::State& state) {
    const ZevoStd::BuiltinFn cmd_run = ZevoStd::find_builtin("cmd_run");
    const Value command = Value::string("true");
    for (auto _ : state) {
        Value r = cmd_run(&command, 1, 1);
        benchmark::DoNotOptimize(r);
    }
    GC::shutdown();
}
BENCHMARK(BM_CmdRunTrue)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
