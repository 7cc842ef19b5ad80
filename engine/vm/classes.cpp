// Classes and instances at run time: the class table filled by DEF_CLASS,
// method lookup along the parent chain, instance creation with field
// defaults and initializers, and the plain-constructor fast path.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "vm/error_texts.h"
#include "vm/gc.h"
#include "vm/objects.h"
#include "vm/vm.h"

namespace {

// The literal is split because a hex escape takes in every hex digit after it: written as one
// piece, the `f` of `field_init` would join `\x1f` and change the character.
const std::string& field_init_name() {
    static const std::string name = std::string("\x1f") + "field_init";
    return name;
}
const std::string kInitName = "init";
const std::string kCtorName = "생성자";

// The two constructor names stand for each other within one class.
JitMethodInfo* own_method(JitClassInfo& cls, const std::string& name) {
    // The exact name wins over its twin, so a class that defines both constructor names gives back
    // the one asked for. The result points into the class's own method table.
    auto it = cls.methods.find(name);
    if (it != cls.methods.end()) return &it->second;
    const std::string* other = name == kInitName ? &kCtorName : name == kCtorName ? &kInitName : nullptr;
    if (other) {
        it = cls.methods.find(*other);
        if (it != cls.methods.end()) return &it->second;
    }
    return nullptr;
}

// Same callable code: a second definition from the same record keeps the
// method records (and with them every frame, cache and decision on them).
bool same_methods(const JitClassInfo& a, const JitClassInfo& b) {
    // Equal sizes plus every name of `a` found in `b` mean the same set of names, so `b` needs no
    // walk of its own.
    if (a.methods.size() != b.methods.size()) return false;
    for (const auto& [name, m] : a.methods) {
        auto it = b.methods.find(name);
        if (it == b.methods.end()) return false;
        const JitMethodInfo& o = it->second;
        if (m.code_start != o.code_start || m.code_end != o.code_end || m.nregs != o.nregs ||
            m.scratch_base != o.scratch_base || m.scratch_count != o.scratch_count ||
            m.params != o.params || m.defaults.size() != o.defaults.size())
            return false;
        // Defaults are compared as raw bits, without looking into any object they refer to.
        for (std::size_t i = 0; i < m.defaults.size(); ++i)
            if (m.defaults[i].bits != o.defaults[i].bits) return false;
    }
    return true;
}

}  // namespace

// ---- lookup ----------------------------------------------------------------------

JitMethodInfo* JitVM::find_method(const std::string& class_name, const std::string& method_name) {
    // Climbs by class name, so a parent is looked up afresh at each step and a parent that is not
    // in the table ends the search. With two classes naming each other as parent, the loop makes
    // three lookups (steps 0, 1, 2) and then gives up.
    const std::string* cur = &class_name;
    // A walk longer than the table has classes has met some class twice
    // (and found nothing there the first time).
    for (std::size_t steps = 0; !cur->empty() && steps <= classes.size(); ++steps) {
        auto it = classes.find(*cur);
        if (it == classes.end()) return nullptr;
        if (JitMethodInfo* m = own_method(it->second, method_name)) return m;
        cur = &it->second.parent;
    }
    return nullptr;
}

// True as soon as the class or one of its ancestors has an initializer method. It starts from a
// record rather than a name, and the step count ends a circular parent chain as in `find_method`.
bool JitVM::class_has_instance_field_initializers(const JitClassInfo* cls) const {
    for (std::size_t steps = 0; cls && steps <= classes.size(); ++steps) {
        if (cls->methods.count(field_init_name()) != 0) return true;
        if (cls->parent.empty()) return false;
        auto it = classes.find(cls->parent);
        if (it == classes.end()) return false;
        cls = &it->second;
    }
    return false;
}

// Fills `out` with the initializer methods of the whole chain, at most one per class. The pointers
// lead into the method tables, so they hold as long as those method records do. A class met twice
// ends the walk.
void JitVM::collect_initializers(const JitClassInfo* cls, std::vector<JitMethodInfo*>& out) const {
    out.clear();
    std::vector<const JitClassInfo*> chain;
    while (cls && std::find(chain.begin(), chain.end(), cls) == chain.end()) {
        chain.push_back(cls);
        if (cls->parent.empty()) break;
        auto it = classes.find(cls->parent);
        cls = it == classes.end() ? nullptr : &it->second;
    }
    // The chain was gathered from the class upwards and is read backwards, so ancestors come
    // first: for C under B under A the order is A, B, C, and a subclass initializer runs on fields
    // its parents have already set.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto m = (*it)->methods.find(field_init_name());
        if (m != (*it)->methods.end()) out.push_back(const_cast<JitMethodInfo*>(&m->second));
    }
}

