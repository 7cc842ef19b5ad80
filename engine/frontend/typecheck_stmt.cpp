// The statement walk of the type checker.
//
// A block opens a signature scope but no variable scope: names assigned in
// if, while and repeat bodies live in the enclosing function's (or the
// global) scope. Functions, methods, for and foreach bodies and catch
// blocks open a variable scope.
#include <utility>

#include "frontend/typecheck.h"

namespace {

// Out of line: an inlined temporary would take a slot in every frame.
[[gnu::noinline]] TypeAnnot known(SType k) { return TypeAnnot{k, std::string(), true}; }

// Exact opposite of is_unknown in the type relations: a missing annotation and an explicit any
// both count as not fixing, so neither can cause a mismatch report.
bool is_fixing(const TypeAnnot& t) { return t.present && t.kind != SType::ANY; }

// Needs static lifetime because param_type in check_func_def hands out a reference to it.
const TypeAnnot kUnknown{};

}  // namespace

// Functions are registered before the first statement is walked, so a call may precede its
// definition within the block. The depth test comes before anything is opened, which keeps the
// pushes and pops paired on the early return. No variable scope is pushed, so types assigned here
// stay in env after the block ends, while the names themselves are forgotten by close_name_block.
void TypeChecker::check_block(const ZevoBlock* block) {
    if (block == nullptr) return;
    DepthGuard guard(*this);
    if (guard.deep()) return;
    push_func_scope();
    open_name_block();
    register_functions(block);
    for (const StmtPtr& s : block->statements) check_stmt(s.get());
    close_name_block();
    pop_func_scope();
}

void TypeChecker::check_stmt(const Stmt* stmt) {
    if (stmt == nullptr) return;
    DepthGuard guard(*this);
    if (guard.deep()) return;

    switch (stmt->kind) {
        case NodeKind::BLOCK: check_block(static_cast<const ZevoBlock*>(stmt)); break;
        case NodeKind::ASSIGN: check_assign(static_cast<const AssignStmt*>(stmt)); break;
        case NodeKind::IN_PLACE: check_in_place(static_cast<const InPlaceStmt*>(stmt)); break;
        case NodeKind::DOT_ASSIGN: {
            const auto* s = static_cast<const DotAssignStmt*>(stmt);
            // Storing into a member or an element needs an existing object, so the name counts as
            // read and its type binding stays as it was.
            note_read(s->obj_name, s->line);
            infer_discard(s->value.get());
            break;
        }
        case NodeKind::INDEX_ASSIGN: {
            const auto* s = static_cast<const IndexAssignStmt*>(stmt);
            note_read(s->name, s->line);
            infer_discard(s->key.get());
            infer_discard(s->value.get());
            break;
        }
        case NodeKind::IF: check_if(static_cast<const IfStmt*>(stmt)); break;
        case NodeKind::WHILE: {
            const auto* s = static_cast<const WhileStmt*>(stmt);
            infer_discard(s->cond.get());
            check_block(s->body.get());
            break;
        }
        case NodeKind::REPEAT: check_repeat(static_cast<const RepeatStmt*>(stmt)); break;
        case NodeKind::FOR: check_for(static_cast<const ForStmt*>(stmt)); break;
        case NodeKind::FOREACH: check_foreach(static_cast<const ForeachStmt*>(stmt)); break;
        case NodeKind::FUNC_DEF: check_func_def(static_cast<const FuncDef*>(stmt)); break;
        case NodeKind::CLASS_DEF: check_class_def(static_cast<const ClassDef*>(stmt)); break;
        case NodeKind::RETURN: check_return(static_cast<const ReturnStmt*>(stmt)); break;
        case NodeKind::THROW: infer_discard(static_cast<const ThrowStmt*>(stmt)->msg.get()); break;
        case NodeKind::EXPR_STMT: infer_discard(static_cast<const ExprStmt*>(stmt)->expr.get()); break;
        case NodeKind::TRY: check_try(static_cast<const TryStmt*>(stmt)); break;
        case NodeKind::CMD: check_cmd(static_cast<const CmdStmt*>(stmt)); break;
        case NodeKind::MATCH: check_match(static_cast<const MatchStmt*>(stmt)); break;
        case NodeKind::ENUM_DEF: {
            const auto* s = static_cast<const EnumDef*>(stmt);
            for (const EnumMember& m : s->members) infer_discard(m.value.get());
            note_store(s->name);
            break;
        }
        // The declaration belongs to the whole frame, not to the block it stands in: from here on,
        // note_store and note_read skip these names until the frame closes.
        case NodeKind::GLOBAL_DECL:
            for (const std::string& n : static_cast<const GlobalDeclStmt*>(stmt)->names)
                name_frames_.back().declared_globals.insert(n);
            break;
        default: break;  // break, continue, use, import: nothing to check
    }
}

