// The scene's drawing scale from the frame times.
#include "render/resolution_governor.h"

#include <algorithm>

namespace render {

float ResolutionGovernor::Next(double frameSeconds) {
    ++frame_;
    if (frameSeconds > budget_ * kLate) {
        // A late frame after a late one: a step down, two when it missed the budget outright.
        // A lone late frame is a hitch (a shader's first use, the system), not a trend, and
        // drawing smaller would not have helped it.
        if (late_) {
            const int to = std::min(kLevels - 1, level_ + (frameSeconds > budget_ ? 2 : 1));
            for (int l = level_; l <= to; ++l) lateAt_[l] = frame_;  // a level passed over counts as late
            level_ = to;
        }
        late_ = true;
        onBudget_ = 0;
        return scale();
    }
    late_ = false;
    if (++onBudget_ >= kRiseAfter && level_ > 0 && frame_ - lateAt_[level_ - 1] >= kRetryAfter) {
        --level_;
        onBudget_ = 0;
    }
    return scale();
}

}  // namespace render
