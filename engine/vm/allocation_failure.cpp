// A failed allocation (std::bad_alloc, or a length_error from growth) is a
// script error that try catches, after one full collection and one more
// attempt. Collections run only where every live value is in a register or
// rooted, so the catch step collects and runs the failing operation again:
// an ADD from its operands, a call from its registers. Anything else, and a
// failure that left callee frames behind, is the error at once.
#include <new>
#include <stdexcept>

#include "vm/error_texts.h"
#include "vm/gc.h"
#include "vm/vm.h"

JitThrow JitVM::out_of_memory(int line) { return JitThrow(zevo::errors::en::OutOfMemory.message, line); }

void JitVM::keep_out_of_memory_text() {
    if (out_of_memory_text_.is_nil()) out_of_memory_text_ = Value::string(zevo::errors::en::OutOfMemory.message);
}

Value JitVM::add_after_collection(Value l, Value r, int line) {
    {
        const GCNativeRoot keep_left(l), keep_right(r);
        run_gc();
        try {
            return l + r;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    }
    throw out_of_memory(line);
}

bool JitVM::collect_for_retry(const JitInst* site) {
    if (site == retry_site_ && frame_count == retry_depth_) {
        // Nothing collected since it ran again: that was the retry failing.
        // A call that collects inside gets a few more tries, not endless.
        if (collections_ == retry_collections_ || ++retry_streak_ > 2) {
            retry_site_ = nullptr;
            return false;
        }
    } else {
        retry_streak_ = 0;
    }
    run_gc();
    retry_site_ = site;
    retry_depth_ = frame_count;
    retry_collections_ = collections_;
    return true;
}

bool JitVM::recover_allocation(const JitInst* in, std::uint64_t at, std::uint64_t frame, Value l, Value r,
                               std::uint64_t entry_depth) {
    JitThrow error = out_of_memory(in ? in->line : 0);
    // Records above the frame are callees the failure left behind: what
    // they did can't be undone, so nothing runs again.
    if (in && frame_count == frame + 1) {
        CallFrame& f = frames[frame];
        top = f.base + f.nregs;
        switch (in->opcode()) {
        case JitOp::ADD:
            try {
                stack[f.base + in->a] = add_after_collection(l, r, in->line);
                f.ip = at + 1;
                return true;
            } catch (JitThrow& e) {
                error = std::move(e);
            }
            break;
        case JitOp::CALL_FUNC:
        case JitOp::CALL_BUILTIN:
        case JitOp::METHOD_CALL:
            if (collect_for_retry(in)) {
                f.ip = at;
                return true;
            }
            break;
        default: break;
        }
    }
    if (deliver_to_handler(caught_value(error), entry_depth)) return true;
    escaping_ = std::move(error);
    return false;
}