// Each branch is its own name block, so a name first assigned in the then block of a function is
// forgotten before the else block starts. Types are not split that way: if one branch assigns a
// number to x and the other a string, the unfixed binding holds string afterwards.
void TypeChecker::check_if(const IfStmt* s) {
    infer_discard(s->cond.get());
    check_block(s->then_block.get());
    check_block(s->else_block.get());
}

// A count of unknown type passes, but a nil one is reported, because require_type does not accept
// nil the way compatible does.
void TypeChecker::check_repeat(const RepeatStmt* s) {
    require_type(infer(s->count.get()), SType::NUMBER, s->line, "E207", "repeat count");
    check_block(s->body.get());
}

void TypeChecker::check_return(const ReturnStmt* s) {
    // A bare return counts as nil, which compatible accepts for any declared type, so it causes no
    // E205.
    const TypeAnnot t = s->value ? infer(s->value.get()) : known(SType::NIL);
    if (is_fixing(current_return) && !compatible(current_return, t)) {
        report(s->line, "E205", {"return value expects ", current_return, ", got ", t, "."});
    }
}

void TypeChecker::check_assign(const AssignStmt* s) {
    // The value is inferred before the name is stored, since the right side runs first. In x = x +
    // 1 the read of x must be judged without the local that this statement is about to create.
    TypeAnnot t = infer(s->value.get());
    note_store(s->name);
    if (!s->type.present) {
        // Only the innermost scope can fix the name for this assignment.
        const TypeEnv::Binding* b = env.find_innermost(s->name);
        // No binding here may still mean one in an outer scope. That outer type is neither
        // enforced nor changed: with x fixed to number outside a function, x = "a" inside it makes
        // a new unfixed string binding that vanishes with the function's scope.
        if (b == nullptr || !b->fixed) {
            env.set(s->name, std::move(t), false);  // an unfixed type follows each assignment
            return;
        }
        if (!compatible(b->type, t)) {
            report(s->line, "E200", {"assignment to '", s->name, "' expects ", b->type, ", got ", t, "."});
        }
        return;  // stays bound to its fixed type
    }
    if (!compatible(s->type, t)) {
        report(s->line, "E200", {"assignment to '", s->name, "' expects ", s->type, ", got ", t, "."});
    }
    // The declared type wins even after a mismatch and replaces an earlier fixed type without
    // comparing the two. After x: number = "a" is reported, x = "b" is reported too. An any
    // annotation releases the name again.
    env.set(s->name, s->type, s->type.kind != SType::ANY);
}

void TypeChecker::check_in_place(const InPlaceStmt* s) {
    // A compound assignment reads the old value first, so the read is noted before the store. The
    // other order would make the name live and hide an E100.
    note_read(s->name, s->line);
    const TypeAnnot cur = env.get(s->name);
    const TypeAnnot v = infer(s->value.get());
    note_store(s->name);
    // With an unknown left side the operator could mean number or string work, so the right side
    // is not judged either.
    if (!is_fixing(cur)) return;
    if (cur.kind == SType::STRING && s->op == "+") return;  // string append
    require_number(cur, s->line, "E209", "left operand of '", s->op, "='");
    require_number(v, s->line, "E209", "right operand of '", s->op, "='");
}

// The range is inferred before the variable scope opens, so it cannot see the loop variable's
// type. The scope also catches types assigned in the body, and env.pop drops them.
void TypeChecker::check_for(const ForStmt* s) {
    require_type(infer(s->from.get()), SType::NUMBER, s->line, "E207", "for range start");
    require_type(infer(s->to.get()), SType::NUMBER, s->line, "E207", "for range end");
    if (s->step) require_type(infer(s->step.get()), SType::NUMBER, s->line, "E207", "for range step");
    push_var_scope();
    env.set(s->var, known(SType::NUMBER), false);
    open_name_block();
    // Called directly because note_store ignores the top-level frame and names that are already
    // live. If the function already has a live i, its count goes from 1 to 2 here and back to 1 at
    // close_name_block, so the outer i survives the loop.
    define_name(s->var);
    check_block(s->body.get());
    close_name_block();
    env.pop();
}

void TypeChecker::check_foreach(const ForeachStmt* s) {
    const TypeAnnot t = infer(s->collection.get());
    if (t.present &&
        (t.kind == SType::NUMBER || t.kind == SType::BOOL || t.kind == SType::CLASS)) {
        report(s->line, "E208", {"foreach collection must be array, dict, string, or nil, got ", t, "."});
    }
    push_var_scope();
    // Element types are not tracked. Binding the variable as unknown still matters: it hides an
    // outer binding of the same name, whose type env.get would otherwise return inside the body.
    env.set(s->var, kUnknown, false);
    if (!s->var2.empty()) env.set(s->var2, kUnknown, false);
    open_name_block();
    define_name(s->var);
    if (!s->var2.empty()) define_name(s->var2);
    check_block(s->body.get());
    close_name_block();
    env.pop();
}

