// The interpreter loop: direct-threaded dispatch over one chunk.
//
// Every handler ends with its own fetch and indirect jump (computed goto).
// The traced build of the loop is a second instantiation of the same body,
// so the plain loop pays nothing for the trace. Script calls push a frame
// record and continue in this same loop; only a builtin calling back into
// script code nests another activation, so the loop's machine frame is kept
// small: every slow or allocating path lives in an out-of-line helper.
#include <algorithm>
#include <bit>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>
#include <utility>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frontend/suggest.h"
#include "vm/gc.h"
#include "vm/exec_building.h"
#include "vm/string_bytes.h"
#include "jit/native_compiler.h"
#include "jit/native_entry.h"
#include "vm/error_texts.h"
#include "vm/dict_walk.h"
#include "vm/objects.h"
#include "vm/profiler.h"
#include "vm/script_exit.h"
#include "vm/vm.h"
#include "stdlib/core/registry.h"
#include "vm/message_value.h"

namespace {

constexpr std::uint64_t kSignBit = 0x8000000000000000ull;
// native_by_index_ holds this for a function whose compile was refused
// (jit/native_calls.cpp).
constexpr std::uintptr_t kNativeRefusedMark = 1;
constexpr double kTwoPow53 = 9007199254740992.0;

// Truncation toward zero, INT32_MIN for NaN and anything outside int32
// (what the processor's conversion gives, without a range test).
inline std::int32_t truncate_to_int32(double d) noexcept {
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(d));
#else
    return zevo_index_from_double(d);
#endif
}

// The position an index names when it is not negative, for the fast path
// of element reads and writes; anything else gives a value no length
// reaches. One conversion and a widening: every word that is no number is
// a NaN as a double, and the conversion gives INT32_MIN for NaN, the
// infinities and values outside int32, exactly as zevo_index_from_double.
// Fractions truncate toward zero as there, and -0.0 is 0.
inline std::uint64_t element_fast_index(Value index) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(truncate_to_int32(index.as_num())));
}

[[noreturn, gnu::noinline, gnu::cold]] void raise(const char* message, int line) {
    throw JitThrow(message, line);
}

[[noreturn, gnu::noinline, gnu::cold]] void raise_text(std::string message, int line) {
    throw JitThrow(std::move(message), line);
}

[[gnu::noinline]] void write_trace(const JitInst* code, const JitInst& in) {
    std::string line = "[trace] ip=";
    line += std::to_string(static_cast<std::uint64_t>(&in - code));
    line += " line=" + std::to_string(in.line);
    line += " op=" + JitVM::op_to_str(in.opcode());
    line += " a=" + std::to_string(in.a);
    line += " b=" + std::to_string(in.b);
    line += " c=" + std::to_string(in.c);
    line += " operand=" + std::to_string(in.aux);
    line += "\n";
    std::cerr << line;
}


[[gnu::noinline]] Value add_values(Value left, Value right) { return left + right; }

// The first string of `s is s + x` (or one after another holder took the
// last): a new string, owned by the register the ADD writes.
[[gnu::noinline]] Value add_owned(Value left, Value right) {
    const Value sum = left + right;
    if (sum.is_str()) zevo::vm::set_string_owned(sum.as_string(), true);
    return sum;
}

// `+` onto a string that only the left operand's register holds (a chain
// of `+`, or `s is s + x` on a string that register owns, vm/exec_code.h):
// the text grows in place, no new string. `keep` says whether the result
// still belongs to that register alone.
[[gnu::noinline]] Value append_to_fresh(Value fresh, Value right, bool keep = false) {
    GCString* str = fresh.as_string();
    zevo::vm::set_string_owned(str, keep);
    std::string& text = str->str;
    const std::size_t before = text.size();
    GC::test_allocation(right.is_str() ? right.as_string()->str.size() : 0);
    if (right.is_str())
        text.append(right.as_string()->str);
    else if (right.is_num())
        zevo_append_number(text, right.as_num());
    else
        right.append_to(text);
    GC::note_string_bytes(text.size() - before);
    return fresh;
}

// A dictionary field site missed (vm/dict_site.h): look the key up and
// remember where its value lives.
[[gnu::noinline]] Value dict_site_get(zevo::vm::DictSite& site, GCDict* dict) {
    auto it = dict->entries.find(site.key);
    if (it == dict->entries.end()) return Value::nil();
    site.remember(dict, &it->second);
    return it->second;
}

[[gnu::noinline]] void dict_site_set(zevo::vm::DictSite& site, GCDict* dict, Value value) {
    auto it = dict->entries.insert_or_assign(site.key, value).first;
    site.remember(dict, &it->second);
}

// A dictionary read with a string key: a walk's next key, an entry the
// memo keeps, or a lookup that the memo then keeps.
[[gnu::noinline]] Value dict_read(GCDict* dict, const GCString* key, zevo::vm::DictKeyMemo& memo,
                                  zevo::vm::DictWalkMemo& walk) {
    if (DictEntriesMap::value_type* entry = walk.take(dict, key->str)) {
        memo.remember(dict, key, entry);
        return entry->second;
    }
    if (const Value* value = memo.find(dict, key)) return *value;
    auto it = dict->entries.find(key->str);
    if (it == dict->entries.end()) return Value::nil();
    memo.remember(dict, key, &*it);
    return it->second;
}

[[gnu::noinline]] void dict_write(GCDict* dict, const GCString* key, Value value, zevo::vm::DictKeyMemo& memo) {
    auto it = dict->entries.insert_or_assign(key->str, value).first;
    memo.remember(dict, key, &*it);
}

// Array and string positions: a negative index counts from the end; -1
// when still outside [0, length).
inline std::int64_t element_position(Value index, std::size_t length) {
    std::int64_t i = zevo_position_from_double(index.to_num());
    if (i < 0) i += static_cast<std::int64_t>(length);
    return (i < 0 || i >= static_cast<std::int64_t>(length)) ? -1 : i;
}

[[gnu::noinline]] Value index_get(Value container, Value index, int line) {
    if (container.is_nil()) raise(zevo::errors::ko::NilDereference.message, line);
    switch (container.obj_kind()) {
    case GC_ARRAY: {
        const auto& elements = container.as_array()->elements;
        const std::int64_t i = element_position(index, elements.size());
        if (i < 0) raise(zevo::errors::ko::IndexOutOfRange.message, line);
        return elements[static_cast<std::size_t>(i)];
    }
    case GC_DICT:
        if (index.is_str()) return container.dict_get(index.as_string()->str);
        if (index.is_num()) return zevo::vm::dict_get_number(container.as_dict(), index.as_num());
        return container.dict_get(index.to_str());
    case GC_STRING: {
        const std::string& text = container.as_string()->str;
        const std::int64_t i = element_position(index, text.size());
        if (i < 0) return Value::nil();
        return Value::string(std::string(1, text[static_cast<std::size_t>(i)]));
    }
    default: return Value::nil();
    }
}

[[gnu::noinline]] void index_set(Value container, Value index, Value value) {
    switch (container.obj_kind()) {
    case GC_ARRAY: {
        auto& elements = container.as_array()->elements;
        const std::int64_t i = element_position(index, elements.size());
        if (i >= 0) elements[static_cast<std::size_t>(i)] = value;
        break;
    }
    case GC_DICT:
        if (index.is_str())
            container.dict_set(index.as_string()->str, value);
        else if (index.is_num())
            zevo::vm::dict_set_number(container.as_dict(), index.as_num(), value);
        else
            container.dict_set(index.to_str(), value);
        break;
    default: break;
    }
}

[[gnu::noinline]] Value op_in(Value item, Value container) {
    switch (container.obj_kind()) {
    case GC_ARRAY:
        for (Value e : container.as_array()->elements)
            if (item.eq(e)) return Value::boolean(true);
        return Value::boolean(false);
    case GC_DICT: {
        const auto& entries = container.as_dict()->entries;
        return Value::boolean(item.is_str() ? entries.count(item.as_string()->str) != 0
                                            : entries.count(item.to_str()) != 0);
    }
    case GC_STRING:
        return Value::boolean(container.as_string()->str.find(item.to_str()) != std::string::npos);
    default: return Value::nil();
    }
}

[[gnu::noinline]] Value make_array(const Value* first, std::int32_t count) {
    GCArray* array = GC::allocate<GCArray>();
    if (count > 0) array->elements.assign(first, first + count);
    return Value::object(array);
}

[[gnu::noinline]] Value make_dict(const Value* first, std::int32_t pairs) {
    GCDict* dict = GC::allocate<GCDict>();
    for (std::int32_t i = 0; i < pairs; ++i)
        dict->entries.insert_or_assign(first[2 * i].to_str(), first[2 * i + 1]);
    return Value::object(dict);
}

[[gnu::noinline]] Value dict_keys(Value v, zevo::vm::DictWalkMemo& walk) {
    GCArray* keys = GC::allocate<GCArray>();
    switch (v.obj_kind()) {
    case GC_DICT:
        walk.start(v.as_dict());
        keys->elements.reserve(v.as_dict()->entries.size());
        for (const auto& kv : v.as_dict()->entries) keys->elements.push_back(zevo::vm::key_string(kv.first));
        break;
    case GC_ARRAY: {
        const std::size_t n = v.as_array()->elements.size();
        keys->elements.reserve(n);
        for (std::size_t i = 0; i < n; ++i) keys->elements.push_back(Value::number(static_cast<double>(i)));
        break;
    }
    case GC_STRING: {
        const std::size_t n = v.as_string()->str.size();
        keys->elements.reserve(n);
        for (std::size_t i = 0; i < n; ++i) keys->elements.push_back(Value::number(static_cast<double>(i)));
        break;
    }
    default: break;
    }
    return Value::object(keys);
}

// DICT_KEYS of a loop that may take its keys as it goes (vm/dict_walk.h):
// an empty stand-in array for the key register; false when the loop
// walks a key array made up front. The loop's copy keeps what the body
// allows in fields DICT_KEYS has no use for: the FOREACH_NEXT's index in
// the cache slot (0: no lazy walk, -1: not yet looked at), whether the body
// reads the key in the escape flag.
[[gnu::noinline]] bool start_lazy_walk(JitInst& in, const JitInst* code, std::size_t size, Value* regs,
                                       zevo::vm::LazyDictWalks& walks) {
    const auto at = static_cast<std::uint32_t>(&in - code);
    if (in.ic_slot < 0) {
        const zevo::vm::LazyWalkLoop shape = zevo::vm::lazy_walk_loop(code, size, at);
        in.ic_slot = static_cast<std::int32_t>(shape.loop);
        in.escape_flag = shape.key_read ? 1 : 0;
    }
    if (in.ic_slot == 0) return false;
    const auto loop = static_cast<std::uint32_t>(in.ic_slot);
    zevo::vm::LazyDictWalk* walk = walks.start(at, loop, static_cast<std::uint32_t>(code[loop].aux), in.b,
                                               code[loop + 1].a, in.escape_flag != 0, regs, regs[in.b].as_dict());
    if (!walk) return false;
    const Value keys = Value::object(GC::allocate<GCArray>());
    walk->keys_bits = keys.bits;
    regs[in.a] = keys;
    return true;
}

