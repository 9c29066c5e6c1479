// The 3D view's detail from the frame times.
#include "render/quality_governor.h"

#include <algorithm>

namespace render {

void QualityGovernor::GoTo(Quality q) {
    rose_ = q == Quality::Full;
    quality_ = q;
    since_ = frame_;
    recentCount_ = recentNext_ = 0;  // the frames before the change cost what the old quality did
}

Quality QualityGovernor::Next(double frameSeconds) {
    ++frame_;
    recent_[recentNext_] = frameSeconds;
    recentNext_ = (recentNext_ + 1) % kRecent;
    recentCount_ = std::min(recentCount_ + 1, kRecent);
    if (recentCount_ < kRecent) return quality_;
    double sorted[kRecent];
    std::copy_n(recent_, kRecent, sorted);
    std::nth_element(sorted, sorted + kRecent / 2, sorted + kRecent);
    const double median = sorted[kRecent / 2];
    if (quality_ == Quality::Full && median > budget_ * kLate) {
        // Back down soon after a step up: full quality did not fit after all, so it waits longer.
        if (rose_ && frame_ - since_ < kHold) hold_ = std::min(kLongestHold, hold_ * 4);
        GoTo(Quality::Reduced);
    } else if (quality_ == Quality::Reduced && frame_ - since_ >= hold_ && median < budget_ * kRoomy) {
        GoTo(Quality::Full);
    }
    return quality_;
}

}  // namespace render
