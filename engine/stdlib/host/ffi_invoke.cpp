/*
 * Calls a C function whose signature is known only at run time by picking one of the callers
 * instantiated at compile time. Argument kinds are packed into a base-3 code; fill places each
 * caller by arity and code, and ffi_invoke computes the same index to find it. The chosen caller
 * casts the pointer and unpacks the slots.
 */
#include "stdlib/host/ffi_invoke.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace ZevoStd {

namespace {

template <FfiSlotKind K>
struct Slot;
template <>
struct Slot<FfiSlotKind::integer> {
    using type = std::int64_t;
    static type get(const FfiSlot& s) noexcept { return s.i; }
};
template <>
struct Slot<FfiSlotKind::f64> {
    using type = double;
    static type get(const FfiSlot& s) noexcept { return s.d; }
};
template <>
struct Slot<FfiSlotKind::f32> {
    using type = float;
    static type get(const FfiSlot& s) noexcept { return s.f; }
};

// A combination of argument kinds is a number in base 3, argument j being
// digit j.
constexpr std::size_t kKinds = 3;

// Dividing j times drops the lower digits. Code 5 is 2 + 1 * 3, so digit 0 is f32 and digit 1 is
// f64. The cast relies on the enumerators being 0, 1 and 2.
constexpr FfiSlotKind digit(std::size_t code, std::size_t j) {
    for (; j > 0; --j) code /= kKinds;
    return static_cast<FfiSlotKind>(code % kKinds);
}

template <class R, std::size_t Code, std::size_t... J>
FfiResult call_with(void* fn, [[maybe_unused]] const FfiSlot* s, std::index_sequence<J...>) {
    using Fn = R (*)(typename Slot<digit(Code, J)>::type...);
    const Fn f = reinterpret_cast<Fn>(fn);
    // Only the member that matches R is written below; a void call leaves all of them zero.
    FfiResult r;
    if constexpr (std::is_void_v<R>) {
        f(Slot<digit(Code, J)>::get(s[J])...);
    } else if constexpr (std::is_same_v<R, std::uint64_t>) {
        r.i = f(Slot<digit(Code, J)>::get(s[J])...);
    } else if constexpr (std::is_same_v<R, double>) {
        r.d = f(Slot<digit(Code, J)>::get(s[J])...);
    } else {
        r.f = f(Slot<digit(Code, J)>::get(s[J])...);
    }
    return r;
}

using Caller = FfiResult (*)(void*, const FfiSlot*);

template <class R, std::size_t N, std::size_t Code>
FfiResult call_code(void* fn, const FfiSlot* s) {
    return call_with<R, Code>(fn, s, std::make_index_sequence<N>{});
}

// Callers for every arity 0..4, arity n starting at kFirst[n].
constexpr std::size_t kFirst[kFfiMaxArgs + 2] = {0, 1, 4, 13, 40, 121};

// Arity 2, for example, fills entries 4 to 12.
template <class R, std::size_t N, std::size_t... Codes>
constexpr void fill(std::array<Caller, kFirst[kFfiMaxArgs + 1]>& table, std::index_sequence<Codes...>) {
    ((table[kFirst[N] + Codes] = &call_code<R, N, Codes>), ...);
}

template <class R>
constexpr std::array<Caller, kFirst[kFfiMaxArgs + 1]> callers() {
    // Each sequence length is 3 to the power of the arity and must equal the gap in kFirst, or
    // entries would stay null or be overwritten.
    std::array<Caller, kFirst[kFfiMaxArgs + 1]> table{};
    fill<R, 0>(table, std::make_index_sequence<1>{});
    fill<R, 1>(table, std::make_index_sequence<3>{});
    fill<R, 2>(table, std::make_index_sequence<9>{});
    fill<R, 3>(table, std::make_index_sequence<27>{});
    fill<R, 4>(table, std::make_index_sequence<81>{});
    return table;
}

// The order must follow FfiResultKind, whose value is the first index in ffi_invoke.
constexpr std::array<Caller, kFirst[kFfiMaxArgs + 1]> kCallers[] = {
    callers<void>(), callers<std::uint64_t>(), callers<double>(), callers<float>()};

}  // namespace

FfiResult ffi_invoke(void* fn, FfiResultKind result, const FfiSlotKind* kinds, const FfiSlot* slots, int count) {
    std::size_t code = 0;
    // Runs backwards so that argument 0 becomes the lowest digit, as digit expects. Kinds f64,
    // integer, f32 give 2, then 6, then 19, so the entry is 13 + 19 = 32. With no arguments the
    // code stays 0. count is not checked here and must be within 0..kFfiMaxArgs.
    for (int j = count - 1; j >= 0; --j) code = code * kKinds + static_cast<std::size_t>(kinds[j]);
    return kCallers[static_cast<std::size_t>(result)][kFirst[count] + code](fn, slots);
}

}  // namespace ZevoStd
