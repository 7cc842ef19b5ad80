// Recursive-descent parser: token vector to syntax tree.
//
// The grammar is line-oriented: a statement ends with a NEWLINE token or right
// before a keyword that closes a block. The parser stops at the first error
// (a ParseError); the only recovery is the statement-by-statement collecting
// parse (`collect_errors`, `collect_syntax_errors`) used by the checker and
// the language server.
//
// Every grammar function consumes exactly the tokens of its construct and
// leaves the cursor on the next token. Nesting is bounded: more than
// `kMaxNesting` levels of nested statements or expressions is the ParseError
// "expression nesting too deep", so neither the parser nor any later pass
// over the tree can run out of machine stack. A left-associative chain of
// binary operators (a + b + c ...) is one level however long it is: every
// pass walks such a chain's left spine with a loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/ast.h"
#include "frontend/token.h"

// what() is "[Zevo Parse Error] line <line>: <message>" plus " (<token>)" when
// token is not empty.
class ParseError : public std::runtime_error {
public:
    ParseError(const std::string& message, int32_t line, const std::string& token = "");

    int32_t line;
    std::string token;
    // Set when the text was an imported file, not the main script.
    SourceOriginPtr origin;
};

// One error recorded by the collecting parse.
struct ParseErrorRecord {
    int32_t line = 0;
    std::string what;   // the full what() text of the error
    std::string token;  // the error's token part (may be empty)
    bool lexical = false;  // a LexError: then it is the file's only error
    int32_t column = 0;    // a LexError's column, 0 when it has none
};

class Parser {
public:
    static constexpr int kMaxNesting = 1000;
    static constexpr std::size_t kMaxCollectedErrors = 50;

    std::vector<Token> tokens;
    std::size_t pos = 0;
    // When false, a statement that would be a legacy command is refused.
    bool allow_legacy = true;

    // ---- whole program
    // Lexes `source` (a LexError propagates) and parses every statement.
    std::unique_ptr<ZevoBlock> parse_source(const std::string& source);
    // Parses the already assigned `tokens` from the start, statement by
    // statement, recording at most `limit` errors and resynchronising at the
    // next line after each. The statements themselves are discarded.
    std::vector<ParseErrorRecord> collect_errors(std::size_t limit = kMaxCollectedErrors);

    // ---- cursor
    // The token at pos + offset, or an END_OF_FILE sentinel (line 0) past the end.
    const Token& peek(std::size_t offset = 0) const;
    // Returns the current token and moves on; never moves past END_OF_FILE.
    const Token& advance();
    bool match(TT type);
    // Consumes a token of `type` or throws "expected '<what>' but got '...'".
    const Token& expect(TT type, const char* what);
    // Statement terminator: NEWLINE, or nothing before EOF/end/else/elif/catch/finally.
    void eat_newline();
    void skip_newlines();
    void synchronize_after_error();

    // ---- statements (parser_core.cpp)
    std::unique_ptr<ZevoBlock> parse_block();
    std::unique_ptr<Stmt> parse_stmt_body(int32_t line);

    // ---- identifier statements (parse_assign.cpp)
    std::unique_ptr<Stmt> parse_ident_stmt(int32_t line);
    std::unique_ptr<Expr> clone_expr_for_compound_assign(const Expr* e);

    // ---- control flow (parse_control.cpp)
    std::unique_ptr<Stmt> parse_if();
    std::unique_ptr<Stmt> parse_while();
    std::unique_ptr<Stmt> parse_repeat();
    std::unique_ptr<Stmt> parse_for();
    std::unique_ptr<Stmt> parse_try();
    std::unique_ptr<Stmt> parse_match();
    std::unique_ptr<Stmt> parse_when();
    std::unique_ptr<Stmt> parse_global_decl();

    // ---- expressions (parse_expr.cpp), loosest level first
    std::unique_ptr<Expr> parse_coalesce(bool stop_at_bar);
    std::unique_ptr<Expr> parse_ternary(bool stop_at_bar);
    std::unique_ptr<Expr> parse_and(bool stop_at_bar);
    std::unique_ptr<Expr> parse_not(bool stop_at_bar);
    std::unique_ptr<Expr> parse_bitor(bool stop_at_bar);
    std::unique_ptr<Expr> parse_unary();
    std::unique_ptr<Expr> parse_primary();
    std::unique_ptr<Expr> parse_postfix(std::unique_ptr<Expr> base, int32_t line);
    std::unique_ptr<DictLit> parse_dict_literal(int32_t line);
    std::unique_ptr<Expr> make_tool_call_from_spec(std::unique_ptr<DictLit> spec, int32_t line);

    // ---- definitions (parse_decl.cpp)
    std::unique_ptr<Stmt> parse_func();
    std::unique_ptr<Stmt> parse_class();
    std::unique_ptr<Stmt> parse_struct();
    std::unique_ptr<Stmt> parse_enum();
    TypeAnnot parse_type_annot();

    // ---- legacy command statements (parse_command.cpp)
    std::unique_ptr<Stmt> parse_cmd(const std::string& word, int32_t line);

