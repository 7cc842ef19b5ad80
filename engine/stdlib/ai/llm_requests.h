#pragma once
// Chat request documents for OpenAI-compatible services: messages, the
// request with its model and temperature, the function-tool descriptions of
// the agent tools, and the structured-output response format. The builders
// that later steps reuse are exposed here; a caller passes the name its
// errors should carry ("llm_request_tools", "llm_tools", ...).

#include "vm/value.h"

namespace ZevoStd {

Value b_llm_message(const char* self, const Value* args, int argc, int line);
Value b_llm_messages(const char* self, const Value* args, int argc, int line);
Value b_llm_request(const char* self, const Value* args, int argc, int line);
Value b_llm_request_tools(const char* self, const Value* args, int argc, int line);
Value b_llm_request_tools_schema(const char* self, const Value* args, int argc, int line);
Value b_llm_response_schema(const char* self, const Value* args, int argc, int line);
Value b_llm_tools(const char* self, const Value* args, int argc, int line);

// The chat request built from model, messages and, when given, the
// temperature value (checked by llm_request at its position 3).
Value llm_request_of(const Value& model, const Value& messages, const Value* temperature, int line);

}  // namespace ZevoStd
