// The VM's name operations: the module ones need no VM state and forward
// as they are; the suggestion candidates add the defined globals of the
// running chunk and the class names.
#include "stdlib/core/registry.h"
#include "vm/stdlib_names.h"
#include "vm/vm.h"

std::string JitVM::canonical_stdlib_module(std::string name) {
    return zevo_canonical_stdlib_module(std::move(name));
}

bool JitVM::is_stdlib_module(const std::string& name) { return zevo_is_stdlib_module(name); }

Value JitVM::make_stdlib_module(const std::string& name) { return zevo_make_stdlib_module(name); }

bool JitVM::is_stdlib_name(const std::string& name) const { return zevo_is_stdlib_name(name); }

std::vector<std::string> JitVM::known_runtime_names() const {
    std::vector<std::string> names;
    if (current_chunk) {
        const auto& global_names = current_chunk->global_names;
        for (std::size_t i = 0; i < global_names.size(); ++i)
            if (i < global_defined.size() && global_defined[i]) names.push_back(global_names[i]);
    }
    for (const auto& kv : classes) names.push_back(kv.first);
    zevo_append_builtin_candidates(names);
    return names;
}

std::string JitVM::format_undefined_function(const std::string& name) const {
    return zevo_format_undefined_function(name, known_runtime_names());
}

std::string JitVM::format_undefined_variable(const std::string& name, int /*line*/) const {
    return zevo_format_undefined_variable(name, known_runtime_names());
}
