// The scalar planner: an abstract interpretation of one straight-line
// function, one symbolic value per register. Method calls on records are
// inlined, plain constructor calls become records held in scratch
// registers, and what it assumes of the parameters becomes entry guards.
// Only the returned record is materialised (jit/scalar_section.cpp emits
// the plan; a failed guard runs the ordinary code instead).
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "jit/native_compiler.h"
#include "vm/objects.h"

namespace {

// Presence alone counts: a variable set to 0 still turns the switch on.
bool env_set(const char* name) { return std::getenv(name) != nullptr; }

// Bounds the recursion between scalar_process_range and scalar_inline_method, which a method that
// calls itself would otherwise keep going. The function itself is depth 0, so eight nested calls
// are allowed.
constexpr int kMaxInlineDepth = 8;

// The two-operand arithmetic, bit and comparison operations (opcodes ADD
// to CMP_GTE) but DIV, which native code leaves to the interpreter.
bool is_binary(JitOp op) noexcept { return op >= JitOp::ADD && op <= JitOp::CMP_GTE && op != JitOp::DIV; }

// The opcodes whose copies carry the interpreter's instance or call caches.
bool carries_caches(JitOp op) noexcept {
    return op == JitOp::DOT_GET || op == JitOp::DOT_SET || op == JitOp::CALL_FUNC || op == JitOp::METHOD_CALL;
}

// Guards that have a class are duplicates only when register and class both match; others are
// compared by register alone. A parameter seen as two different classes therefore gets two guards.
template <class Guard>
void add_once(std::vector<Guard>& guards, const Guard& g) {
    for (const Guard& have : guards)
        if (have.reg == g.reg) {
            if constexpr (requires { g.cls; }) {
                if (have.cls == g.cls) return;
            } else {
                return;
            }
        }
    guards.push_back(g);
}

}  // namespace

std::uint16_t NativeCompiler::scalar_limit() const noexcept {
    // One past the last scratch register, added in 32 bits so that the sum cannot wrap before it
    // is clamped.
    const std::uint32_t limit = static_cast<std::uint32_t>(scratch_base) + scratch_count;
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(limit, 65535u));
}

NativeCompiler::ScalarValue NativeCompiler::scalar_unknown(std::uint16_t r) const {
    ScalarValue v;
    v.reg = r;
    return v;
}

// A copy of the chunk's instruction with new registers and annotations.
// Only the cache fields are taken from the interpreter's copy: that copy
// reuses the annotation bytes for its own handlers.
void NativeCompiler::scalar_append(ScalarPlan& plan, const JitInst& in, std::uint64_t index, std::uint16_t a,
                                   std::uint16_t b, std::uint16_t c, bool numeric, bool proven,
                                   std::int32_t field, JitClassInfo* cls, bool field_guard) const {
    ScalarPlannedOp op;
    op.instruction = JitInst(in.opcode(), a, b, c, in.aux, in.str, in.line);
    op.index = index;
    JitInst& copy = op.instruction;
    if (carries_caches(in.opcode()) && index < chunk->code.size()) {
        const JitInst& learned = caches_of(index, chunk->code[index]);
        copy.ic_slot = learned.ic_slot;
        copy.ic_class = learned.ic_class;
        copy.ic_method = learned.ic_method;
        copy.ic_native = learned.ic_native;
        copy.ic_native_regs = learned.ic_native_regs;
    }
    copy.numeric_flag = numeric ? 1 : 0;
    // These writes follow the cache copy, so the class and field backed by the entry guard replace
    // whatever the interpreter had learned.
    if (proven) {
        copy.proven_instance = 1;
        copy.ic_slot = field;
        copy.ic_class = cls;
        copy.field_num_guard = field_guard ? 1 : 0;
    }
    plan.operations.push_back(op);
}

