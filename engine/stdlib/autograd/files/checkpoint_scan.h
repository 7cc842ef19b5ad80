#pragma once
// Reading a checkpoint in one sequential pass. Without a dictionary the pass
// checks every field and the footer and adds up what a restore needs,
// creating nothing; with one it repeats every check and builds the tensors.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha256.h"
#include "stdlib/autograd/tensor_object.h"

class GCDict;
class GCTensor;

namespace ZevoStd {

struct CheckpointScanSummary {
    Sha256Digest digest{};
    uint64_t host_bytes = 0;    // host memory a restore needs
    uint64_t device_bytes = 0;  // device memory a restore to CUDA needs
    uint32_t tensor_count = 0;
    uint64_t file_size = 0;    // the file as opened
    int64_t modified_ns = 0;
    bool has_master_weights = false;
    bool has_cuda_optimizer_marker = false;
    bool has_float64_for_cuda = false;
};

// One record's checked contents, held between the scan and the build of a
// host restore so the file is read and digested once.
struct CheckpointStagedTensor {
    std::string name;
    std::vector<uint64_t> shape;
    std::vector<double> values, adam_m, adam_v, velocity;
    uint64_t host_bytes = 0;  // charged to the tensor when it is built
    uint64_t adam_step = 0;
    double beta1_power = 1.0, beta2_power = 1.0;
    TensorDType dtype = TensorDType::float64;
    bool requires_grad = false, adam = false, sgd = false;
};

// Every failure is "autograd_load_checkpoint(): ..." at line. With out, each
// new tensor is stored under its name and appended to created (when given)
// as soon as it exists, so the caller can empty it if a later record fails.
// Without out and to_cuda, staged (when given) receives every record as it
// would be built, for checkpoint_build_staged.
CheckpointScanSummary checkpoint_scan_file(const std::string& path, bool restore_optimizer, bool to_cuda,
                                           int32_t line, GCDict* out, std::vector<GCTensor*>* created,
                                           std::vector<CheckpointStagedTensor>* staged = nullptr);

// Makes the staged records' tensors in file order, as the build pass would,
// moving their arrays in; each is appended to created as soon as it exists.
void checkpoint_build_staged(std::vector<CheckpointStagedTensor>& staged, GCDict* out,
                             std::vector<GCTensor*>& created, int32_t line);

// The float32 images of values. exact: each must widen back to the same
// double, sign included ("checkpoint f32 state is not stored exactly");
// otherwise each must be finite as float32 and, with non_negative, not
// below zero.
std::vector<float> checkpoint_pack_cuda_f32(std::string_view name, const std::vector<double>& values,
                                            bool non_negative, int32_t line, bool exact);

}  // namespace ZevoStd
