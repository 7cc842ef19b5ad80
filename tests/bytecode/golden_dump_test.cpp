// Golden listings: one small program per statement and expression form, and
// the exact listing its compilation must give.
#include <gtest/gtest.h>

#include <string>

#include "bytecode/compile_helpers.h"

namespace {

using zevo_test::CompilerTest;

// Pins the compiler's output as text: a table pairs small Zevo programs with the listing each must
// produce, and a second table checks binary operators by opcode and fields. In the first test,
// source text goes through dump_source, which parses, compiles and prints it, and the result is
// compared as one string with the stored listing. The second test skips the printing and reads the
// JitInst fields of the chunk directly. Both run in the CompilerTest fixture, whose TearDown shuts
// the GC heap down once the whole test is over, not after each row.
struct Golden {
    // Names the row in failure output only. It is never compared with anything, so a row can be
    // renamed freely.
    const char* name;
    // Written without a final line end, because the test appends one before compiling. The Empty
    // row therefore compiles a lone newline, not a string of length zero.
    const char* source;
    // Compared to the last character, including the newline after HALT, which is why each raw
    // string closes on a line of its own. Jump targets are absolute instruction indexes, so one
    // extra instruction renumbers the lines after it and changes the op= of jumps that land beyond
    // it. In IfElifElse, both arm-ending jumps carry op=12, the index of HALT.
    const char* listing;  // without the header line
};

// A line reads as index, opcode, registers a, b and c, then aux as op=, which is left out when it
// is zero: the back jump of WhileBreakContinue goes to instruction 0 and so shows no op=.
// Constants are numbered in order of use and not shared: in ArrayAndDictLiterals the array's 1 is
// constant 0, while the dict's 1 is constant 3. Globals are shared by name: AndOr loads a as index
// 0 in both statements. A result register is taken before its operands, so AssignSum loads R1 and
// R2 and adds into R0.
const Golden kGolden[] = {
    {"AssignSum",
     R"(x is 1 + 2)",
     R"([0] LOAD_CONST R1 R0 R0
[1] LOAD_CONST R2 R0 R0 op=1
[2] ADD R0 R1 R2
[3] STORE_GLOBAL R0 R0 R0
[4] HALT R0 R0 R0
)"},
    {"UnaryAndLiterals",
     R"(a is -x
b is not true
c is ~5
d is nil
e is "hi")",
     R"([0] LOAD_GLOBAL R1 R0 R0
[1] NEG R0 R1 R0
[2] STORE_GLOBAL R0 R0 R0 op=1
[3] LOAD_BOOL R1 R0 R0 op=1
[4] LOGICAL_NOT R0 R1 R0
[5] STORE_GLOBAL R0 R0 R0 op=2
[6] LOAD_CONST R1 R0 R0
[7] BIT_NOT R0 R1 R0
[8] STORE_GLOBAL R0 R0 R0 op=3
[9] LOAD_NIL R0 R0 R0
[10] STORE_GLOBAL R0 R0 R0 op=4
[11] LOAD_CONST R0 R0 R0 op=1
[12] STORE_GLOBAL R0 R0 R0 op=5
[13] HALT R0 R0 R0
)"},
    {"AndOr",
     R"(r is a and b
r is a or b)",
     R"([0] LOAD_GLOBAL R1 R0 R0
[1] JUMP_IF_FALSE R1 R0 R0 op=4
[2] LOAD_GLOBAL R0 R0 R0 op=1
[3] JUMP R0 R0 R0 op=5
[4] MOVE R0 R1 R0
[5] STORE_GLOBAL R0 R0 R0 op=2
[6] LOAD_GLOBAL R1 R0 R0
[7] JUMP_IF_TRUE R1 R0 R0 op=10
[8] LOAD_GLOBAL R0 R0 R0 op=1
[9] JUMP R0 R0 R0 op=11
[10] MOVE R0 R1 R0
[11] STORE_GLOBAL R0 R0 R0 op=2
[12] HALT R0 R0 R0
)"},
    {"CoalesceAndIn",
     R"(r is a ?? b
r is a in b)",
     R"([0] LOAD_GLOBAL R1 R0 R0
