// The full set of builtin names (builtin_names_fixture.h).
// The table fills up as builtin areas land, so these tests check that every
// registered key belongs to this list, that each further name shares its own
// name's function, and that nothing is registered twice. Areas that are
// complete are listed in kCompleteAreas and must be registered whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "stdlib/core/builtin_modules.h"
#include "stdlib/core/builtin_names_fixture.h"
#include "stdlib/core/registry.h"

namespace {

// Areas whose builtins have all landed: every own name listed here, and every
// further name of it, must be a key.
constexpr std::string_view kCompleteAreas[] = {
    "to_int", "to_float", "to_str", "to_bool", "Error", "timestamp", "os_name",
    "is_windows", "silent", "print", "print_n", "clock", "type", "input",
    // JSON, JSON Lines, paths and merge patch
    "json_parse", "json_try_parse", "json_stringify", "json_pretty",
    "jsonl_parse", "jsonl_stringify", "deserialize", "serialize", "pretty_json", "json_path",
    "dict_get_path", "json_has_path", "json_set_path", "json_delete_path", "json_merge_patch",
    "schema_validate", "schema_errors", "schema_to_json_schema",
    // math and vectors
    "sqrt", "sin", "cos", "tan", "floor", "ceil", "round", "abs", "sign", "pow",
    "clamp", "min", "max", "vec_add", "vec_dot", "vec_scale", "vec_norm",
    "vector_add", "vector_dot", "vector_scale", "vector_norm",
    // strings
    "split", "join", "trim", "upper", "lower", "startsWith", "endsWith", "indexOf",
    "substring", "replace", "string_lines", "string_words", "string_repeat",
    "string_pad_left", "string_pad_right", "text_chunks", "string_upper",
    "string_lower", "string_trim", "string_indexOf", "string_index_of",
    "string_startsWith", "string_starts_with", "string_endsWith", "string_ends_with",
    "string_substring", "string_replace", "text_chunk",
    // regular expressions
    "regex_match", "regex_replace", "regex_find_all", "regex_split", "regex_escape",
    "regex_capture", "regex_captures",
    // dates and times
    "datetime_now", "datetime_format", "datetime_utc_format", "datetime_parse",
    "datetime_parts", "datetime_add", "datetime_diff",
    // script context and command-line parsing
    "cli_parse", "argv", "argc", "script_name",
    // hex, Base64, hashing, HMAC, random numbers and UUIDs
    "hex_encode", "hex_decode", "base64_encode", "base64_decode", "base64_url_encode",
    "base64_url_decode", "sha256", "file_sha256", "hmac_sha256", "file_hmac_sha256",
    "constant_time_eq", "random", "random_seed", "random_int", "random_float", "random_bool",
    "random_choice", "random_shuffle", "random_bytes", "uuid_v4", "crypto_random_bytes",
    "crypto_random_hex",
    // arrays, value ordering, dictionaries, sets and streams
    "contains", "length", "slice", "sort", "reverse", "concat", "push", "pop", "array_sum",
    "array_avg", "array_min", "array_max", "array_unique", "array_flatten", "array_range",
    "array_chunk", "array_zip", "array_repeat", "clone", "pluck", "count_by", "group_by", "sort_by",
    "dict_keys", "dict_values", "dict_items", "dict_merge", "dict_pick", "dict_omit", "set_union",
    "set_intersection", "set_difference", "set_symmetric_difference", "set_is_subset",
    "set_is_superset", "stream_from", "stream_next", "stream_collect", "stream_take",
    "stream_batch", "stream_map", "stream_filter", "stream_window", "stream_skip", "stream_count",
    "stream_join", "stream_sum", "stream_avg", "stream_lines", "string_contains", "string_slice",
    "string_sub", "array_len", "array_length", "array_size", "string_len", "string_length",
    "string_size", "array_pluck", "array_count_by", "array_group_by", "array_sort_by",
    // test module
    "assert", "assert_eq", "assert_ne", "assert_contains", "assert_not_contains", "assert_match",
    "assert_type", "assert_len", "assert_between", "assert_approx", "check", "check_eq",
    "check_match", "test_summary", "test_report", "assert_neq",
    // file reading and writing
    "file_read", "file_write", "file_append", "file_lines", "file_read_bytes", "file_write_bytes",
    "file_read_json", "file_write_json", "read_file", "write_file", "append_file",
    // paths, file-system queries and changes, listing, walking and globbing
    "path_basename", "path_dirname", "path_ext", "path_stem", "path_normalize", "path_abs",
    "path_relative", "path_join", "path_separator", "cwd", "home_dir", "temp_dir",
    "file_exists", "file_is_dir", "file_is_file", "file_size", "file_info", "file_copy",
    "file_move", "file_delete", "file_remove_tree", "mkdir", "file_list", "file_walk", "file_glob",
    // JSON-file databases, CSV, INI and templates
    "db_set", "db_get", "db_has", "db_delete", "db_keys", "db_all", "db_insert", "db_find",
    "db_count", "db_update", "db_remove", "db_query", "csv_parse", "csv_stringify", "ini_parse",
    "ini_stringify", "template_render",
    // native plugins
    "plugin_load", "plugin_load_manifest", "plugin_call", "plugin_info", "plugin_unload",
    // running commands, PATH lookup and the environment
    "cmd_run", "cmd_run_checked", "cmd_quote", "cmd_join", "cmd_exists", "which", "env_get",
    "env_set", "env_require", "env_load",
    // URLs, query strings and forms, and the HTTP client
    "url_encode", "url_decode", "url_parse", "url_build", "query_build", "query_parse", "form_build",
    "form_parse", "http_get", "http_json", "http_post", "http_request", "http_request_full",
    "http_request_json", "http_request_json_checked", "http_request_retry", "http_request_retry_json",
    "http_request_retry_json_checked",
    // web text codecs
    "http_status_ok", "http_status_text", "http_status_retryable", "http_retry_after",
    "http_backoff_delays", "headers_get", "headers_has", "headers_merge", "headers_redact",
    "auth_basic", "auth_bearer", "http_content_type", "http_charset", "http_is_json",
    "cookie_parse", "cookie_build", "cookie_get", "sse_parse", "sse_data",
    // local HTTP servers
    "http_serve_static", "http_serve_routes", "http_server_url", "http_server_stop",
    // tensor creation and inspection
    "autograd_tensor", "autograd_parameter", "autograd_zeros", "autograd_ones", "autograd_randn",
    "autograd_data", "autograd_item", "autograd_shape", "autograd_dtype", "autograd_numel",
    "autograd_requires_grad", "autograd_storage_bytes", "autograd_set_requires_grad", "autograd_cast",
    // tensor arithmetic
    "autograd_add", "autograd_sub", "autograd_mul", "autograd_div", "autograd_neg",
    // activations and softmax
    "autograd_relu", "autograd_tanh", "autograd_sigmoid", "autograd_gelu", "autograd_softmax",
    // reductions, reshape and transpose
    "autograd_sum", "autograd_mean", "autograd_reshape", "autograd_transpose",
    // pairwise losses
    "autograd_mse", "autograd_bce", "autograd_bce_logits",
    // dense networks: construction, summary, save, load and the forward pass
    "nn_mlp", "nn_summary", "nn_save", "nn_load", "nn_forward", "nn_predict", "nn_classify",
    // training, evaluation and data preparation for dense networks
    "nn_train", "nn_evaluate", "nn_one_hot", "nn_fit_standardizer", "nn_standardize", "nn_split",
    // console output, tables, colours, counters, timers and logging
    "log_set_file", "log_set_json", "log_set_level", "log_get_level", "log_level", "log_event",
    "log_debug", "log_info", "log_warn", "log_error", "console_log", "console_write",
    "console_write_line", "console_info", "console_debug", "console_warn", "console_error",
    "console_exception", "console_raw", "console_flush", "console_json", "console_inspect",
    "console_hrtime", "console_beep", "console_clear", "console_assert", "console_time",
    "console_time_end", "console_time_log", "console_time_stamp", "console_count",
    "console_count_reset", "console_table", "console_dir", "console_dirxml", "console_trace",
    "console_group", "console_group_end", "console_profile", "console_profile_end",
    "console_style", "console_color", "console_strip_ansi", "console_set_color",
    "console_reset_color", "console_is_tty", "console_width", "console_height", "console_size",
    "console_status",
    // console text grid, 3-D vectors and matrices, meshes and camera
    "grid_init", "grid_set", "grid_draw", "grid_clear", "vec3", "vec3_add", "vec3_sub", "vec3_dot",
    "vec3_cross", "vec3_scale", "vec3_norm", "vec3_normalize", "vec3_distance", "vec3_neg",
    "vec3_lerp", "vec3_midpoint", "vec3_project", "vec3_reject", "vec3_reflect", "vec3_angle",
    "vec3_transform4", "mat4_identity", "mat4_translate", "mat4_scale", "mat4_rotate_y", "mat4_mul",
    "mesh_cube", "mesh_transform4", "mesh_bounds", "mesh_face_normals", "camera_project",
    // drawing window, keyboard and mouse
    "win_init", "win_clear", "win_line", "win_rect", "win_circle", "win_text", "win_update", "win_poll",
    "win_focus", "win_close", "key_down", "readkey", "readkey_timeout", "mouse_x", "mouse_y", "mouse_pos",
    "mouse_down",
    // frames and video to text
    "media_ffmpeg_available", "media_frame_to_text", "media_video_to_text", "media_video_text_frames",
    // background tasks, awaiting them and sleeping
    "async_cmd", "async_sleep", "async_status", "async_pending", "async_cancel", "async_cancelled",
    "async_forget", "async_cleanup", "async_configure", "async_limits", "async_await",
    "async_await_timeout", "async_all", "async_all_timeout", "async_any", "async_ready",
    "async_ready_all", "sleep_ms", "wait",
    // agent tools, their policy, approvals and audit log
    "tool_call", "tool_spec", "tool_validate", "tool_schema", "tool_allowed", "tool_call_policy", "tool_list",
    // chat requests, transport, responses and the tool-call loop, usage and cost
    "llm_message", "llm_messages", "llm_request", "llm_request_json", "llm_response_schema",
    "llm_request_schema", "llm_request_schema_json", "llm_tools", "llm_request_tools", "llm_request_tools_json",
    "llm_request_tools_schema", "llm_request_tools_schema_json", "llm_extract_text", "llm_extract_json",
    "llm_usage", "llm_cost", "llm_budget", "llm_tool_calls", "llm_tool_result", "llm_run_tools",
    "llm_next_messages", "llm_next_request", "llm_next_request_json", "llm_next_schema_request",
    "llm_next_schema_request_json", "llm_stream_text", "llm_chat", "llm_chat_request",
    // task scopes, asynchronous HTTP tasks and isolated sub-programs
    "async_scope_open", "async_scope_attach", "async_scope_cancel", "async_scope_status",
    "async_scope_close", "async_scope_join", "async_http_get", "async_http_request", "async_zevo",
    // vector search, retrieval-augmented prompts and nested-array tensors
    "vector_cosine", "vector_normalize", "vector_search", "rag_context", "rag_sources", "rag_prepare",
    "rag_messages", "tensor_shape", "tensor_zeros", "tensor_fill", "tensor_add", "tensor_mul", "tensor_clip",
    "tensor_flatten", "tensor_sum", "tensor_mean", "tensor_variance", "tensor_std", "tensor_min", "tensor_max",
    "tensor_argmin", "tensor_argmax", "tensor_zscore", "tensor_softmax", "tensor_transpose", "tensor_matmul",
    // the byte tokenizer, its file and packing text into token shards
    "tokenizer_byte", "tokenizer_encode", "tokenizer_decode", "tokenizer_info", "tokenizer_save",
    "tokenizer_load", "dataset_pack_text",
    // the dataset loader
    "dataset_open", "dataset_next", "dataset_reset", "dataset_close", "dataset_info",
};

using zevo_test::kFurtherNames;
using zevo_test::kOwnNames;

std::set<std::string_view> golden_names() { return zevo_test::golden_builtin_names(); }

TEST(RegistryNames, GoldenListHas662DistinctNames) {
    EXPECT_EQ(std::size(kOwnNames), 561u);
    EXPECT_EQ(std::size(kFurtherNames), 101u);
    std::set<std::string_view> all = golden_names();
    EXPECT_EQ(all.size(), 662u);
    auto it = all.begin();
    EXPECT_EQ(*it++, "Error");
    EXPECT_EQ(*it++, "abs");
    EXPECT_EQ(*it++, "append_file");
    std::set<std::string_view> own(std::begin(kOwnNames), std::end(kOwnNames));
    for (const auto& [further, target] : kFurtherNames) {
        EXPECT_TRUE(own.count(target)) << further << " -> " << target;
        EXPECT_FALSE(own.count(further)) << further;
    }
}

TEST(RegistryNames, NoNameIsRegisteredTwice) {
    std::set<std::string_view> seen;
    std::size_t entries = 0;
    for (auto module : ZevoStd::builtin_modules()) {
        for (const ZevoStd::BuiltinEntry& e : module()) {
            ++entries;
            EXPECT_TRUE(seen.insert(e.name).second) << "registered twice: " << e.name;
        }
    }
    EXPECT_EQ(ZevoStd::table().size(), entries);
}

TEST(RegistryNames, EveryKeyIsAGoldenName) {
    std::set<std::string_view> all = golden_names();
    for (const auto& [name, fn] : ZevoStd::table()) {
        EXPECT_TRUE(all.count(name)) << "not a builtin name: " << name;
        EXPECT_NE(fn, nullptr) << name;
    }
    EXPECT_LE(ZevoStd::table().size(), 662u);
}

TEST(RegistryNames, FurtherNamesShareTheirOwnNamesFunction) {
    const auto& table = ZevoStd::table();
    for (const auto& [further, own] : kFurtherNames) {
        auto alias = table.find(further);
        if (alias == table.end()) continue;  // its area has not landed yet
        auto target = table.find(own);
        ASSERT_NE(target, table.end()) << further << " registered without " << own;
        EXPECT_EQ(alias->second, target->second) << further;
    }
}

TEST(RegistryNames, CompleteAreasAreRegisteredWhole) {
    const auto& table = ZevoStd::table();
    std::set<std::string_view> complete(std::begin(kCompleteAreas), std::end(kCompleteAreas));
    for (std::string_view own : complete) EXPECT_TRUE(table.count(own)) << own;
    for (const auto& [further, own] : kFurtherNames) {
        if (complete.count(own)) {
            EXPECT_TRUE(table.count(further)) << further;
        }
    }
}

TEST(RegistryNames, VmOwnNamesAreNotKeys) {
    for (std::string_view name : {"exit", "len", "Print", "", "print "}) {
        EXPECT_FALSE(ZevoStd::table().count(name)) << name;
    }
}

}  // namespace
