#pragma once
// The heap object classes. Each is created only by GC::allocate (or by an
// inline builder that follows the same protocol, see gc.h) and freed only by
// the collector or GC::shutdown.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vm/dict_entries.h"
#include "vm/element_store.h"
#include "vm/gc_object.h"
#include "vm/small_value_vec.h"
#include "vm/value.h"

struct JitClassInfo;

// A text of at most this many bytes lives inside its object.
inline constexpr std::size_t kShortStringBytes = 15;

// The largest string (in bytes) that a builtin or method builds from a count
// or width the script passes. A larger result is refused with a script error
// before anything is allocated, never cut.
inline constexpr std::uint64_t kMaxBuiltStringBytes = std::uint64_t{1} << 31;

class GCString final : public GCObject {
public:
    explicit GCString(std::string text) : GCObject(GC_STRING), str(std::move(text)) {}
    // The text copied straight into place, no temporary string.
    GCString(const char* text, std::size_t size) : GCObject(GC_STRING), str(text, size) {}
    // Two texts joined in place.
    GCString(std::string_view left, std::string_view right) : GCObject(GC_STRING) {
        str.reserve(left.size() + right.size());
        str.append(left).append(right);
    }
    // A short text (size at most kShortStringBytes) from a buffer whose first
    // kShortStringBytes bytes may all be read: one fixed-size copy.
    struct Short {};
    GCString(Short, const char* buffer, std::size_t size)
        : GCObject(GC_STRING), str(buffer, kShortStringBytes) {
        str.erase(size);
    }
    void mark() override {}

    std::string str;
};

class GCArray final : public GCObject {
public:
    GCArray() : GCObject(GC_ARRAY) {}
    void mark() override;

    ArrayElements elements;
};

class GCDict final : public GCObject {
public:
    GCDict() : GCObject(GC_DICT) {}
    void mark() override;

    // Keys are plain strings, not heap objects. A dictionary holding the key
    // "__module" is a standard-module object.
    DictEntries entries;
};

class GCUpvalue;

class GCClosure final : public GCObject {
public:
    explicit GCClosure(std::string function_name)
        : GCObject(GC_CLOSURE), name(std::move(function_name)) {}
    void mark() override;

    std::string name;
    int32_t func_index = -1;  // function record in the running chunk
    std::vector<GCUpvalue*, ElementAllocator<GCUpvalue*>> upvalues;
};

class GCUpvalue final : public GCObject {
public:
    explicit GCUpvalue(Value* captured = nullptr) : GCObject(GC_UPVALUE), location(captured) {}
    void mark() override;

    // The captured register while open; null once closed. An open upvalue
    // keeps nothing alive itself: its register is a root of its own.
    Value* location;
    Value closed;  // nil while open
};

class GCInstance final : public GCObject {
public:
    // Instance without a class name (inline builders set name_ptr to their
    // class record's name and fill class_info).
    GCInstance() : GCObject(GC_INSTANCE) {}
    explicit GCInstance(std::string name)
        : GCObject(GC_INSTANCE), own_name(std::make_unique<std::string>(std::move(name))), name_ptr(own_name.get()) {}
    void mark() override;

    // The class name, or an empty string when the instance carries none.
    const std::string& type_name() const noexcept;

    // Only an instance without a class record owns its name; the others
    // point at their record's, which keeps the common instance small.
    std::unique_ptr<std::string> own_name;
    const std::string* name_ptr = nullptr;
    SmallValueVec fields;
    JitClassInfo* class_info = nullptr;
};
