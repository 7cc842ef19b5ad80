// Reading foreign-call signatures, reading result registers, and calling
// functions of this program through the typed callers.

#include "stdlib/host/ffi_signature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "stdlib/host/ffi_invoke.h"

namespace {

using ZevoStd::FfiMode;
using ZevoStd::FfiReturn;
using ZevoStd::FfiSlot;
using ZevoStd::FfiSlotKind;
// Pointers travel as integers too: the char* parameters below are expected to be I.
constexpr FfiSlotKind I = FfiSlotKind::integer;
constexpr FfiSlotKind D = FfiSlotKind::f64;
constexpr FfiSlotKind F = FfiSlotKind::f32;

// Letters become lower case, runs of white space shrink to one blank, and blanks at the ends or
// before a star vanish. "  unsigned\t long  " therefore ends up as "unsigned long".
TEST(FfiSignature, TypeTextIsNormalised) {
    const std::pair<const char*, const char*> cases[] = {
        {"Const  Char *", "const char*"}, {"  unsigned\t long  ", "unsigned long"}, {"char * *", "char**"},
        {"INT", "int"},                   {"", ""},                                {" \n ", ""},
    };
    for (const auto& [raw, want] : cases) EXPECT_EQ(ZevoStd::ffi_trim_type(raw), want) << raw;
}

TEST(FfiSignature, ParametersModesAndKinds) {
    struct Case {
        const char* text;
        int count;
        FfiMode mode;
        std::vector<FfiSlotKind> kinds;
        std::vector<bool> strings;
    };
    // Text without a well-formed parameter list counts as having no parameters. An empty parameter
    // counts when another follows it, so "(,int)" has 2, but not at the end, so "(int,)" has 1.
    // String mode needs a plain char pointer; unsigned char* stays an integer.
    const Case cases[] = {
        {"double()", 0, FfiMode::floating, {}, {}},
        {"int( void )", 0, FfiMode::integer, {}, {}},
        {"int(", 0, FfiMode::integer, {}, {}},
        {")int(", 0, FfiMode::integer, {}, {}},
        {"int(int,)", 1, FfiMode::integer, {I}, {false}},
        {"int(int, )", 1, FfiMode::integer, {I}, {false}},
        {"int(,int)", 2, FfiMode::integer, {I, I}, {false, false}},
        {"int(const char*, int)", 2, FfiMode::string, {I, I}, {true, false}},
        {"long(Char  *name, size_t n)", 2, FfiMode::string, {I, I}, {true, false}},
        {"int(unsigned char*)", 1, FfiMode::integer, {I}, {false}},
        {"float(float x, double, int n, long)", 4, FfiMode::floating, {F, D, I, I}, {false, false, false, false}},
        // Any mention of a floating-point word picks the floating mode.
        {"double(int)", 1, FfiMode::floating, {I}, {false}},
        // A parameter that normalises to a floating type fills a vector
        // register, whatever case the text was written in.
        {"int(DOUBLE)", 1, FfiMode::floating, {D}, {false}},
        {"INT(Float x, INT)", 2, FfiMode::floating, {F, I}, {false, false}},
        {"int(a, b, c, d, e)", 5, FfiMode::integer, {I, I, I, I}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        const ZevoStd::FfiSignature sig = ZevoStd::ffi_parse_signature(c.text);
        EXPECT_EQ(sig.param_count, c.count) << c.text;
        EXPECT_EQ(sig.mode, c.mode) << c.text;
        // Only the listed kinds are compared. The case with five parameters expects a count of 5
        // but lists four kinds, so its fifth is left unchecked.
        for (std::size_t k = 0; k < c.kinds.size(); ++k) {
            EXPECT_EQ(sig.kinds[k], c.kinds[k]) << c.text << " #" << k;
            EXPECT_EQ(sig.is_string[k], c.strings[k]) << c.text << " #" << k;
        }
    }
    // The two flags are independent: one signature can set both, even though it has a single mode.
    const ZevoStd::FfiSignature mixed = ZevoStd::ffi_parse_signature("int(char*, double)");
    EXPECT_TRUE(mixed.has_string && mixed.has_floating);
}

// The text may end in a name, as in "char* name", which must not change the reading. One star on a
// plain char means text, while two stars, or a star on another type, mean a 64-bit address. An
// unknown word such as "handle" is also read as 64 bits.
TEST(FfiSignature, ResultReadings) {
    const std::pair<const char*, FfiReturn> cases[] = {
        {"void", FfiReturn::none},       {"void f", FfiReturn::none},          {"void*", FfiReturn::i64},
        {"char*", FfiReturn::text},      {"const char* name", FfiReturn::text}, {"char *", FfiReturn::text},
        {" Const  Char * s", FfiReturn::text}, {"char **", FfiReturn::i64}, {"unsigned char *", FfiReturn::i64},
        {"double", FfiReturn::f64},      {"float halff", FfiReturn::f32},      {"int", FfiReturn::i32},
        {"int minus10", FfiReturn::i32}, {"signed", FfiReturn::i32},           {"unsigned", FfiReturn::u32},
        {"unsigned int", FfiReturn::u32}, {"int32_t", FfiReturn::i32},         {"uint32_t", FfiReturn::u32},
        {"short", FfiReturn::i16},       {"unsigned short int", FfiReturn::u16}, {"char", FfiReturn::i8},
        {"signed char", FfiReturn::i8},  {"unsigned char", FfiReturn::u8},     {"uint8_t", FfiReturn::u8},
        {"bool", FfiReturn::boolean},    {"_Bool", FfiReturn::boolean},        {"const int", FfiReturn::i32},
        {"long", FfiReturn::i64},        {"unsigned long long", FfiReturn::i64}, {"size_t", FfiReturn::i64},
        {"intptr_t", FfiReturn::i64},    {"int*", FfiReturn::i64},             {"handle", FfiReturn::i64},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(ZevoStd::ffi_return_of(text), want) << text;
}

TEST(FfiSignature, NarrowResultsAreCutAndExtended) {
    ZevoStd::FfiResult r;
    // Calling conventions may leave the upper bits of a register undefined after a narrow result,
    // so each reading has to cut first and extend afterwards. The low 32 bits are 0xFFFFFFF9,
    // which is -7 signed or 4294967289 unsigned; the low 16 give 65529 and the low 8 give 249. A
    // boolean is read as that low byte, not reduced to 0 or 1.
    r.i = 0xABCD0001FFFFFFF9ull;  // garbage above a -7 in every width
    const std::pair<FfiReturn, double> cases[] = {
        {FfiReturn::i32, -7},          {FfiReturn::u32, 4294967289.0}, {FfiReturn::i16, -7},
        {FfiReturn::u16, 65529},       {FfiReturn::i8, -7},            {FfiReturn::u8, 249},
        {FfiReturn::boolean, 249},     {FfiReturn::i64, static_cast<double>(static_cast<std::int64_t>(r.i))},
    };
    for (const auto& [ret, want] : cases) EXPECT_EQ(ZevoStd::ffi_result_number(ret, r), want) << int(ret);
    r.f = 1.5f;
    // Both members are set before either is read, so f and d must not share storage.
    r.d = 2.25;
    EXPECT_EQ(ZevoStd::ffi_result_number(FfiReturn::f32, r), 1.5);
    EXPECT_EQ(ZevoStd::ffi_result_number(FfiReturn::f64, r), 2.25);
}

// Callees that tell each argument apart by a distinct weight.
double f_fidf(float a, std::int64_t b, double c, float d) { return a + 10.0 * b + 100.0 * c + 1000.0 * d; }
// With the arguments 1, 2, 3, 4 the sum is 1 + 20 + 300 + 4000 = 4321, so each digit shows which
// argument arrived where, and a swapped pair changes the result.
double f_iddi(std::int64_t a, double b, double c, std::int64_t d) { return a + 10.0 * b + 100.0 * c + 1000.0 * d; }
float f_ff(float a, float b) { return a + 10.0f * b; }
// A negative sum wraps when it is returned as unsigned; the test casts it back to read the sign.
std::uint64_t f_iiii(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    return static_cast<std::uint64_t>(a + 10 * b + 100 * c + 1000 * d);
}
double f_none() { return 0.5; }
// f_void has no result to look at, so it leaves its argument here for the test to find.
int g_seen = 0;
void f_void(std::int64_t a) { g_seen = static_cast<int>(a); }

// Each helper fills only the member for its own kind, so the kind at the same index of the k array
// has to agree with it.
FfiSlot slot_i(std::int64_t v) { FfiSlot s; s.i = v; return s; }
FfiSlot slot_d(double v) { FfiSlot s; s.d = v; return s; }
FfiSlot slot_f(float v) { FfiSlot s; s.f = v; return s; }

TEST(FfiInvoke, EveryArgumentReachesItsParameter) {
    using ZevoStd::FfiResultKind;
    {
        // Kinds are mixed because conventions differ: System V numbers integer and vector
        // registers separately, while Windows x64 goes by position. The order here must match the
        // callee's parameters exactly.
        const FfiSlotKind k[] = {F, I, D, F};
        const FfiSlot s[] = {slot_f(1), slot_i(2), slot_d(3), slot_f(4)};
        EXPECT_EQ(ZevoStd::ffi_invoke(reinterpret_cast<void*>(&f_fidf), FfiResultKind::f64, k, s, 4).d, 4321);
    }
    {
        const FfiSlotKind k[] = {I, D, D, I};
        const FfiSlot s[] = {slot_i(1), slot_d(2), slot_d(3), slot_i(4)};
        EXPECT_EQ(ZevoStd::ffi_invoke(reinterpret_cast<void*>(&f_iddi), FfiResultKind::f64, k, s, 4).d, 4321);
    }
    {
        const FfiSlotKind k[] = {F, F};
        const FfiSlot s[] = {slot_f(1.5f), slot_f(2)};
        // 1.5 + 10 * 2 = 21.5 is exact in a float, so plain equality is enough.
        EXPECT_EQ(ZevoStd::ffi_invoke(reinterpret_cast<void*>(&f_ff), FfiResultKind::f32, k, s, 2).f, 21.5f);
    }
    {
        const FfiSlotKind k[] = {I, I, I, I};
        // 1 + 20 + 300 - 4000 = -3679. The negative argument has to arrive with its sign in all 64
        // bits.
        const FfiSlot s[] = {slot_i(1), slot_i(2), slot_i(3), slot_i(-4)};
        EXPECT_EQ(static_cast<std::int64_t>(
                      ZevoStd::ffi_invoke(reinterpret_cast<void*>(&f_iiii), FfiResultKind::integer, k, s, 4).i),
                  -3679);
    }
    // With a count of 0 the two arrays may be null.
    EXPECT_EQ(ZevoStd::ffi_invoke(reinterpret_cast<void*>(&f_none), FfiResultKind::f64, nullptr, nullptr, 0).d, 0.5);
    const FfiSlotKind k[] = {I};
    const FfiSlot s[] = {slot_i(77)};
    ZevoStd::ffi_invoke(reinterpret_cast<void*>(&f_void), FfiResultKind::none, k, s, 1);
    EXPECT_EQ(g_seen, 77);
}

}  // namespace