// FOREACH_NEXT over a lazy walk's stand-in array: the next key, and the
// walk's read expects its entry (1), or, when the body never reads the
// key, the value read already and the read to be skipped (2); 0 when the
// walk is done or the array is no walk's.
[[gnu::noinline]] int lazy_walk_step(const JitInst& in, const JitInst* code, Value* regs,
                                     zevo::vm::LazyDictWalks& walks, zevo::vm::DictWalkMemo& memo) {
    zevo::vm::LazyDictWalk* walk = walks.find(static_cast<std::uint32_t>(&in - code), regs, regs[in.c]);
    if (!walk) return 0;
    GCDict* dict = walk->dict;
    const Value position = regs[in.b];
    // Only hand-made code gets past the loop's shape to change these.
    if (regs[walk->dict_reg].bits != Value::object(dict).bits || dict->entries.stamp() != walk->stamp ||
        dict->entries.size() != walk->size || !position.is_num() ||
        position.as_num() != static_cast<double>(walk->taken) || walk->next == dict->entries.end()) {
        walks.release(*walk);
        return 0;
    }
    const auto entry = walk->next;
    if (walk->key_read) regs[in.a] = zevo::vm::key_string(entry->first);
    ++walk->next;
    if (walk->next != dict->entries.end()) zevo::vm::prefetch_entry(&*walk->next);
    regs[in.b] = Value::number(static_cast<double>(++walk->taken));
    if (!walk->key_read) {
        regs[walk->value_reg] = entry->second;
        return 2;
    }
    memo.expect(dict, entry);
    return 1;
}

// One step of a for-each loop; false when the loop is done.
[[gnu::noinline]] bool foreach_next(Value iterable, Value& position, Value& element) {
    const std::int64_t i = zevo_position_from_double(position.to_num());
    if (i < 0) return false;  // only hand-made code has a negative counter
    const std::size_t at = static_cast<std::size_t>(i);
    switch (iterable.obj_kind()) {
    case GC_ARRAY: {
        const auto& elements = iterable.as_array()->elements;
        if (at >= elements.size()) return false;
        element = elements[at];
        break;
    }
    case GC_STRING: {
        const std::string& text = iterable.as_string()->str;
        if (at >= text.size()) return false;
        element = Value::string(std::string(1, text[at]));
        break;
    }
    default: return false;
    }
    position = Value::number(static_cast<double>(i) + 1.0);
    return true;
}


// The message of an uncaught `throw`: "type: message" for an error
// dictionary, the display text otherwise.
[[gnu::noinline]] std::string thrown_message(Value v) {
    if (v.is_dict()) {
        const auto& entries = v.as_dict()->entries;
        auto type = entries.find("type");
        auto message = entries.find("message");
        if (type != entries.end() && message != entries.end())
            return type->second.to_str() + ": " + message->second.to_str();
    }
    return v.to_str();
}

[[gnu::noinline]] Value read_input(const Value* prompt) {
    if (prompt) std::cout << prompt->to_str();
    std::cout.flush();
    std::string line;
    if (!std::getline(std::cin, line)) line.clear();
    return Value::string(std::move(line));
}

[[noreturn]] void exit_now() { zevo_exit_now(); }

}  // namespace

// `exit`: nothing of the VM is unwound. The heap is freed first so that
// the process ends with no live allocations (the leak checker of the test
// build counts them after the static destructors ran).
[[noreturn]] void zevo_exit_now() {
    std::cout.flush();
    std::cerr.flush();
    if (zevo_exit_unwinds()) throw ScriptExit{};
    GC::shutdown();
    std::exit(0);
}

// ---- helpers of the loop -------------------------------------------------------

[[gnu::noinline]] void zevo_print_registers(const Value* regs, std::uint16_t first, std::int32_t count,
                                            std::uint64_t nregs, bool newline) {
    std::string text;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint64_t r = static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(i);
        if (r >= nregs) break;
        regs[r].append_to(text);
    }
    if (newline) text += '\n';
    std::cout << text;
}

#ifdef ZEVO_GC_STRESS
namespace {
// ZEVO_GC_STRESS=1 in the environment: every safepoint runs a full collection,
// so a value the roots miss is freed at once and the sanitizers see its use.
bool gc_stress_requested() {
    static const bool requested = [] {
        const char* v = std::getenv("ZEVO_GC_STRESS");
        return v != nullptr && v[0] == '1' && v[1] == '\0';
    }();
    return requested;
}
}  // namespace
#endif

[[gnu::noinline]] std::uint32_t JitVM::safepoint_slow(std::uint32_t remaining) {
    std::uint32_t left = remaining;
    if (GC::string_gc_pressure() || tensor_gc_pressure()) {
        run_gc();
        left = kSafepointPeriod;
    } else if (remaining == 0) {
        if (GC::object_count() > gc_threshold) run_gc();
        left = kSafepointPeriod;
    }
    // Cleared only while neither pressure can hold; a charge racing this
    // from another thread at worst waits for the next periodic count.
    if (!GC::string_gc_pressure() && !tensor_bytes_grew()) GC::safepoint_hint.store(0, std::memory_order_relaxed);
    return left;
}

[[gnu::noinline]] Value JitVM::load_global_checked(const JitInst& in) {
    const std::size_t index = static_cast<std::size_t>(in.aux);
    const JitChunk& chunk = *frames[frame_count - 1].chunk;
    const std::string& name =
        index < chunk.global_names.size() ? chunk.global_names[index] : chunk.get_string(-1);
    if (classes.count(name) != 0 || is_stdlib_name(name)) return globals[index];
    raise_text(format_undefined_variable(name, in.line), in.line);
}

[[gnu::noinline]] bool JitVM::call_by_name(JitInst& in, Value callee, Value* regs, std::size_t site) {
    const JitChunk& chunk = *frames[frame_count - 1].chunk;
    if (in.str < 0) raise_text(format_undefined_function(zevo_message_value(callee)), in.line);
    // A class of that name constructs; the site keeps the class record, so
    // later constructions look nothing up by name.
    JitClassInfo* cls = in.ic_class;
    // Bit 0 of the site's byte: its builtin is looked up. Classes are only
    // ever added, so a site that found no class of its name while there
    // were k of them finds none while there still are: bits 1-7 keep k + 1
    // (0 when it has not looked, or there were too many to keep).
    std::uint8_t& resolved = site_resolved_[site];
    if (!cls && !classes.empty() && (resolved >> 1) != classes.size() + 1) {
        auto it = classes.find(chunk.get_string(in.str));
        if (it != classes.end()) {
            cls = &it->second;
            in.ic_class = cls;
            class_caches_set_ = true;
        } else if (classes.size() + 1 < 128) {
            resolved = static_cast<std::uint8_t>((resolved & 1) | (classes.size() + 1) << 1);
        }
    }
    if (cls) return construct(in, cls, chunk.get_string(in.str), regs, in.c, true);
    if (!(resolved & 1)) {
        site_builtins_[site] = ZevoStd::find_builtin(chunk.get_string(in.str));
        resolved |= 1;
    }
    if (ZevoStd::BuiltinFn fn = site_builtins_[site]) {
        const Value result = fn(regs + in.c, in.aux, in.line);
        regs[in.a] = result;
        return false;
    }
    const std::string& name = chunk.get_string(in.str);
    if (name == "exit") exit_now();
    raise_text(format_undefined_function(name), in.line);
}

namespace {

// What a command-call site names, decided on its first run.
enum CommandKind : std::uint8_t {
    kUnresolved = 0,
    kInput,
    kExit,
    kClock,
    kType,
    kRegistry,
    kUnknown,
};

}  // namespace

[[gnu::noinline]] Value JitVM::call_command(const JitInst& in, Value* args, std::size_t site) {
    const JitChunk& chunk = *frames[frame_count - 1].chunk;
    std::uint8_t kind = site_resolved_[site];
    if (kind == kUnresolved) {
        const std::string& entry = chunk.get_string(in.str);
        const std::string name = entry.substr(0, entry.find('\0'));
        if (name == "input") kind = kInput;
        else if (name == "exit") kind = kExit;
        else if (name == "clock") kind = kClock;
        else if (name == "type") kind = kType;
        else if ((site_builtins_[site] = ZevoStd::find_builtin(name)) != nullptr) kind = kRegistry;
        else kind = kUnknown;
        site_resolved_[site] = kind;
    }
    switch (kind) {
    case kInput: return read_input(in.aux >= 1 ? args : nullptr);
    case kExit: exit_now();
    case kClock: {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return Value::number(static_cast<double>(ns.count()) / 1000000000.0);
    }
    case kType: return Value::string(args[0].to_str());
    case kRegistry: return site_builtins_[site](args, in.aux, in.line);
    default: break;
    }
    const std::string& entry = chunk.get_string(in.str);
    const std::string name = entry.substr(0, entry.find('\0'));
    std::string message = "unknown command '" + name + "'";
    const std::string candidate = zevo_suggest(name, {"print", "input", "exit", "clock", "type"});
    if (!candidate.empty()) message += " (did you mean '" + candidate + "'?)";
    raise_text(std::move(message), in.line);
}

[[gnu::noinline]] Value JitVM::make_closure(const JitInst& in, const CallFrame& frame, Value* regs) {
    const JitChunk& chunk = *frame.chunk;
    if (in.aux < 0 || static_cast<std::size_t>(in.aux) >= chunk.functions.size())
        raise("invalid func_idx MAKE_LAMBDA", in.line);
    const JitFuncInfo& fn = chunk.functions[static_cast<std::size_t>(in.aux)];
    GCClosure* closure = GC::allocate<GCClosure>(fn.name.empty() ? std::string("<lambda>") : fn.name);
    closure->func_index = in.aux;
    closure->upvalues.reserve(fn.upvalues.size());
    for (const UpvalueDesc& desc : fn.upvalues) {
        if (desc.is_local) {
            Value* slot = regs + desc.index;
            GCUpvalue* found = nullptr;
            for (GCUpvalue* up : open_upvalues)
                if (up->location == slot) {
                    found = up;
                    break;
                }
            if (!found) {
                found = GC::allocate<GCUpvalue>(slot);
                open_upvalues.push_back(found);
            }
            closure->upvalues.push_back(found);
        } else {
            const GCClosure* outer = frame.closure;
            if (!outer || desc.index < 0 || static_cast<std::size_t>(desc.index) >= outer->upvalues.size())
                raise("Upvalue MAKE_LAMBDA out of range", in.line);
            closure->upvalues.push_back(outer->upvalues[static_cast<std::size_t>(desc.index)]);
        }
    }
    return Value::object(closure);
}

