// The PTX subset interpreter: a parser that decodes every statement once
// into operands with resolved registers and branch targets, and a runner
// that executes warps lane by lane between shuffles.

#include "ptx_interp.h"

#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>

namespace ZevoPtx {

namespace {

// none belongs to instructions without a type, such as bra and ret. b is an untyped bit pattern,
// which the integer paths treat as unsigned.
enum class Kind : uint8_t { none, b, u, s, f, pred };

struct Type {
    Kind kind = Kind::none;
    uint8_t bits = 0;
};

// The trailing underscores are needed because and, or, xor and not are operator tokens in C++. The
// opcode exit has no entry of its own and decodes to ret.
enum class Op : uint8_t {
    ld, st, mov, cvta, add, sub, mul, mad, div, rem, fma, sqrt, neg, abs, min, max,
    and_, or_, xor_, not_, shl, shr, setp, selp, bra, cvt, testp, ex2, lg2, atom, shfl, ret,
};

// Sub-modes, per opcode.
enum Cmp : uint8_t { eq, ne, lt, le, gt, ge, equ, neu, ltu, leu, gtu, geu, num, nan_ };
// This and the neighbouring enums are unscoped, so their enumerators share one scope and must not
// collide. Their values all go into Instr::mode, and only the opcode tells which enum a mode
// belongs to.
enum Class : uint8_t { finite, infinite, number, notanumber, normal, subnormal };
enum MulMode : uint8_t { lo, hi, wide };
enum Shfl : uint8_t { up, down, bfly, idx };
enum AtomOp : uint8_t { a_or, a_and, a_xor, a_add, a_exch };
enum Round : uint8_t { r_none, rn, rni, rzi, rmi, rpi };
enum Special : uint8_t { tid_x, tid_y, tid_z, ntid_x, ntid_y, ntid_z, ctaid_x, ctaid_y, ctaid_z,
                         nctaid_x, nctaid_y, nctaid_z, laneid };

enum class Form : uint8_t { none, reg, imm, special, address, param, label };
enum class Literal : uint8_t { integer, f32, f64 };

// A decoded operand; form decides which other fields mean anything. For an immediate, imm holds
// raw bits, so a float literal is its bit pattern and not a converted number. For a parameter it
// is a byte offset into the parameter buffer.
struct Operand {
    Form form = Form::none;
    bool negate = false;   // !%p
    int reg = -1;          // reg, or the base of an address
    Literal literal = Literal::integer;
    uint64_t imm = 0;      // imm, or the offset of an address / param
    uint8_t special = 0;
    std::string label;     // resolved into Instr::target
};

// A decoded statement. guard is a register index, or -1 when the instruction is unconditional.
// target is an index into Kernel::code that stays -1 until Parser::finish fills it for branches.
// line is kept for error messages at run time.
struct Instr {
    Op op = Op::ret;
    Type type;
    Type source;  // cvt source type
    uint8_t mode = 0;
    bool global = false;  // ld/st: global (else param)
    int guard = -1;
    bool guard_negate = false;
    int target = -1;
    int line = 0;
    int count = 0;
    Operand o[5];
};

struct Param {
    std::string name;
    unsigned size = 0;
    unsigned offset = 0;
};

}  // namespace

// Registers of all types, predicates included, are numbered in one sequence, and registers is its
// length; each lane allocates that many slots. param_bytes is the size of the packed parameter
// buffer.
struct Kernel {
    std::string name;
    std::vector<Param> params;
    unsigned param_bytes = 0;
    int registers = 0;
    std::vector<Instr> code;
};

namespace {

// Every parse error goes through this exception, which Module::parse catches and turns into its
// error string. Being noreturn, it can end a function that must otherwise return a value.
[[noreturn]] void fail(int line, const std::string& message) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + message);
}

std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return std::string(s.substr(a, b - a));
}

