// libFuzzer target: ini_parse accepts or refuses any text; what it parses
// writes back through ini_stringify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data_fuzz_support.h"
#include "vm/gc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        Value input = Value::string(std::string(reinterpret_cast<const char*>(data), size));
        GCNativeRoot keep_input(input);
        bool refused = false;
        Value parsed = fuzz_call("ini_parse", {input}, &refused);
        GCNativeRoot keep_parsed(parsed);
        if (!refused) {
            Value back = fuzz_call("ini_stringify", {parsed}, &refused);
            GCNativeRoot keep_back(back);
            (void)fuzz_call("ini_parse", {back});
        }
    }
    GC::shutdown();
    return 0;
}