// The index is asked first because it also knows methods that a redefinition took out of the
// table: their entry still names the live class record, so an old frame that is still running can
// make super calls. The scan compares addresses, not names.
JitClassInfo* JitVM::method_owner(const JitMethodInfo* m) const {
    if (const MethodMeta* mm = method_meta(m)) return mm->owner;
    for (const auto& kv : classes)
        for (const auto& entry : kv.second.methods)
            if (&entry.second == m) return const_cast<JitClassInfo*>(&kv.second);
    return nullptr;
}

// An instance built before its class existed carries just a name, so it is looked up at each call
// and starts to resolve once a class is defined under that name.
JitClassInfo* JitVM::instance_class(const GCInstance* inst) {
    if (inst->class_info) return inst->class_info;
    auto it = classes.find(inst->type_name());
    return it == classes.end() ? nullptr : &it->second;
}

// ---- instances --------------------------------------------------------------------

GCInstance* JitVM::new_instance(JitClassInfo* cls) {
    GCInstance* inst = GC::allocate<GCInstance>();
    // The instance points at the name inside the class record instead of copying it. This relies
    // on `define_class` changing a record in place and not moving it.
    inst->name_ptr = &cls->name;
    const std::size_t n = cls->field_defaults.size();
    inst->fields.resize(n, Value::nil());
    // Copied as words: an object default is shared until a field is reassigned.
    std::copy_n(cls->field_defaults.data(), n, inst->fields.data);
    inst->class_info = cls;
    return inst;
}

// Builds the instance and runs its field initializers, but no constructor. A null class gives nil.
Value JitVM::make_initialized_instance(JitClassInfo* cls, int line) {
    if (!cls) return Value::nil();
    GCInstance* inst = new_instance(cls);
    const Value v = Value::object(inst);
    if (class_has_instance_field_initializers(cls)) run_instance_field_initializers(cls, v, line);
    return v;
}

void JitVM::run_instance_field_initializers(JitClassInfo* cls, Value instance, int line) {
    if (!current_chunk || !cls) return;
    std::vector<JitMethodInfo*> chain;
    collect_initializers(cls, chain);
    run_initializer_list(chain, instance, line);
}

// Same result as `make_initialized_instance`, but with the initializer list already gathered in
// the runtime record, so no parent chain is walked per object.
Value JitVM::make_instance_with(JitClassInfo* cls, const ClassRuntime& rt, int line) {
    const Value v = Value::object(new_instance(cls));
    if (!rt.initializers.empty() && current_chunk) run_initializer_list(rt.initializers, v, line);
    return v;
}

void JitVM::run_initializer_list(const std::vector<JitMethodInfo*>& list, Value instance, int line) {
    if (list.empty()) return;
    // The instance stays a root (one stack slot below every window) while
    // its initializers run; the list outlives any class definition they
    // make (see stale_runtime_).
    const std::uint64_t slot = top;
    // Checked before the slot is written and before the depth is raised, so this error leaves both
    // `top` and `initializer_depth_` as they were.
    if (top >= kStackSlots) throw JitThrow(zevo::errors::ko::StackOverflow.message, line);
    stack[top++] = instance;
    ++initializer_depth_;
    struct Leave {
        JitVM& vm;
        ~Leave() {
            // Runs on a throw as well, which keeps the depth right. Initializers can nest by
            // creating other objects, and an outer run may still be reading its list from a
            // retired record, so the records are freed when the outermost run ends.
            if (--vm.initializer_depth_ == 0) vm.stale_runtime_.clear();
        }
    } leave{*this};
    for (JitMethodInfo* m : list) {
        const std::uint64_t n = method_frame_regs(*current_chunk, *m);
        const std::uint64_t base = alloc_frame_regs(n, line);
        // Each initializer gets the instance as its receiver and no arguments.
        bind_method_args(*current_chunk, *m, stack + base, instance, nullptr, 0);
        CallFrame frame;
        frame.base = base;
        frame.nregs = n;
        frame.method = m;
        frame.ip = m->code_start;
        frame.end = m->code_end;
        frame.chunk = current_chunk;
        execute_frame(frame);
    }
    // Drops the instance's slot and everything above it. An error skips this line, so the code
    // that catches it has to put the register top back, as `JitCallGuard` does.
    top = slot;
}

