// libzevo's entry points: the C ABI behind the embedding interface. Each
// instance is a JitVM with its own session chunk, compiled into entry by
// entry as the REPL does, so globals, functions and classes of one run stay
// usable in the next.
//
// Every instance shares the process-wide heap, and a collection marks only
// the running VM's roots. So whenever an instance is not running, its roots
// are kept in one rooted array ("parked"): another instance's run cannot
// free what this one holds.
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>

#include "bytecode/chunk.h"
#include "cli/messages.h"
#include "cli/session_compile.h"
#include "frontend/ast.h"
#include "frontend/parser.h"
#include "frontend/token.h"
#include "frontend/typecheck.h"
#include "stdlib/core/script_context.h"
#include "vm/error_origin.h"
#include "vm/gc.h"
#include "vm/jit_throw.h"
#include "vm/script_exit.h"
#include "vm/vm.h"
#include "zevo_engine_abi.h"

struct ZevoEngineInstance {
    JitVM vm;
    JitChunk program;
    // Global name to slot, for the names of program.global_names up to
    // `indexed` (the chunk's own index only finds by adding).
    std::unordered_map<std::string, std::size_t> slots;
    std::size_t indexed = 0;
    std::string error;
    std::string text;  // the last zevo_get_string result
    std::unique_ptr<GCNativeRoot> parked;
};