// The loop runs one step past the end so that the last piece is emitted too. Empty pieces are
// kept: "a,,b" gives three, and the empty one is later refused as an operand. An empty string
// gives one empty piece, so callers test for that first.
std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == by) {
            out.push_back(trim(std::string_view(s).substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

// Reports failure by its result instead of throwing, because decode_opcode uses it to tell the
// type parts of an opcode from its modifiers.
bool parse_type(const std::string& word, Type& t) {
    if (word == "pred") {
        t = {Kind::pred, 1};
        return true;
    }
    if (word.size() < 2) return false;
    Kind k;
    switch (word[0]) {
        case 'b': k = Kind::b; break;
        case 'u': k = Kind::u; break;
        case 's': k = Kind::s; break;
        case 'f': k = Kind::f; break;
        default: return false;
    }
    const std::string bits = word.substr(1);
    if (bits != "8" && bits != "16" && bits != "32" && bits != "64") return false;
    t = {k, static_cast<uint8_t>(std::stoi(bits))};
    if (k == Kind::f && t.bits == 8) return false;
    return true;
}

uint64_t parse_integer(const std::string& text, int line) {
    if (text.empty()) fail(line, "empty number");
    // The sign is taken off first and applied at the end in two's complement, so "-1" becomes 64
    // one bits. Users of the value cut it to their own width.
    bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    size_t used = 0;
    uint64_t v = 0;
    try {
        v = std::stoull(digits, &used, digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0 ? 16 : 10);
    } catch (const std::exception&) {
        fail(line, "bad number '" + text + "'");
    }
    // std::stoull stops quietly at the first character it cannot use, so the consumed length is
    // compared to refuse text such as "12x".
    if (used != digits.size()) fail(line, "bad number '" + text + "'");
    return negative ? ~v + 1 : v;
}

// These names look like registers, so operand() consults this table before the declared registers.
const std::map<std::string, uint8_t>& specials() {
    static const std::map<std::string, uint8_t> table = {
        {"%tid.x", tid_x},       {"%tid.y", tid_y},       {"%tid.z", tid_z},       {"%ntid.x", ntid_x},
        {"%ntid.y", ntid_y},     {"%ntid.z", ntid_z},     {"%ctaid.x", ctaid_x},   {"%ctaid.y", ctaid_y},
        {"%ctaid.z", ctaid_z},   {"%nctaid.x", nctaid_x}, {"%nctaid.y", nctaid_y}, {"%nctaid.z", nctaid_z},
        {"%laneid", laneid}};
    return table;
}

// Decodes the body of one kernel. The kernel's parameters must be filled in beforehand, as address
// operands look them up. Registers have to be declared before they are used, while labels may come
// later; finish() must therefore be the last call.
class Parser {
public:
    Parser(Kernel& k) : kernel_(k) {}

    void declare(const std::string& statement, int line) {
        // ".reg .f32 %f<24>" or ".reg .b32 %a, %b"
        const size_t type_at = statement.find('.', 4);
        if (type_at == std::string::npos) fail(line, "bad .reg");
        const size_t names_at = statement.find(' ', type_at);
        if (names_at == std::string::npos) fail(line, "bad .reg");
        Type t;
        if (!parse_type(statement.substr(type_at + 1, names_at - type_at - 1), t)) fail(line, "bad .reg type");
        // One declaration may list several names, each plain or a range. "%f<24>" declares %f0 to
        // %f23, the count being exclusive.
        for (const std::string& name : split(statement.substr(names_at + 1), ',')) {
            const size_t open = name.find('<');
            if (open == std::string::npos) {
                add_register(name, line);
                continue;
            }
            const size_t close = name.find('>', open);
            if (close == std::string::npos || close + 1 != name.size()) fail(line, "bad register range");
            const uint64_t n = parse_integer(name.substr(open + 1, close - open - 1), line);
            // The cap applies to each range and is tested before the loop starts creating names.
            // It matters because each lane of a warp holds a slot for every register.
            if (n > 4096) fail(line, "too many registers");
            for (uint64_t i = 0; i < n; ++i) add_register(name.substr(0, open) + std::to_string(i), line);
        }
    }

    void label(const std::string& name, int line) {
        // A label stands for the index of the next instruction to be decoded. One placed at the
        // very end equals code.size(), which Runner::step treats as an exit.
        if (!labels_.emplace(name, static_cast<int>(kernel_.code.size())).second) {
            fail(line, "label " + name + " defined twice");
        }
    }

    void instruction(std::string statement, int line) {
        Instr in;
        in.line = line;
        // A guard such as "@!%p1 bra L" is cut off at the first space: the exclamation mark sets
        // guard_negate, %p1 is resolved to a register, and "bra L" goes on as an ordinary
        // statement.
        if (statement[0] == '@') {
            const size_t space = statement.find(' ');
            if (space == std::string::npos) fail(line, "guard without instruction");
            std::string guard = statement.substr(1, space - 1);
            if (!guard.empty() && guard[0] == '!') {
                in.guard_negate = true;
                guard.erase(0, 1);
            }
            in.guard = register_of(guard, line);
            statement = trim(statement.substr(space + 1));
        }
        const size_t space = statement.find(' ');
        const std::string opcode = statement.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : statement.substr(space + 1);
        decode_opcode(opcode, in);
        std::vector<std::string> words;
        // The test keeps an instruction without operands, such as ret, from getting one empty
        // operand out of split().
        if (!trim(rest).empty()) words = split(rest, ',');
        // Instr has room for five operands, so this must come before the loop that fills them.
        if (words.size() > 5) fail(line, "too many operands");
        in.count = static_cast<int>(words.size());
        for (size_t i = 0; i < words.size(); ++i) in.o[i] = operand(words[i], line);
        check_operands(in);
        kernel_.code.push_back(std::move(in));
    }

    // Branches are resolved only now because a forward branch names a label that did not exist
    // when it was decoded. The register count is final at this point too.
    void finish() {
        for (Instr& in : kernel_.code) {
            if (in.op != Op::bra) continue;
            const auto it = labels_.find(in.o[0].label);
            if (it == labels_.end()) fail(in.line, "no label " + in.o[0].label);
            in.target = it->second;
        }
        kernel_.registers = static_cast<int>(registers_.size());
    }

private:
    void add_register(const std::string& name, int line) {
        if (name.empty() || name[0] != '%') fail(line, "bad register name '" + name + "'");
        // The index is the number of registers declared so far, so slots are dense and start at 0.
        if (!registers_.emplace(name, static_cast<int>(registers_.size())).second) {
            fail(line, "register " + name + " declared twice");
        }
    }

    int register_of(const std::string& name, int line) const {
        const auto it = registers_.find(name);
        if (it == registers_.end()) fail(line, "undeclared register " + name);
        return it->second;
    }

    // Classifies a word by its first characters. The order of the tests matters: addresses first,
    // then the negation mark, special registers before declared ones, the fixed-length float
    // literals before integers, since both begin with a digit. What remains is taken as a label.
    Operand operand(std::string word, int line) const {
        Operand o;
        if (word.empty()) fail(line, "empty operand");
        if (word[0] == '[') {
            if (word.back() != ']') fail(line, "bad address " + word);
            std::string inner = trim(word.substr(1, word.size() - 2));
            int64_t offset = 0;
            // The search starts at position 1 so that the first character of the base name is not
            // taken for an operator.
            const size_t plus = inner.find_first_of("+-", 1);
            if (plus != std::string::npos) {
                std::string number = trim(inner.substr(plus + 1));
                // The value -1 is only a mark here that the number had its own minus sign; the
                // real offset is set two lines below.
                if (!number.empty() && number[0] == '-') number = number.substr(1), offset = -1;
                const int64_t magnitude = static_cast<int64_t>(parse_integer(number, line));
                // The operator and the number's sign combine, and the result is negative when
                // exactly one of them is a minus. "[%rd1+-8]" gives -8, as does "[%rd1-8]".
                offset = (inner[plus] == '-') != (offset == -1) ? -magnitude : magnitude;
                inner = trim(inner.substr(0, plus));
            }
            o.imm = static_cast<uint64_t>(offset);
            if (inner[0] == '%') {
                o.form = Form::address;
                o.reg = register_of(inner, line);
                return o;
            }
            for (size_t i = 0; i < kernel_.params.size(); ++i) {
                if (kernel_.params[i].name == inner) {
                    o.form = Form::param;
                    // The parameter's place in the buffer is added to the offset written in the
                    // statement, so ld.param needs no lookup at run time.
                    o.imm += kernel_.params[i].offset;
                    return o;
                }
            }
            fail(line, "unknown parameter " + inner);
        }
        // The mark is removed and the rest is decoded as usual; value() later applies the
        // negation.
        if (word[0] == '!') {
            o.negate = true;
            word.erase(0, 1);
        }
        if (word[0] == '%') {
            const auto special = specials().find(word);
            if (special != specials().end()) {
                o.form = Form::special;
                o.special = special->second;
                return o;
            }
            o.form = Form::reg;
            o.reg = register_of(word, line);
            return o;
        }
        // The prefix 0f is followed by exactly eight hex digits, which are the bits of the float:
        // 0f3F800000 is 1.0. They are kept as bits, and check_operands converts them if the
        // operand is 64 bits wide.
        if (word.size() == 10 && word.rfind("0f", 0) == 0) {
            o.form = Form::imm;
            o.literal = Literal::f32;
            o.imm = std::stoull(word.substr(2), nullptr, 16);
            return o;
        }
        if (word.size() == 18 && word.rfind("0d", 0) == 0) {
            o.form = Form::imm;
            o.literal = Literal::f64;
            o.imm = std::stoull(word.substr(2), nullptr, 16);
            return o;
        }
        if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-') {
            o.form = Form::imm;
            o.imm = parse_integer(word, line);
            return o;
        }
        // Any word can end up here, but check_operands accepts a label only as the operand of bra,
        // so a misspelt operand still fails.
        o.form = Form::label;
        o.label = word;
        return o;
    }

    // Splits an opcode such as "mul.wide.u32" at the dots into the operation, its types and its
    // flags. Each case below removes the flags it understands, and whatever is left at the end is
    // an error.
    void decode_opcode(const std::string& opcode, Instr& in) {
        const std::vector<std::string> parts = split(opcode, '.');
        static const std::map<std::string, Op> ops = {
            {"ld", Op::ld},     {"st", Op::st},     {"mov", Op::mov},   {"cvta", Op::cvta}, {"add", Op::add},
            {"sub", Op::sub},   {"mul", Op::mul},   {"mad", Op::mad},   {"div", Op::div},   {"rem", Op::rem},
            {"fma", Op::fma},   {"sqrt", Op::sqrt}, {"neg", Op::neg},   {"abs", Op::abs},   {"min", Op::min},
            {"max", Op::max},   {"and", Op::and_},  {"or", Op::or_},    {"xor", Op::xor_},  {"not", Op::not_},
            {"shl", Op::shl},   {"shr", Op::shr},   {"setp", Op::setp}, {"selp", Op::selp}, {"bra", Op::bra},
            {"cvt", Op::cvt},   {"testp", Op::testp}, {"ex2", Op::ex2}, {"lg2", Op::lg2},   {"atom", Op::atom},
            {"shfl", Op::shfl}, {"ret", Op::ret},   {"exit", Op::ret}};
        const auto found = ops.find(parts[0]);
        if (found == ops.end()) fail(in.line, "unknown instruction " + opcode);
        in.op = found->second;
        std::vector<Type> types;
        std::vector<std::string> flags;
        for (size_t i = 1; i < parts.size(); ++i) {
            Type t;
            if (parse_type(parts[i], t)) {
                types.push_back(t);
            } else {
                flags.push_back(parts[i]);
            }
        }
        // Removes the first flag that matches one of the choices and returns its value. Without a
        // match it fails if a choice was required and otherwise returns -1.
        const auto take = [&](std::initializer_list<std::pair<const char*, uint8_t>> choices, bool required) {
            for (auto it = flags.begin(); it != flags.end(); ++it) {
                for (const auto& [word, value] : choices) {
                    if (*it == word) {
                        flags.erase(it);
                        return static_cast<int>(value);
                    }
                }
            }
            if (required) fail(in.line, opcode + ": missing modifier");
            return -1;
        };
        const auto drop = [&](const char* word) {
            for (auto it = flags.begin(); it != flags.end(); ++it) {
                if (*it == word) {
                    flags.erase(it);
                    return true;
                }
            }
            return false;
        };
        // cvt names two types, the destination first and then the source. bra and ret have none.
        const size_t wanted_types = in.op == Op::cvt ? 2 : (in.op == Op::bra || in.op == Op::ret) ? 0 : 1;
        if (types.size() != wanted_types) fail(in.line, opcode + ": wrong number of types");
        if (wanted_types) in.type = types[0];
        if (in.op == Op::cvt) in.source = types[1];
        const bool floating = in.type.kind == Kind::f;
        switch (in.op) {
            case Op::ld:
            case Op::st:
            case Op::atom:
                in.global = drop("global");
                // Global memory works for all three operations, but the parameter space can only
                // be loaded from.
                if (!in.global && !(in.op == Op::ld && drop("param"))) fail(in.line, opcode + ": unsupported space");
                if (in.op == Op::atom) {
                    in.mode = static_cast<uint8_t>(take({{"or", a_or}, {"and", a_and}, {"xor", a_xor}, {"add", a_add},
                                                         {"exch", a_exch}}, true));
                    if (in.type.bits != 32) fail(in.line, opcode + ": 32-bit atomics only");
                    if (floating && in.mode != a_add) fail(in.line, opcode + ": float atomics add only");
                }
                break;
            case Op::cvta:
                if (!drop("to") || !drop("global") || in.type.bits != 64) fail(in.line, opcode + ": unsupported");
                break;
            case Op::add:
            case Op::sub:
            case Op::div:
            case Op::fma:
            case Op::sqrt:
                // An explicit .rn is demanded because the runner computes with the host's
                // operators, which round to nearest by default. Integer forms do not consume the
                // flag, so .rn on them is refused as a leftover.
                if (floating && !drop("rn")) fail(in.line, opcode + ": float arithmetic must round to nearest");
                if (!floating && (in.op == Op::fma || in.op == Op::sqrt)) fail(in.line, opcode + ": float only");
                break;
            case Op::mul:
            case Op::mad:
                if (floating) {
                    if (!drop("rn")) fail(in.line, opcode + ": float arithmetic must round to nearest");
                } else {
                    in.mode = static_cast<uint8_t>(take({{"lo", lo}, {"hi", hi}, {"wide", wide}}, true));
                    if (in.op == Op::mad && in.mode == hi) fail(in.line, opcode + ": unsupported");
                }
                break;
            case Op::setp:
                // The unsigned names lo, ls, hi and hs share modes with lt, le, gt and ge.
                // Signedness is not part of the mode: compare() takes it from the type.
                in.mode = static_cast<uint8_t>(take({{"eq", eq}, {"ne", ne}, {"lt", lt}, {"le", le}, {"gt", gt},
                                                     {"ge", ge}, {"lo", lt}, {"ls", le}, {"hi", gt}, {"hs", ge},
                                                     {"equ", equ}, {"neu", neu}, {"ltu", ltu}, {"leu", leu},
                                                     {"gtu", gtu}, {"geu", geu}, {"num", num}, {"nan", nan_}},
                                                    true));
                break;
            case Op::testp:
                in.mode = static_cast<uint8_t>(take({{"finite", finite}, {"infinite", infinite}, {"number", number},
                                                     {"notanumber", notanumber}, {"normal", normal},
                                                     {"subnormal", subnormal}},
                                                    true));
                if (!floating) fail(in.line, opcode + ": float only");
                break;
            case Op::ex2:
            case Op::lg2:
                if (!drop("approx") || in.type.kind != Kind::f || in.type.bits != 32) {
                    fail(in.line, opcode + ": only the approximate f32 form");
                }
                break;
            case Op::cvt:
            {
                const int r = take({{"rn", rn}, {"rni", rni}, {"rzi", rzi}, {"rmi", rmi}, {"rpi", rpi}}, false);
                // A missing rounding is recorded rather than refused, since some conversions do
                // not need one. convert() stops the launch where it is required.
                in.mode = r < 0 ? static_cast<uint8_t>(r_none) : static_cast<uint8_t>(r);
                break;
            }
            case Op::shfl:
                if (!drop("sync")) fail(in.line, opcode + ": only shfl.sync");
                in.mode = static_cast<uint8_t>(take({{"up", up}, {"down", down}, {"bfly", bfly}, {"idx", idx}}, true));
                if (in.type.bits != 32) fail(in.line, opcode + ": 32-bit shuffles only");
                break;
            // .uni promises that the whole warp branches together. The runner gives each lane its
            // own pc, so the promise changes nothing and is dropped.
            case Op::bra: drop("uni"); break;
            default: break;
        }
        // Unknown modifiers are refused instead of ignored, so that a kernel never runs with a
        // meaning different from what its text asks for.
        if (!flags.empty()) fail(in.line, opcode + ": unsupported modifier ." + flags[0]);
    }

    // Operand count and form per opcode; immediates take the source type.
    void check_operands(Instr& in) const {
        static const std::map<Op, int> counts = {
            {Op::ld, 2},  {Op::st, 2},  {Op::mov, 2},   {Op::cvta, 2},  {Op::add, 3},   {Op::sub, 3},
            {Op::mul, 3}, {Op::mad, 4}, {Op::div, 3},   {Op::rem, 3},   {Op::fma, 4},   {Op::sqrt, 2},
            {Op::neg, 2}, {Op::abs, 2}, {Op::min, 3},   {Op::max, 3},   {Op::and_, 3},  {Op::or_, 3},
            {Op::xor_, 3}, {Op::not_, 2}, {Op::shl, 3}, {Op::shr, 3},   {Op::setp, 3},  {Op::selp, 4},
            {Op::bra, 1}, {Op::cvt, 2}, {Op::testp, 2}, {Op::ex2, 2},   {Op::lg2, 2},   {Op::atom, 3},
            {Op::shfl, 5}, {Op::ret, 0}};
        // Later code indexes the operands by position without checking again, which this test
        // makes possible.
        if (in.count != counts.at(in.op)) fail(in.line, "wrong number of operands");
        const auto need = [&](int i, std::initializer_list<Form> forms) {
            for (Form f : forms) {
                if (in.o[i].form == f) return;
            }
            fail(in.line, "operand " + std::to_string(i + 1) + " has the wrong form");
        };
        // Sources start at operand 1 after a destination register. st has its address in operand
        // 0, so the loop covers that too, and bra has no sources, so its loop is empty.
        const int first_source = in.op == Op::bra ? in.count : in.op == Op::st ? 0 : 1;
        if (in.op == Op::bra) need(0, {Form::label});
        if (in.op == Op::st) need(0, {Form::address});
        if (in.op != Op::st && in.op != Op::bra && in.count > 0) need(0, {Form::reg});
        if (in.op == Op::ld) need(1, {in.global ? Form::address : Form::param});
        if (in.op == Op::atom) need(1, {Form::address});
        for (int i = first_source; i < in.count; ++i) {
            Operand& o = in.o[i];
            if (o.form == Form::label || (o.form == Form::address && !(i == 0 || in.op == Op::ld || in.op == Op::atom))) {
                fail(in.line, "operand " + std::to_string(i + 1) + " has the wrong form");
            }
            if (o.form == Form::param && in.op != Op::ld) fail(in.line, "parameter outside ld.param");
            if (o.form != Form::imm) continue;
            // From here on, t is the type an immediate must match. It is usually the instruction's
            // type, with exceptions: cvt reads its source type, the last operand of selp is a
            // predicate, shift counts are 32-bit unsigned, and the control operands of shfl are 32
            // bits.
            Type t = in.op == Op::cvt ? in.source : in.type;
            if (in.op == Op::selp && i == 3) t = {Kind::pred, 1};
            if ((in.op == Op::shl || in.op == Op::shr) && i == 2) t = {Kind::u, 32};
            if (in.op == Op::shfl && i >= 2) t = {Kind::b, 32};
            if ((in.op == Op::mul || in.op == Op::mad) && in.mode == wide && in.type.kind != Kind::f) t = in.type;
            if (t.kind == Kind::f) {
                if (o.literal == Literal::integer) fail(in.line, "integer literal for a float operand");
                // A literal of the other width is converted by value, not by cutting or padding
                // its bits. 0d3FF0000000000000 used as an f32 operand becomes the bits 3F800000,
                // which is 1.0 again.
                if (t.bits == 32 && o.literal == Literal::f64) {
                    o.imm = std::bit_cast<uint32_t>(static_cast<float>(std::bit_cast<double>(o.imm)));
                }
                if (t.bits == 64 && o.literal == Literal::f32) {
                    o.imm = std::bit_cast<uint64_t>(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(o.imm))));
                }
            } else if (o.literal != Literal::integer) {
                fail(in.line, "float literal for an integer operand");
            }
        }
    }

    Kernel& kernel_;
    std::map<std::string, int> registers_;
    std::map<std::string, int> labels_;
};

