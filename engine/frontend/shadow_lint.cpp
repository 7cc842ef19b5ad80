// The shadowing lint and the reference collector it uses.
#include "frontend/shadow_lint.h"

#include <utility>

namespace {

// ------------------------------------------------------------ references

// Reference collection is order-free (it only fills a set), so one work list
// of nodes, statements and expressions alike, replaces recursion.
class RefCollector {
public:
    // The set is only added to, never cleared, so several runs on the same set gather their names
    // together. It must outlive the collector.
    explicit RefCollector(LintNames& out) : out_(out) {}

    void run(const Node* root) {
        push(root);
        while (!work_.empty()) {
            // The pointer is copied out and popped before the visit, because visit pushes children
            // onto the same vector and may move its storage.
            const Node* n = work_.back();
            work_.pop_back();
            visit(n);
        }
    }

private:
    LintNames& out_;
    std::vector<const Node*> work_;

    void push(const Node* n) {
        // Dropping null here lets every case below push optional children, such as a missing else
        // block or the value of a bare return, without a test of its own.
        if (n != nullptr) work_.push_back(n);
    }
    void push_all(const ExprList& list) {
        for (const ExprPtr& e : list) push(e.get());
    }

    void visit(const Node* n) {
        switch (n->kind) {
            // A plain identifier is a read of that name. The other names that get inserted are the
            // targets of in-place, dot and index assignments.
            case NodeKind::IDENT: out_.insert(static_cast<const Ident*>(n)->name); break;
            case NodeKind::BIN_OP: {
                const auto* b = static_cast<const BinOp*>(n);
                // A long chain such as a + b + c leans to the left, and each step only adds
                // entries to the work list, so its length costs heap and not machine stack.
                push(b->left.get());
                push(b->right.get());
                break;
            }
            case NodeKind::UNARY_OP: push(static_cast<const UnaryOp*>(n)->operand.get()); break;
            // Only the object is followed; the member's name is not a variable and is not
            // recorded.
            case NodeKind::DOT_ACCESS: push(static_cast<const DotAccess*>(n)->obj.get()); break;
            case NodeKind::INDEX: {
                const auto* ix = static_cast<const IndexExpr*>(n);
                push(ix->obj.get());
                push(ix->key.get());
                break;
            }
            // Only the arguments are followed, so f(x) records x but not f.
            case NodeKind::CALL: push_all(static_cast<const CallExpr*>(n)->args); break;
            case NodeKind::METHOD_CALL: {
                const auto* m = static_cast<const MethodCallExpr*>(n);
                push(m->obj.get());
                push_all(m->args);
                break;
            }
            case NodeKind::SUPER_CALL: push_all(static_cast<const SuperCallExpr*>(n)->args); break;
            case NodeKind::NEW_EXPR: push_all(static_cast<const NewExpr*>(n)->args); break;
            case NodeKind::ARRAY_LIT: push_all(static_cast<const ArrayLit*>(n)->elements); break;
            case NodeKind::DICT_LIT: {
                const auto* d = static_cast<const DictLit*>(n);
                // The keys are plain strings and never count as reads, only their values do. A key
                // with no entry is skipped, and a repeated key merely pushes the same value again,
                // which a set absorbs.
                for (const std::string& key : d->keys) {
                    auto it = d->entries.find(key);
                    if (it != d->entries.end()) push(it->second.get());
                }
                break;
            }
            case NodeKind::TERNARY: {
                const auto* t = static_cast<const TernaryExpr*>(n);
                push(t->cond.get());
                push(t->then_expr.get());
                push(t->else_expr.get());
                break;
            }
            case NodeKind::STR_INTERP: push_all(static_cast<const StrInterp*>(n)->parts); break;
            case NodeKind::FUNC_EXPR:  // the body, not the defaults
                push(static_cast<const FuncExpr*>(n)->body.get());
                break;

            case NodeKind::BLOCK:
                for (const StmtPtr& s : static_cast<const ZevoBlock*>(n)->statements) push(s.get());
                break;
            // The target is written, not read, so it is left out: x = 1 records nothing, while x =
            // x + 1 records x through the value.
            case NodeKind::ASSIGN: push(static_cast<const AssignStmt*>(n)->value.get()); break;
            case NodeKind::IN_PLACE: {
                const auto* s = static_cast<const InPlaceStmt*>(n);
                // An in-place update needs the old value, so its target counts as a read as well.
                out_.insert(s->name);
                push(s->value.get());
                break;
            }
            case NodeKind::DOT_ASSIGN: {
                const auto* s = static_cast<const DotAssignStmt*>(n);
                // Writing to a member first has to fetch the object, so the object's name is a
                // read. INDEX_ASSIGN treats its container the same way.
                out_.insert(s->obj_name);
                push(s->value.get());
                break;
            }
            case NodeKind::INDEX_ASSIGN: {
                const auto* s = static_cast<const IndexAssignStmt*>(n);
                out_.insert(s->name);
                push(s->key.get());
                push(s->value.get());
                break;
            }
            case NodeKind::IF: {
                const auto* s = static_cast<const IfStmt*>(n);
                push(s->cond.get());
                push(s->then_block.get());
                push(s->else_block.get());
                break;
            }
            case NodeKind::WHILE: {
                const auto* s = static_cast<const WhileStmt*>(n);
                push(s->cond.get());
                push(s->body.get());
                break;
            }
            case NodeKind::REPEAT: {
                const auto* s = static_cast<const RepeatStmt*>(n);
                push(s->count.get());
                push(s->body.get());
                break;
            }
            case NodeKind::FOR: {  // not the loop variable
                const auto* s = static_cast<const ForStmt*>(n);
                push(s->from.get());
                push(s->to.get());
                push(s->step.get());
                push(s->body.get());
                break;
            }
            case NodeKind::FOREACH: {
                const auto* s = static_cast<const ForeachStmt*>(n);
                // As with FOR, the loop variables are not recorded, but the body's own uses of
                // them are.
                push(s->collection.get());
                push(s->body.get());
                break;
            }
            case NodeKind::RETURN: push(static_cast<const ReturnStmt*>(n)->value.get()); break;
            case NodeKind::THROW: push(static_cast<const ThrowStmt*>(n)->msg.get()); break;
            case NodeKind::EXPR_STMT: push(static_cast<const ExprStmt*>(n)->expr.get()); break;
            case NodeKind::TRY: {
                const auto* s = static_cast<const TryStmt*>(n);
                push(s->try_block.get());
                push(s->catch_block.get());
                push(s->finally_block.get());
                break;
            }
            case NodeKind::MATCH: {
                const auto* s = static_cast<const MatchStmt*>(n);
                push(s->subject.get());
                for (const MatchArm& arm : s->arms) {
                    // The three parts go on the list independently, and push drops whichever of
                    // them an arm does not have.
                    push(arm.pattern.get());
                    push(arm.range_end.get());
                    push(arm.body.get());
                }
                break;
            }
            // Literals, definitions, commands, use, import, global, break and
            // continue read nothing.
            default: break;
        }
    }
};

// ------------------------------------------------------------------ lint

std::string local_assignment_message(const std::string& name) {
    return "local assignment '" + name +
           "' shadows a top-level variable. Assignments inside functions create locals; return the "
           "new value or update state outside the function.";
}

std::string in_place_message(const std::string& name, const std::string& op) {
    // The operator comes without its equals sign, which the text adds: the name n with the
    // operator + is shown as n +=.
    return "in-place update '" + name + " " + op +
           "=' inside a function does not update the top-level variable. Return the new value or "
           "update state outside the function.";
}

// Statement order matters here (locals and refs grow as the body is read),
// so the walk keeps a stack of statement ranges still to lint; a compound
// statement pushes its bodies, the later one first.
class FunctionLint {
public:
    // The locals and refs belong to the caller and are changed in place. That is how one
    // statement's effects reach the next when each is linted by a separate FunctionLint.
    FunctionLint(const LintNames& globals, LintNames& locals, LintNames& refs,
                 std::vector<StaticDiagnostic>& findings)
        : globals_(globals), locals_(locals), refs_(refs), findings_(findings) {}

