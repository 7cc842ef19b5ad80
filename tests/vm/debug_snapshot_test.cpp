/*
 * Checks what a debugger gets to see of the VM: values rendered as trees of names and texts,
 * frames with their function names and locals, whole snapshots, and the moments at which the hook
 * is called. The first tests render heap objects built by hand. The middle ones fill a JitVM's
 * frames, registers and globals directly, without executing code, so the expected numbers can be
 * read off the setup. The last one compiles and runs a small program and searches the snapshots
 * its hook collected. The garbage collector is static state shut down after each test, so no heap
 * object may be carried from one test to the next.
 */
#include "vm/debug_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bytecode/chunk.h"
#include "vm/gc.h"
#include "stdlib/autograd/tensor_object.h"
#include "vm/objects.h"
#include "vm/vm.h"
#include "vm_test_support.h"

namespace {

using zevo::vm::build_debug_snapshot;
using zevo::vm::debug_before_instruction;
using zevo::vm::debug_frame_locals;
using zevo::vm::debug_function_name;
using zevo::vm::debug_var_for;

// googletest builds a new fixture for each test, so each starts with its own JitVM. TearDown runs
// before the members are destroyed: the collector is shut down while the VM still exists.
class DebugSnapshot : public ::testing::Test {
protected:
    void TearDown() override { GC::shutdown(); }
    std::unique_ptr<JitVM> vm = std::make_unique<JitVM>();
};

Value array_of(std::vector<Value> items) {
    GCArray* a = GC::allocate<GCArray>();
    a->elements.assign(items.begin(), items.end());
    return Value::object(a);
}

// Element i holds the number i, so a child's name and value can be checked against each other:
// "[99]" must show 99. An n of 0 gives an empty array.
Value numbers(int n) {
    std::vector<Value> v;
    for (int i = 0; i < n; ++i) v.push_back(Value::number(i));
    return array_of(std::move(v));
}

// "name=value" for every entry of a rendered tree, depth first, with
// children in braces: compact enough to pin a whole tree in one string.
std::string flat(const JitDebugVar& v) {
    std::string s = v.name + "=" + v.value;
    // A leaf gets no braces at all, so a comparison with "n=2.5" also proves that there are no
    // children.
    if (!v.children.empty()) {
        s += "{";
        for (std::size_t i = 0; i < v.children.size(); ++i) {
            if (i) s += " ";
            s += flat(v.children[i]);
        }
        s += "}";
    }
    return s;
}

TEST_F(DebugSnapshot, ScalarsAndStringsHaveNoChildren) {
    EXPECT_EQ(flat(debug_var_for(*vm, "n", Value::number(2.5), 0)), "n=2.5");
    EXPECT_EQ(flat(debug_var_for(*vm, "s", Value::string("hi"), 0)), "s=hi");
    EXPECT_EQ(flat(debug_var_for(*vm, "z", Value::nil(), 0)), "z=nil");
}

TEST_F(DebugSnapshot, ArraysStopAtOneHundredChildren) {
    JitDebugVar v = debug_var_for(*vm, "xs", numbers(150), 0);
    // 100 elements plus one closing entry that counts the rest: 150 - 100 = 50 more.
    ASSERT_EQ(v.children.size(), 101u);
    EXPECT_EQ(v.children[0].name, "[0]");
    EXPECT_EQ(v.children[99].name, "[99]");
    EXPECT_EQ(v.children[99].value, "99");
    EXPECT_EQ(v.children[100].name, "...");
    EXPECT_EQ(v.children[100].value, "50 more");
    EXPECT_TRUE(v.children[100].children.empty());

    // The boundary case: exactly 100 elements all fit, so no "..." entry follows.
    EXPECT_EQ(debug_var_for(*vm, "xs", numbers(100), 0).children.size(), 100u);
}

TEST_F(DebugSnapshot, DictionaryKeysSortedAndCapped) {
    GCDict* d = GC::allocate<GCDict>();
    d->entries.emplace("b", Value::number(2));
    d->entries.emplace("a", Value::number(1));
    d->entries.emplace("B", Value::number(3));
    // Just the prefix is compared, which keeps the test independent of the order in which the
    // dictionary's own text lists its entries.
    EXPECT_EQ(flat(debug_var_for(*vm, "d", Value::object(d), 0)).substr(0, 2), "d=");
    JitDebugVar v = debug_var_for(*vm, "d", Value::object(d), 0);
    ASSERT_EQ(v.children.size(), 3u);
    // Keys sort by byte value, not alphabetically without case: 'B' comes before 'a' in ASCII,
    // whatever the order of insertion.
    EXPECT_EQ(v.children[0].name, "B");
    EXPECT_EQ(v.children[1].name, "a");
    EXPECT_EQ(v.children[2].name, "b");
    EXPECT_EQ(v.children[2].value, "2");

    GCDict* big = GC::allocate<GCDict>();
    // Starting at 1000 gives all the keys the same width, so byte order is also numeric order;
    // with plain numbers "k10" would sort before "k2". The keys run from k1000 to k1104, and
    // sorting before the cut leaves k1000 to k1099 shown and 5 over.
    for (int i = 0; i < 105; ++i) big->entries.emplace("k" + std::to_string(1000 + i), Value::number(i));
    JitDebugVar b = debug_var_for(*vm, "big", Value::object(big), 0);
    ASSERT_EQ(b.children.size(), 101u);
    EXPECT_EQ(b.children[0].name, "k1000");
    EXPECT_EQ(b.children[99].name, "k1099");
    EXPECT_EQ(b.children[100].name, "...");
    EXPECT_EQ(b.children[100].value, "5 more");
}

TEST_F(DebugSnapshot, ThreeLevelsOfMembers) {
    // [[[[1]]]]: the variable, then three levels; the third has no children.
    Value deep = array_of({array_of({array_of({array_of({Value::number(1)})})})});
    // The value texts are complete at each level; the depth limit cuts children alone. The
    // innermost [1] therefore still shows its element in its text but has no braces after it.
    EXPECT_EQ(flat(debug_var_for(*vm, "a", deep, 0)), "a=[[[[1]]]]{[0]=[[[1]]]{[0]=[[1]]{[0]=[1]}}}");
    // A cycle is bounded by the same depth.
    GCArray* self = GC::allocate<GCArray>();
    // The array is its own first element, so each level down finds the same single child again and
    // nothing but the depth limit ends the descent.
    self->elements.push_back(Value::object(self));
    JitDebugVar c = debug_var_for(*vm, "c", Value::object(self), 0);
    ASSERT_EQ(c.children.size(), 1u);
    ASSERT_EQ(c.children[0].children.size(), 1u);
    ASSERT_EQ(c.children[0].children[0].children.size(), 1u);
    EXPECT_TRUE(c.children[0].children[0].children[0].children.empty());
}

TEST_F(DebugSnapshot, InstancesByFieldIndex) {
    JitClassInfo& cls = vm->classes["Point"];
    cls.name = "Point";
    // The map gives each field name its slot in the instance. Children come out by slot, x (0)
    // before y (1), and a slot at or past the number of stored fields, like 5 with two fields, is
    // left out.
    cls.field_index = {{"y", 1}, {"x", 0}, {"late", 5}};
    GCInstance* p = GC::allocate<GCInstance>(std::string("Point"));
    p->fields.push_back(Value::number(3));
    p->fields.push_back(Value::number(4));
    JitDebugVar v = debug_var_for(*vm, "p", Value::object(p), 0);
    ASSERT_EQ(v.children.size(), 2u);  // "late" has no slot in this instance
    EXPECT_EQ(v.children[0].name, "x");
    EXPECT_EQ(v.children[0].value, "3");
    EXPECT_EQ(v.children[1].name, "y");

    // A registered class without field names gives no children, even though the instance stores a
    // value. This differs from the unregistered class below, whose slots are shown under their
    // positions.
    vm->classes["Empty"].name = "Empty";
    GCInstance* e = GC::allocate<GCInstance>(std::string("Empty"));
    e->fields.push_back(Value::number(1));
    EXPECT_TRUE(debug_var_for(*vm, "e", Value::object(e), 0).children.empty());

    GCInstance* u = GC::allocate<GCInstance>(std::string("Unknown"));
    u->fields.push_back(Value::number(7));
    u->fields.push_back(Value::string("s"));
    JitDebugVar uv = debug_var_for(*vm, "u", Value::object(u), 0);
    ASSERT_EQ(uv.children.size(), 2u);
    EXPECT_EQ(uv.children[0].name, "[0]");
    EXPECT_EQ(uv.children[1].name, "[1]");
    EXPECT_EQ(uv.children[1].value, "s");
}

// The elements are 0, 0.5, 1, 1.5, 2 and a NaN with its sign flipped. Shape, count and byte size
// are set separately here and have to agree: 2 * 3 = 6 elements, each a double. The values go in
// by memcpy because the host buffer is raw bytes.
GCTensor* tensor_2x3() {
    GCTensor* t = GC::allocate<GCTensor>();
    t->shape = {2, 3};
    t->host.count = 6;
    t->host.dtype = TensorDType::float64;
    t->host.bytes.resize(6 * sizeof(double));
    for (int i = 0; i < 6; ++i) {
        double d = i == 5 ? -std::numeric_limits<double>::quiet_NaN() : i * 0.5;
        std::memcpy(t->host.bytes.data() + i * sizeof(double), &d, sizeof d);
    }
    return t;
}

TEST_F(DebugSnapshot, Tensors) {
    GCTensor* t = tensor_2x3();
    t->requires_grad = true;
    // Two gradient values on a six-element tensor: the "grad" child must take its count from the
    // gradient, not from the shape or the data.
    t->grad = {1, 2};
    JitDebugVar v = debug_var_for(*vm, "t", Value::object(t), 0);
    ASSERT_EQ(v.children.size(), 4u);
    EXPECT_EQ(flat(v.children[0]), "shape=[2, 3]");
    EXPECT_EQ(flat(v.children[1]), "requires_grad=true");
    // The NaN's expected text is made from a NaN of the usual sign, so the flipped sign of the
    // stored one must not show in the output.
    EXPECT_EQ(flat(v.children[2]), "data=[6 values]{[0]=0 [1]=0.5 [2]=1 [3]=1.5 [4]=2 [5]=" +
                                       Value::number(std::numeric_limits<double>::quiet_NaN()).to_str() + "}");
    EXPECT_EQ(flat(v.children[3]), "grad=[2 values]{[0]=1 [1]=2}");

    // Only on the device: no element children; no gradient: no "grad".
    GCTensor* d = tensor_2x3();
    // The host bytes are still there, but with this flag off they are stale as far as the view is
    // concerned: a fixed text takes their place.
    d->host.host_valid = false;
    JitDebugVar dv = debug_var_for(*vm, "d", Value::object(d), 0);
    ASSERT_EQ(dv.children.size(), 3u);
    EXPECT_EQ(flat(dv.children[2]), "data=[CUDA device-resident; use autograd.data() to inspect]");
    // Any non-null address will do to stand for a device gradient, so no CUDA device is needed.
    // The deleter does nothing because the static is not heap memory, and nothing may look through
    // the pointer, as no AgCudaAllocation lives there.
    static int token;
    d->device_grad = std::shared_ptr<AgCudaAllocation>(reinterpret_cast<AgCudaAllocation*>(&token), [](AgCudaAllocation*) {});
    dv = debug_var_for(*vm, "d", Value::object(d), 0);
    ASSERT_EQ(dv.children.size(), 4u);
    EXPECT_EQ(flat(dv.children[3]), "grad=[CUDA device-resident; use autograd.grad() to inspect]");

    GCTensor* big = GC::allocate<GCTensor>();
    big->shape = {250};
    big->host.count = 250;
    big->host.bytes.assign(250 * sizeof(double), 0);
    // The cap applies to data and gradient separately: 250 values leave 150 over, and 101 leave
    // just 1.
    big->grad.assign(101, 0.0);
    JitDebugVar bv = debug_var_for(*vm, "big", Value::object(big), 0);
    ASSERT_EQ(bv.children[2].children.size(), 101u);
    EXPECT_EQ(flat(bv.children[2].children[100]), "...=150 more");
    EXPECT_EQ(flat(bv.children[3].children[100]), "...=1 more");

    // A buffer shorter than its count is never read past its end.
    GCTensor* short_buffer = GC::allocate<GCTensor>();
    short_buffer->shape = {3};
    short_buffer->host.count = 3;
    // Room for one double where the count claims three. The header still reports the count, and
    // elements without bytes behind them show as 0.
    short_buffer->host.bytes.assign(sizeof(double), 0);
    JitDebugVar sv = debug_var_for(*vm, "s", Value::object(short_buffer), 0);
    EXPECT_EQ(flat(sv.children[2]), "data=[3 values]{[0]=0 [1]=0 [2]=0}");
}

TEST_F(DebugSnapshot, FunctionNames) {
    JitChunk chunk;
    chunk.functions.resize(2);
    chunk.functions[0].name = "fib";
    GCClosure* named = GC::allocate<GCClosure>(std::string("closure_name"));
    named->func_index = 0;
    GCClosure* lambda = GC::allocate<GCClosure>(std::string());
    lambda->func_index = 1;  // record without a name
    GCClosure* out_of_range = GC::allocate<GCClosure>(std::string("own"));
    // The chunk has two functions, so index 7 finds no record and the closure's own name has to
    // serve.
    out_of_range->func_index = 7;
    JitMethodInfo method, unnamed;
    method.name = "area";

    // One frame is reused, with a field or two changed between checks. With neither closure nor
    // method it is the top level. A closure takes its function record's name first, then its own,
    // then "<lambda>"; a method takes its name or "<method>".
    CallFrame f;
    f.chunk = &chunk;
    EXPECT_EQ(debug_function_name(f), "<main>");
    f.closure = named;
    EXPECT_EQ(debug_function_name(f), "fib");
    // Without a chunk there is no function record to look up, so the same closure now shows its
    // own name instead of "fib".
    f.chunk = nullptr;
    EXPECT_EQ(debug_function_name(f), "closure_name");
    f.chunk = &chunk;
    f.closure = lambda;
    EXPECT_EQ(debug_function_name(f), "<lambda>");
    f.closure = out_of_range;
    EXPECT_EQ(debug_function_name(f), "own");
    // The closure is cleared before a method is set, so a frame holding both is not covered here.
    f.closure = nullptr;
    f.method = &method;
    EXPECT_EQ(debug_function_name(f), "area");
    f.method = &unnamed;
    EXPECT_EQ(debug_function_name(f), "<method>");
}

TEST_F(DebugSnapshot, FrameLocals) {
    JitChunk chunk;
    chunk.functions.resize(2);
    chunk.functions[0].name = "f";
    chunk.functions[0].params = {"a", "b"};
    chunk.functions[0].reg_names = {"a", "b", "", "total"};
    chunk.functions[1].name = "loaded";  // as read from a bytecode file
    chunk.functions[1].params = {"x", "y", "z"};
    GCClosure* f = GC::allocate<GCClosure>(std::string("f"));
    f->func_index = 0;
    GCClosure* g = GC::allocate<GCClosure>(std::string("loaded"));
    g->func_index = 1;

    // Slots 100 to 107 hold 10 to 17: in a frame based at 100, register r shows 10 + r.
    for (int i = 0; i < 8; ++i) vm->stack[100 + i] = Value::number(10 + i);
    CallFrame frame;
    frame.chunk = &chunk;
    frame.base = 100;
    frame.nregs = 4;
    frame.closure = f;
    auto names = [&](const CallFrame& fr) {
        std::string s;
        // Each entry ends with a space, so expected strings do too, and a frame without locals
        // gives an empty string.
        for (const JitDebugVar& v : debug_frame_locals(*vm, fr)) s += v.name + "=" + v.value + " ";
        return s;
    };
    // Register 2 has an empty name and is skipped, yet it still takes up its place: "total" is
    // register 3 and shows 13, not 12.
    EXPECT_EQ(names(frame), "a=10 b=11 total=13 ");
    frame.nregs = 3;  // names beyond the frame's registers are not read
    EXPECT_EQ(names(frame), "a=10 b=11 ");
    // This function has no register names, so its parameters name the first registers. With two
    // registers in the frame, the third parameter z is dropped.
    frame.closure = g;
    frame.nregs = 2;
    EXPECT_EQ(names(frame), "x=10 y=11 ");

    // A method frame: its own register names, no parameter fall-back.
    JitMethodInfo m;
    m.name = "area";
    m.params = {"k"};
    m.reg_names = {"self", "", "w"};
    CallFrame mf = frame;
    mf.closure = nullptr;
    mf.method = &m;
    mf.nregs = 3;
    EXPECT_EQ(names(mf), "self=10 w=12 ");
    // With the register names gone, the parameter "k" is still there but must not be used.
    m.reg_names.clear();
    EXPECT_EQ(names(mf), "");

    CallFrame top;
    top.chunk = &chunk;
    EXPECT_EQ(names(top), "");

    // Registers past the end of the stack are never read.
    CallFrame edge = frame;
    edge.closure = f;
    edge.nregs = 4;
    // Register 0 falls on the last stack slot and registers 1 to 3 beyond it, so one local remains
    // of the names that would fit the frame.
    edge.base = JitVM::kStackSlots - 1;
    vm->stack[JitVM::kStackSlots - 1] = Value::number(5);
    EXPECT_EQ(names(edge), "a=5 ");
    edge.base = JitVM::kStackSlots;
    EXPECT_EQ(names(edge), "");
}

// A call three deep: four frame records, innermost first; the outer ones
// show the lines of their pending calls.
TEST_F(DebugSnapshot, SnapshotOfThreeDeepCall) {
    JitChunk chunk;
    // The instruction at index i carries line i + 1, which makes each expected line easy to derive
    // from an ip.
    for (int line = 1; line <= 12; ++line) chunk.code.emplace_back(JitOp::NOP, 0, 0, 0, 0, -1, line);
    chunk.functions.resize(3);
    chunk.functions[0].name = "outer";
    chunk.functions[0].reg_names = {"n"};
    chunk.functions[1].name = "middle";
    chunk.functions[2].name = "inner";
    chunk.functions[2].reg_names = {"k", "tmp"};
    chunk.global_names = {"counter", "later", "outer"};
    vm->globals = {Value::number(3), Value::nil(), Value::number(9)};
    // "later" has a flag of 0 and "outer" has no flag at all; both must be left out although
    // values are stored for them, so "counter" is the one global shown.
    vm->global_defined = {1, 0};  // "outer" lies beyond the flags: undefined
    vm->current_chunk = &chunk;

    auto closure = [&](int index) {
        GCClosure* c = GC::allocate<GCClosure>(chunk.functions[index].name);
        c->func_index = index;
        return c;
    };
    // Records are filled when pushed: these start as a push leaves them.
    vm->frame_count = 4;
    for (int i = 0; i < 4; ++i) vm->frames[i] = CallFrame{};
    vm->frames[0].chunk = &chunk;
    vm->frames[0].ip = 3;  // pending call at index 2, line 3
    vm->frames[0].nregs = 2;
    vm->frames[1].chunk = &chunk;
    vm->frames[1].closure = closure(0);
    vm->frames[1].base = 10;
    vm->frames[1].nregs = 1;
    vm->frames[1].ip = 6;
    vm->frames[2].chunk = &chunk;
    vm->frames[2].closure = closure(1);
    vm->frames[2].base = 20;
    vm->frames[2].ip = 0;  // index 0 when ip is 0
    vm->frames[3].chunk = &chunk;
    vm->frames[3].closure = closure(2);
    vm->frames[3].base = 30;
    vm->frames[3].nregs = 2;
    // Deliberately out of range: the innermost frame's position comes from the instruction and
    // index passed in, so its stored ip must not matter.
    vm->frames[3].ip = 99;
    vm->stack[10] = Value::number(4);
    vm->stack[30] = Value::number(1);
    vm->stack[31] = Value::string("t");

    const JitInst& in = chunk.code[10];
    JitDebugSnapshot s = build_debug_snapshot(*vm, in, 10, vm->frames[3]);
    EXPECT_EQ(s.line, 11);
    EXPECT_EQ(s.ip, 10u);
    EXPECT_EQ(s.function, "inner");
    ASSERT_EQ(s.locals.size(), 2u);
    EXPECT_EQ(s.locals[1].name, "tmp");
    EXPECT_EQ(s.locals[1].value, "t");
    ASSERT_EQ(s.frames.size(), 4u);
    // Frames are stored outermost first but reported innermost first, so s.frames[i] describes
    // vm->frames[3 - i].
    const char* functions[] = {"inner", "middle", "outer", "<main>"};
    const int lines[] = {11, 1, 6, 3};
    // "middle" has neither register names nor parameters, and the top level shows no locals even
    // though its frame has two registers.
    const std::size_t local_counts[] = {2, 0, 1, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.frames[i].function, functions[i]) << i;
        EXPECT_EQ(s.frames[i].line, lines[i]) << i;
        EXPECT_EQ(s.frames[i].locals.size(), local_counts[i]) << i;
    }
    ASSERT_EQ(s.globals.size(), 1u);
    EXPECT_EQ(s.globals[0].name, "counter");
    EXPECT_EQ(s.globals[0].value, "3");

