#pragma once
// The device side of checkpoints: which state of a GPU-resident tensor a
// save stores, the host reservation for its staged copies, the download of
// values and float32 state into the writer's record, and the upload of
// stored state into new float32 device buffers on a restore.

#include <cstdint>
#include <string_view>
#include <vector>

#include "stdlib/autograd/files/checkpoint_format.h"
#include "stdlib/autograd/tensor_object.h"

namespace ZevoStd {

// The float64 arrays a record of these state flags takes, values included.
constexpr uint64_t checkpoint_record_arrays(uint8_t flags) noexcept {
    return 1 + ((flags & kCkptAdam) ? 2 : 0) + ((flags & kCkptSgd) ? 1 : 0) + ((flags & kCkptMaster) ? 1 : 0);
}

// The state flags of a resident tensor (0 or 9..15); adds its file payload
// to total.
uint8_t checkpoint_validate_cuda_tensor_for_save(std::string_view name, const GCTensor* tensor, bool optimizer,
                                                 uint64_t& total, int32_t line);

// An absent buffer, or a float32 one of the tensor's count on its device;
// else "<name>(): corrupted CUDA <buffer_name>".
void checkpoint_require_cuda_f32_state(std::string_view name, const GCTensor* tensor,
                                       const AgCudaAllocationRef& buffer, std::string_view buffer_name,
                                       int32_t line);

// The host bytes the staged copies of n elements with these flags take, or
// "autograd_save_checkpoint(): checkpoint size overflow".
uint64_t checkpoint_cuda_reservation_bytes(uint64_t n, uint8_t flags, int32_t line);

// Preflights and takes the record's reservation (giving back any it held).
void checkpoint_reserve_cuda_record(CheckpointSaveTensor& record, int32_t line);

// Downloads the values and flagged state into the record; the tensor is
// only read.
void checkpoint_stage_cuda_tensor(CheckpointSaveTensor& record, int32_t line);

// A new float32 device buffer holding values (converted as the not-exact
// modes of checkpoint_pack_cuda_f32); copy, when given, receives the floats.
AgCudaAllocationRef checkpoint_upload_cuda_f32(std::string_view name, const std::vector<double>& values,
                                               bool non_negative, int32_t line, std::vector<float>* copy = nullptr);

}  // namespace ZevoStd