// Plans the whole function from its register state at entry, then appends one final constructor
// call for the returned record. False means that the plan is unusable, though it may already
// contain operations and guards.
bool NativeCompiler::build_scalar_plan(ScalarPlan& plan) {
    if (env_set("ZEVO_JIT_DISABLE_SCALAR")) return false;
    const bool diag = env_set("ZEVO_JIT_DIAG");
    if (top || scratch_count == 0 || scratch_base == 0 || begin >= end) {
        if (diag)
            std::cerr << "[JIT diag] scalar precondition rejected range " << begin << ".." << end
                      << " scratch=" << scratch_base << "+" << scratch_count << " top=" << (top ? 1 : 0) << "\n";
        return false;
    }
    // The first scratch register is left to the reuse flag when there is one: with a base of 12,
    // planning then starts at 13.
    plan.next_scratch = static_cast<std::uint16_t>(scratch_base + (reuse_flag_reg != kNoRegister ? 1 : 0));
    std::vector<ScalarValue> values;
    values.reserve(scratch_base);
    // A method's receiver counts as a parameter, so a method with two declared parameters has
    // registers 0 to 2 tagged. The tag is what lets a later use be turned into an entry guard.
    const std::uint64_t params = param_count + is_method;
    for (std::uint16_t r = 0; r < scratch_base; ++r) {
        values.push_back(scalar_unknown(r));
        if (r < params) values.back().param = r;
    }
    ScalarValue returned;
    std::uint64_t ctors = 0, methods = 0;
    const bool processed = scalar_process_range(begin, end, values, false, plan, returned, 0, ctors, methods);
    // The plan must have inlined a method, avoided a constructor and ended with a record that
    // still exists only as registers; an ordinary value as the result leaves nothing to
    // materialise.
    if (!processed || methods == 0 || ctors == 0 || !returned.virtual_record || returned.field_regs.empty()) {
        if (diag)
            std::cerr << "[JIT diag] scalar plan rejected range " << begin << ".." << end << " at ip="
                      << planner_diag_index << " op=" << static_cast<unsigned>(planner_diag_op)
                      << " processed=" << (processed ? 1 : 0) << " methods=" << methods << " virtual-ctors=" << ctors
                      << " virtual-result=" << (returned.virtual_record ? 1 : 0)
                      << " scratch-used=" << (plan.next_scratch - scratch_base) << "\n";
        return false;
    }
    // The result register also comes from the scratch block, so a plan that has used the block up
    // is refused here.
    if (plan.next_scratch >= scalar_limit()) return false;
    const std::uint16_t result = plan.next_scratch++;

    // Reuse of the first argument's record: a function whose first
    // parameter is proven a record of the returned class.
    std::uint16_t guard_reg = kNoRegister, record_reg = kNoRegister;
    reuse_class_ = nullptr;
    if (!is_method && param_count > 0 && reuse_flag_reg != kNoRegister && returned.cls) {
        for (const ScalarInstanceGuard& g : plan.instance_guards) {
            // Register 0 is the first argument. Classes are compared by name, and the guard's own
            // class pointer is the one kept for the reuse.
            if (g.reg != 0 || !g.cls || g.cls->name != returned.cls->name) continue;
            guard_reg = reuse_flag_reg;
            record_reg = 0;
            reuse_class_ = g.cls;
            break;
        }
    }

    const std::size_t fields = returned.field_regs.size();
    // The final constructor call takes its arguments as a first register and a count, so three
    // fields starting at 20 must lie in 20, 21 and 22.
    for (std::size_t k = 1; k < fields; ++k)
        if (returned.field_regs[k] != returned.field_regs[0] + k) return false;
    if (static_cast<std::int64_t>(fields) != returned.definition.instruction.aux) return false;

    // The call saved at construction time is reissued with its arguments pointing at the field
    // registers. It goes last, after the operations that fill them.
    ScalarPlannedOp escape = returned.definition;
    escape.instruction.a = result;
    escape.instruction.c = returned.field_regs[0];
    escape.instruction.aux = static_cast<std::int32_t>(fields);
    escape.instruction.escape_flag = 1;
    escape.instruction.reuse_guard_reg = guard_reg;
    escape.instruction.reuse_record_reg = record_reg;
    plan.operations.push_back(escape);
    if (guard_reg != kNoRegister) used_record_reuse = 1;

    plan.result = scalar_unknown(result);
    plan.result_reg = result;
    return true;
}

