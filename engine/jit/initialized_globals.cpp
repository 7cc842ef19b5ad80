// Which globals are certainly stored before each top-level instruction: a
// forward must-analysis (intersection over paths) over [begin, end]. States
// are bitsets, one bit per global, kept only where paths join; the code
// between joins (function bodies jumped over, straight runs) is walked
// from the state of the join it follows, so a script with many functions
// and globals costs its joins x G bits, not its instructions x G.
#include <cstring>

#include "jit/native_compiler.h"

namespace {

bool reads_global_slot(const JitInst& in) noexcept {
    return in.opcode() == JitOp::LOAD_GLOBAL || in.opcode() == JitOp::STORE_GLOBAL;
}

}  // namespace

void NativeCompiler::compute_definitely_initialized_globals() {
    initialized_globals = {};
    const std::uint64_t globals = chunk->global_names.size();
    if (!top || globals == 0 || begin >= end) return;
    const std::uint64_t n = chunk->code.size();
    const std::uint64_t words = (globals + 63) / 64;
    const std::uint64_t rows = end - begin + 1;  // end itself may be reached
    const std::uint64_t stop = end < n ? end : n;
    // Rows that no path reaches stay 0, so their loads stay checked.
    InitializedGlobals& result = initialized_globals;
    result.own.assign(rows, 0);
    result.words = words;

    // The successors of an instruction inside [begin, end]; none past stop.
    auto successors = [&](std::uint64_t i, std::uint64_t (&out)[2]) {
        int count = 0;
        auto add = [&](std::int64_t t) {
            if (t >= static_cast<std::int64_t>(begin) && t <= static_cast<std::int64_t>(end))
                out[count++] = static_cast<std::uint64_t>(t);
        };
        const JitInst& in = chunk->code[i];
        switch (in.opcode()) {
        case JitOp::JUMP: add(in.aux); break;
        case JitOp::JUMP_IF_FALSE:
        case JitOp::JUMP_IF_TRUE:
            add(static_cast<std::int64_t>(i + 1));
            add(in.aux);
            break;
        case JitOp::RETURN_VAL:
        case JitOp::RETURN_NONE:
        case JitOp::HALT: break;
        default: add(static_cast<std::int64_t>(i + 1)); break;
        }
        return count;
    };

    // A join is an instruction that more than one edge (or the entry)
    // reaches; every other one has its single predecessor's exit state.
    std::vector<std::uint8_t> preds(rows, 0);
    preds[0] = 1;
    for (std::uint64_t i = begin; i < stop; ++i) {
        std::uint64_t next[2];
        for (int k = 0, c = successors(i, next); k < c; ++k)
            if (preds[next[k] - begin] < 2) ++preds[next[k] - begin];
    }
    constexpr std::uint32_t kNone = ~std::uint32_t{0};
    std::vector<std::uint32_t>& slot = result.slot;  // a join's state, once reached
    std::vector<std::uint64_t>& states = result.states;
    slot.assign(rows, kNone);
    result.pred.assign(rows, kNone);
    result.join.assign(rows, 0);
    for (std::uint64_t r = 0; r < rows; ++r) result.join[r] = r == 0 || preds[r] > 1;
    std::vector<std::uint64_t> work;
    std::vector<std::uint8_t> queued(rows, 0);

    auto reach_join = [&](std::uint64_t target, const std::uint64_t* s) {
        const std::uint64_t row = target - begin;
        if (slot[row] == kNone) {
            slot[row] = static_cast<std::uint32_t>(states.size() / words);
            states.insert(states.end(), s, s + words);
        } else {
            std::uint64_t* entry = states.data() + static_cast<std::uint64_t>(slot[row]) * words;
            bool changed = false;
            for (std::uint64_t w = 0; w < words; ++w) {
                const std::uint64_t meet = entry[w] & s[w];
                changed |= meet != entry[w];
                entry[w] = meet;
            }
            // States only lose bits, so each join comes back at most G times.
            if (!changed) return;
        }
        if (!queued[row]) {
            queued[row] = 1;
            work.push_back(target);
        }
    };

    std::vector<std::uint64_t> state(words, 0);
    reach_join(begin, state.data());
    // Walks pending on the other side of a branch: (instruction, state).
    std::vector<std::uint64_t> pending_at;
    std::vector<std::uint64_t> pending_states;
    while (!work.empty()) {
        const std::uint64_t join = work.back();
        work.pop_back();
        queued[join - begin] = 0;
        std::memcpy(state.data(), states.data() + static_cast<std::uint64_t>(slot[join - begin]) * words,
                    words * sizeof(std::uint64_t));
        std::uint64_t i = join;
        for (;;) {
            const JitInst* in = i < n ? &chunk->code[i] : nullptr;
            if (in && reads_global_slot(*in) && in->aux >= 0 && static_cast<std::uint64_t>(in->aux) < globals) {
                const auto g = static_cast<std::uint64_t>(in->aux);
                result.own[i - begin] = (state[g / 64] >> (g % 64) & 1) != 0;
            }
            bool walking = false;
            if (i < stop) {
                if (in->opcode() == JitOp::STORE_GLOBAL || in->opcode() == JitOp::DEF_CLASS) {
                    const std::int64_t g = in->opcode() == JitOp::STORE_GLOBAL ? in->aux : in->str;
                    if (g >= 0 && static_cast<std::uint64_t>(g) < globals)
                        state[static_cast<std::uint64_t>(g) / 64] |= 1ull << (static_cast<std::uint64_t>(g) % 64);
                }
                std::uint64_t next[2];
                const int count = successors(i, next);
                // The later successor is walked now, the earlier one after.
                for (int k = 0; k < count; ++k) {
                    const std::uint64_t t = next[k];
                    if (result.join[t - begin]) {
                        reach_join(t, state.data());
                        continue;
                    }
                    result.pred[t - begin] = static_cast<std::uint32_t>(i - begin);
                    if (!walking && k == count - 1) {
                        i = t;
                        walking = true;
                    } else {
                        pending_at.push_back(t);
                        pending_states.insert(pending_states.end(), state.begin(), state.end());
                    }
                }
            }
            if (walking) continue;
            if (pending_at.empty()) break;
            i = pending_at.back();
            pending_at.pop_back();
            std::memcpy(state.data(), pending_states.data() + pending_states.size() - words, words * sizeof(std::uint64_t));
            pending_states.resize(pending_states.size() - words);
        }
    }
}

bool NativeCompiler::global_initialized(std::uint64_t index, std::int64_t global) const noexcept {
    const InitializedGlobals& result = initialized_globals;
    if (result.own.empty() || index < begin || index > end || global < 0) return false;
    const auto g = static_cast<std::uint64_t>(global);
    if (g >= chunk->global_names.size()) return false;
    // A load or store asks for its own global, answered once for all.
    if (index < chunk->code.size() && chunk->code[index].aux == global && reads_global_slot(chunk->code[index]))
        return result.own[index - begin] != 0;
    // Any other question: back along the single predecessors to the join,
    // looking for a store of the global.
    constexpr std::uint32_t kNone = ~std::uint32_t{0};
    std::uint64_t row = index - begin;
    while (!result.join[row]) {
        if (result.pred[row] == kNone) return false;
        row = result.pred[row];
        const JitInst& in = chunk->code[begin + row];
        if ((in.opcode() == JitOp::STORE_GLOBAL && in.aux == global) || (in.opcode() == JitOp::DEF_CLASS && in.str == global))
            return true;
    }
    if (result.slot[row] == kNone) return false;
    return (result.states[static_cast<std::uint64_t>(result.slot[row]) * result.words + g / 64] >> (g % 64) & 1) != 0;
}
