// The scene's drawing scale from the frame times.
#include "render/resolution_governor.h"

#include <algorithm>

namespace render {

float ResolutionGovernor::Next(double frameSeconds) {
    if (frameSeconds > budget_ * kLate) {
        // A late frame: a step down at once, two when it missed the budget outright.
        const float steps = frameSeconds > budget_ ? 2.0f : 1.0f;
        scale_ = std::max(kLowest, scale_ - steps * kStep);
        roomy_ = 0;
    } else if (frameSeconds < budget_ * kRoomy) {
        if (++roomy_ >= kRiseAfter) {
            scale_ = std::min(kFull, scale_ + kStep);
            roomy_ = 0;
        }
    } else {
        roomy_ = 0;  // on budget: stay
    }
    return scale_;
}

}  // namespace render
