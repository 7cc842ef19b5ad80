// The checker's state, type relations, signatures and its entry points.
#include <algorithm>
#include <iostream>
#include <ostream>
#include <utility>

#include "frontend/typecheck.h"
#include "platform/console.h"

namespace {

// What is unknown is not reported: compatible, require_type and require_number all let such a type
// through.
bool is_unknown(const TypeAnnot& t) { return !t.present || t.kind == SType::ANY; }

const char* kind_name(SType k) {
    switch (k) {
        case SType::NUMBER: return "number";
        case SType::STRING: return "string";
        case SType::BOOL: return "bool";
        case SType::ARRAY: return "array";
        case SType::DICT: return "dict";
        case SType::NIL: return "nil";
        case SType::CLASS: return "class";
        default: return "any";
    }
}

}  // namespace

// ---------------------------------------------------------------- scopes

void TypeEnv::push(std::size_t func_depth) {
    opened_at.resize(scopes.size());
    scopes.emplace_back();
    opened_at.push_back(func_depth);
}

// The outermost scope stays, so a surplus pop cannot remove the global bindings.
void TypeEnv::pop() {
    if (scopes.size() > 1) scopes.pop_back();
    if (opened_at.size() > scopes.size()) opened_at.resize(scopes.size());
}

// Writes to the innermost scope alone; a binding of the same name further out is hidden, not
// changed.
void TypeEnv::set(const std::string& name, TypeAnnot type, bool fixed) {
    if (scopes.empty()) scopes.emplace_back();
    Binding& b = scopes.back()[name];
    b.type = std::move(type);
    b.fixed = fixed;
}

// The nearest binding decides even when its type is unknown. A name bound nowhere yields an
// unknown type, which the checks let pass.
TypeAnnot TypeEnv::get(const std::string& name) const {
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        auto found = it->find(name);
        if (found != it->end()) return found->second.type;
    }
    return TypeAnnot{};
}

// Judges only the innermost scope that binds the name, by the function-scope depth recorded when
// it was opened. A scope without a recorded depth counts as 0.
bool TypeEnv::bound_within(const std::string& name, std::size_t func_depth) const {
    for (std::size_t i = scopes.size(); i-- > 0;) {
        if (scopes[i].count(name) == 0) continue;
        const std::size_t at = i < opened_at.size() ? opened_at[i] : 0;
        return at >= func_depth;
    }
    return false;
}

// The pointer leads into the scope's own storage, so it must be used before that scope is popped.
const TypeEnv::Binding* TypeEnv::find_innermost(const std::string& name) const {
    if (scopes.empty()) return nullptr;
    auto found = scopes.back().find(name);
    return found == scopes.back().end() ? nullptr : &found->second;
}

// ---------------------------------------------------------- type relations

std::string TypeChecker::describe(const TypeAnnot& t) {
    if (!t.present) return "any";
    if (t.kind == SType::CLASS) return t.class_name.empty() ? "class" : t.class_name;
    return kind_name(t.kind);
}

// The order of arguments matters: a is what is expected, b is what arrived. Nil is accepted for
// any a, but an expected nil rejects a known non-nil b.
bool TypeChecker::compatible(const TypeAnnot& a, const TypeAnnot& b) const {
    if (is_unknown(a)) return true;
    if (is_unknown(b) || b.kind == SType::NIL) return true;
    if (a.kind != b.kind) return false;
    if (a.kind != SType::CLASS) return true;
    if (a.class_name.empty() || b.class_name.empty() || a.class_name == b.class_name) return true;

    // Walk b's ancestors. With n classes, a walk that has not ended after n
    // steps has met some name twice: the parents form a cycle.
    const std::string* cur = &b.class_name;
    // If Dog has parent Animal, expecting Animal and getting Dog succeeds on the first step. The
    // reverse looks up Animal, finds no parent and fails. A class that was not recorded also ends
    // the walk as incompatible.
    for (std::size_t steps = 0; steps <= classes.size(); ++steps) {
        auto it = classes.find(*cur);
        if (it == classes.end() || it->second.empty()) return false;
        if (it->second == a.class_name) return true;
        cur = &it->second;
    }
    return false;
}

// Stricter than compatible, since nil is refused here: a nil repeat count gives "repeat count must
// be number, got nil."
void TypeChecker::require_type(const TypeAnnot& t, SType wanted, std::int32_t line,
                               std::string_view code, std::string_view subject) {
    if (is_unknown(t) || t.kind == wanted) return;
    std::string msg(subject);
    msg += " must be ";
    msg += kind_name(wanted);
    msg += ", got ";
    msg += describe(t);
    msg += '.';
    error(line, code, msg);
}

// The subject is pieced together only once a report is certain. The parts "left operand of '", "-"
// and "='" become "left operand of '-=' must be number, got string."
void TypeChecker::require_number(const TypeAnnot& t, std::int32_t line, std::string_view code,
                                 std::string_view pre, std::string_view op, std::string_view post) {
    if (is_unknown(t) || t.kind == SType::NUMBER) return;
    std::string subject(pre);
    subject += op;
    subject += post;
    require_type(t, SType::NUMBER, line, code, subject);
}

