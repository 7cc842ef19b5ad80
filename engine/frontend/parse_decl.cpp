// Definitions: functions, classes, structs (classes with a generated
// constructor) and enums, and the type words of annotations.
#include <utility>

#include "frontend/parser.h"

namespace {

// Recursive-descent parsing that turns definition tokens into FuncDef, ClassDef and EnumDef nodes.
// Each definition parser expects its own keyword at the cursor, reads the header, then collects
// parts into local variables or straight into the node. Classes and structs share one node type
// and pass it by reference to their method parsers, so members are added in source order. Small
// out-of-line helpers build the nodes from those locals and move them out, leaving the locals
// spent. Syntax errors leave as ParseError, and the half-built node is freed by its unique_ptr.
struct TypeWord {
    const char* word;
    SType kind;
};

// Compared exactly; any other identifier names a class.
constexpr TypeWord kTypeWords[] = {
    {"number", SType::NUMBER}, {"int", SType::NUMBER},    {"float", SType::NUMBER},
    {"double", SType::NUMBER}, {"숫자", SType::NUMBER},   {"string", SType::STRING},
    {"문자열", SType::STRING}, {"bool", SType::BOOL},     {"불리언", SType::BOOL},
    {"논리", SType::BOOL},     {"array", SType::ARRAY},   {"배열", SType::ARRAY},
    {"dict", SType::DICT},     {"사전", SType::DICT},     {"nil", SType::NIL},
    {"없음", SType::NIL},      {"any", SType::ANY},       {"아무", SType::ANY},
};

}  // namespace

// Consumes exactly one token. An unknown word is not an error here: `Int` matches no table entry,
// since case counts, and becomes a CLASS annotation named "Int". Nothing checks that such a class
// exists.
TypeAnnot Parser::parse_type_annot() {
    TypeAnnot type;
    type.present = true;
    const Token& tok = peek();
    if (tok.type != TT::IDENT && tok.type != TT::KW_NIL) throw ParseError("syntax error", tok.line);
    advance();
    // The nil keyword arrives as its own token type rather than as IDENT, so it is settled before
    // the table lookup.
    if (tok.type == TT::KW_NIL) {
        type.kind = SType::NIL;
        return type;
    }
    for (const TypeWord& w : kTypeWords) {
        if (tok.text == w.word) {
            type.kind = w.kind;
            return type;
        }
    }
    type.kind = SType::CLASS;
    type.class_name = tok.text;
    return type;
}

namespace {

// Kept out of line so that the temporaries of node building stay out of the caller's stack frame,
// which is live while nested bodies are parsed. The reference arguments are moved from, so a
// caller must not read them afterwards.
[[gnu::noinline]] StmtPtr make_func(const Token& name, std::vector<std::string>& params,
                                    ExprList& defaults, std::vector<TypeAnnot>& types,
                                    TypeAnnot& return_type, BlockPtr& body, int32_t line) {
    return std::make_unique<FuncDef>(name.text, std::move(params), std::move(defaults),
                                     std::move(types), std::move(return_type), std::move(body), line);
}

[[gnu::noinline]] void add_method(ClassDef& cls, const Token& name, std::vector<std::string>& params,
                                  ExprList& defaults, BlockPtr& body) {
    // The last argument is false for a method written in the source; add_generated_init passes
    // true.
    cls.add_method(name.text, std::move(params), std::move(defaults), std::move(body), false);
}

[[gnu::noinline]] void add_field(ClassDef& cls, const Token& name, ExprPtr& value,
                                 bool has_default) {
    cls.add_field(name.text, std::move(value), has_default);
}

// The struct constructor: init(fields...) assigning each parameter to the
// field of the same name, everything at the line of `struct`.
[[gnu::noinline]] void add_generated_init(ClassDef& cls, std::vector<std::string>& field_names,
                                          int32_t line) {
    // For fields x and y this builds the equivalent of `func init(x, y) do self.x = x self.y = y
    // end`. The loop copies the names, so field_names is still intact when it is moved into the
    // parameter list below.
    auto body = std::make_unique<ZevoBlock>(line);
    for (const std::string& f : field_names) {
        body->statements.push_back(
            std::make_unique<DotAssignStmt>("self", f, std::make_unique<Ident>(f, line), line));
    }
    // One null entry per field, the same form a parameter without `is` gets in parse_func_params.
    // It has to be sized before field_names is moved from.
    ExprList defaults(field_names.size());
    cls.add_method("init", std::move(field_names), std::move(defaults), std::move(body), true);
}

}  // namespace