// Interprets the range once, up to the first RETURN_VAL. The values vector maps each register of
// the range's own frame to where its value now lives and what is known of it, while plan receives
// the translated operations. Inlined bodies set rename, as their register numbers belong to
// another frame. On failure the operations appended so far stay in plan, so the caller has to give
// up the whole plan.
bool NativeCompiler::scalar_process_range(std::uint64_t from, std::uint64_t to, std::vector<ScalarValue>& values,
                                          bool rename, ScalarPlan& plan, ScalarValue& returned, int depth,
                                          std::uint64_t& ctors, std::uint64_t& methods) {
    if (depth > kMaxInlineDepth || from >= to || to > chunk->code.size()) return false;
    const std::uint64_t params = param_count + is_method;
    const bool numeric_hoist = !env_set("ZEVO_JIT_DISABLE_NUMERIC_HOIST");
    const bool field_hoist = !env_set("ZEVO_JIT_DISABLE_FIELD_HOIST");
    const std::uint16_t limit = scalar_limit();
    const auto have = [&](std::uint32_t r) { return r < values.size(); };
    // Where a result goes. Writes of the function's own parameters are
    // renamed too: a guard failing later restarts the ordinary code, which
    // must find the arguments it was called with.
    const auto destination = [&](std::uint16_t a, std::uint16_t& out) {
        // An inlined body is renamed throughout because its register numbers overlap those of the
        // function it is planned into. Each renamed write takes a fresh scratch register, so
        // values recorded earlier keep their contents.
        if (rename || (depth == 0 && a < params)) {
            if (plan.next_scratch >= limit) return false;
            out = plan.next_scratch++;
            return true;
        }
        // A register at or above scratch_base would collide with the ones handed out above.
        if (a >= scratch_base) return false;
        out = a;
        return true;
    };
    // A parameter's incoming value proven a number by an entry guard.
    const auto prove_number = [&](ScalarValue& v) {
        // Guards run before the body, so they can vouch only for a value that is still an incoming
        // parameter. The fact is stored in the register's own entry: x + x adds one guard, and
        // later uses of that entry add none.
        if (v.known_number || v.param < 0 || static_cast<std::uint64_t>(v.param) >= params) return;
        add_once(plan.number_guards, ScalarNumberGuard{static_cast<std::uint16_t>(v.param), 0, -1});
        v.known_number = 1;
    };

    for (std::uint64_t i = from;; ++i) {
        // Reaching the end without a RETURN_VAL leaves no result to plan with.
        if (i >= to) return false;
        const JitInst& in = chunk->code[i];
        const JitOp op = in.opcode();
        // Left at the last instruction visited, so when an inlined method fails the diagnostic
        // names the instruction inside it.
        planner_diag_index = i;
        planner_diag_op = in.op;
        std::uint16_t d = 0;
        switch (op) {
        case JitOp::LOAD_CONST:
        case JitOp::LOAD_NIL:
        case JitOp::LOAD_BOOL:
        case JitOp::LOAD_GLOBAL: {
            if (!have(in.a) || !destination(in.a, d)) return false;
            scalar_append(plan, in, i, d, in.b, in.c, false, false, -1, nullptr, false);
            ScalarValue v = scalar_unknown(d);
            // The index is checked before the constant is read. A global is not marked as a
            // number, since its value is not known while planning.
            v.known_number = op == JitOp::LOAD_CONST && in.aux >= 0 &&
                             static_cast<std::uint64_t>(in.aux) < chunk->constants.size() &&
                             chunk->constants[static_cast<std::size_t>(in.aux)].is_num();
            values[in.a] = std::move(v);
            break;
        }
        case JitOp::MOVE: {
            if (!have(in.a) || !have(in.b)) return false;
            // A record without an instance is copied as a description: no instruction is emitted,
            // and both registers refer to the same field registers.
            if (values[in.b].virtual_record) {
                values[in.a] = ScalarValue(values[in.b]);
                break;
            }
            if (!destination(in.a, d)) return false;
            scalar_append(plan, in, i, d, values[in.b].reg, 0, false, false, -1, nullptr, false);
            ScalarValue v = scalar_unknown(d);
            v.known_number = values[in.b].known_number;
            // Where the value came from travels with the copy. After a move of parameter 1 into
            // register 5, adding register 5 still guards parameter 1.
            v.param = values[in.b].param;
            v.cls = values[in.b].cls;
            values[in.a] = std::move(v);
            break;
        }
        case JitOp::NEG:
        case JitOp::BIT_NOT:
        case JitOp::LOGICAL_NOT: {
            // A record held in field registers has no single register to operate on, so using one
            // as an operand ends the plan.
            if (!have(in.a) || !have(in.b) || values[in.b].virtual_record) return false;
            if (!destination(in.a, d)) return false;
            scalar_append(plan, in, i, d, values[in.b].reg, 0, false, false, -1, nullptr, false);
            values[in.a] = scalar_unknown(d);
            break;
        }
        case JitOp::CALL_FUNC:
            if (!scalar_construct(in, i, values, plan, ctors)) return false;
            break;
        case JitOp::METHOD_CALL:
            if (!scalar_inline_method(in, i, values, plan, depth, ctors, methods)) return false;
            break;
        case JitOp::RETURN_VAL:
            if (!have(in.a)) return false;
            returned = values[in.a];
            return true;
        case JitOp::DOT_GET: {
            if (!have(in.a) || !have(in.b)) return false;
            ScalarValue& object = values[in.b];
            // Reading a field of a register-only record emits nothing; the target just becomes an
            // alias of the field's register. With fields in 40 and 41, reading field 1 yields 41.
            if (object.virtual_record) {
                if (in.str < 0 || !object.cls) return false;
                auto f = object.cls->field_index.find(chunk->get_string(in.str));
                if (f == object.cls->field_index.end() || f->second < 0 ||
                    static_cast<std::size_t>(f->second) >= object.field_regs.size())
                    return false;
                ScalarValue v = scalar_unknown(object.field_regs[static_cast<std::size_t>(f->second)]);
                v.known_number = object.field_numbers[static_cast<std::size_t>(f->second)];
                values[in.a] = std::move(v);
                break;
            }
            if (!destination(in.a, d)) return false;
            // A class already established for the value wins over the one the interpreter learned
            // at this instruction.
            JitClassInfo* cls = object.cls ? object.cls : caches_of(i, in).ic_class;
            std::int32_t field = -1;
            // The field position can be fixed in the plan only for an incoming parameter, whose
            // class a guard can check at entry.
            if (field_hoist && cls && object.param >= 0 && static_cast<std::uint64_t>(object.param) < params &&
                in.str >= 0) {
                auto f = cls->field_index.find(chunk->get_string(in.str));
                if (f != cls->field_index.end() && f->second >= 0) field = f->second;
            }
            const std::uint16_t source = object.reg;
            if (field >= 0) {
                add_once(plan.instance_guards, ScalarInstanceGuard{static_cast<std::uint16_t>(object.param), cls});
                object.cls = cls;
                // With numeric hoisting on, the read itself is flagged for a number guard, which
                // is what justifies marking the loaded value a number below.
                scalar_append(plan, in, i, d, source, in.c, false, true, field, cls, numeric_hoist);
                ScalarValue v = scalar_unknown(d);
                v.known_number = numeric_hoist ? 1 : 0;
                values[in.a] = std::move(v);
            } else {
                scalar_append(plan, in, i, d, source, in.c, false, false, -1, nullptr, false);
                values[in.a] = scalar_unknown(d);
            }
            break;
        }
        case JitOp::NOP:
            // A body that starts with default-argument handling is not planned; other NOPs simply
            // drop out.
            if (in.aux == kDefaultArgMarker) return false;
            break;
        default:
            // Opcodes without a case here, such as jumps, field stores and prints, end the plan.
            // Since stores and output are refused, the ordinary code can start over after a failed
            // guard without repeating them.
            if (!is_binary(op)) return false;
            {
                if (!have(in.a) || !have(in.b) || !have(in.c)) return false;
                if (values[in.b].virtual_record || values[in.c].virtual_record) return false;
                if (!destination(in.a, d)) return false;
                // Only these three operations get the numeric form, and both operands must be
                // known numbers. The result then counts as a number too, so in a * b + c the
                // addition builds on the product.
                const bool arith = op == JitOp::ADD || op == JitOp::SUB || op == JitOp::MUL;
                if (arith && numeric_hoist) {
                    prove_number(values[in.b]);
                    prove_number(values[in.c]);
                }
                const bool numeric = arith && values[in.b].known_number && values[in.c].known_number;
                scalar_append(plan, in, i, d, values[in.b].reg, values[in.c].reg, numeric, false, -1, nullptr, false);
                ScalarValue v = scalar_unknown(d);
                v.known_number = numeric ? 1 : 0;
                values[in.a] = std::move(v);
            }
            break;
        }
    }
}

