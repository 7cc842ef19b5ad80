// Shadowing lint: warns where a function body probably meant to update a
// top-level variable but, because assignments inside functions create
// locals, does not.
//
// Two findings (plain messages, no code):
//   - a local assignment to a top-level name that the function read before
//     or in that assignment;
//   - an in-place update of a top-level name the function has not made local.
// Once a name has been assigned, updated, warned about or declared global it
// is local, so each name is reported at most once per function.
//
// Every walk here keeps its own work list, so tree depth cannot exhaust the
// machine stack.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "frontend/ast.h"
#include "frontend/typecheck.h"

using LintNames = std::unordered_set<std::string>;

// Lints one statement of a function body, updating locals and refs and
// appending findings. Null is ignored. Nested function definitions are
// neither linted nor searched.
void lint_function_shadowing_stmt(const Stmt* stmt, const LintNames& globals, LintNames& locals,
                                  LintNames& refs, std::vector<StaticDiagnostic>& findings);
// Lints each statement of a block in order. Null is ignored.
void lint_function_shadowing_block(const ZevoBlock* block, const LintNames& globals,
                                   LintNames& locals, LintNames& refs,
                                   std::vector<StaticDiagnostic>& findings);

// Add the names a statement or an expression reads. A called function's
// name, assignment targets (except in-place ones) and command statements
// add nothing.
void collect_stmt_refs(const Stmt* stmt, LintNames& out);
void collect_expr_refs(const Expr* expr, LintNames& out);

// The whole-file lint of check mode: globals are the names of the top-level
// assignments, in-place updates, functions, classes and enums; each
// top-level function body is linted (locals: its parameters), then each
// class's methods in name order (locals: parameters, "self", "this").
// Nothing is linted when there are no globals.
std::vector<StaticDiagnostic> lint_program_shadowing(const ZevoBlock* root);
