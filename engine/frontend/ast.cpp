#include "frontend/ast.h"

#include <utility>

// Freeing a tree without recursion.
//
// The tree's depth is not bounded by the parser's nesting limit: a long
// left-associative operator chain or a long elif chain builds a tree as deep
// as the source is long. Plain member destruction would recurse once per
// level, so instead every destructor hands its children to a per-thread
// list, and only the outermost destructor on the stack frees that list, one
// node at a time. Each node is still destroyed exactly once.
namespace {

thread_local std::vector<std::unique_ptr<Node>>* t_pending = nullptr;

class Teardown {
public:
    Teardown() {
        if (t_pending == nullptr) {
            t_pending = &own_;
            outermost_ = true;
        }
    }

    ~Teardown() {
        if (!outermost_) return;
        while (!own_.empty()) {
            std::unique_ptr<Node> next = std::move(own_.back());
            own_.pop_back();
            next.reset();  // may append this node's children to own_
        }
        t_pending = nullptr;
    }

    Teardown(const Teardown&) = delete;
    Teardown& operator=(const Teardown&) = delete;

    template <class T>
    void take(std::unique_ptr<T>& child) {
        if (!child) return;
        try {
            t_pending->push_back(std::unique_ptr<Node>(child.release()));
        } catch (...) {
            // Out of memory while queueing: push_back left the list as it
            // was; the node was released into the temporary, which freed it
            // (recursively) during unwinding.
        }
    }

    template <class T>
    void take_all(std::vector<std::unique_ptr<T>>& children) {
        for (auto& c : children) take(c);
    }

private:
    std::vector<std::unique_ptr<Node>> own_;
    bool outermost_ = false;
};

}  // namespace

ZevoBlock::~ZevoBlock() {
    Teardown t;
    t.take_all(statements);
}

BinOp::~BinOp() {
    Teardown t;
    t.take(left);
    t.take(right);
}

BinOpSpine left_spine(const BinOp* b) {
    BinOpSpine spine;
    const Expr* cur = b;
    while (cur != nullptr && cur->kind == NodeKind::BIN_OP) {
        const auto* op = static_cast<const BinOp*>(cur);
        spine.ops.push_back(op);
        cur = op->left.get();
    }
    spine.bottom = cur;
    return spine;
}

UnaryOp::~UnaryOp() {
    Teardown t;
    t.take(operand);
}

DotAccess::~DotAccess() {
    Teardown t;
    t.take(obj);
}

IndexExpr::~IndexExpr() {
    Teardown t;
    t.take(obj);
    t.take(key);
}

CallExpr::~CallExpr() {
    Teardown t;
    t.take_all(args);
}

MethodCallExpr::~MethodCallExpr() {
    Teardown t;
    t.take(obj);
    t.take_all(args);
}

SuperCallExpr::~SuperCallExpr() {
    Teardown t;
    t.take_all(args);
}

ArrayLit::~ArrayLit() {
    Teardown t;
    t.take_all(elements);
}

DictLit::~DictLit() {
    Teardown t;
    for (auto& [key, value] : entries) t.take(value);
}

NewExpr::~NewExpr() {
    Teardown t;
    t.take_all(args);
}

TernaryExpr::~TernaryExpr() {
    Teardown t;
    t.take(cond);
    t.take(then_expr);
    t.take(else_expr);
}

FuncExpr::~FuncExpr() {
    Teardown t;
    t.take_all(defaults);
    t.take(body);
}

StrInterp::~StrInterp() {
    Teardown t;
    t.take_all(parts);
}

AssignStmt::~AssignStmt() {
    Teardown t;
    t.take(value);
}

InPlaceStmt::~InPlaceStmt() {
    Teardown t;
    t.take(value);
}

DotAssignStmt::~DotAssignStmt() {
    Teardown t;
    t.take(value);
}

IndexAssignStmt::~IndexAssignStmt() {
    Teardown t;
    t.take(key);
    t.take(value);
}

IfStmt::~IfStmt() {
    Teardown t;
    t.take(cond);
    t.take(then_block);
    t.take(else_block);
}

WhileStmt::~WhileStmt() {
    Teardown t;
    t.take(cond);
    t.take(body);
}

RepeatStmt::~RepeatStmt() {
    Teardown t;
    t.take(count);
    t.take(body);
}

ForStmt::~ForStmt() {
    Teardown t;
    t.take(from);
    t.take(to);
    t.take(step);
    t.take(body);
}

ForeachStmt::~ForeachStmt() {
    Teardown t;
    t.take(collection);
    t.take(body);
}

FuncDef::~FuncDef() {
    Teardown t;
    t.take_all(defaults);
    t.take(body);
}

ClassDef::~ClassDef() {
    Teardown t;
    for (auto& [field, value] : field_defaults) t.take(value);
    for (auto& [method, entry] : methods) {
        entry.body = nullptr;  // owned by method_bodies
        t.take_all(entry.defaults);
    }
    t.take_all(method_bodies);
}

ReturnStmt::~ReturnStmt() {
    Teardown t;
    t.take(value);
}

ThrowStmt::~ThrowStmt() {
    Teardown t;
    t.take(msg);
}

TryStmt::~TryStmt() {
    Teardown t;
    t.take(try_block);
    t.take(catch_block);
    t.take(finally_block);
}

CmdStmt::~CmdStmt() {
    Teardown t;
    t.take_all(args);
}

ExprStmt::~ExprStmt() {
    Teardown t;
    t.take(expr);
}

MatchStmt::~MatchStmt() {
    Teardown t;
    t.take(subject);
    for (auto& arm : arms) {
        t.take(arm.pattern);
        t.take(arm.range_end);
        t.take(arm.body);
    }
}

EnumDef::~EnumDef() {
    Teardown t;
    for (auto& m : members) t.take(m.value);
}

void ClassDef::add_method(const std::string& method_name, std::vector<std::string> params,
                          ExprList defaults, BlockPtr body, bool generated) {
    ZevoBlock* raw = body.get();
    if (body) method_bodies.push_back(std::move(body));
    MethodEntry& entry = methods[method_name];
    entry.params = std::move(params);
    entry.defaults = std::move(defaults);  // destroys the replaced defaults
    entry.body = raw;
    entry.generated = generated;
}

void ClassDef::add_field(const std::string& field_name, ExprPtr default_value, bool has_default) {
    if (field_defaults.find(field_name) == field_defaults.end()) field_order.push_back(field_name);
    field_has_default[field_name] = has_default;
    field_defaults[field_name] = std::move(default_value);
}
