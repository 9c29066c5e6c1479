// How much detail the 3D view spends triangles on, chosen from the frames' times: lowered when
// the frames of a fight keep running late, raised again once they run well within budget.
// Only the drawing reads it, never the game (a fight plays the same at either). Pure CPU.
#pragma once

#include <cstdint>

namespace render {

// Full: the shapes as they are. Reduced: plainer outlines for the same things (coarser meshes
// for the modelled parts and the round shapes, the parts' shadows cast by their boxes); every
// soldier, weapon, shadow, effect and piece of scenery still shows.
enum class Quality : uint8_t { Full, Reduced };

class QualityGovernor {
public:
    // The frames whose median is judged: a steady cost, which a stall or a shader's first use
    // hardly moves.
    static constexpr int kRecent = 30;
    static constexpr double kLate = 0.8;  // a median over this share of the budget steps down
    // A median under this share of the budget at reduced quality steps back up, after at least
    // kHold frames there: full quality then still fits with room to spare.
    static constexpr double kRoomy = 0.5;
    static constexpr int kHold = 600;
    // A step up that had to come down again within kHold frames makes the next wait four times
    // longer (up to kLongestHold), so a fight on the edge settles instead of swinging.
    static constexpr int kLongestHold = 9600;

    explicit QualityGovernor(double budgetSeconds = 1.0 / 60) : budget_(budgetSeconds) {}

    // Takes the time the last frame took (its drawing and showing); returns the quality for the
    // next one.
    Quality Next(double frameSeconds);
    Quality quality() const { return quality_; }

private:
    void GoTo(Quality q);

    double budget_;
    Quality quality_ = Quality::Full;
    double recent_[kRecent] = {};
    int recentCount_ = 0, recentNext_ = 0;
    long frame_ = 0, since_ = 0;  // frames seen, and the frame the quality last changed
    int hold_ = kHold;
    bool rose_ = false;  // the last change was a step up
};

}  // namespace render
