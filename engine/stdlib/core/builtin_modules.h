#pragma once
// The per-module entry lists the registry is built from. Each builtin
// source file defines its own constexpr list and exposes it through one of
// these functions; modules_list.cpp names them all in one place.

#include <span>

#include "stdlib/core/registry.h"

// Start-up calls every entry function once, so they share a few adjacent
// pages instead of costing a page fault each across the whole program.
#define ZEVO_ENTRY_LIST [[gnu::section(".text.startup.zevo_entries")]]

namespace ZevoStd {

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> print_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> conversion_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> type_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> system_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> math_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> vector_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> string_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> string_layout_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> regex_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> date_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> json_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> json_path_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> schema_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> cli_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> encoding_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> hash_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> random_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> array_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> dict_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> set_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> stream_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> test_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> file_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> path_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> fs_query_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> fs_change_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> dir_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> db_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> csv_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> ini_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> template_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> plugin_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> command_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> env_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> url_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> query_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> http_request_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> http_simple_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> http_retry_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> status_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> header_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> content_type_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> cookie_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> sse_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> local_server_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> python_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> ffi_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_creation_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_inspection_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_arithmetic_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_activation_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_shape_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_loss_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_matmul_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_cross_entropy_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_embedding_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_layer_norm_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_causal_attention_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_scaling_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_backward_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_gradient_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_optimizer_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_checkpoint_save_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_checkpoint_load_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_distributed_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_safetensors_save_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_safetensors_load_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_onnx_save_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_onnx_load_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nn_model_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nn_inference_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nn_training_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nn_data_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> tokenizer_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> tokenizer_file_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> dataset_pack_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> dataset_loader_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_cuda_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> autograd_transfer_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> console_output_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> console_terminal_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> console_table_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> console_color_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> console_counter_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> log_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> grid_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> vec3_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> mat4_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> window_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> input_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> mesh_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> camera_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> media_frame_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> media_video_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_task_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_admin_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_await_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_scope_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_zevo_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> async_http_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> sleep_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> tool_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> tool_policy_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> llm_request_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> llm_transport_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> llm_response_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> llm_usage_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> vector_search_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> rag_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nested_tensor_builtin_entries() noexcept;
ZEVO_ENTRY_LIST std::span<const BuiltinEntry> nested_reduction_builtin_entries() noexcept;

using EntryListFn = std::span<const BuiltinEntry> (*)() noexcept;

// Every module's list, in registration order.
std::span<const EntryListFn> builtin_modules() noexcept;

}  // namespace ZevoStd
