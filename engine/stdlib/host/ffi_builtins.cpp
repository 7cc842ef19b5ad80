// ffi_load and ffi_call: C functions in shared libraries called by a textual
// signature. Nothing is kept between calls: each call opens the library,
// calls one symbol and closes it again.

#include <filesystem>
#include <string>

#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/core/number_casts.h"
#include "stdlib/host/ffi_invoke.h"
#include "stdlib/host/ffi_signature.h"
#include "stdlib/host/plugin_manifest.h"
#include "base/path_text.h"
#include "platform/dynamic_library.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// "name(): what", as every message here reads.
[[noreturn, gnu::cold, gnu::noinline]] void fail(const char* self, const std::string& what, int line) {
    throw JitThrow(std::string(self) + "(): " + what, line);
}

// Closes the library on every way out of the call.
class OpenLibrary {
public:
    explicit OpenLibrary(ZevoLibrary library) noexcept : library_(library) {}
    ~OpenLibrary() { zevo_library_close(library_); }
    OpenLibrary(const OpenLibrary&) = delete;
    OpenLibrary& operator=(const OpenLibrary&) = delete;
    ZevoLibrary get() const noexcept { return library_; }

private:
    ZevoLibrary library_;
};

// Without a signature every value is a double and so is the result.
FfiSignature default_signature() noexcept {
    FfiSignature sig;
    sig.kinds.fill(FfiSlotKind::f64);
    return sig;
}

FfiResultKind result_kind(FfiReturn ret) noexcept {
    switch (ret) {
    case FfiReturn::none:
        return FfiResultKind::none;
    case FfiReturn::f64:
        return FfiResultKind::f64;
    case FfiReturn::f32:
        return FfiResultKind::f32;
    default:
        return FfiResultKind::integer;
    }
}

Value b_ffi_load(const char* self, const Value* args, int, int line) {
    const std::string& path = need_str_ref(self, args[0], 0, line);
    // Any failure of the query itself but "not found" leaves as a native
    // error.
    const bool found = path.find('\0') == std::string::npos &&
                       std::filesystem::status(fs_path_from_utf8(path)).type() != std::filesystem::file_type::not_found;
    if (!found) fail(self, "library not found: " + path, line);
    return args[0];
}

Value b_ffi_call(const char* self, const Value* args, int argc, int line) {
    need_args(self, argc, 2, 7, line);
    const std::string& library = need_str_ref(self, args[0], 0, line);
    const std::string& symbol = need_str_ref(self, args[1], 1, line);

    const bool explicit_signature = argc > 2 && args[2].is_str() && args[2].as_string()->str.find('(') != std::string::npos;
    const int start = explicit_signature ? 3 : 2;
    const int count = argc - start;
    if (count > kFfiMaxArgs) fail(self, "supports 0..4 arguments", line);
    const FfiSignature sig = explicit_signature ? ffi_parse_signature(args[2].as_string()->str) : default_signature();
    if (explicit_signature && sig.param_count != count)
        fail(self, "signature argument count does not match provided values", line);
    if (sig.has_string && sig.has_floating)
        fail(self, "string and double arguments cannot be mixed in this FFI mode", line);

    // Under the plugin lock a foreign call is one more way to run a
    // library's code: only libraries a listed manifest pins may load.
    const OpenLibrary lib(plugin_policy_locked() ? plugin_open_pinned_library(library, line)
                                                 : zevo_library_open_by_name(library));
    if (!lib.get()) fail(self, "failed to load library: " + library, line);
    void* fn = symbol.find('\0') == std::string::npos ? zevo_library_symbol(lib.get(), symbol.c_str()) : nullptr;
    if (!fn) fail(self, "symbol not found: " + symbol, line);

    // String arguments travel as private zero-terminated copies, so the
    // callee can never write into a script string; they live until the call
    // returns.
    std::string texts[kFfiMaxArgs];
    FfiSlot slots[kFfiMaxArgs];
    for (int k = 0; k < count; ++k) {
        const Value& v = args[start + k];
        FfiSlot& slot = slots[k];
        if (sig.mode == FfiMode::floating) {
            const double d = need_num(self, v, start + k, line);
            switch (sig.kinds[k]) {
            case FfiSlotKind::f64:
                slot.d = d;
                break;
            case FfiSlotKind::f32:
                slot.f = static_cast<float>(d);
                break;
            case FfiSlotKind::integer:
                slot.i = trunc_to_i64_or_min(d);
                break;
            }
        } else if (sig.is_string[k]) {
            texts[k] = need_str(self, v, start + k, line);
            slot.i = reinterpret_cast<std::intptr_t>(texts[k].c_str());
        } else {
            slot.i = trunc_to_i64_or_min(v.to_num());
        }
    }

    const FfiResult r = ffi_invoke(fn, result_kind(sig.ret), sig.kinds.data(), slots, count);
    switch (sig.ret) {
    case FfiReturn::none:
        return Value::nil();
    case FfiReturn::text: {
        // Copied before the library closes: the text may live inside it.
        const char* p = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(r.i));
        return Value::string(p ? std::string(p) : std::string());
    }
    default:
        return Value::number(ffi_result_number(sig.ret, r));
    }
}

constexpr BuiltinEntry kEntries[] = {
    named<"ffi_load", b_ffi_load, 1, 1>("ffi_load(path)",
        "Loads a C library for foreign function calls."),
    named<"ffi_call", b_ffi_call>("ffi_call(lib, symbol, signature, ...args)",
        "Calls a simple C ABI function with numeric or C string arguments."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> ffi_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