    void run(const Stmt* first) {
        // step queues the bodies of a compound statement without entering them; drain then works
        // through them.
        step(first);
        drain();
    }
    void run_block(const ZevoBlock* block) {
        push(block);
        drain();
    }

private:
    // A half-open range into a block's own statement vector. The tree must not change while a
    // range is pending, or the pointers dangle.
    struct Range {
        const StmtPtr* cur;
        const StmtPtr* end;
    };

    const LintNames& globals_;
    LintNames& locals_;
    LintNames& refs_;
    std::vector<StaticDiagnostic>& findings_;
    std::vector<Range> pending_;

    void push(const ZevoBlock* block) {
        if (block == nullptr || block->statements.empty()) return;
        // Ranges are taken from the back of pending_, so of two bodies pushed in a row the second
        // is walked first.
        const StmtPtr* begin = block->statements.data();
        pending_.push_back(Range{begin, begin + block->statements.size()});
    }

    void drain() {
        while (!pending_.empty()) {
            // Fetched afresh on each turn, since a push during step can move the vector's storage.
            // A nested body lies above the rest of its parent: for a, if { b, c }, d the order is
            // a, the if, b, c, d.
            Range& top = pending_.back();
            if (top.cur == top.end) {
                pending_.pop_back();
                continue;
            }
            const Stmt* s = (top.cur++)->get();  // before step: step may grow pending_
            step(s);
        }
    }

