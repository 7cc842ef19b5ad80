#pragma once
// The checks autograd_unscale_gradients makes on resident parameters once
// each one is known to be a valid device tensor: one loss scale shared by
// every scaled gradient, and a reciprocal that float32 can hold. Nothing
// here touches the device, so the whole decision is testable without one.

#include <cstdint>
#include <optional>
#include <vector>

namespace ZevoStd {

// What the checks read of one parameter.
struct AgUnscaleParameter {
    int32_t device = 0;            // of its device_data
    bool host_gradient = false;    // a CPU gradient is present
    float scale_record = 0.0f;     // device_grad_scale
    bool device_gradient = false;  // device_grad is present (and float32)
};

struct AgUnscaleDecision {
    float scale = 0.0f;               // the scale divided out, 0 when none
    float reciprocal = 0.0f;          // 1 / scale rounded to float32, when listed is not empty
    std::vector<std::size_t> listed;  // parameters whose gradients are divided, in list order
};

// Fed the parameters in list order, after each one's own leaf, residency
// and tensor checks, so the first failing parameter decides the message.
// Every refusal is "<name>(): ..." at line.
class AgUnscaleChecker {
public:
    // supplied: the caller's scale rounded to float32 (positive), if any.
    AgUnscaleChecker(const char* name, std::optional<float> supplied, int line);

    void add(const AgUnscaleParameter& parameter);
    // The decision once every parameter is in; an empty list of gradients
    // to divide is a valid answer.
    AgUnscaleDecision finish();

private:
    const char* name_;
    int line_;
    bool supplied_;
    std::optional<int32_t> device_;
    std::size_t index_ = 0;
    AgUnscaleDecision decision_;
};

}  // namespace ZevoStd
