/*
 * Decides which gradients to divide and by what factor, from plain records fed in one at a time.
 * add checks a record against the device and scale fixed so far and notes its position; finish,
 * called after the last add, turns the common scale into a float32 reciprocal.
 */
#include "stdlib/autograd/unscale_checks.h"

#include <cmath>

#include "stdlib/autograd/tensor_values.h"

namespace ZevoStd {

AgUnscaleChecker::AgUnscaleChecker(const char* name, std::optional<float> supplied, int line)
    : name_(name), line_(line), supplied_(supplied.has_value()) {
    // 0 means that no scale is known yet. It cannot clash with a real one, since add returns on a
    // zero record before comparing.
    decision_.scale = supplied.value_or(0.0f);
}

void AgUnscaleChecker::add(const AgUnscaleParameter& p) {
    // Advances for skipped parameters too, so listed holds positions in the caller's list: scales
    // 0, 8, 8 give 1 and 2.
    const std::size_t index = index_++;
    if (!device_) device_ = p.device;
    if (p.device != *device_) ag_fail(name_, "(): parameters span multiple CUDA devices", line_);
    if (p.host_gradient) ag_fail(name_, "(): CUDA parameter has a legacy host gradient", line_);
    const float s = p.scale_record;
    if (!std::isfinite(s) || s < 0 || (!p.device_gradient && s != 0)) {
        ag_fail(name_, "(): corrupted CUDA gradient scale", line_);
    }
    if (s == 0) return;  // no gradient, or a cleared one
    if (supplied_) {
        if (s != decision_.scale) {
            ag_fail(name_, "(): supplied scale does not match the persistent CUDA gradient scale", line_);
        }
    } else if (decision_.scale == 0) {
        decision_.scale = s;
    } else if (s != decision_.scale) {
        ag_fail(name_, "(): parameters contain gradients with different loss scales", line_);
    }
    decision_.listed.push_back(index);
}

AgUnscaleDecision AgUnscaleChecker::finish() {
    if (decision_.listed.empty()) return decision_;
    if (decision_.scale == 1.0f) ag_fail(name_, "(): gradients are already unscaled", line_);
    const double r = 1.0 / static_cast<double>(decision_.scale);
    const float rf = static_cast<float>(r);
    // A scale of 65536 gives 2^-16, which passes. A scale near 1e-40 gives about 1e40, finite as a
    // double but beyond float32, so both forms are tested.
    if (!std::isfinite(r) || !std::isfinite(rf) || !(rf > 0)) {
        ag_fail(name_, "(): reciprocal scale is not representable as positive CUDA float32", line_);
    }
    decision_.reciprocal = rf;
    return decision_;
}

}  // namespace ZevoStd
