// Frame time bookkeeping.
#include "platform/core/time.h"

#include <algorithm>

namespace platform {

// Limits the real frame time before scaling it: a 2 s stall at scale 0.5 adds 1/3 s unscaled and
// 1/6 s scaled.
void Time::BeginFrame(float unscaledSeconds) {
    unscaledDeltaTime_ = std::clamp(unscaledSeconds, 0.0f, kMaximumDeltaTime);
    deltaTime_ = unscaledDeltaTime_ * timeScale_;
    time_ += deltaTime_;
    unscaledTime_ += unscaledDeltaTime_;
    ++frameCount_;
}

}  // namespace platform