[[gnu::noinline]] bool JitVM::try_native_call(GCClosure* closure, Value* window, std::uint64_t nregs, int line,
                                              Value* out) {
    const JitChunk& chunk = *frames[frame_count - 1].chunk;
    const std::int32_t func_index = closure->func_index;
    NativeFunc* native = native_function(func_index, chunk);
    if (!native) return false;
    // The record overflows at the calling line, as an interpreted call does.
    if (frame_count >= kMaxFrames) throw JitThrow(zevo::errors::ko::StackOverflow.message, line);
    const JitFuncInfo& fn = chunk.functions[static_cast<std::size_t>(func_index)];
    const Value result = run_native_entry(native->entry, chunk, closure, nullptr, window, nregs, fn.code_start,
                                          fn.code_end, true);
    if (!escaping_) *out = result;
    return true;
}

// The record is written here rather than by run_native_entry: this call
// is as frequent as an interpreted method call.
[[gnu::noinline]] void JitVM::run_native_method(JitNativeEntry entry, const JitCallMeta& meta, JitMethodInfo* m,
                                               Value* window, int line, Value* out) {
    // The record overflows at the calling line, as an interpreted call does.
    if (frame_count >= kMaxFrames) throw JitThrow(zevo::errors::ko::StackOverflow.message, line);
    JitChunk* const chunk = frames[frame_count - 1].chunk;
    CallFrame& record = frames[frame_count];
    start_call_frame(record, static_cast<std::uint64_t>(window - stack), meta, nullptr, m, chunk, kNoRegister);
    record.handler_ip = kNativeActivation;
    const std::uint64_t depth = ++frame_count;
    Value result;
    try {
        result = jit_enter_native(entry, this, window, chunk->constants.data());
    } catch (JitThrow& e) {
        native_error_passing(*chunk, meta.code_entry, meta.code_stop, e.line, depth);
        escaping_ = std::move(e);
        return;
    }
    if (escaping_) [[unlikely]] {
        // Returned from where a call of the native code raised: the
        // caller's register keeps what it held.
        native_error_passing(*chunk, meta.code_entry, meta.code_stop, escaping_->line, depth);
        return;
    }
    *out = result;
    if (!open_upvalues.empty()) close_upvalues(window);
    frame_count = depth - 1;
}

[[gnu::noinline]] void JitVM::use_lib(const JitInst& in) {
    const JitChunk& chunk = *frames[frame_count - 1].chunk;
    const std::string& name = chunk.get_string(in.str);
    if (!is_stdlib_module(name)) return;
    const Value module = make_stdlib_module(name);
    for (std::size_t i = 0; i < chunk.global_names.size(); ++i) {
        if (chunk.global_names[i] != name) continue;
        grow_globals(i + 1);
        globals[i] = module;
        global_defined[i] = 1;
        return;
    }
}

// ---- exceptions --------------------------------------------------------------------

[[gnu::noinline]] Value JitVM::caught_value(const JitThrow& e) {
    if (!e.value.is_nil()) return e.value;
    // The heap may be full: this one needs no allocation.
    if (out_of_memory_text_.is_str() && e.message == out_of_memory_text_.as_string()->str) return out_of_memory_text_;
    return Value::string(e.message);
}

[[gnu::noinline]] void JitVM::enter_try(std::uint64_t d, std::int64_t handler_ip, std::uint16_t catch_reg) {
    CallFrame& f = frames[d];
    const std::uint64_t stale_from = f.has_handler ? d + 1 : d;
    while (!saved_handlers_.empty() && saved_handlers_.back().frame >= stale_from) saved_handlers_.pop_back();
    if (f.has_handler) saved_handlers_.push_back(SavedHandler{d, f.handler_ip, f.catch_reg});
    f.has_handler = 1;
    f.handler_ip = handler_ip;
    f.catch_reg = catch_reg;
}

[[gnu::noinline]] void JitVM::leave_try(std::uint64_t d) {
    CallFrame& f = frames[d];
    while (!saved_handlers_.empty() && saved_handlers_.back().frame > d) saved_handlers_.pop_back();
    if (f.has_handler && !saved_handlers_.empty() && saved_handlers_.back().frame == d) {
        f.handler_ip = saved_handlers_.back().handler_ip;
        f.catch_reg = saved_handlers_.back().catch_reg;
        saved_handlers_.pop_back();
    } else {
        f.has_handler = 0;
    }
}

[[gnu::noinline]] bool JitVM::deliver_to_handler(Value v, std::uint64_t entry_depth) {
    std::uint64_t h = frame_count;
    while (h > entry_depth) {
        if (frames[h - 1].has_handler) break;
        --h;
    }
    if (h == entry_depth) return false;
    --h;
    for (std::uint64_t i = frame_count; i-- > h + 1 && !open_upvalues.empty();)
        close_upvalues(stack + frames[i].base);
    frame_count = h + 1;
    CallFrame& f = frames[h];
    top = f.base + f.nregs;
    const std::int64_t handler_ip = f.handler_ip;
    const std::uint16_t catch_reg = f.catch_reg;
    leave_try(h);
    // The try block's own registers lie above the catch variable; closures
    // made there keep their variables once the registers are reused.
    if (!open_upvalues.empty()) close_upvalues(stack + f.base + catch_reg + 1);
    stack[f.base + catch_reg] = v;
    // A target at or past the end (a negative one included) ends the frame.
    f.ip = std::min(static_cast<std::uint64_t>(handler_ip), f.end);
    return true;
}

[[gnu::noinline, gnu::cold]] void JitVM::escape_value(Value v, int line) {
    escaping_.emplace(thrown_message(v), line, v);
}

// ---- the loop ---------------------------------------------------------------------------

Value JitVM::execute_frame(CallFrame frame) {
    const Value result = run_activation(frame);
    if (escaping_) [[unlikely]] {
        JitThrow error = std::move(*escaping_);
        escaping_.reset();
        throw error;
    }
    return result;
}

Value JitVM::run_activation(CallFrame frame) {
    const std::uint64_t entry_depth = frame_count;
    frame.ret_reg = kNoRegister;
    int line = 0;
    if (frame.chunk && frame.ip < frame.chunk->code.size()) line = frame.chunk->code[frame.ip].line;
    push_frame(line) = frame;
    if (!frame.chunk) {  // no code to run: an empty range
        --frame_count;
        top = frame.base;
        return Value::nil();
    }
    // The per-function and per-site tables belong to one chunk; a caller
    // that entered with another (native code, a nested run) gets fresh ones.
    if (frame.chunk != prepared_chunk_) prepare_chunk(*frame.chunk);
    CallFrame& entry = frames[frame_count - 1];
    entry.end = std::min<std::uint64_t>(entry.end, frame.chunk->code.size());
    entry.ip = std::min(entry.ip, entry.end);
    // A JitThrow leaving here found no handler in this activation; its
    // frames stay in place for the stack trace.
    // The trace, the debugger and the profiler all run in the hooked build
    // of the loop, so the plain one pays nothing for them.
    const bool hooked = hooked_run();
    return hooked ? interpret<true>(entry_depth) : interpret<false>(entry_depth);
}

// Each handler keeps its own dispatch jump (the optimiser would otherwise
// merge the indirect jumps into a few shared ones, which defeats direct
// threading), and the short register-window fill stays inline stores.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-crossjumping", "no-gcse", "no-tree-loop-distribute-patterns")
#endif
template <bool Hooked>
Value JitVM::interpret(std::uint64_t entry_depth) {
    // At least 256 entries, so any opcode byte indexes the table without a test.
#define ZEVO_VM_LABEL(name) &&op_##name,
#define ZEVO_VM_BAD1 &&op_invalid,
    // Fused handlers exist only in the plain loop's copy of the code; the
    // hooked loop dispatches on the opcode byte, so every index past the
    // opcodes is invalid there.
#define ZEVO_VM_FUSED_LABEL(t, name, n, k1, k2, k3) (Hooked ? &&op_invalid : &&fused_##t##_##name),
#define ZEVO_VM_FUSED_LABELS(t) ZEVO_EXEC_SHAPES(ZEVO_VM_FUSED_LABEL, t)
#define ZEVO_VM_DIRECT_LABEL(t, name, n, k1, k2, k3) (Hooked ? &&op_invalid : &&direct_##t##_##name),
#define ZEVO_VM_DIRECT_LABELS(t) ZEVO_EXEC_SHAPES(ZEVO_VM_DIRECT_LABEL, t)
#define ZEVO_VM_RETURN_LABEL(t) (Hooked ? &&op_invalid : &&returning_##t),
    static void* const kHandlers[] = {
        ZEVO_JIT_OPCODES(ZEVO_VM_LABEL)
        // 58 opcodes + 6 up to the fused handlers at 64
        ZEVO_VM_BAD1 ZEVO_VM_BAD1 ZEVO_VM_BAD1 ZEVO_VM_BAD1 ZEVO_VM_BAD1 ZEVO_VM_BAD1
        ZEVO_EXEC_FUSE_TARGETS(ZEVO_VM_FUSED_LABELS)
        ZEVO_EXEC_DIRECT_TARGETS(ZEVO_VM_DIRECT_LABELS)
        ZEVO_EXEC_RETURN_TARGETS(ZEVO_VM_RETURN_LABEL)
        (Hooked ? &&op_invalid : &&for_step),
        (Hooked ? &&op_invalid : &&for_step_after_copy),
        (Hooked ? &&op_invalid : &&for_step_after_dead_copy),
        (Hooked ? &&op_invalid : &&back_edge_rr),
        (Hooked ? &&op_invalid : &&back_edge_rk),
        (Hooked ? &&op_invalid : &&back_edge_rr_after_dead_copy),
        (Hooked ? &&op_invalid : &&back_edge_rk_after_dead_copy),
        (Hooked ? &&op_invalid : &&mod_compare_branch),
        (Hooked ? &&op_invalid : &&for_step_up),
        (Hooked ? &&op_invalid : &&for_step_up_storing),
        (Hooked ? &&op_invalid : &&mod_compare_branch_unstored),
        (Hooked ? &&op_invalid : &&jump_to_step),
        (Hooked ? &&op_invalid : &&jump_to_step_after_dead_copy),
        (Hooked ? &&op_invalid : &&releasing_MOVE),
        (Hooked ? &&op_invalid : &&releasing_LOAD_GLOBAL),
    };
    static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == zevo::vm::kExecAllHandlerCount);
    static_assert(zevo::vm::kExecHandlerCount >= 256 && zevo::vm::kExecFusedBase == 64);