    void refs_of(const Node* n) {
        if (n != nullptr) RefCollector(refs_).run(n);
    }

    bool is_unmade_global(const std::string& name) const {
        // True for a top-level name that the function has so far neither received as a parameter,
        // declared global nor assigned. Once a name is in locals_ neither message can be given for
        // it.
        return globals_.count(name) != 0 && locals_.count(name) == 0;
    }

    void step(const Stmt* s) {
        if (s == nullptr) return;
        switch (s->kind) {
            case NodeKind::ASSIGN: {
                // Reading the value into refs first makes "read before or in
                // the assignment" a single lookup.
                const auto* a = static_cast<const AssignStmt*>(s);
                refs_of(a->value.get());
                // With a top-level total, the first statement total = total + 1 is reported
                // because its own value put total into refs_. A first statement total = 0 is not,
                // since nothing has read the name yet.
                if (is_unmade_global(a->name) && refs_.count(a->name) != 0) {
                    findings_.push_back(StaticDiagnostic{a->line, local_assignment_message(a->name)});
                }
                // Inserted whether or not there was a finding, and only after the test above.
                // Later assignments to the same name in this function therefore stay silent.
                locals_.insert(a->name);
                break;
            }
            case NodeKind::IN_PLACE: {
                const auto* a = static_cast<const InPlaceStmt*>(s);
                refs_of(a->value.get());
                // No look at refs_ is needed, unlike for a plain assignment: the update reads the
                // name by itself.
                if (is_unmade_global(a->name)) {
                    findings_.push_back(StaticDiagnostic{a->line, in_place_message(a->name, a->op)});
                }
                refs_.insert(a->name);
                // From here on the name is local, so a second n += 1 gives no second finding.
                locals_.insert(a->name);
                break;
            }
            case NodeKind::IF: {
                const auto* i = static_cast<const IfStmt*>(s);
                refs_of(i->cond.get());
                // Pushed first so that it is walked after the then block. Both branches share one
                // locals_ set, so a name assigned in the then block already counts as local in the
                // else block.
                push(i->else_block.get());
                push(i->then_block.get());
                break;
            }
            case NodeKind::WHILE: {
                const auto* w = static_cast<const WhileStmt*>(s);
                refs_of(w->cond.get());
                // The body is walked once, in source order; a read further down does not count as
                // coming before an assignment above it.
                push(w->body.get());
                break;
            }
            case NodeKind::REPEAT: {
                const auto* r = static_cast<const RepeatStmt*>(s);
                refs_of(r->count.get());
                push(r->body.get());
                break;
            }
            case NodeKind::FOR: {
                const auto* f = static_cast<const ForStmt*>(s);
                refs_of(f->from.get());
                refs_of(f->to.get());
                refs_of(f->step.get());
                // Added after the bounds are read but before the body is walked. The loop variable
                // itself is never reported, even when a top-level variable has the same name.
                locals_.insert(f->var);
                push(f->body.get());
                break;
            }
            case NodeKind::FOREACH: {
                const auto* f = static_cast<const ForeachStmt*>(s);
                refs_of(f->collection.get());
                locals_.insert(f->var);
                // An empty second name means the loop has one variable, and an empty string must
                // not enter the set.
                if (!f->var2.empty()) locals_.insert(f->var2);
                push(f->body.get());
                break;
            }
            case NodeKind::BLOCK: push(static_cast<const ZevoBlock*>(s)); break;
            case NodeKind::GLOBAL_DECL:
                for (const std::string& n : static_cast<const GlobalDeclStmt*>(s)->names) {
                    // Treating declared names as local turns off both messages: after global
                    // total, neither total = 1 nor total += 1 is reported.
                    locals_.insert(n);
                }
                break;
            case NodeKind::FUNC_DEF: break;  // nested functions are not linted
            default:
                // Returns, expression statements, try, match, commands ...:
                // only what they read counts, and assignments inside try and
                // match bodies are not linted.
                refs_of(s);
                break;
        }
    }
};

}  // namespace

