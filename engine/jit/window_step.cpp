/*
 * Sorts each opcode into one of three kinds: plain, handing the window to the VM, or unknown. A
 * known opcode then gets its control flow and registers from the opcode helpers. An unknown one
 * returns early with the defaults in its other fields, so callers must test known before reading
 * them.
 */
#include "jit/window_step.h"

WindowStep window_step_of(const JitInst& in) noexcept {
    WindowStep s;
    const JitOp op = in.opcode();
    switch (window_operator(op) ? JitOp::NOP : op) {  // an operator is plain as NOP is
    case JitOp::LOAD_CONST:
    case JitOp::LOAD_NIL:
    case JitOp::LOAD_BOOL:
    case JitOp::LOAD_GLOBAL:
    case JitOp::STORE_GLOBAL:
    case JitOp::MOVE:
    case JitOp::NEG:
    case JitOp::BIT_NOT:
    case JitOp::LOGICAL_NOT:
    case JitOp::DOT_GET:
    case JitOp::DOT_SET:
    case JitOp::NOP:
    case JitOp::DEF_FUNC:
    case JitOp::JUMP:
    case JitOp::JUMP_IF_FALSE:
    case JitOp::JUMP_IF_TRUE: break;
    case JitOp::RETURN_VAL:
    case JitOp::RETURN_NONE:
    case JitOp::HALT:
    case JitOp::CALL_FUNC:
    case JitOp::METHOD_CALL:
    case JitOp::MAKE_LAMBDA:
    case JitOp::CLOSE_UPVALS:
    case JitOp::PRINT:
    case JitOp::PRINT_NO_NL:
    case JitOp::DEF_CLASS: s.shows_window = true; break;
    // DIV ends here, since window_operator leaves it out and no case names it.
    default: s.known = false; return s;
    }
    s.falls_through = jit_op_falls_through(op);
    if (jit_op_branches(op)) s.target = in.aux;
    s.read_count = jit_op_field_reads(in, s.reads);
    s.write = jit_op_field_write(in);
    return s;
}