// A plain constructor call: the record's fields go to consecutive scratch
// registers and no instance is made.
bool NativeCompiler::scalar_construct(const JitInst& in, std::uint64_t index, std::vector<ScalarValue>& values,
                                      ScalarPlan& plan, std::uint64_t& ctors) {
    JitClassInfo* cls = nullptr;
    JitMethodInfo* ctor = nullptr;
    if (!scalar_exact_plain_ctor(in, cls, ctor)) return false;
    plan.built_classes.push_back(cls);
    if (in.a >= values.size() || in.b >= values.size() || values[in.b].virtual_record || in.aux <= 0) return false;
    const auto count = static_cast<std::uint32_t>(in.aux);
    // The whole block is claimed at once, which keeps the fields consecutive as build_scalar_plan
    // requires. The sum is made in 32 bits: with a limit of 172 and next_scratch at 170, three
    // fields reach 173 and are refused.
    if (static_cast<std::uint32_t>(plan.next_scratch) + count > scalar_limit()) return false;
    const std::uint16_t first = plan.next_scratch;
    plan.next_scratch = static_cast<std::uint16_t>(plan.next_scratch + count);
    ScalarValue record;
    record.virtual_record = 1;
    record.cls = cls;
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t source = static_cast<std::uint32_t>(in.c) + j;
        // An argument that is itself a register-only record is refused, as one MOVE cannot copy
        // its fields.
        if (source >= values.size() || values[source].virtual_record) return false;
        ScalarPlannedOp move;
        // Arguments are copied rather than aliased, so later writes to the argument registers
        // leave the record unchanged.
        move.instruction = JitInst(JitOp::MOVE, static_cast<std::uint16_t>(first + j), values[source].reg, 0, 0, -1,
                                   in.line);
        move.index = index;
        plan.operations.push_back(move);
        record.field_regs.push_back(static_cast<std::uint16_t>(first + j));
        record.field_numbers.push_back(values[source].known_number);
    }
    // A throwaway plan lets scalar_append build the annotated call without emitting it;
    // build_scalar_plan issues it later if this record turns out to be the result.
    ScalarPlan scratch_plan;
    scalar_append(scratch_plan, in, index, in.a, values[in.b].reg, first, false, false, -1, nullptr, false);
    record.definition = scratch_plan.operations.back();
    // Assigned after the arguments were read, because in.a may be one of their registers.
    values[in.a] = std::move(record);
    ++ctors;
    return true;
}