[1] LOAD_NIL R2 R0 R0
[2] CMP_NEQ R3 R1 R2
[3] JUMP_IF_TRUE R3 R0 R0 op=6
[4] LOAD_GLOBAL R0 R0 R0 op=1
[5] JUMP R0 R0 R0 op=7
[6] MOVE R0 R1 R0
[7] STORE_GLOBAL R0 R0 R0 op=2
[8] LOAD_GLOBAL R1 R0 R0
[9] LOAD_GLOBAL R2 R0 R0 op=1
[10] OP_IN R0 R1 R2
[11] STORE_GLOBAL R0 R0 R0 op=2
[12] HALT R0 R0 R0
)"},
    {"MemberAccess",
     R"(v is o.p
w is o?.p)",
     R"([0] LOAD_GLOBAL R1 R0 R0
[1] DOT_GET R0 R1 R0 str='p'
[2] STORE_GLOBAL R0 R0 R0 op=1
[3] LOAD_GLOBAL R1 R0 R0 str=''
[4] LOAD_NIL R2 R0 R0
[5] CMP_EQ R3 R1 R2
[6] JUMP_IF_TRUE R3 R0 R0 op=9
[7] DOT_GET R0 R1 R0 str='p'
[8] JUMP R0 R0 R0 op=10
[9] LOAD_NIL R0 R0 R0
[10] STORE_GLOBAL R0 R0 R0 op=2
[11] HALT R0 R0 R0
)"},
    {"Index",
     R"(v is o[k])",
     R"([0] LOAD_GLOBAL R1 R0 R0
[1] LOAD_GLOBAL R2 R0 R0 op=1
[2] INDEX_GET R0 R1 R2
[3] STORE_GLOBAL R0 R0 R0 op=2
[4] HALT R0 R0 R0
)"},
    {"CallByName",
     R"(v is f(1, 2))",
     R"([0] LOAD_GLOBAL R1 R0 R0 str=''
[1] LOAD_CONST R2 R0 R0
[2] LOAD_CONST R3 R0 R0 op=1
[3] CALL_FUNC R0 R1 R2 op=2 str='f'
[4] STORE_GLOBAL R0 R0 R0 op=1
[5] HALT R0 R0 R0
)"},
    {"MethodCalls",
     R"(v is o.m(1)
v is o?.m(1, 2))",
     R"([0] LOAD_GLOBAL R1 R0 R0
[1] LOAD_CONST R2 R0 R0
[2] METHOD_CALL R0 R1 R0 op=1 str='m'
[3] STORE_GLOBAL R0 R0 R0 op=1
[4] LOAD_GLOBAL R1 R0 R0 str=''
[5] LOAD_NIL R2 R0 R0
[6] CMP_EQ R3 R1 R2
[7] JUMP_IF_TRUE R3 R0 R0 op=12
[8] LOAD_CONST R2 R0 R0 op=1
[9] LOAD_CONST R3 R0 R0 op=2
[10] METHOD_CALL R0 R1 R0 op=2 str='m'
[11] JUMP R0 R0 R0 op=13
[12] LOAD_NIL R0 R0 R0
[13] STORE_GLOBAL R0 R0 R0 op=1
[14] HALT R0 R0 R0
)"},
    {"ArrayAndDictLiterals",
     R"(v is [1, 2]
v is {"k": 1, "j": 2}
v is {})",
     R"([0] LOAD_CONST R1 R0 R0
[1] LOAD_CONST R2 R0 R0 op=1
[2] MAKE_ARRAY R0 R1 R0 op=2
[3] STORE_GLOBAL R0 R0 R0
[4] LOAD_CONST R1 R0 R0 op=2
[5] LOAD_CONST R2 R0 R0 op=3
[6] LOAD_CONST R3 R0 R0 op=4
[7] LOAD_CONST R4 R0 R0 op=5
[8] MAKE_DICT R0 R1 R0 op=2
[9] STORE_GLOBAL R0 R0 R0
[10] MAKE_DICT R0 R1 R0
[11] STORE_GLOBAL R0 R0 R0
[12] HALT R0 R0 R0
)"},
    {"NewAndCall",
     R"(v is new P(1)
v is P(1))",
     R"([0] LOAD_CONST R1 R0 R0
