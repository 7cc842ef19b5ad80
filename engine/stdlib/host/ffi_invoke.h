// Calling a C function through a typed function pointer chosen from the
// classes of its arguments and result, so the compiler places every value
// where the platform's C calling convention expects it: 64-bit integers and
// pointers in the integer registers, doubles and floats (as floats) in the
// vector registers. No assembly and no generic call builder: one pointer
// type per combination of up to four arguments. Variadic callees are not
// supported.
#pragma once

#include <cstdint>

namespace ZevoStd {

inline constexpr int kFfiMaxArgs = 4;

enum class FfiSlotKind : std::uint8_t { integer = 0, f64 = 1, f32 = 2 };

// One argument, read by its slot kind.
union FfiSlot {
    std::int64_t i;
    double d;
    float f;
};

enum class FfiResultKind : std::uint8_t { none, integer, f64, f32 };

// The result register, read by the result kind; the rest stays zero.
struct FfiResult {
    std::uint64_t i = 0;
    double d = 0;
    float f = 0;
};

// Calls fn with count (0..kFfiMaxArgs) arguments of the given kinds.
FfiResult ffi_invoke(void* fn, FfiResultKind result, const FfiSlotKind* kinds, const FfiSlot* slots,
                     int count);

}  // namespace ZevoStd