// A method call on a known record, planned in line: the method's own
// registers are renamed into scratch registers.
bool NativeCompiler::scalar_inline_method(const JitInst& in, std::uint64_t index, std::vector<ScalarValue>& values,
                                          ScalarPlan& plan, int depth, std::uint64_t& ctors,
                                          std::uint64_t& methods) {
    const JitInst& caches = call_caches(index, in);
    JitClassInfo* cls = caches.ic_class;
    const JitMethodInfo* m = caches.ic_method;
    // The body is chosen from what the interpreter learned at this call. Requiring as many
    // arguments as parameters means that no default has to be filled in.
    if (!cls || !m || in.aux < 0 || static_cast<std::size_t>(in.aux) != m->params.size()) return false;
    if (in.a >= values.size() || in.b >= values.size()) return false;
    ScalarValue& receiver = values[in.b];
    const std::uint64_t params = param_count + is_method;
    // The learned class must be shown to hold. A register-only record has a known class to
    // compare, and an incoming parameter gets an entry guard; another receiver cannot be checked
    // before the plan starts, so the call is refused.
    if (receiver.virtual_record) {
        if (!receiver.cls || receiver.cls->name != cls->name) return false;
    } else if (receiver.param >= 0 && static_cast<std::uint64_t>(receiver.param) < params) {
        add_once(plan.instance_guards, ScalarInstanceGuard{static_cast<std::uint16_t>(receiver.param), cls});
        receiver.cls = cls;
    } else {
        return false;
    }
    // The frame size without the method's own scratch block: 10 registers grown to 170 count as 10
    // here.
    const std::uint64_t n = m->scratch_count != 0 ? m->scratch_base : m->nregs;
    if (n == 0) return false;
    std::vector<ScalarValue> inner;
    inner.reserve(n);
    for (std::uint64_t r = 0; r < n; ++r) inner.push_back(scalar_unknown(static_cast<std::uint16_t>(r)));
    // The receiver becomes register 0 and the arguments follow it, in the order the caller laid
    // them out from in.b. The entries keep their parameter tags, so guards needed inside the body
    // are placed on the outer function's parameters.
    inner[0] = receiver;
    for (std::size_t p = 0; p < m->params.size(); ++p) {
        const std::uint64_t source = static_cast<std::uint64_t>(in.b) + 1 + p;
        if (source > 65535 || source >= values.size() || p + 1 >= n) return false;
        inner[p + 1] = values[source];
    }
    ScalarValue result;
    if (!scalar_process_range(m->code_start, m->code_end, inner, true, plan, result, depth + 1, ctors, methods))
        return false;
    // No move is emitted: the caller's register takes over the returned description, which may
    // itself be a register-only record. The counter rises only after the whole body was planned.
    values[in.a] = std::move(result);
    ++methods;
    return true;
}