[1] NEW_INSTANCE R0 R1 R0 op=1 str='P'
[2] STORE_GLOBAL R0 R0 R0
[3] LOAD_GLOBAL R1 R0 R0 op=1 str=''
[4] LOAD_CONST R2 R0 R0 op=1
[5] CALL_FUNC R0 R1 R2 op=1 str='P'
[6] STORE_GLOBAL R0 R0 R0
[7] HALT R0 R0 R0
)"},
    {"Ternary",
     R"(v is c ? 1 : 2)",
     R"([0] LOAD_GLOBAL R1 R0 R0
[1] JUMP_IF_FALSE R1 R0 R0 op=4
[2] LOAD_CONST R0 R0 R0
[3] JUMP R0 R0 R0 op=5
[4] LOAD_CONST R0 R0 R0 op=1
[5] STORE_GLOBAL R0 R0 R0 op=1
[6] HALT R0 R0 R0
)"},
    {"LambdaWithDefault",
     R"(v is |x, y is 2| x + y)",
     R"([0] JUMP R0 R0 R0 op=11
[1] NOP R2 R0 R2 op=1396983380
[2] LOAD_CONST R3 R0 R0
[3] CMP_LT R4 R2 R3
[4] JUMP_IF_FALSE R4 R0 R0 op=6
[5] LOAD_CONST R1 R0 R0 op=1
[6] MOVE R4 R0 R0
[7] MOVE R5 R1 R0
[8] ADD R3 R4 R5
[9] RETURN_VAL R3 R0 R0
[10] RETURN_NONE R0 R0 R0
[11] MAKE_LAMBDA R0 R0 R0
[12] STORE_GLOBAL R0 R0 R0
[13] HALT R0 R0 R0
)"},
    {"Interpolation",
     R"(s is "n={n}!")",
     R"([0] LOAD_CONST R0 R0 R0
[1] LOAD_GLOBAL R1 R0 R0
[2] ADD R0 R0 R1 op=1
[3] LOAD_CONST R1 R0 R0 op=1
[4] ADD R0 R0 R1 op=1
[5] STORE_GLOBAL R0 R0 R0 op=1
[6] HALT R0 R0 R0
)"},
    {"CompoundDotAndIndexAssign",
     R"(x += 1
o.p is 1
o[1] is 2)",
     R"([0] LOAD_GLOBAL R0 R0 R0
[1] LOAD_CONST R1 R0 R0
[2] ADD R0 R0 R1
[3] STORE_GLOBAL R0 R0 R0
[4] LOAD_GLOBAL R0 R0 R0 op=1
[5] LOAD_CONST R1 R0 R0 op=1
[6] DOT_SET R0 R1 R0 str='p'
[7] LOAD_GLOBAL R0 R0 R0 op=1
[8] LOAD_CONST R1 R0 R0 op=2
[9] LOAD_CONST R2 R0 R0 op=3
[10] INDEX_SET R0 R1 R2
[11] HALT R0 R0 R0
)"},
    {"IfElifElse",
     R"(if a then
  x is 1
elif b then
  x is 2
else
  x is 3
end)",
     R"([0] LOAD_GLOBAL R0 R0 R0
[1] JUMP_IF_FALSE R0 R0 R0 op=5
[2] LOAD_CONST R0 R0 R0
[3] STORE_GLOBAL R0 R0 R0 op=1
[4] JUMP R0 R0 R0 op=12
[5] LOAD_GLOBAL R0 R0 R0 op=2
[6] JUMP_IF_FALSE R0 R0 R0 op=10
[7] LOAD_CONST R0 R0 R0 op=1
[8] STORE_GLOBAL R0 R0 R0 op=1
[9] JUMP R0 R0 R0 op=12
[10] LOAD_CONST R0 R0 R0 op=2
[11] STORE_GLOBAL R0 R0 R0 op=1
[12] HALT R0 R0 R0
)"},
    {"WhileBreakContinue",
     R"(while a do
  continue
  break
end)",
     R"([0] LOAD_GLOBAL R0 R0 R0
