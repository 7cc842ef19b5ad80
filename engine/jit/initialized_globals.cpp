// Which globals are certainly stored before each top-level instruction: a
// forward must-analysis (intersection over paths) over [begin, end]. States
// are bitsets, one bit per global, so a big script costs N x G bits.
#include <cstring>

#include "jit/native_compiler.h"

void NativeCompiler::compute_definitely_initialized_globals() {
    initialized_globals.clear();
    initialized_words = 0;
    const std::uint64_t globals = chunk->global_names.size();
    if (!top || globals == 0 || begin >= end) return;
    const std::uint64_t n = chunk->code.size();
    const std::uint64_t words = (globals + 63) / 64;
    const std::uint64_t rows = end - begin + 1;  // end itself may be reached
    initialized_words = words;
    // Each row is the entry state of its instruction; rows that no path
    // reaches stay empty, so their loads stay checked.
    initialized_globals.assign(rows * words, 0);
    std::vector<std::uint8_t> visited(rows, 0);
    std::vector<std::uint64_t> work;
    work.reserve(rows);
    std::vector<std::uint64_t> state(words, 0);

    auto propagate = [&](std::int64_t target, const std::uint64_t* s) {
        if (target < static_cast<std::int64_t>(begin) || target > static_cast<std::int64_t>(end)) return;
        const auto row = static_cast<std::uint64_t>(target) - begin;
        std::uint64_t* entry = initialized_globals.data() + row * words;
        if (!visited[row]) {
            visited[row] = 1;
            std::memcpy(entry, s, words * sizeof(std::uint64_t));
            work.push_back(static_cast<std::uint64_t>(target));
            return;
        }
        bool changed = false;
        for (std::uint64_t w = 0; w < words; ++w) {
            const std::uint64_t meet = entry[w] & s[w];
            changed |= meet != entry[w];
            entry[w] = meet;
        }
        // States only lose bits, so each index comes back at most G times.
        if (changed) work.push_back(static_cast<std::uint64_t>(target));
    };

    propagate(static_cast<std::int64_t>(begin), state.data());
    const std::uint64_t stop = end < n ? end : n;
    for (std::size_t k = 0; k < work.size(); ++k) {
        const std::uint64_t i = work[k];
        if (i >= stop) continue;
        std::memcpy(state.data(), initialized_globals.data() + (i - begin) * words, words * sizeof(std::uint64_t));
        const JitInst& in = chunk->code[i];
        const auto next = static_cast<std::int64_t>(i + 1);
        switch (in.opcode()) {
        case JitOp::STORE_GLOBAL:
        case JitOp::DEF_CLASS: {
            const std::int64_t g = in.opcode() == JitOp::STORE_GLOBAL ? in.aux : in.str;
            if (g >= 0 && static_cast<std::uint64_t>(g) < globals)
                state[static_cast<std::uint64_t>(g) / 64] |= 1ull << (static_cast<std::uint64_t>(g) % 64);
            propagate(next, state.data());
            break;
        }
        case JitOp::JUMP: propagate(in.aux, state.data()); break;
        case JitOp::JUMP_IF_FALSE:
        case JitOp::JUMP_IF_TRUE:
            propagate(next, state.data());
            propagate(in.aux, state.data());
            break;
        case JitOp::RETURN_VAL:
        case JitOp::RETURN_NONE:
        case JitOp::HALT: break;
        default: propagate(next, state.data()); break;
        }
    }
}

bool NativeCompiler::global_initialized(std::uint64_t index, std::int64_t global) const noexcept {
    if (initialized_words == 0 || index < begin || index > end || global < 0) return false;
    const auto g = static_cast<std::uint64_t>(global);
    if (g >= initialized_words * 64 || g >= chunk->global_names.size()) return false;
    const std::uint64_t word = initialized_globals[(index - begin) * initialized_words + g / 64];
    return (word >> (g % 64) & 1) != 0;
}
