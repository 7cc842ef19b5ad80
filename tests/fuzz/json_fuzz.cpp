// libFuzzer target: the JSON reader accepts or refuses any text with a
// script error; what it accepts writes back to text that reads again to the
// same value (compact and pretty writers both run).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vm/gc.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"

using ZevoStd::json_parse_document;
using ZevoStd::json_pretty_value;
using ZevoStd::json_stringify_value;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Value v = json_parse_document(text, 1);
        GCNativeRoot keep(v);
        // Dictionary order is the map's own, so compare the key-sorted form.
        const std::string once = json_pretty_value(v, 2, 0, 1);
        Value again = json_parse_document(json_stringify_value(v, 1), 1);
        GCNativeRoot keep_again(again);
        const std::string twice = json_pretty_value(again, 2, 0, 1);
        if (twice != once) {
            std::fprintf(stderr, "round trip differs:\n  %s\n  %s\n", once.c_str(), twice.c_str());
            std::abort();
        }
    } catch (const JitThrow&) {
    }
    GC::shutdown();
    return 0;
}
