/*
 * Holds a constant table that links each member name of the script module to the builtin behind
 * it, with a call form for the names to be shown. A lookup goes from the member name in the first
 * column to the builtin name in the second, and the builtin does the work. Several members may
 * share one builtin, so the second column is not unique, while the first has no duplicates.
 * Nothing here checks that a builtin of that name exists, so a renamed builtin has to be renamed
 * in its rows too.
 */
#pragma once
// The members of `llm` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// Rows with a call form come first; the rest leave the third field at its default. Every short
// name except rag_messages has a second row with the llm_ prefix that leads to the same builtin,
// so a new member normally needs two rows. For example tools, tool_schemas, llm_tools and
// llm_tool_schemas all reach llm_tools. Square brackets mark optional arguments: request_schema
// shows three required and three optional ones, matching the 3 to 6 its builtin accepts. to_array
// takes the length from the rows, so no count needs updating.
inline constexpr auto kLlm = std::to_array<ModuleMember>({
    {"message", "llm_message", "llm.message(role, content)"},
    {"messages", "llm_messages", "llm.messages(system_or_user, [user])"},
    {"rag_messages", "rag_messages", "llm.rag_messages(question, context, [system])"},
    {"request", "llm_request", "llm.request(model, messages, [temperature])"},
    {"request_json", "llm_request_json", "llm.request_json(model, messages, [temperature])"},
    {"response_schema", "llm_response_schema", "llm.response_schema(name, schema, [strict])"},
    {"request_schema", "llm_request_schema", "llm.request_schema(model, messages, schema, [temperature], [name], [strict])"},
    {"request_schema_json", "llm_request_schema_json", "llm.request_schema_json(model, messages, schema, [temperature], [name], [strict])"},
    {"tools", "llm_tools", "llm.tools([names])"},
    {"tool_schemas", "llm_tools", "llm.tool_schemas([names])"},
    {"request_tools", "llm_request_tools", "llm.request_tools(model, messages, tool_names, [temperature])"},
    {"request_tools_json", "llm_request_tools_json", "llm.request_tools_json(model, messages, tool_names, [temperature])"},
    {"request_tools_schema", "llm_request_tools_schema", "llm.request_tools_schema(model, messages, tool_names, schema, [temperature], [name], [strict])"},
    {"request_tools_schema_json", "llm_request_tools_schema_json", "llm.request_tools_schema_json(model, messages, tool_names, schema, [temperature], [name], [strict])"},
    {"extract_text", "llm_extract_text", "llm.extract_text(response)"},
    {"extract_json", "llm_extract_json", "llm.extract_json(response, [schema])"},
    {"usage", "llm_usage", "llm.usage(response)"},
    {"cost", "llm_cost", "llm.cost(response, pricing)"},
    {"budget", "llm_budget", "llm.budget(response, pricing, limit)"},
    {"tool_calls", "llm_tool_calls", "llm.tool_calls(response)"},
    {"tool_result", "llm_tool_result", "llm.tool_result(call_or_id, result)"},
    {"run_tools", "llm_run_tools", "llm.run_tools(response, policy)"},
    {"next_messages", "llm_next_messages", "llm.next_messages(messages, response, policy)"},
    {"next_request", "llm_next_request", "llm.next_request(model, messages, response, policy, tool_names, [temperature])"},
    {"next_request_json", "llm_next_request_json", "llm.next_request_json(model, messages, response, policy, tool_names, [temperature])"},
    {"next_schema_request", "llm_next_schema_request", "llm.next_schema_request(model, messages, response, policy, tool_names, schema, [temperature], [name], [strict])"},
    {"next_schema_request_json", "llm_next_schema_request_json", "llm.next_schema_request_json(model, messages, response, policy, tool_names, schema, [temperature], [name], [strict])"},
    {"stream_text", "llm_stream_text", "llm.stream_text(sse_or_chunks)"},
    {"chat", "llm_chat", "llm.chat(endpoint, api_key, model, messages, [temperature])"},
    {"chat_request", "llm_chat_request", "llm.chat_request(endpoint, api_key, request)"},
    {"llm_message", "llm_message"},
    {"llm_messages", "llm_messages"},
    {"llm_request", "llm_request"},
    {"llm_request_json", "llm_request_json"},
    {"llm_response_schema", "llm_response_schema"},
    {"llm_request_schema", "llm_request_schema"},
    {"llm_request_schema_json", "llm_request_schema_json"},
    {"llm_tools", "llm_tools"},
    {"llm_request_tools", "llm_request_tools"},
    {"llm_request_tools_json", "llm_request_tools_json"},
    {"llm_request_tools_schema", "llm_request_tools_schema"},
    {"llm_request_tools_schema_json", "llm_request_tools_schema_json"},
    {"llm_extract_text", "llm_extract_text"},
    {"llm_extract_json", "llm_extract_json"},
    {"llm_usage", "llm_usage"},
    {"llm_cost", "llm_cost"},
    {"llm_budget", "llm_budget"},
    {"llm_tool_calls", "llm_tool_calls"},
    {"llm_tool_result", "llm_tool_result"},
    {"llm_run_tools", "llm_run_tools"},
    {"llm_next_messages", "llm_next_messages"},
    {"llm_next_request", "llm_next_request"},
    {"llm_next_request_json", "llm_next_request_json"},
    {"llm_next_schema_request", "llm_next_schema_request"},
    {"llm_next_schema_request_json", "llm_next_schema_request_json"},
    {"llm_stream_text", "llm_stream_text"},
    {"llm_chat", "llm_chat"},
    {"llm_chat_request", "llm_chat_request"},
    {"llm_tool_schemas", "llm_tools"},
});

}  // namespace ZevoStd::members