#undef ZEVO_VM_FUSED_LABEL
#undef ZEVO_VM_FUSED_LABELS
#undef ZEVO_VM_DIRECT_LABEL
#undef ZEVO_VM_DIRECT_LABELS
#undef ZEVO_VM_RETURN_LABEL
#undef ZEVO_VM_LABEL
#undef ZEVO_VM_BAD1

    CallFrame* f;
    Value* R;
    // Mutable: class, field and method sites fill their inline caches.
    JitInst* pc;
    JitInst* endp;
    JitInst* in = nullptr;
    Value result;
    // A binary operation's operands, read by its handler or handed over by
    // the run of loads that just wrote them. They travel as doubles: the
    // compiler then keeps them in vector registers, which the loop leaves
    // free, instead of spilling them through the stack.
    struct Carried {
        double d;
        Carried& operator=(Value v) noexcept {
            d = std::bit_cast<double>(v.bits);
            return *this;
        }
        operator Value() const noexcept { return Value::from_bits(std::bit_cast<std::uint64_t>(d)); }
        Value value() const noexcept { return *this; }
    } fl{}, fr{};
    std::uint32_t safepoints = kSafepointPeriod;  // counts down to the periodic check
    zevo::vm::DictWalkMemo dict_walk;
    zevo::vm::LazyDictWalks lazy_walks;

    JitChunk* const chunk = frames[frame_count - 1].chunk;
    // The plain loop runs the fused copy (execute_frame prepared it for
    // this chunk); the hooked one runs the code as written.
    zevo::vm::ExecCode* exec = nullptr;
    if constexpr (!Hooked) {
        if (!exec_ || exec_->code.size() != chunk->code.size()) prepare_chunk(*chunk);
        exec = exec_.get();
        ++exec->users;
        if (!exec->addressed) {
            for (JitInst& slot : exec->code) zevo::vm::set_exec_address(slot, kHandlers[zevo::vm::exec_handler(slot)]);
            exec->addressed = true;
        }
    }
    struct ExecUse {
        JitVM& vm;
        zevo::vm::ExecCode* exec;
        ~ExecUse() {
            if (exec) vm.release_exec(exec);
        }
    } exec_use{*this, exec};
    JitInst* const code = Hooked ? chunk->code.data() : exec->code.data();
    zevo::vm::DictSite* const dict_sites = Hooked ? nullptr : exec->dict_sites.data();
    zevo::vm::MethodClassSite* const method_sites = Hooked ? nullptr : exec->method_sites.data();
    const Value* const constants = chunk->constants.data();
    const std::uint64_t constant_count = chunk->constants.size();

    // Reloads the loop's locals from the top frame record.
    // Every record the loop runs keeps end <= the code size and ip <= end
    // (entry, calls and catches clamp them), so no range test is needed.
#define LOAD_FRAME()                                                             \
    do {                                                                         \
        f = &frames[frame_count - 1];                                            \
        R = stack + f->base;                                                     \
        endp = code + f->end;                                                    \
        pc = code + f->ip;                                                       \
    } while (0)
    // A jump target; at or past the frame's end (negative included) ends it.
#define JUMP_TO(target)                                                          \
    do {                                                                         \
        const std::uint64_t t = static_cast<std::uint64_t>(static_cast<std::int64_t>(target)); \
        pc = t < static_cast<std::uint64_t>(endp - code) ? code + t : endp;      \
    } while (0)
    // The target of a jump instruction. The loop's copy holds every such
    // target within [0, code size] (vm/exec_code.h), so the clamp to the
    // frame's end is one comparison; the hooked loop runs the code as written.
#define JUMP_INST(target)                                                        \
    do {                                                                         \
        if constexpr (Hooked) {                                                  \
            JUMP_TO(target);                                                     \
        } else {                                                                 \
            pc = code + static_cast<std::uint32_t>(target);                      \
            if (pc > endp) pc = endp;                                            \
        }                                                                        \
    } while (0)
    // Frame ends are rare; the hint keeps the common fetch on the straight path.
#define DISPATCH()                                                               \
    do {                                                                         \
        if (__builtin_expect(pc >= endp, 0)) goto frame_end;                     \
        in = pc++;                                                               \
        if constexpr (Hooked) {                                                  \
            if (trace) write_trace(code, *in);                                   \
            if (debug_hook && in->line != debug_stops.last_line) [[unlikely]]   \
                debug_before_instruction(*chunk, *in, static_cast<std::uint64_t>(in - code), *f, R); \
        }                                                                        \
        if constexpr (Hooked)                                                    \
            goto* kHandlers[in->op];                                             \
        else                                                                     \
            goto* zevo::vm::exec_address(*in);                                   \
    } while (0)
    // A fetch whose slot is known to lie inside the frame.
#define DISPATCH_INSIDE()                                                        \
    do {                                                                         \
        if constexpr (Hooked) {                                                  \
            DISPATCH();                                                          \
        } else {                                                                 \
            in = pc++;                                                           \
            goto* zevo::vm::exec_address(*in);                                   \
        }                                                                        \
    } while (0)
#ifdef ZEVO_GC_STRESS
    // Stress builds collect at every safepoint when the environment asks.
#define SAFEPOINT()                                                              \
    do {                                                                         \
        if (gc_stress_requested()) {                                             \
            run_gc();                                                            \
            safepoints = kSafepointPeriod;                                       \
        } else if (--safepoints == 0 || GC::safepoint_hinted()) {                     \
            safepoints = safepoint_slow(safepoints);                             \
        }                                                                        \
    } while (0)
#define SAFEPOINT_TWICE()                                                        \
    do {                                                                         \
        SAFEPOINT();                                                             \
        SAFEPOINT();                                                             \
    } while (0)
#else
#define SAFEPOINT()                                                              \
    do {                                                                         \
        if (__builtin_expect(--safepoints == 0 || GC::safepoint_hinted(), 0))    \
            safepoints = safepoint_slow(safepoints);                             \
    } while (0)
    // Two safepoints in a row: one count and one pressure test unless
    // either of them would act.
#define SAFEPOINT_TWICE()                                                        \
    do {                                                                         \
        if (__builtin_expect(safepoints > 2 && !GC::safepoint_hinted(), 1)) {     \
            safepoints -= 2;                                                     \
        } else {                                                                 \
            SAFEPOINT();                                                         \
            SAFEPOINT();                                                         \
        }                                                                        \
    } while (0)
#endif
    // Runs the next instruction through a direct jump when it is `opname`,
    // sparing the indirect dispatch; the traced loop keeps plain dispatch.
#define FUSE_NEXT(opname)                                                        \
    do {                                                                         \
        if constexpr (!Hooked) {                                                 \
            if (pc < endp && zevo::vm::exec_handler(*pc) == static_cast<std::uint16_t>(JitOp::opname)) { \
                in = pc++;                                                       \
                goto op_##opname;                                                \
            }                                                                    \
        }                                                                        \
    } while (0)
    // A comparison whose result the next JUMP_IF_FALSE tests: the branch
    // is taken on the known result, with no second dispatch.
    // Stores a comparison's result, or, when the next slot branches on it
    // (vm/exec_code.h), branches at once: storing only a result read later.
#define BRANCH_ON_RESULT(holds)                                                  \
    do {                                                                         \
        if constexpr (!Hooked) {                                                 \
            if (const std::uint8_t next = zevo::vm::exec_branches_next(*in)) {   \
                if (next == zevo::vm::kExecBranchesNextStoring) RA = Value::boolean(holds); \
                in = pc++;                                                       \
                if (!(holds)) {                                                  \
                    JUMP_INST(in->aux);                                          \
                    SAFEPOINT();                                                 \
                }                                                                \
                DISPATCH();                                                      \
            }                                                                    \
        }                                                                        \
        RA = Value::boolean(holds);                                              \
    } while (0)
    // Pushes the record of a call whose window (`window` at `base`) is
    // filled and continues in the callee's code (`meta`).
#define ENTER_FRAME(closure_, method_)                                           \
    do {                                                                         \
        if (__builtin_expect(frame_count >= kMaxFrames, 0)) push_frame(in->line); \
        /* f is the top record, so the callee's is the next one */               \
        assert(f == &frames[frame_count - 1]);                                   \
        ++frame_count;                                                           \
        CallFrame& callee_frame = f[1];                                          \
        start_call_frame(callee_frame, base, meta, closure_, method_, chunk, in->a); \
        f = &callee_frame;                                                       \
        R = window;                                                              \
        endp = code + meta.code_stop;                                            \
        pc = code + meta.code_entry;                                             \
        DISPATCH();                                                              \
    } while (0)
    // A number result that is no NaN came from two numbers: every other
    // value's bits are a NaN, and a NaN operand makes a NaN result. So one
    // test on the result stands for both operands' tests, and the result
    // needs no canonical NaN. A NaN result takes the operation's full path.
#define NUMBER_FAST(expr)                                                        \
    do {                                                                         \
        const double number_fast_ = (expr);                                      \
        if (__builtin_expect(number_fast_ == number_fast_, 1)) {                 \
            RA = Value::from_bits(std::bit_cast<std::uint64_t>(number_fast_));   \
            DISPATCH();                                                          \
        }                                                                        \
    } while (0)
#define RA R[in->a]
#define RB R[in->b]
#define RC R[in->c]
#define SAVE_IP() (f->ip = static_cast<std::uint64_t>(pc - code))
    // Profiler records, made before the operation so failing ones count too.
#define PROFILE_ARITH(l, r)                                                      \
    do {                                                                         \
        if constexpr (Hooked) {                                                  \
            if (profiler)                                                        \
                profiler->record_arith(static_cast<std::uint64_t>(in - code), (l).is_num() && (r).is_num()); \
        }                                                                        \
    } while (0)