[1] JUMP_IF_FALSE R0 R0 R0 op=5
[2] JUMP R0 R0 R0
[3] JUMP R0 R0 R0 op=5
[4] JUMP R0 R0 R0
[5] HALT R0 R0 R0
)"},
    {"RepeatContinue",
     R"(repeat 3 do
  continue
end)",
     R"([0] LOAD_CONST R0 R0 R0
[1] LOAD_CONST R1 R0 R0 op=1
[2] CMP_LT R2 R1 R0
[3] JUMP_IF_FALSE R2 R0 R0 op=8
[4] JUMP R0 R0 R0 op=5
[5] LOAD_CONST R2 R0 R0 op=2
[6] ADD R1 R1 R2
[7] JUMP R0 R0 R0 op=2
[8] HALT R0 R0 R0
)"},
    {"ForUp",
     R"(for i in 1 to 3 do
  print(i)
end)",
     R"([0] LOAD_CONST R0 R0 R0
[1] LOAD_CONST R1 R0 R0 op=1
[2] LOAD_CONST R2 R0 R0 op=2
[3] LOAD_CONST R3 R0 R0 op=3
[4] CMP_EQ R4 R2 R3
[5] JUMP_IF_FALSE R4 R0 R0 op=8
[6] LOAD_CONST R5 R0 R0 op=4
[7] OP_THROW R5 R0 R0
[8] CMP_GT R4 R2 R3
[9] JUMP_IF_FALSE R4 R0 R0 op=13
[10] CMP_LTE R4 R0 R1
[11] JUMP_IF_FALSE R4 R0 R0 op=20
[12] JUMP R0 R0 R0 op=15
[13] CMP_GTE R4 R0 R1
[14] JUMP_IF_FALSE R4 R0 R0 op=20
[15] LOAD_GLOBAL R5 R0 R0 str=''
[16] MOVE R6 R0 R0
[17] CALL_FUNC R4 R5 R6 op=1 str='print'
[18] ADD R0 R0 R2
[19] JUMP R0 R0 R0 op=8
[20] HALT R0 R0 R0
)"},
    {"ForDownContinue",
     R"(for i in 3 to 1 step -1 do
  continue
end)",
     R"([0] LOAD_CONST R0 R0 R0
[1] LOAD_CONST R1 R0 R0 op=1
[2] LOAD_CONST R3 R0 R0 op=2
[3] NEG R2 R3 R0
[4] LOAD_CONST R3 R0 R0 op=3
[5] CMP_EQ R4 R2 R3
[6] JUMP_IF_FALSE R4 R0 R0 op=9
[7] LOAD_CONST R5 R0 R0 op=4
[8] OP_THROW R5 R0 R0
[9] CMP_GT R4 R2 R3
[10] JUMP_IF_FALSE R4 R0 R0 op=14
[11] CMP_LTE R4 R0 R1
[12] JUMP_IF_FALSE R4 R0 R0 op=19
[13] JUMP R0 R0 R0 op=16
[14] CMP_GTE R4 R0 R1
[15] JUMP_IF_FALSE R4 R0 R0 op=19
[16] JUMP R0 R0 R0 op=17
[17] ADD R0 R0 R2
[18] JUMP R0 R0 R0 op=9
[19] HALT R0 R0 R0
)"},
    {"ForeachOne",
     R"(for v in xs do
  print(v)
end)",
     R"([0] LOAD_GLOBAL R0 R0 R0
[1] LOAD_CONST R1 R0 R0
[2] FOREACH_NEXT R2 R1 R0 op=7
[3] LOAD_GLOBAL R4 R0 R0 op=1 str=''
[4] MOVE R5 R2 R0
[5] CALL_FUNC R3 R4 R5 op=1 str='print'
[6] JUMP R0 R0 R0 op=2
[7] HALT R0 R0 R0
)"},
    {"ForeachTwo",
     R"(for k, v in d do
  print(k)
end)",
     R"([0] LOAD_GLOBAL R0 R0 R0
