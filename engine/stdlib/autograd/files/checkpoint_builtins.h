#pragma once
// The checkpoint builtins and the steps they are made of: the walk over a
// state dictionary into writer records, the check of a CPU tensor and its
// optimizer state, the load options, and the emptying of tensors that a
// failed load created.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "stdlib/autograd/files/checkpoint_format.h"
#include "vm/jit_throw.h"
#include "vm/value.h"

class GCTensor;

namespace ZevoStd {

Value b_autograd_save_checkpoint(const Value* args, int argc, int line);
Value b_autograd_load_checkpoint(const char* self, const Value* args, int argc, int line);

// The validated records of a state dictionary, sorted by the bytes of their
// names.
std::vector<CheckpointSaveTensor> checkpoint_collect_save_tensors(const Value& state_dict, bool optimizer,
                                                                  int32_t line);
// The state flags of a host tensor; adds its file payload to total.
uint8_t checkpoint_validate_tensor_for_save(std::string_view name, const GCTensor* tensor, bool optimizer,
                                            uint64_t& total, int32_t line);

// The options argument at index: restore-optimizer in the low byte, to-CUDA
// in the high byte.
uint16_t checkpoint_load_options(const char* name, const Value* args, int argc, int index, int32_t line);

// Empties every tensor of the list (memory charge returned) and clears it.
void checkpoint_discard_loaded_tensors(std::vector<GCTensor*>& tensors) noexcept;

// Runs load(created). On any failure the tensors it made are emptied first;
// a script error passes unchanged, a standard exception becomes "<name>():
// <what>" and anything else "<name>(): <unexpected>".
template <class Load>
Value checkpoint_load_all_or_nothing(const char* name, const char* unexpected, int32_t line, Load&& load) {
    std::vector<GCTensor*> created;
    try {
        return load(created);
    } catch (const JitThrow&) {
        checkpoint_discard_loaded_tensors(created);
        throw;
    } catch (const std::exception& e) {
        checkpoint_discard_loaded_tensors(created);
        throw JitThrow(std::string(name) + "(): " + e.what(), line);
    } catch (...) {
        checkpoint_discard_loaded_tensors(created);
        throw JitThrow(std::string(name) + "(): " + unexpected, line);
    }
}

}  // namespace ZevoStd
