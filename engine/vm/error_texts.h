#pragma once
// The texts of the coded runtime errors, one table per language; a throw
// site names its entry (zevo::errors::ko::StackOverflow.message) instead of
// typing the text. An entry in both tables is translated when a message is
// shown (cli/messages.cpp), both ways and in ZEVO_TRANSLATED_ERRORS order;
// the others are shown as thrown.

#include <string>
#include <string_view>

// X(name, code, text)
#define ZEVO_KOREAN_ERRORS(X)                             \
    X(StackOverflow, "[E500]", "스택 오버플로우")         \
    X(UndefinedFunction, "[E101]", "정의되지 않은 함수")  \
    X(ArgumentCount, "[E300]", "잘못된 인자 개수")        \
    X(TypeMismatch, "[E200]", "타입 불일치")              \
    X(IndexOutOfRange, "[E202]", "배열 범위 초과")        \
    X(NilDereference, "[E201]", "nil 역참조")             \
    X(UndefinedVariable, "[E100]", "정의되지 않은 변수")

#define ZEVO_ENGLISH_ERRORS(X)                                                       \
    X(StackOverflow, "[E500]", "stack overflow")                                     \
    X(UndefinedFunction, "[E101]", "undefined function")                             \
    X(ArgumentCount, "[E300]", "invalid argument count")                             \
    X(TypeMismatch, "[E200]", "type mismatch")                                       \
    X(IndexOutOfRange, "[E202]", "array index out of range")                         \
    X(NilDereference, "[E201]", "nil dereference")                                   \
    X(OrderOperands, "[E200]", "ordering comparison operands must be numbers")      \
    X(InvalidNumeric, "[E200]", "invalid numeric operation")                         \
    X(OperandsNumbers, "[E200]", "operands must be numbers")                         \
    X(DivisionByZero, "[E202]", "division by zero")                                  \
    X(ModuloByZero, "[E202]", "modulo by zero")                                      \
    X(OperandsSafeIntegers, "[E203]", "operands must be finite safe integers")       \
    X(BitwiseRange, "[E203]", "bitwise result exceeds the safe integer range")       \
    X(ShiftCount, "[E203]", "shift count must be in 0..63")                          \
    X(LeftShiftRange, "[E203]", "left shift result exceeds the safe integer range")  \
    X(BitwiseOpcode, "[E500]", "invalid bitwise opcode")                             \
    X(OutOfMemory, "[E500]", "out of memory")

// The entries of both tables, in the order translation replaces them.
#define ZEVO_TRANSLATED_ERRORS(X) \
    X(StackOverflow)              \
    X(UndefinedFunction)          \
    X(ArgumentCount)              \
    X(TypeMismatch)               \
    X(IndexOutOfRange)            \
    X(NilDereference)

namespace zevo::errors {

struct CodedText {
    const char* code;     // "[E500]"
    const char* text;     // the text alone
    const char* message;  // "<code> <text>", as thrown
};

#define ZEVO_CODED_TEXT(name, code, text) inline constexpr CodedText name{code, text, code " " text};
namespace ko {
ZEVO_KOREAN_ERRORS(ZEVO_CODED_TEXT)
}
namespace en {
ZEVO_ENGLISH_ERRORS(ZEVO_CODED_TEXT)
}
#undef ZEVO_CODED_TEXT

// "<code> <subject> <text>", as in "[E200] bitwise operands must be numbers".
inline std::string with_subject(const CodedText& entry, std::string_view subject) {
    std::string s = entry.code;
    s += ' ';
    s += subject;
    s += ' ';
    s += entry.text;
    return s;
}

#define ZEVO_SAME_CODE(name) \
    static_assert(std::string_view(ko::name.code) == std::string_view(en::name.code), #name " has two codes");
ZEVO_TRANSLATED_ERRORS(ZEVO_SAME_CODE)
#undef ZEVO_SAME_CODE

}  // namespace zevo::errors
