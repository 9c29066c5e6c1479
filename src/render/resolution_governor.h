// How finely the 3D view is drawn: a share of the window's pixels per side, lowered when
// frames run late and raised again once they have room to spare. The UI is always drawn at
// the window's own resolution; only the scene is drawn smaller and scaled up. Pure CPU.
#pragma once

namespace render {

class ResolutionGovernor {
public:
    static constexpr float kFull = 1.0f;
    static constexpr float kLowest = 0.5f;  // below half the picture turns to mush
    static constexpr float kStep = 0.125f;
    // Frames in a row under `kRoomy` of the budget before the scale goes up a step: slow to
    // rise, quick to fall, so a steady fight settles instead of swinging every other frame.
    static constexpr int kRiseAfter = 90;
    static constexpr float kLate = 0.85f;   // a frame over this share of the budget is late
    static constexpr float kRoomy = 0.55f;  // and one under this share leaves room

    explicit ResolutionGovernor(double budgetSeconds = 1.0 / 60) : budget_(budgetSeconds) {}

    // Takes the time the last frame took (its drawing and showing); returns the scale for the
    // next one.
    float Next(double frameSeconds);
    float scale() const { return scale_; }

private:
    double budget_;
    float scale_ = kFull;
    int roomy_ = 0;
};

}  // namespace render
