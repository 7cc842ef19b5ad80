// Legacy command statements: `print "hi", x`, `readkey k`, `sleep 500`, ...
#include <stdexcept>

#include "bytecode/compiler_internal.h"

namespace {

const Ident* as_ident(const Expr* e) {
    return (e != nullptr && e->kind == NodeKind::IDENT) ? static_cast<const Ident*>(e) : nullptr;
}

[[noreturn]] void form_error(const char* text) { throw std::runtime_error(text); }

// The builtin name, a NUL, then one piece per argument separated by 0x01:
// the name of a bare identifier argument, else 0x02. The interpreter calls
// the part before the NUL; the shape rides along in the string table.
std::string command_encoding(const CmdStmt* s) {
    std::string enc = s->cmd;
    enc.push_back('\0');
    for (std::size_t i = 0; i < s->args.size(); ++i) {
        if (i > 0) enc.push_back('\x01');
        if (const Ident* id = as_ident(s->args[i].get())) enc += id->name;
        else enc.push_back('\x02');
    }
    return enc;
}

}  // namespace

void JitCompiler::compile_cmd_output(const CmdStmt* s, const char* builtin,
                                     const std::vector<const Expr*>& args, const Expr* output) {
    const Ident* out = as_ident(output);
    if (out == nullptr) throw std::runtime_error(s->cmd + " requires an output variable");
    const std::int32_t line = s->line;
    const std::uint16_t b0 = env->top;
    std::uint16_t r;
    if (args.empty()) {
        r = env->alloc_reg();
    } else {
        for (const Expr* a : args) compile_expr(a, env->alloc_reg());
        r = b0;
    }
    emit(JitOp::CALL_BUILTIN, r, b0, 0, static_cast<std::int32_t>(args.size()),
         chunk.add_string(builtin), line);
    set_top(emit_store_var(out->name, r, line) ? static_cast<std::uint16_t>(r + 1) : b0);
}

void JitCompiler::compile_cmd(const CmdStmt* s) {
    const std::string& word = s->cmd;
    const auto& args = s->args;
    const std::size_t n = args.size();
    auto arg = [&](std::size_t i) { return args[i].get(); };

    if (word == "key_down") {
        if (n != 2) form_error("key_down command form is: key_down \"key\" var");
        compile_cmd_output(s, "key_down", {arg(0)}, arg(1));
        return;
    }
    if (word == "readkey_timeout") {
        if (n != 2) form_error("readkey_timeout command form is: readkey_timeout var ms");
        compile_cmd_output(s, "readkey_timeout", {arg(1)}, arg(0));
        return;
    }
    if (word == "readkey") {
        if (n != 1) form_error("readkey command form is: readkey var");
        compile_cmd_output(s, "readkey", {}, arg(0));
        return;
    }
    if (word == "mouse_down") {
        if (n != 2) form_error("mouse_down command form is: mouse_down \"left\" var");
        compile_cmd_output(s, "mouse_down", {arg(0)}, arg(1));
        return;
    }
    if (word == "mouse_pos") {
        if (n != 2) form_error("mouse_pos command form is: mouse_pos x y");
        compile_cmd_output(s, "mouse_x", {}, arg(0));
        compile_cmd_output(s, "mouse_y", {}, arg(1));
        return;
    }
    // `random lo ~ hi var` draws between the bounds into var. Passing all
    // three values to the builtin (which takes at most two) could only fail.
    if (word == "random" && n == 3 && as_ident(arg(2)) != nullptr) {
        compile_cmd_output(s, "random", {arg(0), arg(1)}, arg(2));
        return;
    }

    const std::int32_t line = s->line;
    const std::uint16_t f = env->top;
    for (const auto& a : args) compile_expr(a.get(), env->alloc_reg());
    const auto count = static_cast<std::int32_t>(n);
    if (word == "print") {
        emit(JitOp::PRINT, f, 0, 0, count, -1, line);
    } else if (word == "print_n" || word == "print_no_nl") {
        emit(JitOp::PRINT_NO_NL, f, 0, 0, count, -1, line);
    } else {
        const std::uint16_t r = env->alloc_reg();
        emit(JitOp::CALL_BUILTIN, r, f, 0, count, chunk.add_string(command_encoding(s)), line);
    }
    set_top(f);
}