    // An outer frame whose ip lies past the code shows the last line; one
    // without a chunk shows 0.
    vm->frames[1].ip = 500;
    vm->frames[2].chunk = nullptr;
    s = build_debug_snapshot(*vm, in, 10, vm->frames[3]);
    // Reported frame 2 is stored frame 1: its ip of 500 is held to the last of the twelve
    // instructions.
    EXPECT_EQ(s.frames[2].line, 12);
    EXPECT_EQ(s.frames[1].line, 0);
    // The frame records point at this test's local chunk, which is gone once the body returns
    // while the fixture's VM lives on, so the frames are dropped first.
    vm->frame_count = 0;
}

TEST_F(DebugSnapshot, HookGetsSnapshotsOfPositiveLinesOnly) {
    JitChunk chunk;
    chunk.code.emplace_back(JitOp::NOP, 0, 0, 0, 0, -1, 4);
    chunk.code.emplace_back(JitOp::HALT, 0, 0, 0, 0, -1, 0);
    vm->frame_count = 1;
    vm->frames[0] = CallFrame{};
    vm->frames[0].chunk = &chunk;

    // No hook: nothing happens.
    debug_before_instruction(*vm, chunk.code[0], 0, vm->frames[0]);

    std::vector<JitDebugSnapshot> kept;
    // The snapshot arrives by reference, so the hook stores a copy to examine later.
    vm->debug_hook = [&](const JitDebugSnapshot& s) { kept.push_back(s); };
    // Nothing to stop at: no snapshot is built, the line is only noted.
    EXPECT_FALSE(vm->debug_stops.may_stop());
    debug_before_instruction(*vm, chunk.code[0], 0, vm->frames[0]);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(vm->debug_stops.last_line, 4);
    // A breakpoint on a line no instruction carries is dropped; one that
    // is kept stops on arrival from another line only.
    vm->debug_stops.lines = {2, 4, 7};
    vm->debug_stops.keep_lines_of(chunk);
    EXPECT_EQ(vm->debug_stops.lines, std::vector<std::int32_t>{4});
    // last_line is still 4 from the call above, so this is no arrival and the breakpoint stays
    // quiet.
    debug_before_instruction(*vm, chunk.code[0], 0, vm->frames[0]);
    EXPECT_TRUE(kept.empty());
    vm->debug_stops.last_line = -1;
    debug_before_instruction(*vm, chunk.code[0], 0, vm->frames[0]);
    debug_before_instruction(*vm, chunk.code[1], 1, vm->frames[0]);
    JitInst negative = chunk.code[0];
    negative.line = -2;
    debug_before_instruction(*vm, negative, 0, vm->frames[0]);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].line, 4);
    EXPECT_EQ(kept[0].function, "<main>");
    ASSERT_EQ(kept[0].frames.size(), 1u);
    EXPECT_EQ(kept[0].frames[0].function, "<main>");

    vm->debug_hook = [](const JitDebugSnapshot&) { throw std::runtime_error("stop"); };
    vm->debug_stops.last_line = -1;
    EXPECT_THROW(debug_before_instruction(*vm, chunk.code[0], 0, vm->frames[0]), std::runtime_error);
    vm->frame_count = 0;
}

