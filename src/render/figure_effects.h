// The looks of the fight's effects on a figure: flames while it burns, ice while it is frozen,
// a flash when it takes a blow, and the falling rock of a rock strike. Pure maths, no GL: the
// renderer turns the pieces into instances of its shared meshes (no extra passes, a few dozen
// triangles per piece), and tests check what is emitted for whom.
#pragma once

#include <vector>

#include "platform/scene/animation.h"
#include "platform/core/math.h"
#include "platform/media/shape.h"

namespace render {

struct EffectPiece {
    platform::Primitive primitive;
    platform::Mat4 model;  // world placement of the unit-sized primitive
    platform::Color color;
};

// Seconds a hit flash lasts, and the sparks and dust of the blow.
inline constexpr float kHitFlashSeconds = 0.2f;
inline constexpr float kHitSparkSeconds = 0.25f;
// Seconds the view shakes after each landing of a rock.
inline constexpr float kShakeSeconds = 0.35f;

// The effects on a figure standing at `feet` (its world position) with its world scale
// `scale`, at game time `time`: sparks and dust just after a blow, spikes of ice while frozen,
// tongues of fire flickering about it and smoke rising while it burns.
void FigureEffects(const platform::FigureLook& look, platform::Vec3 feet, platform::Vec3 scale, double time,
                   std::vector<EffectPiece>& out);

// The effects of what a figure does (its clip's motion, `clipTime` seconds in): dust behind a
// horse at the run, a glow of green motes about a healer.
void MotionEffects(platform::Motion motion, float clipTime, bool mounted, platform::Vec3 feet, platform::Vec3 scale,
                   double time, std::vector<EffectPiece>& out);

// How hard the view shakes `seconds` after a rock strike began: 1 just as the rock lands, 0
// once it has settled.
float RockShake(float seconds);

// A figure's own colour as its look shows it: icy while frozen, flashing light just after a
// blow, unchanged otherwise.
platform::Color FigureTint(const platform::FigureLook& look, platform::Color color);

// The falling rock of a strike centred on `at` (its ground point), `seconds` after the strike:
// it drops from the sky to land at the first impact (0.5 s), bounces and lands again at the
// second (2.5 s), with a ring of dust after each landing; gone a second later.
void RockStrike(platform::Vec3 at, float seconds, std::vector<EffectPiece>& out);

// Faint streaks behind flying arrows, made from where each arrow was drawn in the last fraction
// of a second. The positions are kept here, on the drawing side, from the shapes as they are
// drawn: nothing of a trail reaches the fight. Memory is fixed once made: a few past positions
// per arrow, for at most kMaxArrows arrows at a time (more fly without a trail).
class ArrowTrails {
public:
    static constexpr int kSamples = 4;             // past positions kept per arrow
    static constexpr float kSampleSeconds = 0.04f;  // game time between two of them
    static constexpr float kLifeSeconds = kSamples * kSampleSeconds;  // a trail's length in time
    static constexpr size_t kMaxArrows = 160;
    // Faster than any shot flies: a drawn arrow that moved further than this in a frame was a
    // spent shot fired again from a bow, and its old trail is dropped rather than drawn across.
    static constexpr float kMaxSpeed = 14.0f;

    ArrowTrails() { trails_.reserve(kMaxArrows); }
    // A new frame at game time `time` (a time earlier than the last one forgets every trail).
    void Begin(double time);
    // The arrow known by `key` (the object drawn) is at `at` in this frame.
    void Note(const void* key, platform::Vec3 at);
    // The streaks, as see-through quads turned toward `eye`: narrower and fainter the older the
    // stretch they stand for. Arrows not noted since Begin are forgotten.
    void Emit(platform::Vec3 eye, std::vector<EffectPiece>& out);
    size_t size() const { return trails_.size(); }

private:
    struct Trail {
        const void* key = nullptr;
        platform::Vec3 head{};                 // where the arrow is drawn now
        platform::Vec3 at[kSamples] = {};      // where it was, newest first
        double when[kSamples] = {};
        int count = 0;
        bool seen = false;
    };
    std::vector<Trail> trails_;
    size_t cursor_ = 0;  // arrows come in the same order frame after frame: where to look first
    double time_ = 0, last_ = 0;
};

}  // namespace render
