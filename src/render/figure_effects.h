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

}  // namespace render