// The hook over a real run: a call three deep, a lambda and globals.
class DebugHookRun : public ::testing::Test {
protected:
    // The VM here is a local of the test body, so unlike in the fixture above it is already
    // destroyed when the collector shuts down.
    void TearDown() override { GC::shutdown(); }
};

// Traced by hand: a(1) calls b(2), which calls c(4); there w becomes 5, which comes back as total.
// The lambda then adds 1, so the program prints 6.
TEST_F(DebugHookRun, SeesFramesInnermostFirst) {
    const std::string source =
        "func c(z) do\n"                 // 1
        "  w is z + 1\n"                 // 2
        "  return w\n"                   // 3
        "end\n"                          // 4
        "func b(y) do\n"                 // 5
        "  return c(y * 2)\n"            // 6
        "end\n"                          // 7
        "func a(x) do\n"                 // 8
        "  return b(x + 1)\n"            // 9
        "end\n"                          // 10
        "total is a(1)\n"                // 11
        "anon is |q| q + 1\n"            // 12
        "print(anon(total))\n";          // 13
    JitChunk chunk = zevo_vm_test::compile_program(source);
    auto vm = std::make_unique<JitVM>();
    std::vector<JitDebugSnapshot> seen;
    vm->debug_hook = [&](const JitDebugSnapshot& s) { seen.push_back(s); };
    // Stepping (nothing clears the flag here): a stop at every new line.
    vm->debug_stops.step = true;
    zevo_vm_test::RunOutcome r = zevo_vm_test::run_chunk(*vm, chunk);
    ASSERT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "6\n");
    ASSERT_FALSE(seen.empty());
    for (const JitDebugSnapshot& s : seen) EXPECT_GT(s.line, 0);

    // The first instruction on line 3 runs inside c, three calls deep.
    auto at3 = std::find_if(seen.begin(), seen.end(), [](const JitDebugSnapshot& s) { return s.line == 3; });
    ASSERT_NE(at3, seen.end());
    EXPECT_EQ(at3->function, "c");
    ASSERT_EQ(at3->frames.size(), 4u);
    const char* functions[] = {"c", "b", "a", "<main>"};
    const int lines[] = {3, 6, 9, 11};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(at3->frames[i].function, functions[i]) << i;
        EXPECT_EQ(at3->frames[i].line, lines[i]) << i;
    }
    EXPECT_TRUE(at3->frames[3].locals.empty());
    // Gives the text of the first variable with that name, or a marker that tells a missing
    // variable apart from one that is nil.
    auto local = [](const std::vector<JitDebugVar>& vars, const std::string& name) -> std::string {
        for (const JitDebugVar& v : vars)
            if (v.name == name) return v.value;
        return "<absent>";
    };
    EXPECT_EQ(local(at3->locals, "z"), "4");
    EXPECT_EQ(local(at3->locals, "w"), "5");
    // Frame 2 counts outwards from c, so it is a, whose x is still the original argument.
    EXPECT_EQ(local(at3->frames[2].locals, "x"), "1");
    // total is not defined yet while a(1) runs.
    EXPECT_EQ(local(at3->globals, "total"), "<absent>");

    // Inside the lambda: "<lambda>", with total defined by then.
    auto in_lambda = std::find_if(seen.begin(), seen.end(), [](const JitDebugSnapshot& s) { return s.function == "<lambda>"; });
    ASSERT_NE(in_lambda, seen.end());
    EXPECT_EQ(in_lambda->line, 12);
    EXPECT_EQ(local(in_lambda->globals, "total"), "5");
    EXPECT_EQ(local(in_lambda->locals, "q"), "5");
}

}  // namespace