#define PROFILE_BRANCH(taken)                                                    \
    do {                                                                         \
        if constexpr (Hooked) {                                                  \
            if (profiler) profiler->record_branch(static_cast<std::uint64_t>(in - code), (taken)); \
        }                                                                        \
    } while (0)

    for (;;) {
        LOAD_FRAME();
        try {
            DISPATCH();

        op_LOAD_CONST:
            // A negative index reads as a huge one.
            if (static_cast<std::uint32_t>(in->aux) >= constant_count) raise("LOAD_CONST out of range", in->line);
            RA = constants[in->aux];
            FUSE_NEXT(CMP_LT);
            FUSE_NEXT(SUB);
            DISPATCH();
        op_LOAD_NIL:
            RA = Value::nil();
            DISPATCH();
        op_LOAD_BOOL:
            RA = Value::boolean(in->aux != 0);
            DISPATCH();
        op_MOVE:
            RA = RB;
            FUSE_NEXT(LOAD_CONST);
            DISPATCH();
        releasing_MOVE: {
            // A copy of a register whose string may be owned: from now on
            // two places hold it.
            const Value v = RB;
            if (v.is_str()) zevo::vm::set_string_owned(v.as_string(), false);
            RA = v;
            DISPATCH();
        }
        releasing_LOAD_GLOBAL: {
            // A load of a global whose string may be owned: from now on
            // two places hold it.
            const std::uint64_t g = static_cast<std::uint64_t>(static_cast<std::int64_t>(in->aux));
            if (g < globals.size() && globals[g].is_str()) zevo::vm::set_string_owned(globals[g].as_string(), false);
            goto op_LOAD_GLOBAL;
        }
        op_LOAD_GLOBAL: {
            const std::uint64_t g = static_cast<std::uint64_t>(static_cast<std::int64_t>(in->aux));
            if constexpr (!Hooked) {
                if (zevo::vm::exec_global_seen(*in)) {
                    RA = globals.data()[g];
                    DISPATCH();
                }
            }
            if (g >= globals.size()) {
                RA = Value::nil();
            } else if (g < global_defined.size() && global_defined[g]) {
                if constexpr (!Hooked) zevo::vm::mark_exec_global_seen(*in);
                RA = globals[g];
            } else if (in->str == 1) {
                RA = globals[g];
            } else {
                RA = load_global_checked(*in);
            }
            DISPATCH();
        }
        op_STORE_GLOBAL: {
            const std::uint64_t g = static_cast<std::uint64_t>(static_cast<std::int64_t>(in->aux));
            if (g < globals.size()) {
                globals[g] = RA;
                if (g >= global_defined.size()) grow_globals(g + 1);
                global_defined[g] = 1;
            }
            DISPATCH();
        }
        op_LOAD_UPVAL: {
            const GCClosure* cl = f->closure;
            if (!cl || in->aux < 0 || static_cast<std::size_t>(in->aux) >= cl->upvalues.size())
                raise("Upvalue LOAD_UPVAL out of range", in->line);
            const GCUpvalue* up = cl->upvalues[static_cast<std::size_t>(in->aux)];
            RA = up->location ? *up->location : up->closed;
            DISPATCH();
        }
        op_STORE_UPVAL: {
            const GCClosure* cl = f->closure;
            if (!cl || in->aux < 0 || static_cast<std::size_t>(in->aux) >= cl->upvalues.size())
                raise("Upvalue STORE_UPVAL out of range", in->line);
            GCUpvalue* up = cl->upvalues[static_cast<std::size_t>(in->aux)];
            if (up->location)
                *up->location = RA;
            else
                up->closed = RA;
            DISPATCH();
        }
        op_ADD:
            fl = RB;
            fr = RC;
        direct_op_ADD: {
            PROFILE_ARITH(fl.value(), fr.value());
            NUMBER_FAST(fl.d + fr.d);
            const Value l = fl, r = fr;
            if (l.is_num() && r.is_num()) {
                RA = Value::number(l.as_num() + r.as_num());
            } else if (!Hooked && zevo::vm::exec_builds_in_place(*in)) {
                if (l.is_str() && l.bits != r.bits && zevo::vm::string_owned(l.as_string())) {
                    RA = append_to_fresh(l, r, true);
                } else {
                    RA = add_owned(l, r);
                    // Native code leaves it to this loop from now on.
                    if (RA.is_str()) zevo::vm::mark_exec_builds_string(*in);
                }
            } else if (!Hooked && zevo::vm::exec_appends(*in) && l.is_str() && l.bits != r.bits) {
                RA = append_to_fresh(l, r);
            } else {
                RA = add_values(l, r);
            }
            DISPATCH();
        }
        op_SUB:
            fl = RB;
            fr = RC;
        direct_op_SUB: {
            PROFILE_ARITH(fl.value(), fr.value());
            {
                const double x = fl.d - fr.d;
                if (__builtin_expect(x == x, 1)) {
                    RA = Value::from_bits(std::bit_cast<std::uint64_t>(x));
                    FUSE_NEXT(CALL_FUNC);
                    DISPATCH();
                }
            }
            const Value l = fl, r = fr;
            if (!l.is_num() || !r.is_num()) raise(zevo::errors::ko::TypeMismatch.message, in->line);
            RA = Value::number(l.as_num() - r.as_num());
            FUSE_NEXT(CALL_FUNC);
            DISPATCH();
        }
        op_MUL:
            fl = RB;
            fr = RC;
        direct_op_MUL: {
            PROFILE_ARITH(fl.value(), fr.value());
            NUMBER_FAST(fl.d * fr.d);
            const Value l = fl, r = fr;
            if (!l.is_num() || !r.is_num()) raise(zevo::errors::ko::TypeMismatch.message, in->line);
            RA = Value::number(l.as_num() * r.as_num());
            DISPATCH();
        }
        op_DIV:
            fl = RB;
            fr = RC;
        direct_op_DIV: {
            PROFILE_ARITH(fl.value(), fr.value());
            if (__builtin_expect(fr.d != 0.0, 1)) NUMBER_FAST(fl.d / fr.d);
            const Value l = fl, r = fr;
            if (!l.is_num() || !r.is_num()) raise(zevo::errors::en::TypeMismatch.message, in->line);
            if (r.as_num() == 0.0) {
                if (f->has_handler) {
                    SAVE_IP();
                    deliver_to_handler(Value::string(zevo::errors::en::DivisionByZero.message), entry_depth);
                    LOAD_FRAME();
                    DISPATCH();
                }
                raise(zevo::errors::en::DivisionByZero.message, in->line);
            }
            RA = Value::number(l.as_num() / r.as_num());
            DISPATCH();
        }
        op_MOD:
            fl = RB;
            fr = RC;
        direct_op_MOD: {
            const Value l = fl, r = fr;
            // A constant divisor checked when the copy was made: a dividend
            // that is a whole number in [0, 2^31) is the one case to test,
            // and the bits of its value converted back show it (a NaN,
            // -0.0 or a fraction never match).
            if constexpr (!Hooked) {
                if (const std::uint32_t divisor = zevo::vm::exec_divisor(*in)) {
                    const std::int32_t xi = truncate_to_int32(l.as_num());
                    if (xi >= 0 && std::bit_cast<std::uint64_t>(static_cast<double>(xi)) == l.bits) {
                        const std::uint32_t rem = zevo::vm::exec_remainder(
                            static_cast<std::uint32_t>(xi), zevo::vm::exec_divisor_reciprocal(*in), divisor);
                        RA = Value::from_bits(std::bit_cast<std::uint64_t>(static_cast<double>(rem)));
                        DISPATCH();
                    }
                }
            }
            if (!l.is_num() || !r.is_num()) raise(zevo::errors::en::TypeMismatch.message, in->line);
            if (r.as_num() == 0.0) {
                if (f->has_handler) {
                    SAVE_IP();
                    deliver_to_handler(Value::string(zevo::errors::en::ModuloByZero.message), entry_depth);
                    LOAD_FRAME();
                    DISPATCH();
                }
                raise(zevo::errors::en::ModuloByZero.message, in->line);
            }
            const double x = l.as_num(), y = std::fabs(r.as_num());
            // Whole operands that fit 32 bits, the dividend not negative (sign
            // bit clear, so not -0.0): one 32-bit division gives exactly what
            // fmod gives. The conversions flag anything else as INT32_MIN.
            {
                const std::int32_t xi = truncate_to_int32(x);
                const std::int32_t yi = truncate_to_int32(y);
                if (static_cast<std::int64_t>(l.bits) >= 0 && xi >= 0 && yi > 0 &&
                    static_cast<double>(xi) == x && static_cast<double>(yi) == y) {
                    const std::uint32_t rem = static_cast<std::uint32_t>(xi) % static_cast<std::uint32_t>(yi);
                    RA = Value::from_bits(std::bit_cast<std::uint64_t>(static_cast<double>(rem)));
                    DISPATCH();
                }
            }
            // Integer operands below 2^53 with a non-negative dividend (sign
            // bit clear, so not -0.0): the integer remainder is exactly what
            // fmod gives, at a fraction of its cost. Both fit a signed
            // conversion, which is one instruction; the remainder is never NaN.
            if (static_cast<std::int64_t>(l.bits) >= 0 && x < kTwoPow53 && y < kTwoPow53) {
                const std::int64_t xi = static_cast<std::int64_t>(x);
                const std::int64_t yi = static_cast<std::int64_t>(y);
                if (static_cast<double>(xi) == x && static_cast<double>(yi) == y) {
                    const std::int64_t rem =
                        ((xi | yi) >> 32) == 0
                            ? static_cast<std::int64_t>(static_cast<std::uint32_t>(xi) % static_cast<std::uint32_t>(yi))
                            : xi % yi;
                    RA = Value::from_bits(std::bit_cast<std::uint64_t>(static_cast<double>(rem)));
                    DISPATCH();
                }
            }
            RA = Value::number(std::fmod(l.as_num(), r.as_num()));
            DISPATCH();
        }
        op_BIT_AND:
        op_BIT_OR:
        op_BIT_XOR:
        op_LSHIFT:
        op_RSHIFT:
            RA = zevo_checked_bit_binary(in->opcode(), RB, RC, in->line);
            DISPATCH();
        op_CMP_EQ:
            fl = RB;
            fr = RC;
        direct_op_CMP_EQ: {
            // Two values that are no NaN are numbers (see NUMBER_FAST).
            const bool holds = __builtin_expect(!std::isunordered(fl.d, fr.d), 1) ? fl.d == fr.d : fl.value().eq(fr);
            BRANCH_ON_RESULT(holds);
            DISPATCH();
        }
        op_CMP_NEQ:
            fl = RB;
            fr = RC;
        direct_op_CMP_NEQ: {
            const bool holds = __builtin_expect(!std::isunordered(fl.d, fr.d), 1) ? fl.d != fr.d : !fl.value().eq(fr);
            BRANCH_ON_RESULT(holds);
            DISPATCH();
        }
#define ZEVO_VM_ORDER(name, op)                                                         \
    op_##name:                                                                          \
        fl = RB;                                                                        \
        fr = RC;                                                                        \
    direct_op_##name : {                                                                \
        bool holds;                                                                     \
        if (__builtin_expect(!std::isunordered(fl.d, fr.d), 1)) {                       \
            holds = fl.d op fr.d;                                                       \
        } else {                                                                        \
            const Value l = fl, r = fr;                                                 \
            if (!l.is_num() || !r.is_num())                                             \
                raise(zevo::errors::en::OrderOperands.message, in->line); \
            holds = false;                                                              \
        }                                                                               \
        BRANCH_ON_RESULT(holds);                                                        \
        DISPATCH();                                                                     \
    }
            ZEVO_VM_ORDER(CMP_LT, <)
            ZEVO_VM_ORDER(CMP_LTE, <=)
            ZEVO_VM_ORDER(CMP_GT, >)
            ZEVO_VM_ORDER(CMP_GTE, >=)
#undef ZEVO_VM_ORDER
        op_NEG: {
            const Value v = RB;
            if (!v.is_num()) raise(zevo::errors::ko::TypeMismatch.message, in->line);
            RA = v.bits == Value::kCanonicalNaN ? v : Value::from_bits(v.bits ^ kSignBit);
            DISPATCH();
        }
        op_BIT_NOT:
            RA = zevo_checked_bit_not(RB, in->line);
            DISPATCH();
        op_LOGICAL_NOT:
            RA = Value::boolean(!RB.truthy());
            DISPATCH();
        op_JUMP:
            SAFEPOINT();
            JUMP_INST(in->aux);
            DISPATCH();
        op_JUMP_IF_FALSE: {
            const bool truth = RA.truthy();
            PROFILE_BRANCH(!truth);
            if (!truth) {
                JUMP_INST(in->aux);
                SAFEPOINT();
            }
            DISPATCH();
        }
        op_JUMP_IF_TRUE: {
            const bool truth = RA.truthy();
            PROFILE_BRANCH(truth);
            if (truth) {
                JUMP_INST(in->aux);
                SAFEPOINT();
            }
            DISPATCH();
        }
        op_CALL_FUNC: {
            SAFEPOINT();
            const Value callee = RB;
            if (callee.is_closure()) {
                GCClosure* closure = callee.as_closure();
                const std::uint64_t fi = static_cast<std::uint64_t>(static_cast<std::int64_t>(closure->func_index));
                if (fi >= call_meta_count_) raise("invalid func_idx (CALL_FUNC)", in->line);
                const JitCallMeta& meta = call_meta_[fi];
                // The function the site last called, for the native
                // compiler's decline policy (a class's call keeps its own).
                if constexpr (!Hooked) {
                    if (!in->ic_class) in->ic_slot = static_cast<std::int32_t>(fi);
                }
                // The common call: exactly the parameters, a small window.
                // The traced loop takes the general path (profiled first).
                if constexpr (!Hooked) {
                    // With native code on, a function whose compile was refused is
                    // interpreted for good: it keeps the common call too.
                    if (__builtin_expect(static_cast<std::uint32_t>(in->aux) == meta.exact_argc, 1) &&
                        (!jit_enabled || (fi < native_by_index_.size() &&
                                          reinterpret_cast<std::uintptr_t>(native_by_index_[fi]) == kNativeRefusedMark))) {
                        const std::uint64_t base = top;
                        if (base + meta.frame_regs > kStackSlots) alloc_frame_regs(meta.frame_regs, in->line);
                        Value* window = stack + base;
                        top = base + meta.frame_regs;
                        fill_exact_window(window, meta.frame_regs, &RC, meta.exact_argc);
                        SAVE_IP();
                        ENTER_FRAME(closure, nullptr);
                    }
                }
                // One unsigned test covers too many arguments and a negative
                // count (hand-made code), which passes none.
                std::uint32_t argc = static_cast<std::uint32_t>(in->aux);
                if (__builtin_expect(argc > meta.param_count, 0)) {
                    if (in->aux > 0) raise(zevo::errors::ko::ArgumentCount.message, in->line);
                    argc = 0;
                }
                if constexpr (Hooked) {
                    if (profiler) profiler->record_call(static_cast<std::uint64_t>(in - code), chunk->functions[fi].name);
                }
                // The window and the frame record, checked inline (the
                // out-of-line forms raise the overflow error).
                // top never passes kStackSlots, so one sum is the room test.
                const std::uint64_t base = top;
                if (base + meta.frame_regs > kStackSlots) alloc_frame_regs(meta.frame_regs, in->line);
                Value* window = stack + base;
                top = base + meta.frame_regs;
                fill_call_window(window, meta, 0, &RC, argc, argc);
                if (jit_enabled) {
                    SAVE_IP();
                    // The result goes straight into the caller's register.
                    if (try_native_call(closure, window, meta.frame_regs, in->line, &RA)) {
                        if (escaping_) [[unlikely]] goto native_escaped;
                        top = base;
                        DISPATCH();
                    }
                }
                SAVE_IP();
                ENTER_FRAME(closure, nullptr);
            }
            SAVE_IP();
            {
                // A site whose name is a builtin, and no class while there
                // are as many classes as when it looked (call_by_name), calls
                // its builtin with no lookup.
                const std::size_t site = static_cast<std::size_t>(in - code);
                const std::uint8_t resolved = site_resolved_[site];
                if ((resolved & 1) && !in->ic_class && (classes.empty() || (resolved >> 1) == classes.size() + 1)) {
                    if (ZevoStd::BuiltinFn fn = site_builtins_[site]) {
                        result = fn(&RC, in->aux, in->line);
                        RA = result;
                        DISPATCH();
                    }
                }
                if (call_by_name(*in, callee, R, site)) LOAD_FRAME();
            }
            DISPATCH();
        }
        op_CALL_BUILTIN:
            SAFEPOINT();
            SAVE_IP();
            result = call_command(*in, &RB, static_cast<std::size_t>(in - code));
            RA = result;
            DISPATCH();
        op_METHOD_CALL: {
            SAFEPOINT();
            const Value receiver = RB;
            if constexpr (Hooked) {
                if (profiler)
                    profiler->record_call(static_cast<std::uint64_t>(in - code),
                                          Profiler::method_label(receiver, chunk->get_string(in->str)));
            }
            if (receiver.is_instance()) {
                // Cache hit: the site saw this class and resolved the method
                // (built-in methods never take instances). The loop's copy
                // remembers a second class per site.
                const GCInstance* inst = receiver.as_instance();
                std::uint64_t mi = static_cast<std::uint32_t>(in->ic_slot);
                const JitMethodInfo* expected = in->ic_method;
                JitNativeEntry native = in->ic_native;
                std::int32_t native_regs = in->ic_native_regs;
                if (inst->class_info != in->ic_class) {
                    mi = ~std::uint64_t{0};
                    if constexpr (!Hooked) {
                        const std::uint16_t si = zevo::vm::exec_method_site(*in);
                        if (si != zevo::vm::kNoMethodSite) {
                            zevo::vm::MethodClassSite& site = method_sites[si];
                            if (const zevo::vm::MethodClassSite::Way* way = site.find(inst->class_info)) {
                                mi = static_cast<std::uint32_t>(way->meta);
                                expected = way->method;
                                native = way->native;
                                native_regs = way->native_regs;
                            } else {
                                // The slow path below relearns the first way.
                                site.demote(*in);
                            }
                        }
                    }
                }
                if (mi < method_meta_.size()) {
                    const MethodMeta& mm = method_meta_[mi];
                    if (mm.method == expected && mm.chunk == chunk &&
                        (!jit_enabled || native != nullptr || mm.native_failed)) {
                        const JitCallMeta& meta = mm.call;
                        const std::uint64_t base = top;
                        if (base + meta.frame_regs > kStackSlots) alloc_frame_regs(meta.frame_regs, in->line);
                        Value* window = stack + base;
                        top = base + meta.frame_regs;
                        window[0] = receiver;
                        const std::uint32_t argc = in->aux > 0 ? static_cast<std::uint32_t>(in->aux) : 0;
                        fill_call_window(window, meta, 1, &RB + 1, std::min(argc, meta.param_count), argc);
                        SAVE_IP();
                        // Compiled for this class: its native entry, the result
                        // straight into the caller's register.
                        if (native && static_cast<std::uint64_t>(std::max(native_regs, 0)) <= meta.frame_regs) {
                            run_native_method(native, meta, mm.method, window, in->line, &RA);
                            if (escaping_) [[unlikely]] goto native_escaped;
                            top = base;
                            DISPATCH();
                        }
                        ENTER_FRAME(nullptr, mm.method);
                    }
                }
            }
            SAVE_IP();
            if (method_call(*in, R)) LOAD_FRAME();
            DISPATCH();
        }
        op_SUPER_CALL:
            SAVE_IP();
            if (super_call(*in, R)) LOAD_FRAME();
            DISPATCH();
        op_RETURN_VAL:
            result = RA;
            goto frame_leave;
        op_RETURN_NONE:
            result = Value::nil();
            goto frame_leave;
        op_MAKE_ARRAY:
            RA = make_array(&RB, in->aux);
            DISPATCH();
        op_MAKE_DICT:
            RA = make_dict(&RB, in->aux);
            DISPATCH();
        op_INDEX_GET: {
            const Value container = RB;
            if (container.is_arr()) {
                const auto& elements = container.as_array()->elements;
                const std::uint64_t i = element_fast_index(RC);
                if (i < elements.size()) {
                    RA = elements[static_cast<std::size_t>(i)];
                    DISPATCH();
                }
            }
            if constexpr (!Hooked) {
                if (container.is_dict() && RC.is_str()) {
                    result = dict_read(container.as_dict(), RC.as_string(), exec->key_memo, dict_walk);
                    RA = result;
                    DISPATCH();
                }
            }
            RA = index_get(container, RC, in->line);
            DISPATCH();
        }
        op_INDEX_SET: {
            const Value container = RA;
            if (container.is_arr()) {
                auto& elements = container.as_array()->elements;
                const std::uint64_t i = element_fast_index(RB);
                if (i < elements.size()) {
                    elements[static_cast<std::size_t>(i)] = RC;
                    DISPATCH();
                }
            }
            if constexpr (!Hooked) {
                if (container.is_dict() && RB.is_str()) {
                    GCDict* dict = container.as_dict();
                    const GCString* key = RB.as_string();
                    if (Value* value = exec->key_memo.find(dict, key)) {
                        *value = RC;
                        DISPATCH();
                    }
                    dict_write(dict, key, RC, exec->key_memo);
                    DISPATCH();
                }
            }
            index_set(container, RB, RC);
            DISPATCH();
        }
        op_DOT_GET: {
            const Value object = RB;
            if (object.is_instance()) {
                // The cached slot is valid only for the class it was learned on.
                const GCInstance* inst = object.as_instance();
                const std::uint64_t slot = static_cast<std::uint32_t>(in->ic_slot);
                if (inst->class_info == in->ic_class && slot < inst->fields.size) {
                    RA = inst->fields.data[slot];
                    DISPATCH();
                }
                if constexpr (!Hooked) {
                    zevo::vm::FieldClassSite& site = exec->field_sites[zevo::vm::exec_dict_site(*in)];
                    const std::uint64_t alt = static_cast<std::uint32_t>(site.find(inst->class_info));
                    if (alt < inst->fields.size) {
                        RA = inst->fields.data[alt];
                        DISPATCH();
                    }
                    site.demote(in->ic_class, in->ic_slot);
                }
            }
            if constexpr (!Hooked) {
                if (object.is_dict()) {
                    GCDict* dict = object.as_dict();
                    zevo::vm::DictSite& site = dict_sites[zevo::vm::exec_dict_site(*in)];
                    if (const Value* value = site.find(dict)) {
                        RA = *value;
                        DISPATCH();
                    }
                    result = dict_site_get(site, dict);
                    RA = result;
                    DISPATCH();
                }
            }
            result = dot_get_slow(*in, object);
            RA = result;
            DISPATCH();
        }
        op_DOT_SET: {
            const Value object = RA;
            if (object.is_instance()) {
                GCInstance* inst = object.as_instance();
                const std::uint64_t slot = static_cast<std::uint32_t>(in->ic_slot);
                if (inst->class_info == in->ic_class && slot < inst->fields.size) {
                    inst->fields.data[slot] = RB;
                    DISPATCH();
                }
                if constexpr (!Hooked) {
                    zevo::vm::FieldClassSite& site = exec->field_sites[zevo::vm::exec_dict_site(*in)];
                    const std::uint64_t alt = static_cast<std::uint32_t>(site.find(inst->class_info));
                    if (alt < inst->fields.size) {
                        inst->fields.data[alt] = RB;
                        DISPATCH();
                    }
                    site.demote(in->ic_class, in->ic_slot);
                }
            }
            if constexpr (!Hooked) {
                if (object.is_dict()) {
                    GCDict* dict = object.as_dict();
                    zevo::vm::DictSite& site = dict_sites[zevo::vm::exec_dict_site(*in)];
                    if (Value* value = site.find(dict)) {
                        *value = RB;
                        DISPATCH();
                    }
                    dict_site_set(site, dict, RB);
                    DISPATCH();
                }
            }
            dot_set_slow(*in, object, RB);
            DISPATCH();
        }
        op_OP_IN:
            RA = op_in(RB, RC);
            DISPATCH();
        op_NEW_INSTANCE:
            SAVE_IP();
            if (new_instance_op(*in, R)) LOAD_FRAME();
            DISPATCH();
        op_DEF_FUNC:
            DISPATCH();
        op_MAKE_LAMBDA:
            result = make_closure(*in, *f, R);
            RA = result;
            DISPATCH();
        op_DEF_CLASS:
            define_class(*in, R, f->nregs, *chunk);
            DISPATCH();
        op_TRY_BEGIN:
            if (__builtin_expect(f->has_handler || !saved_handlers_.empty(), 0)) {
                enter_try(frame_count - 1, in->aux, in->a);
            } else {
                f->has_handler = 1;
                f->handler_ip = in->aux;
                f->catch_reg = in->a;
            }
            DISPATCH();
        op_TRY_END:
            if (__builtin_expect(!saved_handlers_.empty(), 0)) leave_try(frame_count - 1);
            else f->has_handler = 0;
            DISPATCH();
        op_OP_THROW:
            SAVE_IP();
            if (!deliver_to_handler(RA, entry_depth)) {
                escape_value(RA, in->line);
                return Value::nil();
            }
            LOAD_FRAME();
            DISPATCH();

        op_FOREACH_NEXT:
            if (!foreach_next(RC, RB, RA)) {
                if constexpr (!Hooked) {
                    if (lazy_walks.used != 0) {
                        const int step = lazy_walk_step(*in, code, R, lazy_walks, dict_walk);
                        if (step != 0) {
                            pc += step - 1;
                            DISPATCH();
                        }
                    }
                }
                JUMP_INST(in->aux);
            }
            DISPATCH();
        op_DICT_KEYS:
            if constexpr (!Hooked) {
                if (RB.is_dict() && start_lazy_walk(*in, code, exec->code.size(), R, lazy_walks)) DISPATCH();
            }
            RA = dict_keys(RB, dict_walk);
            DISPATCH();
        op_PRINT:
            zevo_print_registers(R, in->a, in->aux, f->nregs, true);
            DISPATCH();
        op_PRINT_NO_NL:
            zevo_print_registers(R, in->a, in->aux, f->nregs, false);
            DISPATCH();
        op_USE_LIB:
            use_lib(*in);
            DISPATCH();
        op_HALT:
            return Value::nil();
        op_NOP:
            DISPATCH();
        op_CLOSE_UPVALS:
            if (__builtin_expect(!open_upvalues.empty(), 0)) close_upvalues(R + in->a);
            DISPATCH();
        op_invalid:
            raise_text("invalid opcode " + std::to_string(in->op), in->line);

            // A run of loads feeding one operation (vm/exec_code.h): the
            // loads, then the operation's own handler. A global that is not
            // defined, or a run reaching past the frame's end, continues
            // instruction by instruction from there.
            // Each load writes its register (unless nothing reads it) and
            // keeps the value it wrote.
#define DIRECT_LOAD_N(slot, v)
#define DIRECT_LOAD_D(slot, v)
#define DIRECT_LOAD_r(slot, v) v = R[zevo::vm::exec_load_source(*(slot))];
#define DIRECT_LOAD_k(slot, v) v = Value::from_bits(zevo::vm::exec_load_immediate(*(slot)));
#define DIRECT_LOAD_R(slot, v)                                                            \
    {                                                                                     \
        v = R[zevo::vm::exec_load_source(*(slot))];                                       \
        R[(slot)->a] = v;                                                                 \
    }
#define DIRECT_LOAD_K(slot, v)                                                            \
    {                                                                                     \
        v = Value::from_bits(zevo::vm::exec_load_immediate(*(slot)));                     \
        R[(slot)->a] = v;                                                                 \
    }
#define DIRECT_LOAD_G(slot, v)                                                            \
    {                                                                                     \
        JitInst* const ld = (slot);                                                       \
        const std::uint32_t g = zevo::vm::exec_load_source(*ld);                          \
        if (__builtin_expect(zevo::vm::exec_global_seen(*ld), 1)) {                       \
            v = globals.data()[g];                                                        \
        } else if (g < global_defined.size() && global_defined[g] && g < globals.size()) { \
            zevo::vm::mark_exec_global_seen(*ld);                                         \
            v = globals[g];                                                               \
        } else {                                                                          \
            in = ld;                                                                      \
            pc = in + 1;                                                                  \
            goto op_LOAD_GLOBAL;                                                          \
        }                                                                                 \
        R[ld->a] = v;                                                                     \
    }
#define FUSED_HANDLER(t, name, n, k1, k2, k3)                                             \
    fused_##t##_##name:                                                                   \
        if (__builtin_expect(in + n >= endp, 0)) goto* kHandlers[in->op];                 \
        {                                                                                 \
            Value dv[3];                                                                  \
            (void)dv;                                                                     \
            DIRECT_LOAD_##k1(in, dv[0]) DIRECT_LOAD_##k2(in + 1, dv[1])                   \
            DIRECT_LOAD_##k3(in + 2, dv[2])                                               \
        }                                                                                 \
        in += n;                                                                          \
        pc = in + 1;                                                                      \
        goto op_##t;
#define FUSED_HANDLERS(t) ZEVO_EXEC_SHAPES(FUSED_HANDLER, t)
            ZEVO_EXEC_FUSE_TARGETS(FUSED_HANDLERS)
#undef FUSED_HANDLERS
#undef FUSED_HANDLER
            // The same for a run whose last two loads write the operation's
            // b and c: their values go to it in locals, not through memory.
#define DIRECT_HANDLER(t, name, n, k1, k2, k3)                                            \
    direct_##t##_##name:                                                                  \
        if constexpr (n < 2) {                                                            \
            goto fused_##t##_##name; /* never chosen: one load feeds one operand */       \
        } else {                                                                          \
            if (__builtin_expect(in + n >= endp, 0)) goto* kHandlers[in->op];             \
            Value dv[3];                                                                  \
            (void)dv;                                                                     \
            DIRECT_LOAD_##k1(in, dv[0]) DIRECT_LOAD_##k2(in + 1, dv[1])                   \
            DIRECT_LOAD_##k3(in + 2, dv[2])                                               \
            in += n;                                                                      \
            pc = in + 1;                                                                  \
            fl = dv[n >= 2 ? n - 2 : 0];                                                  \
            fr = dv[n >= 2 ? n - 1 : 0];                                                  \
            goto direct_op_##t;                                                           \
        }
#define DIRECT_HANDLERS(t) ZEVO_EXEC_SHAPES(DIRECT_HANDLER, t)
            ZEVO_EXEC_DIRECT_TARGETS(DIRECT_HANDLERS)
#undef DIRECT_HANDLERS
#undef DIRECT_HANDLER
#undef DIRECT_LOAD_N
#undef DIRECT_LOAD_D
#undef DIRECT_LOAD_r
#undef DIRECT_LOAD_k
#undef DIRECT_LOAD_R
#undef DIRECT_LOAD_K
#undef DIRECT_LOAD_G

            // An operation whose result the next slot, RETURN_VAL, returns:
            // numbers return at once, anything else takes the operation's
            // own path and then the RETURN_VAL.
#define RETURNING_HANDLER(t, expr)                                                        \
    returning_##t:                                                                        \
        fl = RB;                                                                          \
        fr = RC;                                                                          \
        if (const double x = (expr); __builtin_expect(x == x && pc < endp, 1)) {                         \
            result = Value::from_bits(std::bit_cast<std::uint64_t>(x));                   \
            RA = result;                                                                  \
            goto frame_leave;                                                             \
        }                                                                                 \
        goto direct_op_##t;
            RETURNING_HANDLER(ADD, fl.d + fr.d)
            RETURNING_HANDLER(SUB, fl.d - fr.d)
            RETURNING_HANDLER(MUL, fl.d * fr.d)
#undef RETURNING_HANDLER

            // A counted loop's step, its jump back and its head's test
            // (vm/exec_code.h), with the safepoints of both jumps taken. An
            // operand that is no number takes the ADD's own path, or the
            // head as written, so every error comes from where it would.
        for_step: {
            fl = RB;
            fr = RC;
            if (__builtin_expect(!fl.value().is_num() || !fr.value().is_num() || pc >= endp, 0)) goto direct_op_ADD;
            const double v = fl.d + fr.d;
            RA = Value::number(v);
            JitInst* const head = code + zevo::vm::exec_loop_head(*in);
            const Value zero = R[head->c], end = R[head[2].c];
            if (__builtin_expect(!zero.is_num() || !end.is_num(), 0)) {
                SAFEPOINT();
                pc = head;
                DISPATCH();
            }
            // Both jumps' safepoints: back, then to the body or past the
            // loop (up), or to the descending test (down).
            SAFEPOINT_TWICE();
            if (__builtin_expect(fr.d > zero.as_num(), 1)) {
                const bool holds = v <= end.as_num();
                R[head->a] = Value::boolean(holds);
                // The body starts just past the head, inside the frame
                // (the step is after it).
                if (__builtin_expect(holds, 1)) {
                    pc = head + zevo::vm::kForHeadLength;
                    DISPATCH_INSIDE();
                }
                JUMP_INST(head[3].aux);
                DISPATCH();
            }
            const bool holds = v >= end.as_num();
            R[head->a] = Value::boolean(holds);
            if (holds) {
                pc = head + zevo::vm::kForHeadLength;
                DISPATCH();
            }
            SAFEPOINT();
            JUMP_INST(head[6].aux);
            DISPATCH();
        }
            // The same for a constant step up that nothing in the loop can
            // change (vm/exec_code.h): only the variable and the end are
            // tested. A finite step keeps a number's sum canonical.
        for_step_up_storing:
        for_step_up: {
            const double v = std::bit_cast<double>(RB.bits) + std::bit_cast<double>(zevo::vm::exec_load_immediate(*in));
            // A sum that is no NaN stepped a number (see NUMBER_FAST).
            if (__builtin_expect(v != v || pc >= endp, 0)) goto for_step;
            RA = Value::from_bits(std::bit_cast<std::uint64_t>(v));
            JitInst* const head = code + zevo::vm::exec_loop_head(*in);
            const Value end = R[head[2].c];
            if (__builtin_expect(!end.is_num(), 0)) {
                SAFEPOINT();
                pc = head;
                DISPATCH();
            }
            SAFEPOINT_TWICE();
            if (__builtin_expect(v <= end.as_num(), 1)) {
                if (zevo::vm::exec_handler(*in) == zevo::vm::kExecForStepUpStoring) R[head->a] = Value::boolean(true);
                pc = head + zevo::vm::kForHeadLength;
                DISPATCH_INSIDE();
            }
            R[head->a] = Value::boolean(false);
            JUMP_INST(head[3].aux);
            DISPATCH();
        }
            // A loop's jump back to a head that compares two handed values
            // and branches on the result (vm/exec_code.h): the head as
            // written when either is no number.
        back_edge_rr_after_dead_copy:
            if (__builtin_expect(in + 1 >= endp, 0)) goto* kHandlers[in->op];
            in += 1;
            pc = in + 1;
        back_edge_rr: {
            SAFEPOINT();
            JitInst* const head = code + static_cast<std::uint32_t>(in->aux);
            fl = R[zevo::vm::exec_load_source(head[0])];
            fr = R[zevo::vm::exec_load_source(head[1])];
            goto back_edge_compare;
        }
        back_edge_rk_after_dead_copy:
            if (__builtin_expect(in + 1 >= endp, 0)) goto* kHandlers[in->op];
            in += 1;
            pc = in + 1;
        back_edge_rk: {
            SAFEPOINT();
            JitInst* const head = code + static_cast<std::uint32_t>(in->aux);
            fl = R[zevo::vm::exec_load_source(head[0])];
            fr = Value::from_bits(zevo::vm::exec_load_immediate(head[1]));
            goto back_edge_compare;
        }
        back_edge_compare: {
            JitInst* const head = code + static_cast<std::uint32_t>(in->aux);
            // Two values that are no NaN are numbers (see NUMBER_FAST).
            if (__builtin_expect(std::isunordered(fl.d, fr.d), 0)) {
                pc = head;
                DISPATCH();
            }
            const double l = fl.d, r = fr.d;
            // A site always takes the same one of these branches.
            const std::uint32_t orders = zevo::vm::exec_back_edge_orders(*in);
            bool holds;
            if (orders == 1)
                holds = l < r;
            else if (orders == 3)
                holds = l <= r;
            else if (orders == 4)
                holds = l > r;
            else
                holds = l >= r;
            R[head[2].a] = Value::boolean(holds);
            if (__builtin_expect(holds, 1)) {
                pc = head + 4;  // before the jump back, so inside the frame
                DISPATCH_INSIDE();
            }
            JUMP_INST(head[3].aux);
            SAFEPOINT();
            DISPATCH();
        }
            // `x % k == c` and its branch (vm/exec_code.h): a dividend the
            // constant divisor's path does not take, or a run reaching past
            // the frame's end, runs the slots one by one.
        mod_compare_branch_unstored:
        mod_compare_branch: {
            const Value x = R[zevo::vm::exec_load_source(*in)];
            const std::int32_t xi = truncate_to_int32(x.as_num());
            if (__builtin_expect(xi < 0 || std::bit_cast<std::uint64_t>(static_cast<double>(xi)) != x.bits || in + 5 >= endp, 0))
                goto direct_MOD_rk;
            const std::uint32_t rem = zevo::vm::exec_remainder(static_cast<std::uint32_t>(xi),
                                                               zevo::vm::exec_divisor_reciprocal(in[2]),
                                                               zevo::vm::exec_divisor(in[2]));
            const bool holds = zevo::vm::exec_remainder_holds(in[4], rem);
            if (zevo::vm::exec_handler(*in) != zevo::vm::kExecModCompareBranchUnstored) {
                R[in[2].a] = Value::from_bits(std::bit_cast<std::uint64_t>(static_cast<double>(rem)));
                R[in[3].a] = Value::from_bits(zevo::vm::exec_load_immediate(in[3]));
                R[in[4].a] = Value::boolean(holds);
            }
            in += 5;
            pc = in + 1;
            if (!holds) {
                JUMP_INST(in->aux);
                SAFEPOINT();
            }
            DISPATCH();
        }
            // A jump forward to a step in its frame (vm/exec_code.h).
        jump_to_step_after_dead_copy:
            if (__builtin_expect(in + 1 >= endp, 0)) goto* kHandlers[in->op];
            in += 1;
        jump_to_step:
            SAFEPOINT();
            in = code + static_cast<std::uint32_t>(in->aux);
            pc = in + 1;
            if (zevo::vm::exec_handler(*in) == zevo::vm::kExecForStepUp) goto for_step_up;
            if (zevo::vm::exec_handler(*in) == zevo::vm::kExecForStepUpStoring) goto for_step_up_storing;
            goto for_step;
        for_step_after_copy:
            if (__builtin_expect(in + 1 >= endp, 0)) goto* kHandlers[in->op];
            RA = RB;
            in += 1;
            pc = in + 1;
            if (zevo::vm::exec_handler(*in) == zevo::vm::kExecForStepUp) goto for_step_up;
            if (zevo::vm::exec_handler(*in) == zevo::vm::kExecForStepUpStoring) goto for_step_up_storing;
            goto for_step;
        for_step_after_dead_copy:
            if (__builtin_expect(in + 1 >= endp, 0)) goto* kHandlers[in->op];
            in += 1;
            pc = in + 1;
            if (zevo::vm::exec_handler(*in) == zevo::vm::kExecForStepUp) goto for_step_up;
            if (zevo::vm::exec_handler(*in) == zevo::vm::kExecForStepUpStoring) goto for_step_up_storing;
            goto for_step;

        frame_end:
            result = Value::nil();
        frame_leave: {
            if (__builtin_expect(!open_upvalues.empty(), 0)) close_upvalues(R);
            top = f->base;
            if (--frame_count <= entry_depth) return result;
            const std::uint16_t ret_reg = f->ret_reg;
            // The caller's record sits just below (f is always the top one).
            assert(f == &frames[frame_count]);
            f -= 1;
            R = stack + f->base;
            endp = code + f->end;
            pc = code + f->ip;
            if (ret_reg != kNoRegister) R[ret_reg] = result;
            DISPATCH();
        }
        } catch (JitThrow& e) {
            // Remember where the failing frame stopped (its line shows in the
            // stack trace), then look for a handler of this activation.
            SAVE_IP();
            if (!deliver_to_handler(caught_value(e), entry_depth)) {
                escaping_ = std::move(e);
                return Value::nil();
            }
            continue;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        // A failed allocation, handled once the exception is gone.
        SAVE_IP();
        if (!recover_allocation(in, in ? static_cast<std::uint64_t>(in - code) : 0,
                                static_cast<std::uint64_t>(f - frames), fl, fr, entry_depth))
            return Value::nil();
        continue;
    native_escaped:
        // An error native code called from here raised, taken as the catch
        // above takes one.
        if (!deliver_to_handler(caught_value(*escaping_), entry_depth)) return Value::nil();
        escaping_.reset();
    }
#undef LOAD_FRAME
#undef JUMP_TO
#undef JUMP_INST
#undef DISPATCH
#undef DISPATCH_INSIDE
#undef SAFEPOINT
#undef SAFEPOINT_TWICE
#undef FUSE_NEXT
#undef ENTER_FRAME
#undef BRANCH_ON_RESULT
#undef NUMBER_FAST
#undef RA
#undef RB
#undef RC
#undef SAVE_IP
#undef PROFILE_ARITH
#undef PROFILE_BRANCH
}

template Value JitVM::interpret<true>(std::uint64_t);
template Value JitVM::interpret<false>(std::uint64_t);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif
