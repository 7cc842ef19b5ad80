// The one list of builtin modules, in registration order: where two modules
// register one name, the earlier one wins. A module defines its entry list,
// `NAME_builtin_entries()`, in its own file; a new one adds one line here,
// and only this file is rebuilt for it.

#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/named_entry.h"

// Holds the list of builtin modules once, as a macro that applies whatever macro it is given to
// each name. The code below expands it twice: first to declare one entry-list function per name,
// then to put the same functions' addresses into a constant array in the same order.
// builtin_modules() hands that array out as a span, and no entry list is called here. X(math), for
// example, becomes a declaration of math_builtin_entries() and then one pointer to it. Each row
// but the last needs its trailing backslash, and a line comment inside the list would swallow the
// rows after it.
#define ZEVO_BUILTIN_MODULES(X) \
    X(print)                     \
    X(conversion)                \
    X(type)                      \
    X(system)                    \
    X(math)                      \
    X(vector)                    \
    X(string)                    \
    X(string_layout)             \
    X(regex)                     \
    X(date)                      \
    X(json)                      \
    X(json_path)                 \
    X(schema)                    \
    X(cli)                       \
    X(encoding)                  \
    X(hash)                      \
    X(random)                    \
    X(array)                     \
    X(dict)                      \
    X(set)                       \
    X(stream)                    \
    X(test)                      \
    X(file)                      \
    X(path)                      \
    X(fs_query)                  \
    X(fs_change)                 \
    X(dir)                       \
    X(db)                        \
    X(csv)                       \
    X(ini)                       \
    X(template)                  \
    X(plugin)                    \
    X(command)                   \
    X(env)                       \
    X(url)                       \
    X(query)                     \
    X(http_request)              \
    X(http_simple)               \
    X(http_retry)                \
    X(status)                    \
    X(header)                    \
    X(content_type)              \
    X(cookie)                    \
    X(sse)                       \
    X(local_server)              \
    X(python)                    \
    X(ffi)                       \
    X(autograd_creation)         \
    X(autograd_inspection)       \
    X(autograd_arithmetic)       \
    X(autograd_activation)       \
    X(autograd_shape)            \
    X(autograd_loss)             \
    X(autograd_matmul)           \
    X(autograd_cross_entropy)    \
    X(autograd_embedding)        \
    X(autograd_layer_norm)       \
    X(autograd_causal_attention) \
    X(autograd_scaling)          \
    X(autograd_backward)         \
    X(autograd_gradient)         \
    X(autograd_optimizer)        \
    X(autograd_checkpoint_save)  \
    X(autograd_checkpoint_load)  \
    X(autograd_distributed)      \
    X(autograd_safetensors_save) \
    X(autograd_safetensors_load) \
    X(autograd_onnx_save)        \
    X(autograd_onnx_load)        \
    X(nn_model)                  \
    X(nn_inference)              \
    X(nn_training)               \
    X(nn_data)                   \
    X(tokenizer)                 \
    X(tokenizer_file)            \
    X(dataset_pack)              \
    X(dataset_loader)            \
    X(autograd_cuda)             \
    X(autograd_transfer)         \
    X(console_output)            \
    X(console_terminal)          \
    X(console_table)             \
    X(console_color)             \
    X(console_counter)           \
    X(log)                       \
    X(grid)                      \
    X(vec3)                      \
    X(mat4)                      \
    X(window)                    \
    X(input)                     \
    X(mesh)                      \
    X(camera)                    \
    X(media_frame)               \
    X(media_video)               \
    X(async_task)                \
    X(async_admin)               \
    X(async_await)               \
    X(async_scope)               \
    X(async_zevo)                \
    X(async_http)                \
    X(sleep)                     \
    X(tool)                      \
    X(tool_policy)               \
    X(llm_request)               \
    X(llm_transport)             \
    X(llm_response)              \
    X(llm_usage)                 \
    X(vector_search)             \
    X(rag)                       \
    X(nested_tensor)             \
    X(nested_reduction)

namespace ZevoStd {

// The ## pastes the row's name onto the suffix, so print gives print_builtin_entries. The
// semicolon is part of the macro, which is why the expansion below ends without one.
#define ZEVO_DECLARE_ENTRY_LIST(name) ZEVO_ENTRY_LIST std::span<const BuiltinEntry> name##_builtin_entries() noexcept;
// Stays outside the unnamed namespace: the functions are defined in other source files, and
// declaring them inside it would give them internal linkage, so they would no longer name those
// definitions. A row whose module defines no such function compiles here and fails at link time.
ZEVO_BUILTIN_MODULES(ZEVO_DECLARE_ENTRY_LIST)
#undef ZEVO_DECLARE_ENTRY_LIST

namespace {
// Only the function's name, with no call, so it decays to a pointer. The comma separates the rows,
// and the one left after the last row is legal in an initializer.
#define ZEVO_LIST_ENTRY_LIST(name) name##_builtin_entries,
// The array takes its length from the rows, so no count has to be kept in step. Being constexpr,
// it is filled at compile time and can be read at any point during start-up.
constexpr EntryListFn kModules[] = {ZEVO_BUILTIN_MODULES(ZEVO_LIST_ENTRY_LIST)};
#undef ZEVO_LIST_ENTRY_LIST
}  // namespace

// The span points at an array with static storage, so a caller may keep it for the whole run.
std::span<const EntryListFn> builtin_modules() noexcept { return kModules; }

}  // namespace ZevoStd