// Strips comments; returns the statements of the text with their lines.
struct Statement {
    // The text is already trimmed and is not empty, so the parser can look at its first and last
    // characters without a test.
    std::string text;
    int line;
};

// Works line by line to keep line numbers exact. A statement ends at the end of its line even
// without a semicolon, so an instruction cannot span lines; a parameter list can, because
// Module::parse joins its pieces again.
std::vector<Statement> statements(std::string_view text) {
    std::vector<Statement> out;
    int line = 0;
    size_t at = 0;
    // This state lives outside the line loop, as a block comment may run over several lines.
    bool in_block_comment = false;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string raw(text.substr(at, end - at));
        ++line;
        at = end + 1;
        std::string clean;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (in_block_comment) {
                if (raw.compare(i, 2, "*/") == 0) in_block_comment = false, ++i;
                continue;
            }
            if (raw.compare(i, 2, "//") == 0) break;
            if (raw.compare(i, 2, "/*") == 0) {
                in_block_comment = true;
                ++i;
                continue;
            }
            clean += raw[i];
        }
        // Split into ";"-ended statements, labels, braces and parentheses.
        std::string piece;
        const auto flush = [&] {
            const std::string t = trim(piece);
            if (!t.empty()) out.push_back({t, line});
            piece.clear();
        };
        for (const char c : clean) {
            if (c == ';' || c == '{' || c == '}' || c == '(' || c == ')') {
                flush();
                // The semicolon only separates and is dropped. Braces and parentheses become
                // statements of their own, which is how Module::parse finds the bounds of
                // parameter lists and bodies.
                if (c != ';') out.push_back({std::string(1, c), line});
                continue;
            }
            piece += c;
            // The colon stays part of the piece, since it is what marks the statement as a label
            // afterwards.
            if (c == ':') flush();
        }
        if (!trim(piece).empty()) out.push_back({trim(piece), line});
        if (end == text.size()) break;
    }
    return out;
}

}  // namespace