[1] DICT_KEYS R1 R0 R0
[2] LOAD_CONST R2 R0 R0
[3] FOREACH_NEXT R3 R2 R1 op=9
[4] INDEX_GET R4 R0 R3
[5] LOAD_GLOBAL R6 R0 R0 op=1 str=''
[6] MOVE R7 R3 R0
[7] CALL_FUNC R5 R6 R7 op=1 str='print'
[8] JUMP R0 R0 R0 op=3
[9] HALT R0 R0 R0
)"},
    {"FuncBareReturn",
     R"(func f() do
  return
end)",
     R"([0] JUMP R0 R0 R0 op=3
[1] RETURN_NONE R0 R0 R0
[2] RETURN_NONE R0 R0 R0
[3] MAKE_LAMBDA R0 R0 R0
[4] STORE_GLOBAL R0 R0 R0
[5] HALT R0 R0 R0
)"},
    {"FuncDefaultAndLocals",
     R"(func f(a, b is 2) do
  y is a + b
  return y
end
print(f(1)))",
     R"([0] JUMP R0 R0 R0 op=12
[1] NOP R2 R0 R2 op=1396983380
[2] LOAD_CONST R3 R0 R0
[3] CMP_LT R4 R2 R3
[4] JUMP_IF_FALSE R4 R0 R0 op=6
[5] LOAD_CONST R1 R0 R0 op=1
[6] MOVE R4 R0 R0
[7] MOVE R5 R1 R0
[8] ADD R3 R4 R5
[9] MOVE R4 R3 R0
[10] RETURN_VAL R4 R0 R0
[11] RETURN_NONE R0 R0 R0
[12] MAKE_LAMBDA R0 R0 R0
[13] STORE_GLOBAL R0 R0 R0
[14] LOAD_GLOBAL R1 R0 R0 op=1 str='print'
[15] LOAD_GLOBAL R3 R0 R0 str='print'
[16] LOAD_CONST R4 R0 R0 op=2
[17] CALL_FUNC R2 R3 R4 op=1 str='f'
[18] CALL_FUNC R0 R1 R2 op=1 str='print'
[19] HALT R0 R0 R0
)"},
    {"Throw",
     R"(throw "bad")",
     R"([0] LOAD_CONST R0 R0 R0
[1] OP_THROW R0 R0 R0
[2] HALT R0 R0 R0
)"},
    {"TryCatchFinally",
     R"(try
  x is 1
catch e
  print(e)
finally do
  y is 2
end)",
     R"([0] TRY_BEGIN R0 R0 R0 op=5
[1] LOAD_CONST R1 R0 R0
[2] STORE_GLOBAL R1 R0 R0
[3] TRY_END R0 R0 R0
[4] JUMP R0 R0 R0 op=8
[5] LOAD_GLOBAL R2 R0 R0 op=1 str=''
[6] MOVE R3 R0 R0
[7] CALL_FUNC R1 R2 R3 op=1 str='print'
[8] LOAD_CONST R1 R0 R0 op=1
[9] STORE_GLOBAL R1 R0 R0 op=2
[10] HALT R0 R0 R0
)"},
    {"MatchValueAndWildcard",
     R"(match x
when 1 then print(1)
when _
  print(3)
end)",
     R"([0] LOAD_GLOBAL R0 R0 R0
[1] LOAD_CONST R1 R0 R0
[2] CMP_EQ R2 R0 R1
[3] JUMP_IF_FALSE R2 R0 R0 op=8
[4] LOAD_GLOBAL R2 R0 R0 op=1 str=''
[5] LOAD_CONST R3 R0 R0 op=1
[6] CALL_FUNC R1 R2 R3 op=1 str='print'
[7] JUMP R0 R0 R0 op=11
[8] LOAD_GLOBAL R2 R0 R0 op=1 str=''
[9] LOAD_CONST R3 R0 R0 op=2
[10] CALL_FUNC R1 R2 R3 op=1 str='print'
[11] HALT R0 R0 R0
)"},
    {"WhenValueRangeElse",
     R"(when x do
is 1 then print(1)
in 2 to 5 then print(2)
else then print(3)
end)",
     R"([0] LOAD_GLOBAL R0 R0 R0