void collect_expr_refs(const Expr* expr, LintNames& out) {
    if (expr != nullptr) RefCollector(out).run(expr);
}

void collect_stmt_refs(const Stmt* stmt, LintNames& out) {
    if (stmt != nullptr) RefCollector(out).run(stmt);
}

// Call this in source order with the same locals and refs for all statements of one function, and
// start with fresh sets for the next function.
void lint_function_shadowing_stmt(const Stmt* stmt, const LintNames& globals, LintNames& locals,
                                  LintNames& refs, std::vector<StaticDiagnostic>& findings) {
    if (stmt == nullptr) return;
    FunctionLint(globals, locals, refs, findings).run(stmt);
}

// Does the same for a whole block. The sets again keep what was added, so the caller can go on
// with the statements that follow the block.
void lint_function_shadowing_block(const ZevoBlock* block, const LintNames& globals,
                                   LintNames& locals, LintNames& refs,
                                   std::vector<StaticDiagnostic>& findings) {
    if (block == nullptr) return;
    FunctionLint(globals, locals, refs, findings).run_block(block);
}

std::vector<StaticDiagnostic> lint_program_shadowing(const ZevoBlock* root) {
    std::vector<StaticDiagnostic> findings;
    if (root == nullptr) return findings;

    // All top-level names are gathered before any body is linted, so a function is checked against
    // variables assigned further down too. Only direct statements of the root count; an assignment
    // inside a top-level if does not.
    LintNames globals;
    for (const StmtPtr& s : root->statements) {
        if (!s) continue;
        switch (s->kind) {
            case NodeKind::ASSIGN: globals.insert(static_cast<const AssignStmt*>(s.get())->name); break;
            case NodeKind::IN_PLACE: globals.insert(static_cast<const InPlaceStmt*>(s.get())->name); break;
            case NodeKind::FUNC_DEF: globals.insert(static_cast<const FuncDef*>(s.get())->name); break;
            case NodeKind::CLASS_DEF: globals.insert(static_cast<const ClassDef*>(s.get())->name); break;
            case NodeKind::ENUM_DEF: globals.insert(static_cast<const EnumDef*>(s.get())->name); break;
            default: break;
        }
    }
    // Both findings require a name from this set, so with none there is nothing to look for.
    if (globals.empty()) return findings;

    LintNames locals;
    LintNames refs;
    // The sets are captured by reference, so the values given to them before each call below are
    // the ones used.
    auto lint_body = [&](const ZevoBlock* body) {
        if (body == nullptr) return;
        for (const StmtPtr& st : body->statements) {
            lint_function_shadowing_stmt(st.get(), globals, locals, refs, findings);
        }
    };
    // Findings come out in the order in which definitions are visited; nothing sorts them by line.
    // Functions defined inside other statements are not reached.
    for (const StmtPtr& s : root->statements) {
        if (!s) continue;
        if (s->kind == NodeKind::FUNC_DEF) {
            const auto* def = static_cast<const FuncDef*>(s.get());
            // Parameters start out as locals, so assigning to one that shares a top-level name is
            // not reported.
            locals = LintNames(def->params.begin(), def->params.end());
            // Reads left over from the previous function would make a first plain assignment here
            // look like a read followed by a write.
            refs.clear();
            lint_body(def->body.get());
        } else if (s->kind == NodeKind::CLASS_DEF) {
            const auto* cls = static_cast<const ClassDef*>(s.get());
            for (const auto& [name, method] : cls->methods) {
                locals = LintNames(method.params.begin(), method.params.end());
                // Both names are preset in every method, so assigning to them is not reported even
                // if a top-level variable is called the same.
                locals.insert("self");
                locals.insert("this");
                refs.clear();
                lint_body(method.body);
            }
        }
    }
    return findings;
}
