#pragma once
// The device branch of autograd_sgd and autograd_adam: one transactional
// float32 step over resident parameters. Every new value goes into a fresh
// allocation, every check ORs into one status word, the word is read back
// once (four bytes), and the candidates are installed only when it is zero.
// Float16 and bfloat16 parameters are stepped through float32 master weights.

#include <cstdint>
#include <vector>

class GCTensor;

namespace ZevoStd {

struct AgCudaSgdSettings {
    double learning_rate = 0;
    double momentum = 0;
    double weight_decay = 0;
};

struct AgCudaAdamSettings {
    double learning_rate = 0;
    double beta1 = 0.9;
    double beta2 = 0.999;
    double epsilon = 1e-8;
    double weight_decay = 0;
};

// Whether the list takes the device branch: any resident parameter.
bool ag_cuda_any_resident(const std::vector<GCTensor*>& parameters) noexcept;

void ag_cuda_sgd_step(const std::vector<GCTensor*>& parameters, const AgCudaSgdSettings& settings, int line);
void ag_cuda_adam_step(const std::vector<GCTensor*>& parameters, const AgCudaAdamSettings& settings, int line);

// The 32-bit pattern of element 0 of a float32 status buffer, read with
// one four-byte download; a failure goes to ag_cuda_fail (name).
uint32_t ag_cuda_read_status_word(const char* name, uint64_t handle, int line);

}  // namespace ZevoStd
