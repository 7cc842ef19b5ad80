// Classes at run time: method lookup, instances with defaults and field
// initializers, and the plain-constructor decision.
#include "vm/vm_test_support.h"

#include "vm/objects.h"

namespace {

using zevo_vm_test::compile_program;
using zevo_vm_test::run_chunk;
using zevo_vm_test::run_source;
using zevo_vm_test::VmTest;

// Runs the definitions, then keeps the chunk current as during a run.
struct Defined {
    explicit Defined(const std::string& source) : chunk(compile_program(source)) {
        const auto r = run_chunk(vm, chunk);
        EXPECT_FALSE(r.threw) << r.message;
        out = r.out;
        vm.current_chunk = &chunk;
        vm.alloc_frame_regs(8, 0);
        vm.push_frame(0).chunk = &chunk;
    }
    JitClassInfo* cls(const std::string& name) { return &vm.classes.at(name); }
    JitChunk chunk;
    JitVM vm;
    std::string out;
};

TEST_F(VmTest, MethodLookupWalksParentsWithBothConstructorNames) {
    Defined d(
        "class G do\n  func 생성자() do\n  end\n  func old() do\n  end\nend\n"
        "class P extends G do\n  func mid() do\n  end\nend\n"
        "class K extends P do\n  func init() do\n  end\nend\n"
        "class L extends G do\nend\n");
    JitVM& vm = d.vm;
    EXPECT_EQ(vm.find_method("K", "old"), &d.cls("G")->methods.at("old"));
    EXPECT_EQ(vm.find_method("K", "mid"), &d.cls("P")->methods.at("mid"));
    // A class's own init wins over an ancestor's 생성자, under either name.
    EXPECT_EQ(vm.find_method("K", "생성자"), &d.cls("K")->methods.at("init"));
    EXPECT_EQ(vm.find_method("L", "init"), &d.cls("G")->methods.at("생성자"));
    EXPECT_EQ(vm.find_method("K", "nothing"), nullptr);
    EXPECT_EQ(vm.find_method("Missing", "old"), nullptr);

    // Parents that form a cycle end the walk.
    vm.classes["C1"].parent = "C2";
    vm.classes["C2"].parent = "C1";
    vm.classes["C1"].name = "C1";
    vm.classes["C2"].name = "C2";
    EXPECT_EQ(vm.find_method("C1", "x"), nullptr);
    EXPECT_FALSE(vm.class_has_instance_field_initializers(d.cls("C1")));
}

TEST_F(VmTest, InitializersRunRootFirstAndObjectDefaultsAreShared) {
    Defined d(
        "log is []\n"
        "func note(s) do\n  push(log, s)\n  return s\nend\n"
        "class Base do\n  b is note(\"base\")\nend\n"
        "class Mid extends Base do\nend\n"
        "class Top extends Mid do\n  t is note(\"top\")\n  p is nil\nend\n"
        "class Bare do\n  func init() do\n  end\nend\n");
    JitVM& vm = d.vm;
    EXPECT_TRUE(vm.class_has_instance_field_initializers(d.cls("Mid")));
    EXPECT_FALSE(vm.class_has_instance_field_initializers(d.cls("Bare")));
    EXPECT_EQ(vm.make_initialized_instance(nullptr, 1).to_str(), "nil");

    const std::uint64_t frames = vm.frame_count, top = vm.top;
    const Value v = vm.make_initialized_instance(d.cls("Top"), 1);
    EXPECT_EQ(vm.frame_count, frames);
    EXPECT_EQ(vm.top, top);
    ASSERT_TRUE(v.is_instance());
    GCInstance* inst = v.as_instance();
    EXPECT_EQ(inst->type_name(), "Top");
    EXPECT_EQ(inst->class_info, d.cls("Top"));
    ASSERT_EQ(inst->fields.size, 3u);
    // Parent fields first: b, then t and plain.
    EXPECT_EQ(inst->fields[0].to_str(), "base");
    EXPECT_EQ(inst->fields[1].to_str(), "top");
    EXPECT_TRUE(inst->fields[2].is_nil());
    const std::size_t log = std::find(d.chunk.global_names.begin(), d.chunk.global_names.end(), "log") -
                            d.chunk.global_names.begin();
    EXPECT_EQ(vm.globals[log].to_str(), "[\"base\", \"top\"]");

    // Defaults are copied as words: an object default is one object.
    JitClassInfo* bare = d.cls("Bare");
    bare->field_index["items"] = 0;
    bare->field_defaults.assign(1, Value::object(GC::allocate<GCArray>()));
    const Value a = vm.make_initialized_instance(bare, 1);
    const Value b = vm.make_initialized_instance(bare, 1);
    EXPECT_EQ(a.as_instance()->fields[0].bits, b.as_instance()->fields[0].bits);
    EXPECT_EQ(a.as_instance()->fields[0].bits, bare->field_defaults[0].bits);
}

TEST_F(VmTest, PlainConstructorDecision) {
    // Classes without declared fields carry no field initializer; the test
    // gives them fields x and y by hand, as assignments at run time would.
    enum class Decision { plain, rejected, undecided };
    struct Case {
        const char* params;
        const char* body;  // of init(params)
        Decision decision;
        std::vector<std::int32_t> map;  // when plain
    };
    const Case cases[] = {
        {"x, y", "    self.x is x\n    self.y is y\n", Decision::plain, {0, 1}},
        {"x, y", "    self.y is y\n    self.x is x\n", Decision::plain, {0, 1}},
        {"x, y", "    self.x is y\n    self.y is x\n", Decision::rejected, {}},  // x's field takes y
        {"x, y", "    self.x is x\n", Decision::rejected, {}},                      // y unassigned
        {"x, y", "    self.x is x\n    self.x is x\n    self.y is y\n", Decision::rejected, {}},  // twice
        {"x, y", "    self.x is x + 1\n    self.y is y\n", Decision::rejected, {}},  // computes
        {"x, y", "    self.x is x\n    self.y is y\n    print(1)\n", Decision::rejected, {}},
        {"x, y", "    self.x is x\n    self.z is y\n", Decision::undecided, {}},  // no field z yet
        // Fields named unlike the parameters.
        {"a, b", "    self.x is a\n    self.y is b\n", Decision::plain, {0, 1}},
        {"a, b", "    self.y is a\n    self.x is b\n", Decision::plain, {1, 0}},
        {"a, b", "    self.x is a\n    self.x is b\n", Decision::rejected, {}},  // one field, two
        {"x, b", "    self.y is x\n    self.x is b\n", Decision::rejected, {}},  // x's field takes b
    };
    for (const Case& c : cases) {
        Defined d(std::string("class Q do\n  func init(") + c.params + ") do\n" + c.body + "  end\nend\n");
        JitClassInfo* q = d.cls("Q");
        q->field_index = {{"x", 0}, {"y", 1}};
        q->field_defaults.assign(2, Value::nil());
        JitMethodInfo* init = &q->methods.at("init");
        const std::vector<std::int32_t>* map = d.vm.plain_ctor_fields(q, init);
        EXPECT_EQ(map != nullptr, c.decision == Decision::plain) << c.body;
        if (map) {
            EXPECT_EQ(*map, c.map) << c.body;
        }
        // A decision is cached either way; an undecided one is not.
        EXPECT_EQ(d.vm.plain_ctor_fields(q, init), map) << c.body;
        EXPECT_EQ(d.vm.plain_ctor_rejected.count(init) != 0, c.decision == Decision::rejected) << c.body;
        EXPECT_EQ(d.vm.plain_ctor_cache.count(init) != 0, c.decision == Decision::plain) << c.body;
    }
}

TEST_F(VmTest, PlainConstructorUndecidedUntilTheClassHasItsFields) {
    Defined d("class Q do\n  func init(x, y) do\n    self.x is x\n    self.y is y\n  end\nend\n");
    JitClassInfo* q = d.cls("Q");
    JitMethodInfo* init = &q->methods.at("init");
    // Before the first run the class knows neither field: no answer yet.
    EXPECT_EQ(d.vm.plain_ctor_fields(q, init), nullptr);
    EXPECT_EQ(d.vm.plain_ctor_rejected.count(init), 0u);
    // One known, one not: still undecided.
    q->field_index = {{"y", 0}};
    q->field_defaults.assign(1, Value::nil());
    EXPECT_EQ(d.vm.plain_ctor_fields(q, init), nullptr);
    EXPECT_EQ(d.vm.plain_ctor_rejected.count(init), 0u);
    // As the first run leaves it: plain, in the class's field order.
    q->field_index = {{"y", 0}, {"x", 1}};
    q->field_defaults.assign(2, Value::nil());
    const std::vector<std::int32_t>* map = d.vm.plain_ctor_fields(q, init);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(*map, (std::vector<std::int32_t>{1, 0}));
}

TEST_F(VmTest, PlainConstructorsOfStructsAndTheirLimits) {
    Defined d(
        "struct S do\n  x\n  y\nend\n"
        "class F do\n  x is 0\n  y is 0\n  func init(x, y) do\n    self.x is x\n    self.y is y\n  end\nend\n"
        "class E do\n  func init() do\n  end\nend\n");
    JitVM& vm = d.vm;
    JitClassInfo* s = d.cls("S");
    JitMethodInfo* sinit = &s->methods.at("init");
    const auto* map = vm.plain_ctor_fields(s, sinit);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(*map, (std::vector<std::int32_t>{0, 1}));
    // Declared fields bring a field initializer: never plain.
    EXPECT_EQ(vm.plain_ctor_fields(d.cls("F"), &d.cls("F")->methods.at("init")), nullptr);
    // An empty constructor is plain with an empty map.
    const auto* empty = vm.plain_ctor_fields(d.cls("E"), &d.cls("E")->methods.at("init"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->empty());

    // One of two arguments: the second field takes the parameter's default.
    Value regs[4] = {Value::nil(), Value::number(7), Value::number(8), Value::nil()};
    JitInst call(JitOp::CALL_FUNC, 0, 0, 1, 1, -1, 1);
    sinit->defaults[1] = Value::number(42);
    const Value one = vm.make_plain_ctor_instance(s, sinit, *map, regs, call);
    EXPECT_EQ(one.as_instance()->fields[0].to_str(), "7");
    EXPECT_EQ(one.as_instance()->fields[1].to_str(), "42");
    call.aux = 2;
    const Value two = vm.make_plain_ctor_instance(s, sinit, *map, regs, call);
    EXPECT_EQ(two.as_instance()->fields[1].to_str(), "8");
}

TEST_F(VmTest, InheritedPlainConstructorStillRunsTheChildsInitializers) {
    // S's generated constructor is plain for S; T inherits it but declares
    // a field with an initializer, which must run for every T.
    const auto r = run_source(
        "struct S do\n  a\nend\n"
        "class T extends S do\n  z is 9\nend\n"
        "print(S(1).a)\nt is T(2)\nprint(t.a, \" \", t.z)\n");
    ASSERT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "1\n2 9\n");
}

}  // namespace

