// Write-only JSON dump of a syntax tree ("zevo.ast.v1" documents).
//
// Compact output (no spaces, no newlines) with a fixed member order per node
// kind. The walk keeps its own work list instead of recursing, so a tree of
// any depth is written without growing the machine stack.
//
// Nothing here reports failure: the stream's state is the caller's business.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/ast.h"

// The entry point: a whole block, or "null" for a null pointer.
void write_ast_block_json(std::ostream& os, const ZevoBlock* block);

// One expression, or "null" for a null pointer.
void write_ast_expr_json(std::ostream& os, const Expr* expr);

// `{"node":"<kind name>","line":<line>` (no closing brace).
void write_ast_node_head(std::ostream& os, const Node& node);

// `{"present":b,"kind":"<type word>","class_name":S}`.
void write_ast_type_json(std::ostream& os, const TypeAnnot& type);

// A quoted, escaped string.
void write_json_string(std::ostream& os, std::string_view text);

// `[` + quoted strings separated by "," + `]`.
void write_json_string_array(std::ostream& os, const std::vector<std::string>& items);

// `[` + each expression (a null element as "null") separated by "," + `]`.
void write_ast_expr_array_json(std::ostream& os, const ExprList& items);

// The escaped text without quotes: \t \n \r \" \\ as short escapes, other
// bytes below 0x20 as \u00xx, every other byte (UTF-8 included) unchanged.
std::string json_escape_text(std::string_view text);

// The "node" name of a kind ("ZevoBlock" for BLOCK, "UNKNOWN" outside 0..42).
const char* ast_node_kind_name(NodeKind kind);
