// The textual signatures of foreign calls, such as "int(const char*, int)":
// how each parameter travels, which checks the values get, and how the
// result register is read back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "stdlib/host/ffi_invoke.h"

namespace ZevoStd {

// Whitespace trimmed, inner runs collapsed to one space, none around '*',
// lower-cased (ASCII): "Const  Char *" becomes "const char*".
std::string ffi_trim_type(std::string text);

// Which checks the values get: string mode (some parameter is a char
// pointer) takes strings for those and numbers of anything for the rest;
// floating mode (no string parameter, "double" or "float" somewhere in the
// text) takes numbers only; integer mode takes numbers of anything.
enum class FfiMode : std::uint8_t { string, floating, integer };

// How the result is read. Integers narrower than 64 bits are cut to their
// width and sign- or zero-extended, since a callee leaves the upper bits of
// the register undefined.
enum class FfiReturn : std::uint8_t { none, text, f64, f32, i64, i32, u32, i16, u16, i8, u8, boolean };

struct FfiSignature {
    FfiMode mode = FfiMode::floating;
    FfiReturn ret = FfiReturn::f64;
    int param_count = 0;  // every listed parameter, also past the fourth
    bool has_string = false;
    bool has_floating = false;
    // The first four parameters: how each travels and whether it is a
    // char pointer that takes a string.
    std::array<FfiSlotKind, kFfiMaxArgs> kinds{};
    std::array<bool, kFfiMaxArgs> is_string{};
};

// Reads a signature text. Never fails: the counting and mixing rules are
// the caller's to apply.
FfiSignature ffi_parse_signature(std::string_view text);

// The reading of a signature's return type, given the text before its '('.
// The normalised type decides, a declarator name after it ("int minus10")
// ignored: "char*" or "const char*", however spaced, is a text result.
// Parameters drop such names the same way.
FfiReturn ffi_return_of(std::string_view return_text);

// The number a result register holds under the given reading (not none or
// text).
double ffi_result_number(FfiReturn ret, const FfiResult& result) noexcept;

}  // namespace ZevoStd
