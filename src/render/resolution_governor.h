// How finely the 3D view is drawn: a share of the window's pixels per side, lowered when
// frames keep running late (and kept lower only where that makes them cheaper) and raised
// again once they are back on budget. The UI is always drawn at the window's own resolution;
// only the scene is drawn smaller and scaled up. Pure CPU.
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
    // A step down is on trial: its first frames (after the switch itself, which makes a new
    // target) must cost clearly less than frames typically cost at the scale above, or the
    // scale goes back up and the lower ones wait the retry time before they are tried again.
    // Software GL can pay more for the copy up and its extra pass than it saves in pixels.
    // Both sides are medians, which a stall or the odd late frame hardly moves: the trial's
    // frames against the last ones at the scale above.
    static constexpr int kTrialSkip = 4;
    static constexpr int kTrial = 31;
    static constexpr int kRecent = 31;
    static constexpr double kPays = 0.9;

    explicit ResolutionGovernor(double budgetSeconds = 1.0 / 60) : budget_(budgetSeconds) {}

    // Takes the time the last frame took (its drawing and showing); returns the scale for the
    // next one.
    float Next(double frameSeconds);
    float scale() const { return kFull - static_cast<float>(level_) * kStep; }

private:
    void GoTo(int level);

    double budget_;
    int level_ = 0;   // steps below full
    int onBudget_ = 0;  // frames in a row not late
    bool late_ = false;  // the last frame was late
    long frame_ = 0;
    long lateAt_[kLevels] = {-kRetryAfter, -kRetryAfter, -kRetryAfter, -kRetryAfter, -kRetryAfter};
    // When a step down to each scale last failed its trial.
    long futileAt_[kLevels] = {-kRetryAfter, -kRetryAfter, -kRetryAfter, -kRetryAfter, -kRetryAfter};
    // The last frames at the current scale (a ring), and the step down on trial: from which
    // scale, what frames cost there, and the frames seen since.
    double recent_[kRecent] = {};
    int recentCount_ = 0, recentNext_ = 0;
    bool trial_ = false;
    int trialFrom_ = 0;
    double trialBefore_ = 0;
    int trialFrames_ = 0;
    double trialTimes_[kTrial] = {};
};

}  // namespace render
