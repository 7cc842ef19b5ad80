// The one list of builtin modules. A new module adds its entry function
// here; nothing registers itself.

#include "stdlib/core/builtin_modules.h"

namespace ZevoStd {

namespace {
constexpr EntryListFn kModules[] = {
    print_builtin_entries,
    conversion_builtin_entries,
    type_builtin_entries,
    system_builtin_entries,
    math_builtin_entries,
    vector_builtin_entries,
    string_builtin_entries,
    string_layout_builtin_entries,
    regex_builtin_entries,
    date_builtin_entries,
    json_builtin_entries,
    json_path_builtin_entries,
    schema_builtin_entries,
    cli_builtin_entries,
    encoding_builtin_entries,
    hash_builtin_entries,
    random_builtin_entries,
    array_builtin_entries,
    dict_builtin_entries,
    set_builtin_entries,
    stream_builtin_entries,
    test_builtin_entries,
    file_builtin_entries,
    path_builtin_entries,
    fs_query_builtin_entries,
    fs_change_builtin_entries,
    dir_builtin_entries,
    db_builtin_entries,
    csv_builtin_entries,
    ini_builtin_entries,
    template_builtin_entries,
    plugin_builtin_entries,
    command_builtin_entries,
    env_builtin_entries,
    url_builtin_entries,
    query_builtin_entries,
    http_request_builtin_entries,
    http_simple_builtin_entries,
    http_retry_builtin_entries,
    status_builtin_entries,
    header_builtin_entries,
    content_type_builtin_entries,
    cookie_builtin_entries,
    sse_builtin_entries,
    autograd_creation_builtin_entries,
    autograd_inspection_builtin_entries,
    autograd_arithmetic_builtin_entries,
    autograd_activation_builtin_entries,
    autograd_shape_builtin_entries,
    autograd_loss_builtin_entries,
    console_output_builtin_entries,
    console_terminal_builtin_entries,
    console_table_builtin_entries,
    console_color_builtin_entries,
    console_counter_builtin_entries,
    log_builtin_entries,
};
}  // namespace

std::span<const EntryListFn> builtin_modules() noexcept { return kModules; }

}  // namespace ZevoStd