[1] LOAD_CONST R1 R0 R0
[2] CMP_EQ R2 R0 R1
[3] JUMP_IF_FALSE R2 R0 R0 op=8
[4] LOAD_GLOBAL R2 R0 R0 op=1 str=''
[5] LOAD_CONST R3 R0 R0 op=1
[6] CALL_FUNC R1 R2 R3 op=1 str='print'
[7] JUMP R0 R0 R0 op=21
[8] LOAD_CONST R1 R0 R0 op=2
[9] LOAD_CONST R2 R0 R0 op=3
[10] CMP_GTE R3 R0 R1
[11] JUMP_IF_FALSE R3 R0 R0 op=18
[12] CMP_LTE R4 R0 R2
[13] JUMP_IF_FALSE R4 R0 R0 op=18
[14] LOAD_GLOBAL R2 R0 R0 op=1 str=''
[15] LOAD_CONST R3 R0 R0 op=4
[16] CALL_FUNC R1 R2 R3 op=1 str='print'
[17] JUMP R0 R0 R0 op=21
[18] LOAD_GLOBAL R2 R0 R0 op=1 str=''
[19] LOAD_CONST R3 R0 R0 op=5
[20] CALL_FUNC R1 R2 R3 op=1 str='print'
[21] HALT R0 R0 R0
)"},
    {"UseAndPrintCommand",
     R"(use json
print "hi", x)",
     R"([0] USE_LIB R0 R0 R0 str='json'
[1] LOAD_CONST R0 R0 R0
[2] LOAD_GLOBAL R1 R0 R0 op=1
[3] PRINT R0 R0 R0 op=2
[4] HALT R0 R0 R0
)"},
    {"ExprStmt",
     R"(f(1))",
     R"([0] LOAD_GLOBAL R1 R0 R0 str=''
[1] LOAD_CONST R2 R0 R0
[2] CALL_FUNC R0 R1 R2 op=1 str='f'
[3] HALT R0 R0 R0
)"},
    {"Enum",
     R"(enum Color do
  Red
  Green is 5
end)",
     R"([0] MAKE_DICT R0 R0 R0
[1] LOAD_CONST R1 R0 R0
[2] LOAD_CONST R2 R0 R0 op=1
[3] INDEX_SET R0 R1 R2
[4] LOAD_CONST R1 R0 R0 op=2
[5] LOAD_CONST R2 R0 R0 op=3
[6] INDEX_SET R0 R1 R2
[7] STORE_GLOBAL R0 R0 R0
[8] HALT R0 R0 R0
)"},
    {"ClassMethodsInNameOrder",
     R"(class A extends B do
  count is 0
  func b() do
    return super.b()
  end
  func a(x, y is 1) do
    self.count is x
  end
end)",
     R"([0] JUMP R0 R0 R0 op=16
[1] NOP R3 R1 R2 op=1396983380
[2] LOAD_CONST R4 R0 R0
[3] CMP_LT R5 R3 R4
[4] JUMP_IF_FALSE R5 R0 R0 op=6
[5] LOAD_CONST R2 R0 R0 op=1
[6] MOVE R4 R0 R0
[7] MOVE R5 R1 R0
[8] DOT_SET R4 R5 R0 str='count'
[9] RETURN_NONE R0 R0 R0
[10] SUPER_CALL R1 R2 R0 str='b'
[11] RETURN_VAL R1 R0 R0
[12] RETURN_NONE R0 R0 R0
[13] LOAD_CONST R1 R0 R0 op=2
[14] DOT_SET R0 R1 R0 str='count'
[15] RETURN_NONE R0 R0 R0
[16] DEF_CLASS R0 R0 R0 str='count'
[17] HALT R0 R0 R0
)"},
    {"StructGeneratedInit",
     R"(struct P do
  x is 1
  y
end)",
     R"([0] JUMP R0 R0 R0 op=13