// Finds or makes the record of what construction needs to know about a class: initializers,
// constructor and the plain-constructor map. The map from class to record stores an index, and the
// records are held by pointer, so a reference stays good while `runtimes_` grows.
JitVM::ClassRuntime& JitVM::class_runtime(JitClassInfo* cls, const std::string& key) {
    auto [it, inserted] = class_runtime_.try_emplace(cls, 0u);
    if (inserted) {
        auto rt = std::make_unique<ClassRuntime>();
        rt->cls = cls;
        collect_initializers(cls, rt->initializers);
        it->second = static_cast<std::uint32_t>(runtimes_.size());
        runtimes_.push_back(std::move(rt));
    }
    ClassRuntime& rt = *runtimes_[it->second];
    if (!rt.ctor_known) {
        // `own_method` tries both constructor names in each class, so the nearest class with
        // either one supplies the constructor: a child's `init` is chosen over its parent's `생성자`.
        rt.ctor = find_method(key, kCtorName);
        if (!rt.ctor) rt.ctor = find_method(key, kInitName);
        rt.plain = rt.ctor ? plain_ctor_fields(cls, rt.ctor) : nullptr;
        // A null map for a constructor that was not rejected means undecided, for instance because
        // its fields are not known yet. Such a record gets a limited number of new tries, which
        // `construct` uses up.
        rt.plain_retries = rt.ctor && !rt.plain && plain_ctor_rejected.count(rt.ctor) == 0 ? ClassRuntime::kPlainRetries : 0;
        if (rt.ctor) {
            auto meta = method_meta_index_.find(rt.ctor);
            if (meta != method_meta_index_.end()) rt.ctor_meta = meta->second;
        }
        rt.ctor_known = true;
    }
    return rt;
}

JitVM::ClassRuntime& JitVM::site_runtime(JitInst& in, JitClassInfo* cls, const std::string& key) {
    // An unset `ic_slot` of -1 becomes 4294967295 here and fails the bound test. Comparing the
    // class as well catches an index that now belongs to another class's record.
    const std::uint64_t i = static_cast<std::uint32_t>(in.ic_slot);
    if (i < runtimes_.size() && runtimes_[i]->cls == cls) return *runtimes_[i];
    ClassRuntime& rt = class_runtime(cls, key);
    in.ic_slot = static_cast<std::int32_t>(class_runtime_[cls]);
    return rt;
}

// ---- plain constructors --------------------------------------------------------------