// Defined here rather than in the header because deleting the owned kernels needs the complete
// Kernel type, which exists only in this source file.
Module::~Module() = default;

// Reads kernels one after another: header, parameter list, body. On any failure it returns null
// with the message in error, and the partly built module is released. A text without kernels
// counts as a failure too.
std::unique_ptr<Module> Module::parse(std::string_view text, std::string& error) {
    std::unique_ptr<Module> module(new Module());
    try {
        const std::vector<Statement> list = statements(text);
        size_t i = 0;
        const auto expect = [&](const char* what) {
            if (i >= list.size() || list[i].text != what) {
                fail(i < list.size() ? list[i].line : 0, std::string("expected ") + what);
            }
            ++i;
        };
        while (i < list.size()) {
            // The reference stays valid while i moves on, as the list no longer grows. It supplies
            // the header's line for the duplicate-name error further down.
            const Statement& s = list[i];
            if (s.text.rfind(".version", 0) == 0 || s.text.rfind(".target", 0) == 0 ||
                s.text.rfind(".address_size", 0) == 0) {
                ++i;
                continue;
            }
            if (s.text.rfind(".visible .entry ", 0) != 0 && s.text.rfind(".entry ", 0) != 0) {
                fail(s.line, "unexpected '" + s.text + "' outside a kernel");
            }
            auto kernel = std::make_unique<Kernel>();
            kernel->name = trim(s.text.substr(s.text.rfind(' ') + 1));
            ++i;
            expect("(");
            // The list usually covers several lines and so several statements; they are joined
            // with spaces and then split at the commas.
            std::string params;
            while (i < list.size() && list[i].text != ")") params += list[i++].text + " ";
            expect(")");
            if (!trim(params).empty()) {
                for (const std::string& p : split(trim(params), ',')) {
                    const std::vector<std::string> words = split(p, ' ');
                    Type t;
                    if (words.size() != 3 || words[0] != ".param" || words[1].empty() ||
                        !parse_type(words[1].substr(1), t) || t.kind == Kind::pred) {
                        fail(list[i - 1].line, "bad parameter '" + p + "'");
                    }
                    const unsigned size = t.bits / 8u;
                    // Rounds the running size up to a multiple of the parameter's own size. After
                    // one u32 the size is 4, and a following u64 starts at (4 + 7) / 8 * 8 = 8,
                    // leaving 4 bytes unused.
                    kernel->param_bytes = (kernel->param_bytes + size - 1) / size * size;
                    kernel->params.push_back({words[2], size, kernel->param_bytes});
                    kernel->param_bytes += size;
                }
            }
            expect("{");
            // Created only now, because its address operands are resolved against the parameters
            // collected above.
            Parser parser(*kernel);
            while (i < list.size() && list[i].text != "}") {
                const Statement& b = list[i++];
                if (b.text.back() == ':') {
                    parser.label(trim(b.text.substr(0, b.text.size() - 1)), b.line);
                } else if (b.text.rfind(".reg ", 0) == 0) {
                    parser.declare(b.text, b.line);
                } else if (b.text[0] == '.' || b.text == "{") {
                    // Catches directives other than .reg and also nested blocks, whose register
                    // scopes the parser does not model.
                    fail(b.line, "unsupported directive '" + b.text + "'");
                } else {
                    parser.instruction(b.text, b.line);
                }
            }
            expect("}");
            parser.finish();
            if (module->find(kernel->name)) fail(s.line, "kernel " + kernel->name + " defined twice");
            module->kernels_.push_back(std::move(kernel));
        }
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    if (module->kernels_.empty()) {
        error = "no kernels";
        return nullptr;
    }
    return module;
}

// A linear search that returns null for an unknown name. The pointer refers to a kernel owned by
// the module and must not outlive it.
const Kernel* Module::find(std::string_view name) const {
    for (const auto& k : kernels_) {
        if (k->name == name) return k.get();
    }
    return nullptr;
}

size_t Module::kernel_count() const { return kernels_.size(); }

const Kernel& Module::kernel_at(size_t i) const { return *kernels_.at(i); }

const std::string& Module::name_of(const Kernel& kernel) { return kernel.name; }

// The sizes come in declaration order, the same order in which run() expects its parameter
// pointers.
std::vector<unsigned> Module::parameter_sizes(const Kernel& kernel) {
    std::vector<unsigned> out;
    for (const Param& p : kernel.params) out.push_back(p.size);
    return out;
}

namespace {

constexpr unsigned kWarp = 32;

// The case of 64 bits or more is separate because shifting a 64-bit value by 64 is undefined in
// C++.
uint64_t mask_of(unsigned bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }

int64_t signed_of(uint64_t v, unsigned bits) {
    if (bits >= 64) return static_cast<int64_t>(v);
    const uint64_t sign = 1ull << (bits - 1);
    v &= mask_of(bits);
    // Flipping the sign bit and subtracting it again extends the sign. For the 8-bit value 0xff
    // this is 0x7f - 0x80 = -1, and for 0x7f it is 0xff - 0x80 = 127.
    return static_cast<int64_t>((v ^ sign) - sign);
}

float f32_of(uint64_t v) { return std::bit_cast<float>(static_cast<uint32_t>(v)); }

// Half precision in software: not every compiler that builds the tests has
// _Float16 on x86-64 (clang before 15 does not).
double half_value(uint16_t h) {
    const double sign = (h & 0x8000) ? -1.0 : 1.0;
    const int exp = (h >> 10) & 0x1f;
    const int mant = h & 0x3ff;
    // Zero and the subnormals have no hidden bit and count in steps of 2^-24.
    if (exp == 0) return sign * std::ldexp(mant, -24);
    if (exp == 31) {
        if (mant == 0) return sign * std::numeric_limits<double>::infinity();
        // A NaN is built from its bits so that its sign and payload survive: the ten mantissa bits
        // go to the top of the double's mantissa, and bit 51 makes it quiet.
        return std::bit_cast<double>((uint64_t(h & 0x8000) << 48) | (uint64_t(0x7ff) << 52) |
                                     (uint64_t(1) << 51) | (uint64_t(mant) << 42));
    }
    // The hidden bit is the 1024. 0x3c00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1.
    return sign * std::ldexp(1024 + mant, exp - 25);
}

// Rounds to nearest, ties to even, once: a float widened to double is exact,
// so this also rounds a float straight from its own width.
uint16_t half_bits(double x) {
    const uint16_t sign = std::signbit(x) ? 0x8000 : 0;
    if (std::isnan(x)) {
        // Takes the ten mantissa bits from where half_value puts them, so a quiet half NaN comes
        // back unchanged after a round trip.
        const uint64_t payload = (std::bit_cast<uint64_t>(x) >> 42) & 0x3ff;
        return uint16_t(sign | 0x7e00 | payload);
    }
    const double a = std::fabs(x);
    // 65504 is the largest finite half. 65520 lies halfway between it and 65536, and the tie goes
    // to the even side, which is infinity.
    if (a >= 65520.0) return uint16_t(sign | 0x7c00);
    if (a < std::ldexp(1.0, -14)) {
        // Subnormal (or the smallest normal, when rounding carries into it).
        return uint16_t(sign | static_cast<uint16_t>(std::nearbyint(std::ldexp(a, 24))));
    }
    int k = 0;
    // std::frexp returns a fraction in [0.5, 1), so the exponent for a mantissa in [1, 2) is one
    // less. For 1.0, k is 1 and e is 0, m is 1024, and the result is 15 << 10 = 0x3c00.
    std::frexp(a, &k);
    int e = k - 1;
    double m = std::nearbyint(std::ldexp(a, 10 - e));
    // Rounding up from just below the next power of two carries into the exponent.
    if (m >= 2048.0) { m = 1024.0; ++e; }
    if (e + 15 >= 31) return uint16_t(sign | 0x7c00);
    return uint16_t(sign | ((e + 15) << 10) | (static_cast<int>(m) - 1024));
}
double f64_of(uint64_t v) { return std::bit_cast<double>(v); }
// The float's 32 bits are zero-extended to 64, the form in which registers hold narrower results.
uint64_t bits_of(float f) { return std::bit_cast<uint32_t>(f); }
uint64_t bits_of(double d) { return std::bit_cast<uint64_t>(d); }

// A float's bits as a double (exact), and a double rounded back to the type.
double real_of(uint64_t v, Type t) {
    if (t.bits == 16) return half_value(static_cast<uint16_t>(v));
    return t.bits == 32 ? static_cast<double>(f32_of(v)) : f64_of(v);
}

// The state of one thread. Registers are untyped 64-bit slots, and each operation cuts or extends
// the bits it reads to its own type. While waiting is set, pc still points at the shuffle, which
// run_warp relies on to compare lanes.
struct Lane {
    std::vector<uint64_t> regs;
    unsigned tid[3] = {0, 0, 0};
    unsigned lane = 0;
    size_t pc = 0;
    bool done = false;
    bool waiting = false;
};

// Thrown to end a launch from any depth and caught only in run(). A bad global access carries
// Outcome::fault, the other conditions Outcome::error.
struct Stop {
    Outcome outcome;
    std::string message;
};

// Runs one launch. Blocks, warps and lanes execute one after another on the calling thread, and
// lanes interleave only at shuffles, so the order of memory accesses is the same on each run. The
// instruction count is shared by the whole launch and not restarted per block.
class Runner {
public:
    Runner(const Kernel& k, Dim3 grid, Dim3 block, GlobalMemory& memory, std::vector<unsigned char> params,
           uint64_t budget)
        : k_(k), grid_(grid), block_(block), memory_(memory), params_(std::move(params)), budget_(budget) {}

    void run_block(unsigned bx, unsigned by, unsigned bz) {
        ctaid_[0] = bx, ctaid_[1] = by, ctaid_[2] = bz;
        const unsigned threads = block_.x * block_.y * block_.z;
        std::vector<Lane> lanes;
        // Threads are cut into warps of 32, the last one possibly shorter. Each warp runs to its
        // end before the next starts, so a later warp sees all the writes of an earlier one.
        for (unsigned first = 0; first < threads; first += kWarp) {
            const unsigned n = std::min(kWarp, threads - first);
            lanes.assign(n, Lane{});
            for (unsigned l = 0; l < n; ++l) {
                const unsigned linear = first + l;
                lanes[l].regs.assign(static_cast<size_t>(k_.registers), 0);
                // x varies fastest. With a block of 16 x 4 x 1, linear thread 37 has tid (5, 2, 0)
                // and is lane 5 of the second warp.
                lanes[l].tid[0] = linear % block_.x;
                lanes[l].tid[1] = (linear / block_.x) % block_.y;
                lanes[l].tid[2] = linear / (block_.x * block_.y);
                lanes[l].lane = l;
            }
            run_warp(lanes);
        }
    }

private:
    // Alternates between running each lane up to its next shuffle or exit and performing that
    // shuffle for the whole warp. After the first loop each lane is either done or waiting, so the
    // checks below need only those two counts.
    void run_warp(std::vector<Lane>& lanes) {
        for (;;) {
            for (Lane& lane : lanes) {
                if (!lane.done && !lane.waiting) step(lane);
            }
            size_t waiting = 0, done = 0;
            for (const Lane& lane : lanes) {
                waiting += lane.waiting;
                done += lane.done;
            }
            if (waiting == 0) return;  // every lane exited
            const Instr& at = k_.code[lanes[first_waiting(lanes)].pc];
            // This check must precede the comparison of pcs, which makes sense only when all lanes
            // are waiting.
            if (done > 0) {
                throw Stop{Outcome::error, where(at) + "shfl.sync: a lane of the warp exited while others wait"};
            }
            // shuffle() indexes 32 lanes without looking at the vector's size, so a shorter warp
            // has to be stopped here.
            if (lanes.size() != kWarp) throw Stop{Outcome::error, where(at) + "shfl.sync in a partial warp"};
            for (const Lane& lane : lanes) {
                // Lanes may take different paths between shuffles but must meet at the same one;
                // otherwise values meant for different instructions would be exchanged.
                if (lane.pc != lanes[0].pc) throw Stop{Outcome::error, where(at) + "shfl.sync: the warp diverged"};
            }
            shuffle(lanes, at);
        }
    }

    static size_t first_waiting(const std::vector<Lane>& lanes) {
        for (size_t i = 0; i < lanes.size(); ++i) {
            if (lanes[i].waiting) return i;
        }
        return 0;
    }

    std::string where(const Instr& in) const {
        return k_.name + " line " + std::to_string(in.line) + ": ";
    }

    uint64_t special(const Lane& lane, uint8_t s) const {
        switch (s) {
            case tid_x: return lane.tid[0];
            case tid_y: return lane.tid[1];
            case tid_z: return lane.tid[2];
            case ntid_x: return block_.x;
            case ntid_y: return block_.y;
            case ntid_z: return block_.z;
            case ctaid_x: return ctaid_[0];
            case ctaid_y: return ctaid_[1];
            case ctaid_z: return ctaid_[2];
            case nctaid_x: return grid_.x;
            case nctaid_y: return grid_.y;
            case nctaid_z: return grid_.z;
            default: return lane.lane;
        }
    }

    // Reads an operand as raw bits without regard to type. A negated operand yields 0 or 1, which
    // suits predicates.
    uint64_t value(const Lane& lane, const Operand& o) const {
        uint64_t v = 0;
        switch (o.form) {
            case Form::reg: v = lane.regs[static_cast<size_t>(o.reg)]; break;
            case Form::imm: v = o.imm; break;
            case Form::special: v = special(lane, o.special); break;
            default: break;
        }
        return o.negate ? (v == 0) : v;
    }

    static void write(Lane& lane, const Operand& o, uint64_t v, Type t) {
        // Keeps the rule that a predicate is 0 or 1 and that bits above the type's width are
        // cleared. Callers can therefore pass results with stray high bits.
        lane.regs[static_cast<size_t>(o.reg)] = t.kind == Kind::pred ? (v != 0) : (v & mask_of(t.bits));
    }

    unsigned char* global(const Lane& lane, const Instr& in, const Operand& o, unsigned bytes) {
        const uint64_t address = lane.regs[static_cast<size_t>(o.reg)] + o.imm;
        // Alignment is checked against the access size before the memory is asked, so a misaligned
        // address is a fault even inside an allocation. The message reports the address with its
        // offset already added.
        unsigned char* p = address % bytes == 0 ? memory_.find(address, bytes) : nullptr;
        if (!p) {
            char text[96];
            std::snprintf(text, sizeof text, "%u-byte global access at 0x%llx outside memory or misaligned", bytes,
                          static_cast<unsigned long long>(address));
            throw Stop{Outcome::fault, where(in) + text};
        }
        return p;
    }

    // Runs one lane until it exits or reaches a shuffle. Control flow is handled here, and
    // execute() sees only instructions that fall through to the next.
    void step(Lane& lane) {
        const std::vector<Instr>& code = k_.code;
        for (;;) {
            // Running off the end is a normal exit; a branch to a label after the last instruction
            // arrives here too.
            if (lane.pc >= code.size()) {
                lane.done = true;
                return;
            }
            // Instructions skipped by their guard count as well. The budget is what stops a kernel
            // whose loop never ends.
            if (++executed_ > budget_) {
                throw Stop{Outcome::error, where(code[lane.pc]) + "instruction budget exhausted"};
            }
            const Instr& in = code[lane.pc];
            // Skips when the predicate equals the negation flag: a plain guard skips on false, a
            // negated one on true. It stands before the ret, shfl and bra cases because those can
            // be guarded too.
            if (in.guard >= 0 && (lane.regs[static_cast<size_t>(in.guard)] != 0) == in.guard_negate) {
                ++lane.pc;
                continue;
            }
            if (in.op == Op::ret) {
                lane.done = true;
                return;
            }
            if (in.op == Op::shfl) {
                // pc is left on the shuffle, and shuffle() advances it once the values have been
                // exchanged.
                lane.waiting = true;
                return;
            }
            if (in.op == Op::bra) {
                lane.pc = static_cast<size_t>(in.target);
                continue;
            }
            execute(lane, in);
            ++lane.pc;
        }
    }

    void shuffle(std::vector<Lane>& lanes, const Instr& in) {
        uint64_t source[kWarp];
        // All sources are read before any destination is written, since the destination may be the
        // same register and a later lane would otherwise read a replaced value.
        for (unsigned l = 0; l < kWarp; ++l) source[l] = value(lanes[l], in.o[1]);
        for (unsigned l = 0; l < kWarp; ++l) {
            Lane& lane = lanes[l];
            if (static_cast<uint32_t>(value(lane, in.o[4])) != 0xffffffffu) {
                throw Stop{Outcome::error, where(in) + "shfl.sync without the full member mask"};
            }
            const int b = static_cast<int>(value(lane, in.o[2]) & 0x1f);
            const uint32_t c = static_cast<uint32_t>(value(lane, in.o[3]));
            const int clamp = static_cast<int>(c & 0x1f);
            const int segment = static_cast<int>((c >> 8) & 0x1f);
            const int self = static_cast<int>(l);
            // Operand 3 packs a clamp in its low five bits and a segment mask in bits 8 to 12. The
            // segment mask splits the warp into groups that do not exchange values: bits it covers
            // come from the lane itself, and the clamp supplies the rest of the limit.
            const int max_lane = (self & segment) | (clamp & ~segment);
            const int min_lane = self & segment;
            int j = self;
            bool in_range = false;
            switch (in.mode) {
                case up: j = self - b; in_range = j >= max_lane; break;
                // With b = 1, clamp 31 and no segment mask, lane 3 reads lane 4. Lane 31 would
                // read lane 32, which is out of range, so it keeps its own value.
                case down: j = self + b; in_range = j <= max_lane; break;
                case bfly: j = self ^ b; in_range = j <= max_lane; break;
                default: j = min_lane | (b & ~segment); in_range = j <= max_lane; break;
            }
            if (!in_range) j = self;
            write(lane, in.o[0], source[j], in.type);
            lane.waiting = false;
            ++lane.pc;
        }
    }

    // Executes one instruction for one lane. Most cases compute on 64-bit values and leave it to
    // write() to cut the result to the destination type.
    void execute(Lane& lane, const Instr& in) {
        const Type t = in.type;
        const auto src = [&](int i) { return value(lane, in.o[i]); };
        // mul.wide and mad.wide write twice the source width.
        const bool widening = (in.op == Op::mul || in.op == Op::mad) && t.kind != Kind::f && in.mode == wide;
        const Type dest = widening ? Type{t.kind, static_cast<uint8_t>(t.bits * 2)} : t;
        const auto out = [&](uint64_t v) { write(lane, in.o[0], v, dest); };
        const bool fl = t.kind == Kind::f;
        const bool f32 = fl && t.bits == 32;
        switch (in.op) {
            case Op::ld: {
                const unsigned bytes = t.bits / 8u;
                uint64_t v = 0;
                if (in.global) {
                    // v starts at zero and the bytes go to its low end on a little-endian host, so
                    // a narrow unsigned or untyped load is zero-extended.
                    std::memcpy(&v, global(lane, in, in.o[1], bytes), bytes);
                } else {
                    if (in.o[1].imm + bytes > params_.size()) throw Stop{Outcome::error, where(in) + "ld.param out of range"};
                    std::memcpy(&v, params_.data() + in.o[1].imm, bytes);
                }
                // Signed loads are extended to the full register, which may be wider than the
                // loaded type. That is why the value is stored directly rather than through out(),
                // whose mask would cut the sign bits off.
                if (t.kind == Kind::s) v = static_cast<uint64_t>(signed_of(v, t.bits));
                lane.regs[static_cast<size_t>(in.o[0].reg)] = v;
                return;
            }
            case Op::st: {
                const unsigned bytes = t.bits / 8u;
                const uint64_t v = src(1);
                std::memcpy(global(lane, in, in.o[0], bytes), &v, bytes);
                return;
            }
            case Op::atom: {
                unsigned char* p = global(lane, in, in.o[1], 4);
                uint32_t old = 0;
                std::memcpy(&old, p, 4);
                const uint32_t b = static_cast<uint32_t>(src(2));
                uint32_t now = old;
                // Float atomics get the extra code 0xff to keep them apart from the integer add,
                // as both have mode a_add. The parser admits no other float atomic.
                switch (fl ? static_cast<uint8_t>(0xff) : in.mode) {
                    case 0xff: now = std::bit_cast<uint32_t>(f32_of(old) + f32_of(b)); break;
                    case a_or: now = old | b; break;
                    case a_and: now = old & b; break;
                    case a_xor: now = old ^ b; break;
                    case a_add: now = old + b; break;
                    default: now = b; break;
                }
                std::memcpy(p, &now, 4);
                // The destination receives the value from before the update. Lanes run one at a
                // time, so reading and writing back separately cannot be interrupted by another
                // lane.
                out(old);
                return;
            }
            case Op::mov:
            case Op::cvta: out(src(1)); return;
            case Op::add:
            case Op::sub:
            case Op::mul:
            case Op::div:
            case Op::rem:
            case Op::min:
            case Op::max: out(arithmetic(in, in.op, src(1), src(2))); return;
            case Op::mad:
            case Op::fma: {
                if (fl) {
                    // std::fma rounds once, as the instruction requires; a separate multiply and
                    // add would round twice and could differ in the last bit.
                    out(f32 ? bits_of(std::fma(f32_of(src(1)), f32_of(src(2)), f32_of(src(3))))
                            : bits_of(std::fma(f64_of(src(1)), f64_of(src(2)), f64_of(src(3)))));
                    return;
                }
                // The product comes from the mul path in its lo or wide mode. For mad.wide the
                // third operand is added at the doubled width, and out() cuts the sum to that
                // width.
                out(arithmetic(in, Op::mul, src(1), src(2)) + src(3));
                return;
            }
            case Op::sqrt:
                out(f32 ? bits_of(std::sqrt(f32_of(src(1)))) : bits_of(std::sqrt(f64_of(src(1)))));
                return;
            case Op::neg:
                // Flipping the sign bit, instead of subtracting from zero, gives -0.0 for +0.0 and
                // leaves a NaN's payload intact.
                if (fl) out(src(1) ^ (1ull << (t.bits - 1)));
                else out(~src(1) + 1);
                return;
            case Op::abs:
                if (fl) out(src(1) & ~(1ull << (t.bits - 1)));
                else {
                    const int64_t x = signed_of(src(1), t.bits);
                    // The negation is done unsigned because the smallest 64-bit integer has no
                    // positive counterpart. For s32, -2147483648 gives 0x80000000 again.
                    out(x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x));
                }
                return;
            case Op::and_: out(src(1) & src(2)); return;
            case Op::or_: out(src(1) | src(2)); return;
            case Op::xor_: out(src(1) ^ src(2)); return;
            case Op::not_: out(t.kind == Kind::pred ? (src(1) == 0) : ~src(1)); return;
            case Op::shl: {
                const uint64_t n = static_cast<uint32_t>(src(2));
                // A count of the width or more gives 0. It is tested first since C++ leaves a
                // shift by 64 or more undefined.
                out(n >= t.bits ? 0 : src(1) << n);
                return;
            }
            case Op::shr: {
                const uint64_t n = static_cast<uint32_t>(src(2));
                if (t.kind == Kind::s) {
                    // The value is extended to 64 bits first, so limiting the count to 63 fills
                    // the result with the sign, whatever the width and however large the count.
                    out(static_cast<uint64_t>(signed_of(src(1), t.bits) >> std::min<uint64_t>(n, 63)));
                } else {
                    out(n >= t.bits ? 0 : (src(1) & mask_of(t.bits)) >> n);
                }
                return;
            }
            // in.type is the type of the compared operands, not of the result, so the predicate is
            // written directly.
            case Op::setp: lane.regs[static_cast<size_t>(in.o[0].reg)] = compare(in, src(1), src(2)); return;
            case Op::selp: out(src(3) ? src(1) : src(2)); return;
            case Op::testp: {
                const double x = real_of(src(1), t);
                bool r = false;
                switch (in.mode) {
                    case finite: r = std::isfinite(x); break;
                    case infinite: r = std::isinf(x); break;
                    case number: r = !std::isnan(x); break;
                    case notanumber: r = std::isnan(x); break;
                    // An f32 must be classified as a float. A subnormal such as 1e-40f becomes an
                    // ordinary normal number once widened to double.
                    case normal: r = t.bits == 32 ? std::isnormal(f32_of(src(1))) : std::isnormal(x); break;
                    default: r = t.bits == 32 ? std::fpclassify(f32_of(src(1))) == FP_SUBNORMAL
                                              : std::fpclassify(x) == FP_SUBNORMAL;
                }
                lane.regs[static_cast<size_t>(in.o[0].reg)] = r;
                return;
            }
            // The device form is approximate, and here the host library's exp2 stands in for it,
            // so these results need not match a device bit for bit. The same holds for lg2.
            case Op::ex2: out(bits_of(std::exp2(f32_of(src(1))))); return;
            case Op::lg2: out(bits_of(std::log2(f32_of(src(1))))); return;
            case Op::cvt: out(convert(in, src(1))); return;
            default: throw Stop{Outcome::error, where(in) + "cannot execute"};
        }
    }

    // min and max return the other operand when one is NaN, and order -0.0
    // below +0.0.
    template <typename F>
    static uint64_t float_arithmetic(Op op, F x, F y) {
        // The overload of bits_of follows F, so an f32 operation is computed and rounded in float
        // and its bits come back zero-extended.
        switch (op) {
            case Op::add: return bits_of(x + y);
            case Op::sub: return bits_of(x - y);
            case Op::mul: return bits_of(x * y);
            case Op::div: return bits_of(x / y);
            case Op::min: return bits_of(std::isnan(x) ? y : std::isnan(y) ? x : (x < y || (x == y && std::signbit(x))) ? x : y);
            default: return bits_of(std::isnan(x) ? y : std::isnan(y) ? x : (x > y || (x == y && !std::signbit(x))) ? x : y);
        }
    }

    template <typename I>
    static bool integer_compare(uint8_t mode, I x, I y) {
        switch (mode) {
            case eq: return x == y;
            case ne: return x != y;
            case lt: return x < y;
            case le: return x <= y;
            case gt: return x > y;
            default: return x >= y;
        }
    }

    // Takes raw register bits and returns raw bits, possibly with stray bits above the type's
    // width, which out() removes. The operation is passed separately because mad calls this for
    // its multiplication.
    static uint64_t arithmetic(const Instr& in, Op op, uint64_t a, uint64_t b) {
        const Type t = in.type;
        if (t.kind == Kind::f) {
            return t.bits == 32 ? float_arithmetic(op, f32_of(a), f32_of(b)) : float_arithmetic(op, f64_of(a), f64_of(b));
        }
        const unsigned bits = t.bits;
        const bool is_signed = t.kind == Kind::s;
        const uint64_t ua = a & mask_of(bits), ub = b & mask_of(bits);
        const int64_t sa = signed_of(a, bits), sb = signed_of(b, bits);
        switch (op) {
            case Op::add: return ua + ub;
            case Op::sub: return ua - ub;
            case Op::mul:
                if (in.mode == wide) {
                    return is_signed ? static_cast<uint64_t>(sa * sb) : ua * ub;  // inputs of at most 32 bits
                }
                if (in.mode == hi) {
                    // The upper half of a 64-bit product needs 128-bit arithmetic. For narrower
                    // types the whole product fits in 64 bits, and a shift by the width is enough.
                    if (bits == 64) {
                        return is_signed ? static_cast<uint64_t>((static_cast<__int128>(sa) * sb) >> 64)
                                         : static_cast<uint64_t>((static_cast<unsigned __int128>(ua) * ub) >> 64);
                    }
                    return is_signed ? static_cast<uint64_t>((sa * sb) >> bits) : (ua * ub) >> bits;
                }
                return ua * ub;
            case Op::div:
            case Op::rem:
                // The hardware's answer for a zero divisor is unspecified; all ones keeps it visible.
                if (ub == 0) return ~0ull;
                if (is_signed) {
                    // Dividing the smallest 64-bit integer by -1 overflows, which is undefined in
                    // C++. Negating as unsigned wraps instead, and the remainder by -1 is 0 for
                    // any dividend.
                    if (sb == -1) return op == Op::div ? static_cast<uint64_t>(0) - ua : 0;
                    return static_cast<uint64_t>(op == Op::div ? sa / sb : sa % sb);
                }
                return op == Op::div ? ua / ub : ua % ub;
            case Op::min: return is_signed ? static_cast<uint64_t>(std::min(sa, sb)) : std::min(ua, ub);
            default: return is_signed ? static_cast<uint64_t>(std::max(sa, sb)) : std::max(ua, ub);
        }
    }

    static bool compare(const Instr& in, uint64_t a, uint64_t b) {
        const Type t = in.type;
        if (t.kind == Kind::f) {
            // Widening to double is exact, so the order of two f16 or f32 values is kept and one
            // set of comparisons serves all widths.
            const double x = real_of(a, t), y = real_of(b, t);
            const bool unordered = std::isnan(x) || std::isnan(y);
            switch (in.mode) {
                case eq: return !unordered && x == y;
                // The plain modes are false when either side is NaN, including ne; the modes
                // ending in u are true then. num and nan look only at whether a NaN is present.
                case ne: return !unordered && x != y;
                case lt: return !unordered && x < y;
                case le: return !unordered && x <= y;
                case gt: return !unordered && x > y;
                case ge: return !unordered && x >= y;
                case equ: return unordered || x == y;
                case neu: return unordered || x != y;
                case ltu: return unordered || x < y;
                case leu: return unordered || x <= y;
                case gtu: return unordered || x > y;
                case geu: return unordered || x >= y;
                case num: return !unordered;
                default: return unordered;
            }
        }
        if (t.kind == Kind::s) return integer_compare(in.mode, signed_of(a, t.bits), signed_of(b, t.bits));
        return integer_compare(in.mode, a & mask_of(t.bits), b & mask_of(t.bits));
    }

    uint64_t convert(const Instr& in, uint64_t v) const {
        const Type d = in.type, s = in.source;
        const bool df = d.kind == Kind::f, sf = s.kind == Kind::f;
        if (!df && !sf) {
            // The source's signedness decides the extension, and write() then cuts to the
            // destination. The s8 value 0xff becomes 0xffffffff in a 32-bit register, the u8 value
            // 0xff stays 255.
            return s.kind == Kind::s ? static_cast<uint64_t>(signed_of(v, s.bits)) : (v & mask_of(s.bits));
        }
        if (df) {
            // Narrowing float conversions and integer sources round to nearest.
            const bool narrowing = !sf || d.bits < s.bits;
            if (narrowing && in.mode != rn) throw Stop{Outcome::error, where(in) + "cvt needs .rn here"};
            double x = 0;
            if (sf) {
                x = real_of(v, s);
                // A float-to-float conversion may round to a whole number and stay a float. With
                // no rounding, or with rn, x passes through unchanged to the final conversion.
                if (in.mode == rni) x = std::nearbyint(x);
                if (in.mode == rzi) x = std::trunc(x);
                if (in.mode == rmi) x = std::floor(x);
                if (in.mode == rpi) x = std::ceil(x);
            }
            if (d.bits == 16) {
                if (!sf) throw Stop{Outcome::error, where(in) + "cvt to f16 from an integer"};
                // Straight from the source width: no double rounding through a wider type.
                return half_bits(s.bits == 32 ? static_cast<double>(f32_of(v)) : x);
            }
            if (!sf) {
                if (s.kind == Kind::s) {
                    const int64_t n = signed_of(v, s.bits);
                    // The integer goes straight to float. A detour through double could round
                    // twice for integers beyond 2^53.
                    return d.bits == 32 ? bits_of(static_cast<float>(n)) : bits_of(static_cast<double>(n));
                }
                const uint64_t n = v & mask_of(s.bits);
                return d.bits == 32 ? bits_of(static_cast<float>(n)) : bits_of(static_cast<double>(n));
            }
            return d.bits == 32 ? bits_of(static_cast<float>(x)) : bits_of(x);
        }
        // Float to integer: an integer rounding, NaN to 0, saturating.
        double x = real_of(v, s);
        switch (in.mode) {
            case rni: x = std::nearbyint(x); break;
            case rzi: x = std::trunc(x); break;
            case rmi: x = std::floor(x); break;
            case rpi: x = std::ceil(x); break;
            default: throw Stop{Outcome::error, where(in) + "cvt to an integer needs an integer rounding"};
        }
        // Must precede the range tests: comparisons with NaN are false, so it would otherwise
        // reach the casts, where converting it is undefined.
        if (std::isnan(x)) return 0;
        if (d.kind == Kind::s) {
            const double top = std::ldexp(1.0, d.bits - 1);
            // Out-of-range values saturate before the cast, as converting them would be undefined
            // in C++. For s32, top is 2147483648, so 3e9 gives 0x7fffffff and -3e9 gives
            // -2147483648.
            if (x >= top) return mask_of(d.bits - 1);
            if (x < -top) return static_cast<uint64_t>(-static_cast<int64_t>(mask_of(d.bits - 1)) - 1);
            return static_cast<uint64_t>(static_cast<int64_t>(x));
        }
        // Negative values become 0 for unsigned destinations. The upper bound 2^bits is exact as a
        // double, unlike 2^64 - 1, so the comparison is sound for u64 too.
        if (x <= 0) return 0;
        if (x >= std::ldexp(1.0, d.bits)) return mask_of(d.bits);
        return static_cast<uint64_t>(x);
    }

    const Kernel& k_;
    Dim3 grid_, block_;
    GlobalMemory& memory_;
    std::vector<unsigned char> params_;
    unsigned ctaid_[3] = {0, 0, 0};
    uint64_t budget_;
    uint64_t executed_ = 0;
};

}  // namespace

