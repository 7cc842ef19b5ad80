#pragma once
// Helpers for calling builtins from tests: stream capture and a call that
// returns the JitThrow message.

#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vm/gc.h"
#include "stdlib/core/registry.h"
#include "vm/jit_throw.h"
#include "vm/value.h"

namespace builtin_test {

// Frees every heap object a test made.
class HeapTest : public ::testing::Test {
protected:
    void TearDown() override { GC::shutdown(); }
};

// Redirects a stream into a string for the helper's lifetime.
class CaptureStream {
public:
    explicit CaptureStream(std::ostream& stream) : stream_(stream), old_(stream.rdbuf(buf_.rdbuf())) {}
    ~CaptureStream() { stream_.rdbuf(old_); }
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;
    std::string text() const { return buf_.str(); }

private:
    std::ostringstream buf_;
    std::ostream& stream_;
    std::streambuf* old_;
};

// Redirects std::cout into a string for the helper's lifetime.
class CaptureOut : public CaptureStream {
public:
    CaptureOut() : CaptureStream(std::cout) {}
};

// Redirects std::cerr into a string for the helper's lifetime.
class CaptureErr : public CaptureStream {
public:
    CaptureErr() : CaptureStream(std::cerr) {}
};

// Feeds std::cin from a string for the helper's lifetime.
class FeedIn {
public:
    explicit FeedIn(std::string text) : buf_(std::move(text)), old_(std::cin.rdbuf(buf_.rdbuf())) {
        std::cin.clear();
    }
    ~FeedIn() {
        std::cin.rdbuf(old_);
        std::cin.clear();
    }

private:
    std::istringstream buf_;
    std::streambuf* old_;
};

inline Value call(const char* name, std::initializer_list<Value> args, int line = 1) {
    ZevoStd::BuiltinFn fn = ZevoStd::find_builtin(name);
    if (!fn) throw std::runtime_error(std::string("no builtin ") + name);
    std::vector<Value> v(args);
    return fn(v.data(), static_cast<int>(v.size()), line);
}

// The message of the JitThrow a call raises, or "" when it returns.
inline std::string error_of(const char* name, std::initializer_list<Value> args, int line = 1) {
    try {
        call(name, args, line);
    } catch (const JitThrow& e) {
        return e.message;
    }
    return "";
}

// The message of the JitThrow f raises, or "" when it returns.
template <class F>
std::string thrown_message(F f) {
    try {
        f();
    } catch (const JitThrow& e) {
        return e.message;
    }
    return "";
}

inline Value str(const char* s) { return Value(s); }
inline Value num(double d) { return Value::number(d); }

}  // namespace builtin_test