const std::vector<std::int32_t>* JitVM::plain_ctor_fields(JitClassInfo* cls, JitMethodInfo* ctor) {
    // Decides whether a constructor does nothing but store parameters in fields, and returns the
    // field slot for each parameter, or null. A null may be final (recorded in
    // `plain_ctor_rejected`) or just for now or for this class, and callers tell these apart by
    // looking in that set. The returned map lives in `plain_ctor_cache` until `define_class`
    // clears it.
    if (!cls || !ctor || !current_chunk) return nullptr;
    // Checked before the cache: a class with initializers may inherit a
    // constructor that is plain for its parent.
    if (class_has_instance_field_initializers(cls)) return nullptr;
    // Native construction places parameter j in the field of its name, if
    // the class has one: such a field must be the one it is stored in.
    const auto param_named_elsewhere = [&](std::size_t j, std::int32_t slot) {
        // With fields x in slot 0 and y in slot 1, a body that stores parameter x in field y gives
        // slot 1 for a name whose own field is slot 0, so this is true. A parameter that shares no
        // field's name gives false.
        auto same = cls->field_index.find(ctor->params[j]);
        return same != cls->field_index.end() && same->second != slot;
    };
    auto hit = plain_ctor_cache.find(ctor);
    if (hit != plain_ctor_cache.end()) {
        // The map was made for the class that decided it; another class that
        // inherits the constructor must place those fields alike.
        const auto& map = hit->second;
        const JitChunk& chunk = *current_chunk;
        // Walks the same three-instruction groups as the first decision and looks each field name
        // up in this class. A mismatch returns null without rejecting the constructor, since it
        // remains plain for the class that decided it.
        for (std::uint64_t pc = ctor->code_start; pc + 3 <= ctor->code_end && pc + 3 <= chunk.code.size(); pc += 3) {
            const JitInst& param_move = chunk.code[pc + 1];
            const JitInst& store = chunk.code[pc + 2];
            if (store.opcode() != JitOp::DOT_SET) break;
            // Register 0 holds the receiver, so register 1 is parameter 0.
            const std::size_t j = param_move.b - 1u;
            if (j >= map.size()) return nullptr;
            auto f = cls->field_index.find(chunk.get_string(store.str));
            if (f == cls->field_index.end() || f->second != map[j] ||
                static_cast<std::size_t>(map[j]) >= cls->field_defaults.size() || param_named_elsewhere(j, map[j]))
                return nullptr;
        }
        return &map;
    }
    if (plain_ctor_rejected.count(ctor) != 0) return nullptr;

    const JitChunk& chunk = *current_chunk;
    const std::size_t nparams = ctor->params.size();
    auto reject = [&]() -> const std::vector<std::int32_t>* {
        plain_ctor_rejected.insert(ctor);
        return nullptr;
    };
    if (!(ctor->code_start <= ctor->code_end && ctor->code_end <= chunk.code.size())) return reject();
    // Each parameter needs a default entry, because `make_plain_ctor_instance` takes the value
    // from there when the call passes fewer arguments.
    if (ctor->defaults.size() < nparams) return reject();

    std::vector<std::int32_t> map(nparams, -1);
    std::uint64_t pc = ctor->code_start;
    const std::uint64_t end = ctor->code_end;
    // The subtraction cannot wrap: start is not past end, and `pc` moves by 3 only when at least 3
    // instructions remain.
    while (end - pc >= 3) {
        // One group is: copy register 0 to a temporary, copy a parameter to another, store the
        // second in a field of the first. For parameter 0 that could be MOVE 3,1st operand 0; MOVE
        // 4, operand 1; DOT_SET with a = 3 and b = 4. Anything else ends the loop and is judged by
        // the end test below.
        const JitInst& self_move = chunk.code[pc];
        const JitInst& param_move = chunk.code[pc + 1];
        const JitInst& store = chunk.code[pc + 2];
        if (self_move.opcode() != JitOp::MOVE || self_move.b != 0) break;
        if (param_move.opcode() != JitOp::MOVE || param_move.b < 1 || param_move.b > nparams) break;
        if (store.opcode() != JitOp::DOT_SET || store.a != self_move.a || store.b != param_move.a ||
            store.str < 0)
            break;
        const std::string& field = chunk.get_string(store.str);
        const std::size_t p = param_move.b - 1u;
        // The map has room for one slot per parameter, so a parameter stored in two fields cannot
        // be expressed.
        if (map[p] != -1) return reject();
        auto f = cls->field_index.find(field);
        // A class without declared fields learns them from the constructor's
        // first run: undecided until then, not rejected.
        if (f == cls->field_index.end()) return nullptr;
        // Any field may take any parameter, but only one: the instance is
        // built from the map without the stores' order.
        if (std::find(map.begin(), map.end(), f->second) != map.end() || param_named_elsewhere(p, f->second))
            return reject();
        map[p] = f->second;
        pc += 3;
    }
    // The groups must use up the whole body, apart from one closing RETURN_NONE. For code 10 to
    // 17, two groups bring `pc` to 16, and instruction 16 must be that return. Any further work in
    // the body would be lost if the constructor were skipped.
    const bool clean_end = pc == end || (pc + 1 == end && chunk.code[pc].opcode() == JitOp::RETURN_NONE);
    if (!clean_end) return reject();
    // A parameter the body does not store still has -1 here and rejects the constructor. An empty
    // body without parameters passes, with an empty map.
    for (std::int32_t slot : map)
        if (slot < 0 || static_cast<std::size_t>(slot) >= cls->field_defaults.size()) return reject();
    return &(plain_ctor_cache[ctor] = std::move(map));
}