// parameters holds one pointer per kernel parameter in declaration order, each to at least that
// parameter's size in bytes. The values are copied into a packed buffer before anything runs.
RunResult run(const Kernel& kernel, Dim3 grid, Dim3 block, void* const* parameters, GlobalMemory& memory,
              uint64_t instruction_budget) {
    std::vector<unsigned char> params(kernel.param_bytes, 0);
    for (size_t i = 0; i < kernel.params.size(); ++i) {
        if (!parameters || !parameters[i]) return {Outcome::error, kernel.name + ": parameter " + kernel.params[i].name + " missing"};
        std::memcpy(params.data() + kernel.params[i].offset, parameters[i], kernel.params[i].size);
    }
    // A zero in any dimension is reported as an error rather than treated as a launch that does
    // nothing.
    if (block.x == 0 || block.y == 0 || block.z == 0 || grid.x == 0 || grid.y == 0 || grid.z == 0) {
        return {Outcome::error, kernel.name + ": empty launch"};
    }
    Runner runner(kernel, grid, block, memory, std::move(params), instruction_budget);
    try {
        // Blocks run one after another with x fastest, and the first one that stops ends the
        // launch. Whatever earlier instructions wrote to memory stays there, since nothing is
        // rolled back.
        for (unsigned z = 0; z < grid.z; ++z) {
            for (unsigned y = 0; y < grid.y; ++y) {
                for (unsigned x = 0; x < grid.x; ++x) runner.run_block(x, y, z);
            }
        }
    } catch (const Stop& stop) {
        return {stop.outcome, stop.message};
    }
    return {};
}

}  // namespace ZevoPtx
