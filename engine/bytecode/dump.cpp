/*
 * Writes the text listing of a chunk: a header, then one line for each instruction in index order.
 */
#include "bytecode/dump.h"

#include <ostream>
#include <string>

void dump_instruction(const JitChunk& chunk, std::size_t index, std::ostream& out) {
    const JitInst& in = chunk.code[index];
    std::string line;
    line.reserve(64);
    line += '[';
    line += std::to_string(index);
    line += "] ";
    line += op_to_str(in.opcode());
    line += " R";
    line += std::to_string(in.a);
    line += " R";
    line += std::to_string(in.b);
    line += " R";
    line += std::to_string(in.c);
    if (in.aux != 0) {
        line += " op=";
        line += std::to_string(in.aux);
    }
    // Looked up in the string table whatever the opcode uses `str` for.
    if (in.str != -1) {
        // A quiet LOAD_GLOBAL holds 1 in str as a flag, so its line shows the text of string 1.
        line += " str='";
        line += chunk.get_string(in.str);
        line += '\'';
    }
    if (in.ic_slot != -1) {
        line += " ic=";
        line += std::to_string(in.ic_slot);
    }
    // The line is finished in memory first, so the stream gets it in a single insertion.
    line += '\n';
    out << line;
}

void dump_chunk(const JitChunk& chunk, std::ostream& out) {
    out << "--- bytecode dump ---\n";
    for (std::size_t i = 0; i < chunk.code.size(); ++i) dump_instruction(chunk, i, out);
}