Value JitVM::make_plain_ctor_instance(JitClassInfo* cls, JitMethodInfo* ctor,
                                      const std::vector<std::int32_t>& map, const Value* regs,
                                      const JitInst& in) {
    // The constructor's code is not run. No initializers are run either, which is right because
    // `plain_ctor_fields` refuses a class that has them.
    GCInstance* inst = new_instance(cls);
    const std::size_t argc = in.aux > 0 ? static_cast<std::size_t>(in.aux) : 0;
    const Value* args = regs + in.c;
    const std::uint64_t nfields = inst->fields.size;
    // With map {1, 0} and a single argument 7, field 1 becomes 7 and field 0 takes the second
    // parameter's default. Arguments beyond the parameters are ignored.
    for (std::size_t j = 0; j < map.size(); ++j) {
        // Widening through a signed type turns a negative slot into a huge number, so the one test
        // below skips it too.
        const std::uint64_t slot = static_cast<std::uint64_t>(static_cast<std::int64_t>(map[j]));
        if (slot >= nfields) continue;
        if (j < argc)
            inst->fields.data[slot] = args[j];
        else if (j < ctor->defaults.size())
            inst->fields.data[slot] = ctor->defaults[j];
    }
    return Value::object(inst);
}

// ---- the class table ---------------------------------------------------------------------

void JitVM::fill_method_meta(MethodMeta& mm, const JitChunk& chunk) {
    const JitMethodInfo& m = *mm.method;
    JitCallMeta& c = mm.call;
    c.frame_regs = static_cast<std::uint32_t>(method_frame_regs(chunk, m));
    c.param_count = static_cast<std::uint32_t>(m.params.size());
    // Points into the method's own vector, so this record is good only while the method record
    // lives. That is one reason replaced methods are retired and not destroyed.
    c.defaults = m.defaults.data();
    c.default_count = static_cast<std::uint32_t>(m.defaults.size());
    c.argc_reg = default_marker_register(chunk, m.code_start, 1, m.params.size());
    // The stop is clamped to the chunk and the entry to the stop, so entry never passes stop. In a
    // chunk of 100 instructions, a method from 90 to 120 runs 90 to 100, and one starting at 110
    // becomes an empty range.
    c.code_stop = static_cast<std::uint32_t>(std::min<std::uint64_t>(m.code_end, chunk.code.size()));
    c.code_entry = static_cast<std::uint32_t>(std::min<std::uint64_t>(m.code_start, c.code_stop));
    set_exact_argc(c);
    mm.chunk = &chunk;
}

void JitVM::register_method_meta(JitMethodInfo& m, JitClassInfo* owner, const JitChunk& chunk) {
    MethodMeta mm;
    mm.method = &m;
    mm.owner = owner;
    fill_method_meta(mm, chunk);
    // The index is taken before the push, so it is the place the new record gets. Records are
    // appended and older ones stay put, which keeps indexes already stored at call sites
    // meaningful.
    method_meta_index_[&m] = static_cast<std::uint32_t>(method_meta_.size());
    method_meta_.push_back(mm);
}

const JitVM::MethodMeta* JitVM::method_meta(const JitMethodInfo* m) const {
    auto it = method_meta_index_.find(m);
    return it == method_meta_index_.end() ? nullptr : &method_meta_[it->second];
}

namespace {

// Puts the sites that cache a class back to unlearned, so their next run takes the slow path and
// looks everything up again.
void forget_code_caches(std::vector<JitInst>& code) {
    for (JitInst& in : code) {
        switch (in.opcode()) {
        case JitOp::METHOD_CALL:
        case JitOp::CALL_FUNC:
        case JitOp::NEW_INSTANCE:
        case JitOp::SUPER_CALL:
            in.ic_native_regs = 0;
            [[fallthrough]];
        case JitOp::DOT_GET:
        case JitOp::DOT_SET:
            // A field site keeps its count: in the loop's copy it indexes
            // the site's dictionary cache (vm/exec_code.h).
            in.ic_slot = -1;
            in.ic_class = nullptr;
            in.ic_method = nullptr;
            in.ic_native = nullptr;
            break;
        default: break;
        }
    }
}

}  // namespace

// Clears what was learned in the chunk, in the loop's current copy if it was made from this chunk,
// in the retired copies and in native code sites. A place left out could go on using field slots
// or methods from before the definition.
void JitVM::forget_class_caches(JitChunk& chunk) {
    forget_code_caches(chunk.code);
    // The loop's copies learn caches of their own.
    if (exec_ && prepared_chunk_ == &chunk) {
        forget_code_caches(exec_->code);
        zevo::vm::forget_exec_class_caches(*exec_);
    }
    for (auto& retired : retired_exec_) {
        forget_code_caches(retired->code);
        zevo::vm::forget_exec_class_caches(*retired);
    }
    forget_native_site_caches();
    // Lowered last. The slow paths raise it when they fill a site, so a run of definitions with no
    // such fill between them makes no further sweep.
    class_caches_set_ = false;
}