// Parameters after '(' up to, not including, ')': `name`, `name: type`,
// `name is default`, `name: type is default`. With `types` null the
// annotations are read and dropped.
void Parser::parse_func_params(std::vector<std::string>& params, ExprList& defaults,
                               std::vector<TypeAnnot>* types) {
    // Appends to params, defaults and, if given, types once per parameter, so index i means the
    // same parameter in each. A trailing comma is accepted, because the loop tests for ')' again
    // after it. End of file also stops the loop, and the caller's expect of ')' then reports the
    // error.
    for (;;) {
        const TT t = peek().type;
        if (t == TT::RPAREN || t == TT::END_OF_FILE) break;
        params.push_back(expect(TT::IDENT, "identifier").text);
        if (match(TT::COLON)) {
            TypeAnnot type = parse_type_annot();
            if (types) types->push_back(std::move(type));
        } else if (types) {
            // An empty annotation holds the place of an untyped parameter: `a, b: int` gives two
            // entries, and without this one the type of b would land on a.
            types->push_back(TypeAnnot{});
        }
        ExprPtr def;
        if (match(TT::KW_IS)) def = parse_coalesce(false);
        // Pushed even when null, to keep defaults as long as params.
        defaults.push_back(std::move(def));
        if (!match(TT::COMMA)) break;
    }
}

std::unique_ptr<Stmt> Parser::parse_func() {
    const int32_t line = peek().line;
    expect(TT::KW_FUNC, "func");
    const Token& name = expect(TT::IDENT, "identifier");
    std::vector<std::string> params;
    ExprList defaults;
    std::vector<TypeAnnot> param_types;
    // The parameter list is optional: `func f do` defines a function with no parameters.
    if (match(TT::LPAREN)) {
        parse_func_params(params, defaults, &param_types);
        expect(TT::RPAREN, ")");
    }
    TypeAnnot return_type;
    if (match(TT::ARROW)) return_type = parse_type_annot();
    expect(TT::KW_DO, "do");
    BlockPtr body = parse_body_to_end();
    return make_func(name, params, defaults, param_types, return_type, body, line);
}

// A class method, with the cursor on `func`. Parameter and return
// annotations are syntax only: a method entry has no place for types.
void Parser::parse_class_method(ClassDef& cls) {
    advance();  // func
    const Token& name = expect(TT::IDENT, "identifier");
    std::vector<std::string> params;
    ExprList defaults;
    if (match(TT::LPAREN)) {
        parse_func_params(params, defaults, nullptr);
        expect(TT::RPAREN, ")");
    }
    // The result is discarded, but a malformed return type still raises a syntax error.
    if (match(TT::ARROW)) parse_type_annot();
    expect(TT::KW_DO, "do");
    BlockPtr body = parse_body_to_end();
    add_method(cls, name, params, defaults, body);
}

std::unique_ptr<Stmt> Parser::parse_class() {
    const int32_t line = peek().line;
    expect(TT::KW_CLASS, "class");
    const Token& name = expect(TT::IDENT, "identifier");
    const Token* parent = nullptr;
    // A pointer rather than a copy; null means no `extends`, which the node records as an empty
    // parent name.
    if (match(TT::KW_EXTENDS)) parent = &expect(TT::IDENT, "identifier");
    expect(TT::KW_DO, "do");
    eat_newline();
    auto cls = std::make_unique<ClassDef>(name.text, parent ? parent->text : std::string(), line);
    skip_newlines();
    for (;;) {
        const Token& tok = peek();
        // Stopping at end of file lets the expect of `end` below report an unclosed class.
        if (tok.type == TT::KW_END || tok.type == TT::END_OF_FILE) break;
        if (tok.type == TT::KW_FUNC) {
            parse_class_method(*cls);
        } else if (tok.type == TT::IDENT) {
            advance();  // a field always has a written default
            expect(TT::KW_IS, "is");
            ExprPtr value = parse_coalesce(false);
            eat_newline();
            add_field(*cls, tok, value, true);
        } else {
            throw ParseError("unexpected token '" + tok.text + "'", tok.line);
        }
        skip_newlines();
    }
    expect(TT::KW_END, "end");
    eat_newline();
    return cls;
}

