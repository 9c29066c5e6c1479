// How finely the 3D view is drawn: a share of the window's pixels per side, lowered when
// frames keep running late and raised again once they are back on budget. The UI is always
// drawn at the window's own resolution; only the scene is drawn smaller and scaled up. Pure CPU.
#pragma once

namespace render {

class ResolutionGovernor {
public:
    static constexpr float kFull = 1.0f;
    static constexpr float kLowest = 0.5f;  // below half the picture turns to mush
    static constexpr float kStep = 0.125f;
    static constexpr int kLevels = 5;  // 1, 0.875, 0.75, 0.625, 0.5
    // Frames in a row on budget before the scale goes up a step: slow to rise, quick to fall,
    // so a steady fight settles instead of swinging every other frame.
    static constexpr int kRiseAfter = 90;
    // A scale that ran late is tried again only this many frames later: the scaled view costs
    // a copy up to the window, so a smaller scale is not always on budget by a wide margin,
    // and going straight back would swing between the two.
    static constexpr int kRetryAfter = 600;
    static constexpr float kLate = 0.85f;  // a frame over this share of the budget is late

    explicit ResolutionGovernor(double budgetSeconds = 1.0 / 60) : budget_(budgetSeconds) {}

    // Takes the time the last frame took (its drawing and showing); returns the scale for the
    // next one.
    float Next(double frameSeconds);
    float scale() const { return kFull - static_cast<float>(level_) * kStep; }

private:
    double budget_;
    int level_ = 0;   // steps below full
    int onBudget_ = 0;  // frames in a row not late
    bool late_ = false;  // the last frame was late
    long frame_ = 0;
    long lateAt_[kLevels] = {-kRetryAfter, -kRetryAfter, -kRetryAfter, -kRetryAfter, -kRetryAfter};
};

}  // namespace render
