// libFuzzer target for two small host readers; the first input byte picks
// one (even: a .env file through env_load, odd: an FFI signature text).
// .env: what is accepted is what the environment now holds, writes back as
// quoted lines that load again to the same variables, and every input leaves
// the environment as it found it. FFI: every parameter's slot is filled the
// way the mode fills it, and the normalised text reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "data_fuzz_support.h"
#include "fuzz_files.h"
#include "platform/environment.h"
#include "stdlib/host/ffi_signature.h"
#include "vm/gc.h"
#include "vm/objects.h"

extern char** environ;

namespace {

using Env = std::map<std::string, std::string>;


Env environment_now() {
    Env env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos && eq > 0) env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return env;
}

const Env& environment_at_start() {
    static const Env env = environment_now();
    return env;
}

void restore_environment() {
    const Env& before = environment_at_start();
    for (const auto& entry : environment_now()) {
        const auto it = before.find(entry.first);
        if (it == before.end()) ::unsetenv(entry.first.c_str());
        else if (it->second != entry.second) ::setenv(entry.first.c_str(), it->second.c_str(), 1);
    }
    for (const auto& entry : before)
        if (!::getenv(entry.first.c_str())) ::setenv(entry.first.c_str(), entry.second.c_str(), 1);
}

const std::string& scratch_dir() {
    static const std::string dir = fuzz_make_scratch("host_text");
    return dir;
}

Env dict_entries(Value v) {
    Env out;
    for (const auto& [k, val] : v.as_dict()->entries) out.emplace(k, val.as_string()->str);
    return out;
}

// env_load of the file; nullopt when it refused, with the message in *error.
std::optional<Env> load(const std::string& path, bool override_set, std::string* error) {
    Value p = Value::string(path);
    GCNativeRoot keep(p);
    ZevoStd::BuiltinFn fn = ZevoStd::find_builtin("env_load");
    const Value args[2] = {p, Value::boolean(override_set)};
    try {
        return dict_entries(fn(args, 2, 1));
    } catch (const JitThrow& e) {
        *error = e.message;
        return std::nullopt;
    }
}

std::string quoted_line(const std::string& key, const std::string& value) {
    std::string line = key + "=\"";
    for (char c : value) {
        switch (c) {
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\t': line += "\\t"; break;
        case '"': line += "\\\""; break;
        case '\\': line += "\\\\"; break;
        default: line += c; break;
        }
    }
    return line + "\"\n";
}

void fuzz_env(const std::string& text, bool override_set) {
    const std::string path = scratch_dir() + "/.env";
    fuzz_put_file(path, text);
    std::string error;
    const std::optional<Env> first = load(path, override_set, &error);
    if (!first) {
        if (error.rfind("env_load(): ", 0) != 0) fuzz_violated("message", error);
    } else {
        for (const auto& [key, value] : *first) {
            const std::optional<std::string> now = zevo_env_get(key);
            if (value.empty() ? now.has_value() : now != value) fuzz_violated("variable not as reported", key);
        }
    }
    restore_environment();

    // The same file the same way again: the same outcome.
    std::string error_again;
    const std::optional<Env> again = load(path, override_set, &error_again);
    if (again != first || error_again != error) fuzz_violated("second load differs", text);
    restore_environment();

    if (first) {
        std::string back;
        for (const auto& [key, value] : *first) back += quoted_line(key, value);
        fuzz_put_file(path, back);
        const std::optional<Env> reread = load(path, true, &error);
        if (reread != first) fuzz_violated("written back reads differently", back);
        restore_environment();
    }
    ::unlink(path.c_str());
}

bool same_reading(const ZevoStd::FfiSignature& a, const ZevoStd::FfiSignature& b) {
    return a.ret == b.ret && a.param_count == b.param_count && a.has_string == b.has_string &&
           a.has_floating == b.has_floating && a.kinds == b.kinds && a.is_string == b.is_string;
}

void fuzz_ffi(const std::string& text) {
    using ZevoStd::FfiMode;
    const ZevoStd::FfiSignature sig = ZevoStd::ffi_parse_signature(text);
    if (sig.param_count < 0) fuzz_violated("negative count", text);
    if (sig.has_string != (sig.mode == FfiMode::string)) fuzz_violated("string mode", text);
    const int slots = sig.param_count < ZevoStd::kFfiMaxArgs ? sig.param_count : ZevoStd::kFfiMaxArgs;
    // ffi_call refuses a text parameter beside a floating one before it
    // fills any slot, so such a reading may keep its floating kinds.
    const bool refused = sig.has_string && sig.has_floating;
    for (int k = 0; k < slots; ++k) {
        // Outside the floating mode a value is stored as an integer (or a
        // text pointer); a slot read as floating would pass its bits as a
        // double.
        if (!refused && sig.mode != FfiMode::floating &&
            sig.kinds[static_cast<std::size_t>(k)] != ZevoStd::FfiSlotKind::integer)
            fuzz_violated("floating slot outside the floating mode", text);
        if (sig.is_string[static_cast<std::size_t>(k)] && sig.kinds[static_cast<std::size_t>(k)] != ZevoStd::FfiSlotKind::integer)
            fuzz_violated("string slot not an integer", text);
    }
    const std::string normal = ZevoStd::ffi_trim_type(text);
    if (ZevoStd::ffi_trim_type(normal) != normal) fuzz_violated("normalising twice changes", text);
    const ZevoStd::FfiSignature again = ZevoStd::ffi_parse_signature(normal);
    if (!same_reading(sig, again)) fuzz_violated("normalised text reads differently", text);
    // The floating mode also follows the raw text's lower-case words.
    bool upper = false;
    for (char c : text) upper = upper || (c >= 'A' && c <= 'Z');
    if (!upper && again.mode != sig.mode) fuzz_violated("normalised text changes the mode", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    environment_at_start();
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) fuzz_ffi(text);
    else fuzz_env(text, (data[0] & 2) != 0);
    GC::shutdown();
    return 0;
}
