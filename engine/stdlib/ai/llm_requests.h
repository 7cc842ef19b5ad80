#pragma once
// Chat request documents for OpenAI-compatible services: messages, the
// request with its model and temperature, the function-tool descriptions of
// the agent tools, and the structured-output response format. The builders
// that later steps reuse are exposed here so their errors keep their own
// names ("llm_request", "llm_tools", "llm_response_schema").

#include "vm/value.h"

namespace ZevoStd {

Value b_llm_message(const Value* args, int argc, int line);
Value b_llm_messages(const Value* args, int argc, int line);
Value b_llm_request(const Value* args, int argc, int line);
Value b_llm_request_tools(const Value* args, int argc, int line);
Value b_llm_request_tools_schema(const Value* args, int argc, int line);
Value b_llm_response_schema(const Value* args, int argc, int line);
Value b_llm_tools(const Value* args, int argc, int line);

// The chat request built from model, messages and, when given, the
// temperature value (checked by llm_request at its position 3).
Value llm_request_of(const Value& model, const Value& messages, const Value* temperature, int line);

}  // namespace ZevoStd