void JitVM::define_class(const JitInst& in, const Value* regs, std::uint64_t nregs, JitChunk& chunk) {
    if (in.aux < 0 || static_cast<std::size_t>(in.aux) >= chunk.classes.size())
        throw JitThrow("invalid class index DEF_CLASS", in.line);
    // Works on a copy: the merge below renumbers fields, and a second run of the same instruction
    // must start again from the class's own numbering.
    JitClassInfo rec = chunk.classes[static_cast<std::size_t>(in.aux)];
    if (in.c == 0x5346) {
        // The count must match the declared fields and the register range must lie inside the
        // frame: a = 4 and b = 3 with 6 registers gives 7 > 6 and throws.
        if (rec.field_defaults.size() != in.b || static_cast<std::uint64_t>(in.a) + in.b > nregs)
            throw JitThrow("invalid class field default metadata", in.line);
        rec.field_defaults.assign(regs + in.a, regs + in.a + in.b);
    }
    if (!rec.parent.empty()) {
        auto parent = classes.find(rec.parent);
        if (parent != classes.end()) {
            // Parent fields keep their slots and the class's own follow: with x = 0 and y = 1 in
            // the parent, an own field 0 named z becomes 2. Code that knows a parent's slots
            // therefore works on a child. The parent's layout is copied as it is now, and a parent
            // not yet defined adds no fields.
            std::unordered_map<std::string, std::int32_t> merged = parent->second.field_index;
            std::vector<Value> defaults = parent->second.field_defaults;
            // Counted from the defaults, not the names: a redeclared field gets a new slot while
            // the old one remains, so there can be more slots than names.
            const auto p = static_cast<std::int32_t>(defaults.size());
            for (const auto& [name, k] : rec.field_index) merged[name] = p + k;
            defaults.insert(defaults.end(), rec.field_defaults.begin(), rec.field_defaults.end());
            rec.field_index = std::move(merged);
            rec.field_defaults = std::move(defaults);
        }
    }

    const bool named = in.str >= 0 && static_cast<std::size_t>(in.str) < chunk.global_names.size();
    const std::string key = named ? chunk.global_names[static_cast<std::size_t>(in.str)] : rec.name;
    // An existing record is reused in place, so instances and caches that point at it stay valid
    // across a redefinition.
    auto [it, inserted] = classes.try_emplace(key);
    JitClassInfo& cls = it->second;
    const bool keep_methods = !inserted && same_methods(cls, rec);
    if (!inserted && !keep_methods) {
        // Running frames and cached decisions may still hold the old
        // records: keep them alive, out of the table.
        auto old = std::make_unique<JitClassInfo>();
        old->name = cls.name;
        // Swapping hands over the method records without moving them, so pointers held by running
        // frames still lead to the same methods.
        old->methods.swap(cls.methods);
        retired_classes_.push_back(std::move(old));
    }
    if (!inserted) ++cls.generation;
    cls.name = std::move(rec.name);
    cls.parent = std::move(rec.parent);
    cls.field_index = std::move(rec.field_index);
    cls.field_defaults = std::move(rec.field_defaults);
    if (!keep_methods) {
        cls.methods = std::move(rec.methods);
        // Done after the move, because the index is keyed by the address each method has in its
        // final table. Kept methods are already registered.
        for (auto& entry : cls.methods) register_method_meta(entry.second, &cls, chunk);
    }

    // A definition can change any chain: a new parent, new initializers,
    // another constructor, other field places.
    if (!runtimes_.empty()) {
        // An initializer that is running may be what defines this class, and the loop above it
        // still reads its list from one of these records. They are set aside until the outermost
        // run ends.
        if (initializer_depth_ > 0)
            for (auto& rt : runtimes_) stale_runtime_.push_back(std::move(rt));
        runtimes_.clear();
        class_runtime_.clear();
    }
    // Cleared even when the methods were kept, since the maps hold field slots and those may have
    // changed. The runtime records that point into this cache were dropped just before.
    plain_ctor_cache.clear();
    plain_ctor_rejected.clear();
    if (class_caches_set_) forget_class_caches(chunk);

    if (named) {
        const auto g = static_cast<std::size_t>(in.str);
        // The table must reach index g before the flag is written.
        grow_globals(g + 1);
        global_defined[g] = 1;
    }
}