void TypeChecker::error(std::int32_t line, std::string_view code, std::string_view message) {
    std::string text;
    // The extra 3 covers the two brackets and the space, as in "[E207] ".
    text.reserve(code.size() + message.size() + 3);
    text += '[';
    text += code;
    text += "] ";
    text += message;
    diagnostics.push_back(StaticDiagnostic{line, std::move(text)});
}

// Types arrive as pointers and are put into words here, so callers pay nothing for wording unless
// they report.
void TypeChecker::report(std::int32_t line, std::string_view code,
                         std::initializer_list<Fragment> fragments) {
    std::string msg;
    for (const Fragment& p : fragments) {
        if (p.type != nullptr) {
            msg += describe(*p.type);
        } else {
            msg += p.text;
        }
    }
    error(line, code, msg);
}

// -------------------------------------------------------------- signatures

FuncSig TypeChecker::make_signature(const FuncDef* def) const {
    FuncSig sig;
    sig.name = def->name;
    sig.params = def->params;
    sig.param_types = def->param_types;
    const std::size_t n = def->params.size();
    sig.param_types.resize(n);  // fills with unknown, or drops stray extras
    sig.return_type = def->return_type;
    sig.max_args = n;
    const std::size_t walked = std::min(n, def->defaults.size());
    for (std::size_t i = 0; i < walked; ++i) {
        // Ends as the position of the last parameter without a default, so a gap before it does
        // not lower the minimum: (a, b = 1) needs 1 argument, (a, b = 1, c) needs 3.
        if (!def->defaults[i]) sig.min_args = i + 1;
    }
    // Parameters beyond a short defaults list have no default, so all n are required.
    if (def->defaults.size() < n) sig.min_args = n;
    return sig;
}

// Takes the block's direct statements only; nested blocks register theirs when check_block reaches
// them. Of two definitions with one name, the later signature holds for the whole block.
void TypeChecker::register_functions(const ZevoBlock* block) {
    auto& sigs = func_scopes.back();
    for (const StmtPtr& s : block->statements) {
        if (!s || s->kind != NodeKind::FUNC_DEF) continue;
        const auto* def = static_cast<const FuncDef*>(s.get());
        sigs[def->name] = make_signature(def);
    }
}

void TypeChecker::push_func_scope() { func_scopes.emplace_back(); }

void TypeChecker::pop_func_scope() {
    if (func_scopes.size() > 1) func_scopes.pop_back();
}

const FuncSig* TypeChecker::find_signature(const std::string& name) const {
    for (std::size_t k = func_scopes.size(); k-- > 0;) {
        auto found = func_scopes[k].find(name);
        if (found == func_scopes[k].end()) continue;
        // The block holding the signature is open at depth k + 1.
        return env.bound_within(name, k + 1) ? nullptr : &found->second;
    }
    return nullptr;
}

// ------------------------------------------------------------ entry points

TypeChecker::~TypeChecker() = default;

int TypeChecker::check(const ZevoBlock* root) { return check(root, {}); }

int TypeChecker::check(const ZevoBlock* root, const std::vector<std::string>& known_globals) {
    // All results of an earlier run are cleared first, so a checker can be used again, and a null
    // root leaves no old diagnostics behind.
    diagnostics.clear();
    env.scopes.clear();
    env.opened_at.clear();
    env.push(0);
    func_scopes.clear();
    func_scopes.emplace_back();
    classes.clear();
    current_return = TypeAnnot{};
    depth_ = 0;
    walk_truncated_ = false;
    if (root == nullptr) return 0;

    // Parents are recorded before the walk so that compatible can follow them for classes defined
    // further down. Classes nested in other blocks are not recorded.
    for (const StmtPtr& s : root->statements) {
        if (!s || s->kind != NodeKind::CLASS_DEF) continue;
        const auto* cls = static_cast<const ClassDef*>(s.get());
        classes[cls->name] = cls->parent;
    }
    // Top-level functions may be called before their definition.
    register_functions(root);
    // Must finish before the first statement is checked: a function may read a global that is
    // assigned later in the program, and note_read relies on the full set.
    names_begin(root, known_globals);
    // The statements are walked directly, not through check_block, because the base function scope
    // and the top-level name frame are already open.
    for (const StmtPtr& s : root->statements) check_stmt(s.get());
    return static_cast<int>(diagnostics.size());
}

int run_typecheck(const ZevoBlock* root, bool strict, std::ostream& out) {
    return run_typecheck(root, strict, out, {});
}

// The strict flag changes just the colour and the heading. The findings and the returned count are
// the same either way, so stopping on errors is left to the caller.
int run_typecheck(const ZevoBlock* root, bool strict, std::ostream& out,
                  const std::vector<std::string>& known_globals) {
    TypeChecker checker;
    const int count = checker.check(root, known_globals);
    const char* colour = zevo_colour(strict ? "\x1b[1;31m" : "\x1b[1;33m");
    const char* head = strict ? "[Zevo Type Error] line " : "[Zevo Type Warning] line ";
    for (const StaticDiagnostic& d : checker.diagnostics) {
        out << colour << head << d.line << ": " << d.text << zevo_colour("\x1b[0m") << "\n";
    }
    return count;
}

int run_typecheck(const ZevoBlock* root, bool strict) { return run_typecheck(root, strict, std::cerr); }
