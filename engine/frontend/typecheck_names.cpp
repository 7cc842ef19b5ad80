// The checker's copy of the compiler's name resolution.
//
// Inside a function, lambda or method, a name first assigned in a block (an
// if or else body, a loop body, a catch block, a match arm) lives in that
// block's register and is forgotten when the block ends; a later read then
// resolves afresh, to an enclosing callable's local or else to a global. The
// loop variables and the catch variable are such block locals at the top
// level too. When that later read can only find a global that no code of the
// program sets, the run would stop there with E100; the checker says so.
//
// Reports are kept to what is certain: a name some code may set as a global
// (top-level assignments, global declarations, definitions, use, command
// outputs), a standard name, and every name of a program with an import are
// never reported.
#include <utility>
#include <vector>

#include "frontend/typecheck.h"
#include "vm/stdlib_names.h"

namespace {

struct Pending {
    const Stmt* stmt;
    bool in_callable;
};

void push_block(std::vector<Pending>& work, const ZevoBlock* block, bool in_callable) {
    if (block == nullptr) return;
    for (const StmtPtr& s : block->statements)
        if (s) work.push_back({s.get(), in_callable});
}

}  // namespace

void TypeChecker::names_begin(const ZevoBlock* root, const std::vector<std::string>& known_globals) {
    name_frames_.clear();
    stored_globals_.clear();
    globals_unknown_ = false;
    stored_globals_.insert(known_globals.begin(), known_globals.end());
    open_name_frame(true);

    std::vector<Pending> work;
    push_block(work, root, false);
    while (!work.empty()) {
        const Pending p = work.back();
        work.pop_back();
        const Stmt* s = p.stmt;
        switch (s->kind) {
            case NodeKind::BLOCK: push_block(work, static_cast<const ZevoBlock*>(s), p.in_callable); break;
            case NodeKind::ASSIGN:
                if (!p.in_callable) stored_globals_.insert(static_cast<const AssignStmt*>(s)->name);
                break;
            case NodeKind::IN_PLACE:
                if (!p.in_callable) stored_globals_.insert(static_cast<const InPlaceStmt*>(s)->name);
                break;
            case NodeKind::GLOBAL_DECL:
                for (const std::string& n : static_cast<const GlobalDeclStmt*>(s)->names) stored_globals_.insert(n);
                break;
            case NodeKind::USE: stored_globals_.insert(static_cast<const UseStmt*>(s)->lib); break;
            case NodeKind::IMPORT: globals_unknown_ = true; break;
            case NodeKind::ENUM_DEF: stored_globals_.insert(static_cast<const EnumDef*>(s)->name); break;
            case NodeKind::CMD:
                // Some command forms store into variables named as arguments.
                for (const ExprPtr& a : static_cast<const CmdStmt*>(s)->args)
                    if (a && a->kind == NodeKind::IDENT) stored_globals_.insert(static_cast<const Ident*>(a.get())->name);
                break;
            case NodeKind::FUNC_DEF: {
                const auto* f = static_cast<const FuncDef*>(s);
                stored_globals_.insert(f->name);
                push_block(work, f->body.get(), true);
                break;
            }
            case NodeKind::CLASS_DEF: {
                const auto* c = static_cast<const ClassDef*>(s);
                stored_globals_.insert(c->name);
                for (const BlockPtr& body : c->method_bodies) push_block(work, body.get(), true);
                break;
            }
            case NodeKind::IF: {
                const auto* i = static_cast<const IfStmt*>(s);
                push_block(work, i->then_block.get(), p.in_callable);
                push_block(work, i->else_block.get(), p.in_callable);
                break;
            }
            case NodeKind::WHILE: push_block(work, static_cast<const WhileStmt*>(s)->body.get(), p.in_callable); break;
            case NodeKind::REPEAT: push_block(work, static_cast<const RepeatStmt*>(s)->body.get(), p.in_callable); break;
            case NodeKind::FOR: push_block(work, static_cast<const ForStmt*>(s)->body.get(), p.in_callable); break;
            case NodeKind::FOREACH:
                push_block(work, static_cast<const ForeachStmt*>(s)->body.get(), p.in_callable);
                break;
            case NodeKind::TRY: {
                const auto* t = static_cast<const TryStmt*>(s);
                push_block(work, t->try_block.get(), p.in_callable);
                push_block(work, t->catch_block.get(), p.in_callable);
                push_block(work, t->finally_block.get(), p.in_callable);
                break;
            }
            case NodeKind::MATCH:
                for (const MatchArm& arm : static_cast<const MatchStmt*>(s)->arms)
                    push_block(work, arm.body.get(), p.in_callable);
                break;
            default: break;
        }
    }
}

void TypeChecker::open_name_frame(bool top_level) {
    name_frames_.emplace_back();
    name_frames_.back().top_level = top_level;
    name_frames_.back().blocks.emplace_back();
}

void TypeChecker::close_name_frame() {
    if (name_frames_.size() > 1) name_frames_.pop_back();
}

void TypeChecker::open_name_block() {
    if (!name_frames_.empty()) name_frames_.back().blocks.emplace_back();
}

void TypeChecker::close_name_block() {
    if (name_frames_.empty()) return;
    NameFrame& f = name_frames_.back();
    if (f.blocks.size() <= 1) return;
    for (const std::string& name : f.blocks.back()) {
        auto it = f.live.find(name);
        if (it == f.live.end()) continue;
        if (--it->second > 0) continue;
        f.live.erase(it);
        f.forgotten.insert(name);
    }
    f.blocks.pop_back();
}

void TypeChecker::define_name(const std::string& name) {
    if (name_frames_.empty()) return;
    NameFrame& f = name_frames_.back();
    f.blocks.back().push_back(name);
    ++f.live[name];
}

bool TypeChecker::name_live(const std::string& name) const {
    for (const NameFrame& f : name_frames_)
        if (f.live.count(name) != 0) return true;
    return false;
}

void TypeChecker::note_store(const std::string& name) {
    if (name_frames_.empty()) return;
    const NameFrame& f = name_frames_.back();
    if (f.top_level || f.declared_globals.count(name) != 0 || name_live(name)) return;
    define_name(name);
}

void TypeChecker::note_read(const std::string& name, std::int32_t line) {
    if (name_frames_.empty() || globals_unknown_) return;
    if (name_frames_.back().declared_globals.count(name) != 0 || name_live(name)) return;
    if (stored_globals_.count(name) != 0) return;
    bool was_local = false;
    for (const NameFrame& f : name_frames_)
        if (f.forgotten.count(name) != 0) was_local = true;
    if (!was_local || zevo_is_stdlib_name(name)) return;
    report(line, "E100",
           {"undefined variable '", name,
            "': the block that assigned it has ended, so this reads a global that nothing sets."});
}

TypeAnnot TypeChecker::infer_ident(const Ident* id) {
    note_read(id->name, id->line);
    return env.get(id->name);
}