namespace {

constexpr int kFailed = 1;

// The heap, the registry and the script context are process-wide: one call
// at a time.
std::mutex& api_lock() {
    static std::mutex lock;
    return lock;
}

std::size_t live_instances = 0;

GCArray* parked_array(ZevoEngineInstance& in) {
    return in.parked ? static_cast<GCArray*>(in.parked->obj) : nullptr;
}

// Roots everything an idle VM holds: what JitVM::enumerate_roots marks once
// no frame is active.
void park(ZevoEngineInstance& in) {
    GCArray* array = GC::allocate<GCArray>();  // allocation never collects
    auto root = std::make_unique<GCNativeRoot>(array);
    auto keep = [array](const Value& v) {
        if (v.is_obj()) array->elements.push_back(v);
    };
    for (const Value& v : in.vm.globals) keep(v);
    for (const Value& v : in.program.constants) keep(v);
    for (const JitFuncInfo& fn : in.program.functions)
        for (const Value& v : fn.defaults) keep(v);
    for (const JitClassInfo& cls : in.program.classes) {
        for (const Value& v : cls.field_defaults) keep(v);
        for (const auto& method : cls.methods)
            for (const Value& v : method.second.defaults) keep(v);
    }
    for (const auto& cls : in.vm.classes)
        for (const Value& v : cls.second.field_defaults) keep(v);
    in.parked = std::move(root);
}

const Value* find_global(ZevoEngineInstance& in, const char* name) {
    const std::vector<std::string>& names = in.program.global_names;
    for (; in.indexed < names.size(); ++in.indexed) in.slots.emplace(names[in.indexed], in.indexed);
    const auto it = in.slots.find(name);
    if (it == in.slots.end()) return nullptr;
    const std::size_t slot = it->second;
    if (slot >= in.vm.globals.size() || !in.vm.global_defined[slot]) return nullptr;
    return &in.vm.globals[slot];
}

int set_global(ZevoEngineInstance* in, const char* name, Value value) {
    const auto slot = static_cast<std::size_t>(in->program.add_global(name));
    JitVM& vm = in->vm;
    if (vm.globals.size() <= slot) vm.globals.resize(slot + 1, Value::nil());
    if (vm.global_defined.size() <= slot) vm.global_defined.resize(slot + 1, 0);
    // Parked before it becomes reachable only from the globals.
    if (value.is_obj()) parked_array(*in)->elements.push_back(value);
    vm.globals[slot] = value;
    vm.global_defined[slot] = 1;
    return ZEVO_ENGINE_OK;
}

// Error texts are for a host's log: no colour escapes.
std::string plain(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            i += 2;
            while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
            continue;
        }
        out += text[i];
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string in_file(const SourceOriginPtr& origin) { return origin ? " (" + origin->name + ")" : std::string(); }

std::string runtime_error_text(const JitThrow& e) {
    SourceOriginPtr origin = std::move(zevo_uncaught_error_origin());
    zevo_uncaught_error_origin() = nullptr;
    std::string text = zevo::cli::localize_message("[Runtime Error] " + e.message);
    if (e.line > 0 && text.find("(line ") == std::string::npos) {
        const std::string file = origin ? origin->name + ", " : std::string();
        text += " (" + file + "line " + std::to_string(e.line) + ")";
    } else {
        text += in_file(origin);
    }
    return plain(text);
}

// Parse, check, compile and run one text; false with in.error set on
// failure.
bool run_source(ZevoEngineInstance& in, const std::string& source) {
    try {
        Parser parser;
        parser.allow_legacy = true;
        std::unique_ptr<ZevoBlock> root = parser.parse_source(source);
        std::ostringstream findings;
        // Globals of earlier runs and those the host set count as set.
        const int type_errors = run_typecheck(root.get(), true, findings, in.program.global_names);
        if (type_errors > 0) {
            in.error = plain(findings.str() + "[strict] " + std::to_string(type_errors) +
                             " type error(s) found. Execution stopped.");
            return false;
        }
        zevo::cli::compile_session_entry(in.program, root.get());
        in.vm.host_exception = false;
        in.vm.run(in.program);
        // The VM has reported it on standard error already.
        if (in.vm.host_exception) {
            in.error = "[Error] a C++ exception ended the run (reported on standard error)";
            return false;
        }
        return true;
    } catch (const LexError& e) {
        in.error = plain(zevo::cli::localize_message(e.what()) + in_file(e.origin));
    } catch (const ParseError& e) {
        in.error = plain(zevo::cli::localize_message(e.what()) + in_file(e.origin));
    } catch (const JitThrow& e) {
        in.error = runtime_error_text(e);
    } catch (const ScriptExit&) {
        return true;
    } catch (const std::exception& e) {
        in.error = std::string("[Internal Error] ") + e.what();
    }
    return false;
}

// ---- entry points ---------------------------------------------------------------------

ZevoEngineInstance* api_create() noexcept {
    try {
        std::lock_guard<std::mutex> lock(api_lock());
        // A script's `exit` ends its run, never the host.
        zevo_exit_unwinds() = true;
        auto in = std::make_unique<ZevoEngineInstance>();
        if (!in->vm.stack) return nullptr;
        park(*in);
        ++live_instances;
        return in.release();
    } catch (...) {
        return nullptr;
    }
}

void api_destroy(ZevoEngineInstance* in) noexcept {
    if (!in) return;
    std::lock_guard<std::mutex> lock(api_lock());
    delete in;
    --live_instances;
    // The instance's objects go now, not at some other instance's next
    // collection; the last instance takes the whole heap with it.
    try {
        if (live_instances == 0)
            GC::shutdown();
        else
            GC::run_gc(nullptr, nullptr);
    } catch (...) {
        // Left for the next collection.
    }
}

int api_set_number(ZevoEngineInstance* in, const char* name, double value) noexcept {
    if (!in || !name) return kFailed;
    try {
        std::lock_guard<std::mutex> lock(api_lock());
        return set_global(in, name, Value::number(value));
    } catch (...) {
        return kFailed;
    }
}

int api_set_bool(ZevoEngineInstance* in, const char* name, int value) noexcept {
    if (!in || !name) return kFailed;
    try {
        std::lock_guard<std::mutex> lock(api_lock());
        return set_global(in, name, Value::boolean(value != 0));
    } catch (...) {
        return kFailed;
    }
}

int api_set_string(ZevoEngineInstance* in, const char* name, const char* value) noexcept {
    if (!in || !name || !value) return kFailed;
    try {
        std::lock_guard<std::mutex> lock(api_lock());
        return set_global(in, name, Value::string(value));
    } catch (...) {
        return kFailed;
    }
}

int api_run(ZevoEngineInstance* in, const char* source) noexcept {
    if (!in) return kFailed;
    try {
        std::lock_guard<std::mutex> lock(api_lock());
        in->error.clear();
        if (!source) {
            in->error = "[Error] no source text";
            return kFailed;
        }
        // As a script file is read: \r\n becomes \n before lexing.
        std::string text;
        for (const char* p = source; *p; ++p)
            if (!(p[0] == '\r' && p[1] == '\n')) text += *p;
        ZevoStd::set_script_context("", {});
        const bool ok = run_source(*in, text);
        park(*in);
        return ok ? ZEVO_ENGINE_OK : kFailed;
    } catch (...) {
        try {
            in->error = "[Error] out of memory";
        } catch (...) {
        }
        return kFailed;
    }
}

const char* api_last_error(ZevoEngineInstance* in) noexcept {
    if (!in) return "";
    try {
        std::lock_guard<std::mutex> lock(api_lock());
        return in->error.c_str();
    } catch (...) {
        return "";
    }
}

int api_has(ZevoEngineInstance* in, const char* name) noexcept {
    if (!in || !name) return 0;
    try {
        std::lock_guard<std::mutex> lock(api_lock());
        return find_global(*in, name) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

double api_get_number(ZevoEngineInstance* in, const char* name) noexcept {
    if (!in || !name) return 0.0;
    try {
        std::lock_guard<std::mutex> lock(api_lock());
        const Value* v = find_global(*in, name);
        return v ? v->to_num() : 0.0;
    } catch (...) {
        return 0.0;
    }
}

const char* api_get_string(ZevoEngineInstance* in, const char* name) noexcept {
    if (!in) return "";
    try {
        std::lock_guard<std::mutex> lock(api_lock());
        in->text.clear();
        if (!name) return "";
        const Value* v = find_global(*in, name);
        if (v) in->text = v->to_str();
        return in->text.c_str();
    } catch (...) {
        in->text.clear();
        return "";
    }
}

constexpr ZevoEngineApi kApi = {
    ZEVO_ENGINE_ABI_VERSION, api_create,  api_destroy, api_set_number,   api_set_bool,     api_set_string,
    api_run,                 api_last_error, api_has,  api_get_number, api_get_string,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ZevoEngineApi* zevo_engine_api(void) { return &kApi; }