    // A number token's value. Tiny values become 0 (or a subnormal); a value
    // beyond the largest double is "number literal out of range".
    static double number_value(const Token& tok);

private:
    // Nesting bookkeeping. depth_ counts the nested constructs being parsed;
    // height_ is the nesting of the expression most recently returned (its
    // tree height, with each left-associative chain counted as one level);
    // reach_ is the deepest absolute level noted so far (used to measure
    // statement bodies that end up inside expressions or elif chains).
    int depth_ = 0;
    int height_ = 0;
    int reach_ = 0;

    class NestGuard {
    public:
        explicit NestGuard(Parser& p);
        ~NestGuard() { --p_.depth_; }
        NestGuard(const NestGuard&) = delete;
        NestGuard& operator=(const NestGuard&) = delete;

    private:
        Parser& p_;
    };

    // The nesting of a left-associative chain built by a loop: one level
    // above the tallest operand, however many operators the chain has.
    class ChainHeight {
    public:
        explicit ChainHeight(int first) : operands_(first) {}
        // Takes the next right operand's nesting; returns the chain's so far.
        int add(int right) {
            if (right > operands_) operands_ = right;
            linked_ = true;
            return operands_ + 1;
        }
        int height() const { return linked_ ? operands_ + 1 : operands_; }

    private:
        int operands_;
        bool linked_ = false;
    };

    [[noreturn]] void nesting_too_deep() const;
    // Notes a subtree of height h under the current depth; throws past the bound.
    void note_height(int h);
    void note_reach(int absolute_level);
    bool at_line_end() const;
    void reset_nesting();

    // An item list after its opening token: expressions separated by commas up
    // to `close` (a trailing comma is accepted); consumes the closing token.
    // `max_height` receives the tallest item's height.
    ExprList parse_items(TT close, const char* what, int& max_height);

    // The six binary levels from "|" (1) to "*" "/" "%" (6) by precedence
    // climbing: the same left-associative trees as one function per level,
    // with far fewer frames on the machine stack per nesting level.
    std::unique_ptr<Expr> parse_binary(int min_level);

    // Primary forms, each out of line so that the frames on the recursive
    // path stay small.
    std::unique_ptr<Expr> parse_literal();
    std::unique_ptr<Expr> parse_paren();
    std::unique_ptr<Expr> parse_array(int32_t line);
    std::unique_ptr<Expr> parse_new(int32_t line);
    std::unique_ptr<Expr> parse_super_expr(int32_t line);
    std::unique_ptr<Expr> parse_lambda(int32_t line);
    std::unique_ptr<Expr> parse_func_expr(int32_t line);
    std::unique_ptr<Expr> parse_name(int32_t line);
    std::unique_ptr<Expr> parse_tool(int32_t line);
    void parse_lambda_params(FuncExpr& fn, TT close, bool stop_at_bar, int& max_height);
    void parse_member(std::unique_ptr<Expr>& base, bool optional, int32_t line, int& height);
    std::unique_ptr<Expr> parse_cmd_coord();

    // Statement pieces, likewise out of line.
    std::unique_ptr<Stmt> parse_short_stmt(int32_t line);
    std::unique_ptr<Stmt> parse_expr_stmt(int32_t line);
    std::unique_ptr<Stmt> parse_import();
    std::unique_ptr<Stmt> parse_super_stmt(int32_t line);
    [[noreturn]] void unknown_statement(int32_t line) const;
    std::unique_ptr<Stmt> parse_if_line_form(std::unique_ptr<Expr> cond, int32_t line);
    std::unique_ptr<Stmt> parse_if_block_form(std::unique_ptr<Expr> cond, int32_t line);
    std::unique_ptr<ZevoBlock> parse_clause_body(int32_t line);
    std::unique_ptr<ZevoBlock> parse_if_else(int32_t line);
    std::unique_ptr<ZevoBlock> parse_body_to_end();
    void parse_match_arm(MatchStmt& node);
    void parse_when_arm(MatchStmt& node);
    std::unique_ptr<Stmt> parse_call_stmt(const Token& name, int32_t line);
    std::unique_ptr<Stmt> parse_dot_stmt(const Token& name, int32_t line);
    std::unique_ptr<Stmt> parse_index_stmt(const Token& name, int32_t line);
    std::unique_ptr<Stmt> parse_value_stmt(const Token& name, int32_t line);
    std::unique_ptr<Expr> clone_children(const Expr* e);
    void parse_func_params(std::vector<std::string>& params, ExprList& defaults,
                           std::vector<TypeAnnot>* types);
    void parse_class_method(ClassDef& cls);
    void parse_struct_method(ClassDef& cls, bool& has_init);
    void parse_cmd_args(CmdStmt& cmd);
};

// The checker's and the language server's entry point: lexes `source` and runs
// the collecting parse. A LexError is returned as the single, lexical record.
std::vector<ParseErrorRecord> collect_syntax_errors(const std::string& source, bool allow_legacy,
                                                    std::size_t limit = Parser::kMaxCollectedErrors);
