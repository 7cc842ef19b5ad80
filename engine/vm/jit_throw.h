#pragma once
// JitThrow: the script exception. Deliberately not derived from
// std::exception, so a `catch (const std::exception&)` meant for host errors
// never swallows a script error. Thrown by value, caught by reference.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vm/value.h"

// One stack-trace entry.
struct StackFrameInfo {
    std::string function;  // closure or method name, "<main>" for top level
    uint32_t line = 0;
};

struct JitThrow {
    std::string message;
    int32_t line = 0;  // 0 when no line applies
    Value value;       // what a script `throw` threw; nil for runtime errors
    std::vector<StackFrameInfo> frames;  // empty until the VM adds the trace

    JitThrow() = default;
    JitThrow(std::string msg, int32_t at_line, Value thrown = Value::nil())
        : message(std::move(msg)), line(at_line), value(thrown) {}
    ~JitThrow() = default;
};