// A struct method, with the cursor on `func`: parentheses required, no
// annotations.
void Parser::parse_struct_method(ClassDef& cls, bool& has_init) {
    advance();  // func
    const Token& name = expect(TT::IDENT, "identifier");
    // Only ever set to true, so the caller must start it at false, and later methods cannot undo
    // it.
    if (name.text == "init") has_init = true;
    expect(TT::LPAREN, "(");
    std::vector<std::string> params;
    ExprList defaults;
    // Has its own loop because annotations are not allowed here: in `x: int` the ':' is no comma,
    // so the loop ends and the expect of ')' fails.
    for (;;) {
        const TT t = peek().type;
        if (t == TT::RPAREN || t == TT::END_OF_FILE) break;
        params.push_back(expect(TT::IDENT, "identifier").text);
        ExprPtr def;
        if (match(TT::KW_IS)) def = parse_coalesce(false);
        defaults.push_back(std::move(def));
        if (!match(TT::COMMA)) break;
    }
    expect(TT::RPAREN, ")");
    expect(TT::KW_DO, "do");
    BlockPtr body = parse_body_to_end();
    add_method(cls, name, params, defaults, body);
}

std::unique_ptr<Stmt> Parser::parse_struct() {
    const int32_t line = peek().line;
    expect(TT::KW_STRUCT, "struct");
    const Token& name = expect(TT::IDENT, "identifier");  // structs have no parent
    expect(TT::KW_DO, "do");
    eat_newline();
    skip_newlines();
    auto cls = std::make_unique<ClassDef>(name.text, std::string(), line);
    std::vector<std::string> field_names;
    // Decides, together with field_names, whether a constructor is generated after the loop. A
    // struct without fields gets none.
    bool has_init = false;
    for (;;) {
        const TT t = peek().type;
        if (t == TT::KW_END || t == TT::END_OF_FILE) break;
        if (t == TT::KW_FUNC) {
            parse_struct_method(*cls, has_init);
        } else {
            // One field per line: `name` or `name is default`, an optional comma.
            const Token& field = expect(TT::IDENT, "identifier");
            ExprPtr value;
            // Kept apart from the value, since `x` and `x is nil` both store a nil literal and
            // only this flag tells them apart.
            const bool has_default = match(TT::KW_IS);
            if (has_default) {
                value = parse_coalesce(false);
            } else {
                value = std::make_unique<NilLit>(line);
            }
            // Source order here becomes the parameter order of the generated init, so reordering
            // fields changes what positional arguments mean.
            field_names.push_back(field.text);
            add_field(*cls, field, value, has_default);
            match(TT::COMMA);
            eat_newline();
        }
        skip_newlines();
    }
    expect(TT::KW_END, "end");
    eat_newline();
    // Only a method named exactly "init" replaces the generated constructor.
    if (!has_init && !field_names.empty()) add_generated_init(*cls, field_names, line);
    return cls;
}

std::unique_ptr<Stmt> Parser::parse_enum() {
    const int32_t line = peek().line;
    expect(TT::KW_ENUM, "enum");
    const Token& name = expect(TT::IDENT, "identifier");
    expect(TT::KW_DO, "do");
    eat_newline();
    skip_newlines();
    auto def = std::make_unique<EnumDef>(name.text, line);
    // Members one per line, comma-separated or even space-separated.
    for (;;) {
        const TT t = peek().type;
        if (t == TT::KW_END || t == TT::END_OF_FILE) break;
        EnumMember member;
        // Each member keeps its own line, while the EnumDef carries the line of `enum`.
        member.line = peek().line;
        member.name = expect(TT::IDENT, "identifier").text;
        // Without `is` the value stays as EnumMember constructs it; no number is worked out here.
        if (match(TT::KW_IS)) member.value = parse_coalesce(false);
        // The comma must come before the line break: after `A`, a new line starting with a comma
        // fails the identifier check of the next round.
        match(TT::COMMA);
        skip_newlines();
        def->members.push_back(std::move(member));
    }
    expect(TT::KW_END, "end");
    eat_newline();
    return def;
}
