// libFuzzer target: csv_parse accepts or refuses any text, with and without
// a header row; what it parses writes back through csv_stringify and reads
// again to the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data_fuzz_support.h"
#include "vm/gc.h"
#include "stdlib/data/json_io.h"
#include "vm/objects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        Value input = Value::string(text);
        GCNativeRoot keep_input(input);
        (void)fuzz_call("csv_parse", {input, Value::boolean(true)});
        bool refused = false;
        Value rows = fuzz_call("csv_parse", {input}, &refused);
        GCNativeRoot keep_rows(rows);
        if (!refused) {
            Value back = fuzz_call("csv_stringify", {rows}, &refused);
            GCNativeRoot keep_back(back);
            if (refused) std::abort();  // rows of strings always write
            Value again = fuzz_call("csv_parse", {back}, &refused);
            GCNativeRoot keep_again(again);
            if (refused) std::abort();
            if (ZevoStd::json_stringify_value(again, 1) != ZevoStd::json_stringify_value(rows, 1)) std::abort();
        }
    }
    GC::shutdown();
    return 0;
}
