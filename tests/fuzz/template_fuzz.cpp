// libFuzzer target: the input is a template, a NUL byte, and JSON data.
// Rendering accepts or refuses any template with a script error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data_fuzz_support.h"
#include "vm/gc.h"
#include "stdlib/data/json_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string text(input.substr(0, cut));
    const std::string json = cut == std::string_view::npos ? "{}" : std::string(input.substr(cut + 1));
    {
        Value values = Value::nil();
        try {
            values = ZevoStd::json_parse_document(json, 1);
        } catch (const JitThrow&) {
        }
        GCNativeRoot keep_values(values);
        Value tmpl = Value::string(text);
        GCNativeRoot keep_tmpl(tmpl);
        Value fallback = Value::string("?");
        GCNativeRoot keep_fallback(fallback);
        (void)fuzz_call("template_render", {tmpl, values});
        (void)fuzz_call("template_render", {tmpl, values, fallback});
    }
    GC::shutdown();
    return 0;
}