[1] NOP R3 R1 R2 op=1396983380
[2] LOAD_CONST R4 R0 R0
[3] CMP_LT R5 R3 R4
[4] JUMP_IF_FALSE R5 R0 R0 op=6
[5] LOAD_CONST R1 R0 R0 op=1
[6] MOVE R4 R0 R0
[7] MOVE R5 R1 R0
[8] DOT_SET R4 R5 R0 str='x'
[9] MOVE R4 R0 R0
[10] MOVE R5 R2 R0
[11] DOT_SET R4 R5 R0 str='y'
[12] RETURN_NONE R0 R0 R0
[13] DEF_CLASS R0 R0 R0 str='x'
[14] HALT R0 R0 R0
)"},
    {"Empty",
     R"()",
     R"([0] HALT R0 R0 R0
)"},
};

// Rows do not influence each other's numbering: each dump_source call builds its own Parser and
// JitCompiler, so constants, globals and instruction indexes start again at 0. Rows can be added,
// removed or reordered without touching other listings. Within one row the order of statements
// does matter, since a name gets its index at first use: NewAndCall stores v first, so v is 0 and
// P is 1.
TEST_F(CompilerTest, GoldenListings) {
    for (const Golden& g : kGolden) {
        // The trace lives for one pass of the loop, so a mismatch is reported with the name of its
        // own row and not with those of earlier ones.
        SCOPED_TRACE(g.name);
        // The header is added here so that the table need not repeat it in each row. EXPECT rather
        // than ASSERT lets the loop go on after a mismatch, so one run shows all the rows that a
        // compiler change has altered.
        EXPECT_EQ(zevo_test::dump_source(std::string(g.source) + "\n"),
                  std::string("--- bytecode dump ---\n") + g.listing);
    }
}

// Every binary operator the parser produces, with the opcode it becomes
// (`r is a OP b`: left in R1, right in R2, the operation third).
TEST_F(CompilerTest, BinaryOperatorOpcodes) {
    struct Case {
        // Spliced into the source with a space on either side. The spaces matter for the word
        // operator: without them, `a in b` would run together into a single name.
        const char* op;
        // Compared with the decoded opcode() of the instruction, not with its printed name, so a
        // change to the dump format leaves this test alone.
        JitOp code;
    };
    const Case cases[] = {
        {"+", JitOp::ADD},       {"-", JitOp::SUB},        {"*", JitOp::MUL},
        {"/", JitOp::DIV},       {"%", JitOp::MOD},        {"==", JitOp::CMP_EQ},
        {"!=", JitOp::CMP_NEQ},  {"<", JitOp::CMP_LT},     {"<=", JitOp::CMP_LTE},
        {">", JitOp::CMP_GT},    {">=", JitOp::CMP_GTE},   {"&", JitOp::BIT_AND},
        {"|", JitOp::BIT_OR},    {"^", JitOp::BIT_XOR},    {"<<", JitOp::LSHIFT},
        {">>", JitOp::RSHIFT},   {"in", JitOp::OP_IN},
    };
    for (const Case& c : cases) {
        // Both operands are globals, so neither side can be a constant and each needs exactly one
        // load. For + the chunk is LOAD_GLOBAL R1, LOAD_GLOBAL R2, ADD R0 R1 R2, STORE_GLOBAL R0,
        // HALT.
        const JitChunk chunk = zevo_test::compile_source(std::string("r is a ") + c.op + " b\n");
        // Five is two loads, the operation, the store and HALT. This is an ASSERT because the next
        // line indexes the code: a shorter chunk would be read out of bounds. A failure here ends
        // the whole test, so later operators are not tried.
        ASSERT_EQ(chunk.code.size(), 5u) << c.op;
        // Index 2 follows the two operand loads. The reference points into chunk, which lives
        // until the end of this pass.
        const JitInst& in = chunk.code[2];
        EXPECT_EQ(in.opcode(), c.code) << c.op;
        // The three registers are checked separately because operand order counts: swapping b and
        // c would leave + looking right but turn a - b into b - a.
        EXPECT_EQ(in.a, 0) << c.op;
        EXPECT_EQ(in.b, 1) << c.op;
        EXPECT_EQ(in.c, 2) << c.op;
        // A plain operator leaves aux at zero. For ADD this tells it apart from the joins of an
        // interpolated string, which the Interpolation listing shows with op=1.
        EXPECT_EQ(in.aux, 0) << c.op;
    }
}

}  // namespace
