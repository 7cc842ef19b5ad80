#pragma once
// autograd_save_safetensors and autograd_load_safetensors, and the walk over
// a state dictionary into the writer's records.

#include <cstdint>
#include <string>
#include <vector>

#include "stdlib/autograd/files/safetensors_format.h"
#include "vm/value.h"

namespace ZevoStd {

Value b_autograd_save_safetensors(const char* self, const Value* args, int argc, int line);
Value b_autograd_load_safetensors(const Value* args, int argc, int line);

// Every tensor of the dictionary checked (names, storage, finite values),
// sorted by the bytes of its name and given consecutive byte ranges; errors
// carry the name self.
std::vector<SafetensorsSaveRecord> safetensors_collect_save_records(const char* self, const Value& state_dict,
                                                                    int32_t line);

// The (path, [options]) arguments of a weight-file load: the path checked
// and as the OS takes it, and the one option, requires_grad (default false;
// nil options count as none).
struct WeightFileLoadArguments {
    std::string path;
    bool requires_grad = false;
};
WeightFileLoadArguments weight_file_load_arguments(const char* name, const Value* args, int argc, int line);

}  // namespace ZevoStd