namespace {

using zevo_vm_test::run_chunk;
using zevo_vm_test::VmTest;

// DEF_CLASS in the form whose field defaults come from registers: an array
// default is one object shared by every instance; a count that disagrees
// with the class record is refused.
JitChunk class_default_chunk(std::uint16_t count) {
    JitChunk chunk;
    const int bag = chunk.add_global("Bag");
    const int a = chunk.add_global("a");
    const int b = chunk.add_global("b");
    const int name = chunk.add_string("Bag");
    JitClassInfo cls;
    cls.name = "Bag";
    cls.field_index["items"] = 0;
    cls.field_defaults.assign(1, Value::nil());
    chunk.classes.push_back(cls);
    chunk.code = {
        JitInst(JitOp::MAKE_ARRAY, 1, 1, 0, 0, -1, 1),
        JitInst(JitOp::DEF_CLASS, 1, count, 0x5346, 0, bag, 2),
        JitInst(JitOp::NEW_INSTANCE, 2, 5, 0, 0, name, 3),
        JitInst(JitOp::NEW_INSTANCE, 3, 5, 0, 0, name, 4),
        JitInst(JitOp::STORE_GLOBAL, 2, 0, 0, a, -1, 5),
        JitInst(JitOp::STORE_GLOBAL, 3, 0, 0, b, -1, 6),
        JitInst(JitOp::RETURN_NONE, 0, 0, 0, 0, -1, 7),
    };
    chunk.top_regs = 8;
    return chunk;
}

TEST_F(VmTest, ClassDefaultsFromRegistersAreSharedObjects) {
    JitChunk chunk = class_default_chunk(1);
    JitVM vm;
    const auto r = run_chunk(vm, chunk);
    ASSERT_FALSE(r.threw) << r.message;
    const Value a = vm.globals[1], b = vm.globals[2];
    ASSERT_TRUE(a.is_instance() && b.is_instance());
    ASSERT_TRUE(a.as_instance()->fields[0].is_arr());
    EXPECT_EQ(a.as_instance()->fields[0].bits, b.as_instance()->fields[0].bits);
    EXPECT_EQ(vm.classes.at("Bag").field_defaults[0].bits, a.as_instance()->fields[0].bits);
    EXPECT_TRUE(vm.global_defined[0]);

    JitChunk bad = class_default_chunk(2);
    JitVM other;
    const auto e = run_chunk(other, bad);
    EXPECT_TRUE(e.threw);
    EXPECT_EQ(e.message, "invalid class field default metadata");
    EXPECT_EQ(e.line, 2);
}

}  // namespace

namespace {

using zevo_vm_test::run_source;
using zevo_vm_test::VmTest;

TEST_F(VmTest, InstancesSurviveCollectionsDuringConstruction) {
    // Field initializers and constructors allocate and call functions (both
    // safepoints) while the new instance is held only by the VM: every
    // instance of the list must survive the collections of the loop.
    const auto r = run_source(
        "func box(v) do\n  return [v, [v]]\nend\n"
        "class Link do\n  items is box(1)\n  next is nil\n"
        "  func init(next, v) do\n    self.next is next\n    self.items is box(v)\n  end\nend\n"
        "struct Pair do\n  a\n  b\nend\n"
        "head is nil\nfor i in 1 to 30000 do\n  head is Link(head, i)\n  p is Pair([i], box(i))\nend\n"
        "t is 0\nn is head\nwhile n != nil do\n  t is t + n.items[1][0]\n  n is n.next\nend\nprint(t)\n");
    ASSERT_FALSE(r.threw) << r.message;
    EXPECT_EQ(r.out, "450015000\n");
}

}  // namespace
