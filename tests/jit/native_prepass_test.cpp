// The chunk pre-passes of native compilation: which top-level globals are
// certainly stored before an instruction, and the default-argument marker.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bytecode/chunk.h"
#include "jit/native_compiler.h"
#include "jit/native_scratch.h"

namespace {

// Only aux and str vary here, as the analysis works on jump targets and global indexes. Registers
// stay 0.
JitInst op(JitOp o, std::int32_t aux = 0, std::int32_t str = -1) { return JitInst(o, 0, 0, 0, aux, str, 1); }

// The names are added in order, so g0 has index 0, g1 has index 1, and a STORE_GLOBAL operand can
// be read as the number in the name.
JitChunk top_chunk(std::vector<JitInst> code, int globals) {
    JitChunk chunk;
    chunk.code = std::move(code);
    for (int g = 0; g < globals; ++g) chunk.add_global("g" + std::to_string(g));
    return chunk;
}

// The top-level compiler's analysis over the whole chunk.
std::vector<std::vector<bool>> analyse(const JitChunk& chunk) {
    JitFuncInfo record;
    record.code_start = 0;
    record.code_end = chunk.code.size();
    record.nregs = 8;
    // The last argument makes this a top-level compile; the analysis leaves other compiles without
    // facts.
    NativeCompiler compiler(chunk, record, true);
    // Has to run before global_initialized is asked, because it fills the facts that the query
    // reads.
    compiler.compute_definitely_initialized_globals();
    std::vector<std::vector<bool>> rows;
    for (std::uint64_t i = 0; i < chunk.code.size(); ++i) {
        std::vector<bool> row;
        // Row i describes the state before instruction i runs, so a store shows up first in the
        // row of its successor.
        for (std::size_t g = 0; g < chunk.global_names.size(); ++g) row.push_back(compiler.global_initialized(i, g));
        rows.push_back(row);
    }
    return rows;
}

TEST(NativePrepass, GlobalsStoredOnEveryPathBeforeAnInstruction) {
    // if c then g0 = ; g1 = else g0 = end ; read  (index 6 reads)
    const JitChunk branches = top_chunk({op(JitOp::JUMP_IF_FALSE, 4), op(JitOp::STORE_GLOBAL, 0),
                                         op(JitOp::STORE_GLOBAL, 1), op(JitOp::JUMP, 5), op(JitOp::STORE_GLOBAL, 0),
                                         op(JitOp::NOP), op(JitOp::LOAD_GLOBAL, 0), op(JitOp::HALT)},
                                        2);
    // The paths 0, 1, 2, 3, 5 and 0, 4, 5 meet at index 5. The first has stored g0 and g1, the
    // second only g0, and the meeting keeps what both have.
    auto rows = analyse(branches);
    EXPECT_EQ(rows[6], (std::vector<bool>{true, false})) << "stored in both branches, and in one";
    EXPECT_EQ(rows[2], (std::vector<bool>{true, false})) << "after the first store of a branch";
    EXPECT_EQ(rows[0], (std::vector<bool>{false, false})) << "nothing before the start";

    // g0 stored inside a loop whose head (1) is the back jump's target.
    const JitChunk loop = top_chunk({op(JitOp::NOP), op(JitOp::JUMP_IF_FALSE, 4), op(JitOp::STORE_GLOBAL, 0),
                                     op(JitOp::JUMP, 1), op(JitOp::LOAD_GLOBAL, 0), op(JitOp::HALT)},
                                    1);
    // The head at 1 is entered from 0 with nothing stored and from 3 with g0 stored, so it keeps
    // nothing. The exit at 4 is reached from the head and inherits that.
    rows = analyse(loop);
    EXPECT_FALSE(rows[1][0]) << "loop head";
    EXPECT_TRUE(rows[3][0]) << "the back jump";
    EXPECT_FALSE(rows[4][0]) << "after a loop that may not run";

    // A class definition stores the global its str names; a bad index
    // stores nothing; code after a return is reached by no path.
    const JitChunk cls = top_chunk({op(JitOp::DEF_CLASS, 0, 1), op(JitOp::STORE_GLOBAL, 7), op(JitOp::NOP),
                                    op(JitOp::RETURN_NONE), op(JitOp::NOP)},
                                   2);
    // DEF_CLASS with str 1 marks g1, and the store to index 7 is past the two globals. An
    // unreached instruction must report false: treating it as having every global stored would let
    // a load there go unchecked.
    rows = analyse(cls);
    EXPECT_EQ(rows[2], (std::vector<bool>{false, true}));
    EXPECT_EQ(rows[4], (std::vector<bool>{false, false}));
}

TEST(NativePrepass, OnlyTopLevelCompilesAnalyse) {
    JitChunk chunk = top_chunk({op(JitOp::STORE_GLOBAL, 0), op(JitOp::LOAD_GLOBAL, 0), op(JitOp::RETURN_NONE)}, 1);
    JitFuncInfo fn;
    fn.code_start = 0;
    fn.code_end = chunk.code.size();
    NativeCompiler function(chunk, fn, false);
    function.compute_definitely_initialized_globals();
    // The store at 0 does precede instruction 1, yet a function compile reports false. The same
    // chunk compiled as top level reports true below.
    EXPECT_FALSE(function.global_initialized(1, 0));
    EXPECT_TRUE(analyse(chunk)[1][0]);
}

TEST(NativePrepass, DefaultArgumentMarker) {
    JitChunk chunk;
    // The operands are the count register 5, the kind 0 for a function (1 for a method) and the
    // parameter count 2.
    JitInst marker(JitOp::NOP, 5, 0, 2, kDefaultArgMarker, -1, 1);
    JitInst method_marker(JitOp::NOP, 6, 1, 1, kDefaultArgMarker, -1, 1);
    JitInst wrong_str = marker;
    // A marker must have str -1, so this copy is an ordinary NOP to the lookup.
    wrong_str.str = 0;
    chunk.code = {marker, method_marker, wrong_str, op(JitOp::NOP)};
    struct Case {
        std::uint64_t index;
        std::uint16_t kind;
        std::uint64_t params;
        // The register that receives the argument count, or -1 when the instruction is no matching
        // marker.
        int reg;
    } const cases[] = {
        {0, 0, 2, 5},  {0, 1, 2, -1}, {0, 0, 3, -1}, {1, 1, 1, 6},     {1, 0, 1, -1},
        {2, 0, 2, -1}, {3, 0, 0, -1}, {4, 0, 2, -1}, {0, 0, 65538, -1},
    };
    // Kind and parameter count must both match. Index 4 is past the end and must give -1 without a
    // read. The count 65538 would become 2 if cut to 16 bits and would then match the first marker
    // wrongly.
    for (const Case& c : cases)
        EXPECT_EQ(jit_default_arg_count_reg(chunk, c.index, c.kind, c.params), c.reg)
            << "index " << c.index << " kind " << c.kind << " params " << c.params;
}

}  // namespace