void TypeChecker::check_func_def(const FuncDef* def) {
    // The signature itself was registered by the enclosing block; parameter
    // types missing from the definition are unknown, as in the signature.
    const std::size_t n = def->params.size();
    const auto param_type = [def](std::size_t i) -> const TypeAnnot& {
        return i < def->param_types.size() ? def->param_types[i] : kUnknown;
    };
    // Definitions nest, so the enclosing function's return type is set aside and put back once
    // this body is done.
    TypeAnnot saved = std::move(current_return);
    current_return = def->return_type;
    // Stored before the new frame opens, so the name belongs to the enclosing block. The body
    // still finds it live, as name_live searches all open frames.
    note_store(def->name);
    open_name_frame(false);
    push_var_scope();
    for (std::size_t i = 0; i < n; ++i) {
        // An annotated parameter is fixed, so assigning another known type to it in the body gives
        // E200. An unannotated one follows each assignment.
        env.set(def->params[i], param_type(i), is_fixing(param_type(i)));
        define_name(def->params[i]);
    }
    // Defaults are inferred with every parameter already bound.
    for (std::size_t i = 0; i < n && i < def->defaults.size(); ++i) {
        if (!def->defaults[i]) continue;
        const TypeAnnot t = infer(def->defaults[i].get());
        // A nil default fits any parameter type, while "a" for a number parameter gives E206 at
        // the definition's line.
        if (!compatible(param_type(i), t)) {
            report(def->line, "E206", {"default value for parameter '", def->params[i], "' expects ",
                                       param_type(i), ", got ", t, "."});
        }
    }
    check_block(def->body.get());
    env.pop();
    close_name_frame();
    current_return = std::move(saved);
}

void TypeChecker::check_class_def(const ClassDef* cls) {
    open_name_frame(false);  // field initializers run as a method
    // Going through field_order makes the order of reports follow that list; fields without an
    // initializer are skipped.
    for (const std::string& field : cls->field_order) {
        auto it = cls->field_defaults.find(field);
        if (it != cls->field_defaults.end()) infer_discard(it->second.get());
    }
    close_name_frame();
    const TypeAnnot self_type{SType::CLASS, cls->name, true};
    for (const auto& [name, method] : cls->methods) {
        TypeAnnot saved = std::move(current_return);
        // Methods are checked without a return type. Clearing it also keeps a class defined inside
        // a function from having its methods' returns checked against that function's type.
        current_return = TypeAnnot{};
        push_var_scope();
        open_name_frame(false);
        env.set("self", self_type, false);
        define_name("self");
        for (const std::string& p : method.params) {
            env.set(p, kUnknown, false);
            define_name(p);
        }
        infer_each(method.defaults);
        check_block(method.body);
        close_name_frame();
        env.pop();
        current_return = std::move(saved);
    }
}

void TypeChecker::check_try(const TryStmt* s) {
    // The compiler's catch variable lives from the try block to the end of
    // the finally block.
    open_name_block();
    // The name is live through all three blocks, but its type binding covers just the catch block.
    // Types assigned in the catch block go with that scope, whereas those from the try block
    // remain.
    define_name(s->catch_var);
    check_block(s->try_block.get());
    push_var_scope();
    // A thrown value arrives unchanged (only runtime errors come as text).
    env.set(s->catch_var, known(SType::ANY), false);
    check_block(s->catch_block.get());
    env.pop();
    check_block(s->finally_block.get());
    close_name_block();
}

// A bare name among a command's arguments may be one the command stores
// into, so it counts as set, not as read.
void TypeChecker::check_cmd(const CmdStmt* s) {
    for (const ExprPtr& a : s->args) {
        if (a && a->kind == NodeKind::IDENT) {
            // Inside a callable this makes the name a live block local, so later reads in the
            // block are not reported. At the top level note_store does nothing, and names_begin
            // has already listed the name as a stored global.
            note_store(static_cast<const Ident*>(a.get())->name);
            continue;
        }
        infer_discard(a.get());
    }
}

void TypeChecker::check_match(const MatchStmt* s) {
    const TypeAnnot subject = infer(s->subject.get());
    for (const MatchArm& arm : s->arms) {
        if (arm.pattern) {
            const TypeAnnot p = infer(arm.pattern.get());
            // Compatibility is one-sided, so a mismatch needs both directions to fail. A nil
            // subject with a string pattern fails one way but passes the other, as does a parent
            // class against its child; a number subject with a string pattern fails both and is
            // reported. Range arms skip this test.
            if (!arm.is_range && is_fixing(subject) && is_fixing(p) && !compatible(subject, p) &&
                !compatible(p, subject)) {
                // Reported at the arm's pattern, not at the match keyword.
                report(arm.pattern->line, "E210", {"match pattern type ", p,
                                                   " is incompatible with subject type ", subject, "."});
            }
        }
        infer_discard(arm.range_end.get());
        check_block(arm.body.get());
    }
}
