// The scene's drawing scale from the frame times.
#include "render/resolution_governor.h"

#include <algorithm>

namespace render {

namespace {

double Median(const double* values, int n) {
    double copy[64];
    n = std::min(n, 64);
    std::copy_n(values, n, copy);
    std::nth_element(copy, copy + n / 2, copy + n);
    return copy[n / 2];
}

}  // namespace

void ResolutionGovernor::GoTo(int level) {
    level_ = level;
    recentCount_ = recentNext_ = 0;
}

float ResolutionGovernor::Next(double frameSeconds) {
    ++frame_;
    recent_[recentNext_] = frameSeconds;
    recentNext_ = (recentNext_ + 1) % kRecent;
    recentCount_ = std::min(recentCount_ + 1, kRecent);

    if (trial_) {
        if (++trialFrames_ > kTrialSkip) trialTimes_[trialFrames_ - kTrialSkip - 1] = frameSeconds;
        if (trialFrames_ < kTrialSkip + kTrial) return scale();
        trial_ = false;
        if (!(Median(trialTimes_, kTrial) < trialBefore_ * kPays)) {
            // Drawing smaller did not pay: back up, and the scales below wait.
            for (int l = trialFrom_ + 1; l <= level_; ++l) futileAt_[l] = frame_;
            GoTo(trialFrom_);
            late_ = false;
            onBudget_ = 0;
            return scale();
        }
    }

    if (frameSeconds > budget_ * kLate) {
        // A late frame after a late one: a step down, two when it missed the budget outright.
        // A lone late frame is a hitch (a shader's first use, the system), not a trend, and
        // drawing smaller would not have helped it. A scale that lately did not pay is not
        // gone down to.
        if (late_) {
            int to = std::min(kLevels - 1, level_ + (frameSeconds > budget_ ? 2 : 1));
            for (int l = level_ + 1; l <= to; ++l)
                if (frame_ - futileAt_[l] < kRetryAfter) {
                    to = l - 1;
                    break;
                }
            if (to > level_) {
                for (int l = level_; l <= to; ++l) lateAt_[l] = frame_;  // a level passed over counts as late
                trial_ = true;
                trialFrom_ = level_;
                trialBefore_ = Median(recent_, recentCount_);
                trialFrames_ = 0;
                GoTo(to);
            }
        }
        late_ = true;
        onBudget_ = 0;
        return scale();
    }
    late_ = false;
    if (++onBudget_ >= kRiseAfter && level_ > 0 && frame_ - lateAt_[level_ - 1] >= kRetryAfter) {
        GoTo(level_ - 1);
        onBudget_ = 0;
    }
    return scale();
}

}  // namespace render
