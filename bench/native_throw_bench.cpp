// A script error thrown from a runtime entry point through one native frame,
// with a growing number of other code blocks registered: the C++ runtime
// looks the frames up among all registered unwind tables.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "jit/code_block.h"
#include "jit/native_compiler.h"
#include "jit/native_entry.h"
#include "vm/jit_throw.h"

namespace {

extern "C" __attribute__((ms_abi)) std::uint64_t zevo_bench_throwing_entry(JitVM*, Value*, const Value*) {
    throw JitThrow("boom", 1);
}

// The standard prologue, a call of target, the common tail.
CodeBlock caller_of(const void* target) {
    const JitChunk chunk;
    NativeCompiler c(chunk, 0, 0, 0, 0, false);
    c.emit_prologue();
    c.emitter.mov_rr(1, 13);
    c.emitter.mov_rr(2, 3);
    c.emitter.mov_rr(8, 12);
    c.emitter.mov_ri64(0, reinterpret_cast<std::uint64_t>(target));
    c.emitter.emit8(0xFF);
    c.emitter.emit8(0xD0);
    for (std::uint8_t b : {0x48, 0x83, 0xC4, 0x30, 0x41, 0x5D, 0x41, 0x5C, 0x5B, 0xC3}) c.emitter.emit8(b);
    return CodeBlock::from_bytes(c.code, native_unwind_spec());
}

void BM_ThrowThroughNativeFrame(benchmark::State& state) {
    std::vector<CodeBlock> others;
    for (std::int64_t i = 0; i < state.range(0); ++i) others.push_back(caller_of(nullptr));
    CodeBlock block = caller_of(reinterpret_cast<const void*>(&zevo_bench_throwing_entry));
    const auto entry = reinterpret_cast<JitNativeEntry>(const_cast<std::uint8_t*>(block.base()));
    Value window[4];
    for (auto _ : state) {
        try {
            jit_enter_native(entry, nullptr, window, nullptr);
        } catch (const JitThrow& e) {
            benchmark::DoNotOptimize(e.line);
        }
    }
}
BENCHMARK(BM_ThrowThroughNativeFrame)->Arg(0)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
