// The looks of the fight's effects on a figure: flames while it burns, ice while it is frozen,
// a flash when it takes a blow, and the falling rock of a rock strike. Pure maths, no GL: the
// renderer turns the pieces into instances of its shared meshes (no extra passes, a few dozen
// triangles per piece), and tests check what is emitted for whom.
#pragma once

#include <vector>

#include "platform/runtime/math.h"
#include "platform/runtime/shape.h"

namespace render {

struct EffectPiece {
    platform::Primitive primitive;
    platform::Mat4 model;  // world placement of the unit-sized primitive
    platform::Color color;
};

// Seconds a hit flash lasts.
inline constexpr float kHitFlashSeconds = 0.2f;

// The flames of a burning figure standing at `feet` (its world position) with its world scale
// `scale`, at game time `time`: tongues of fire flickering about the figure. None for a figure
// that does not burn.
void FigureEffects(const platform::FigureLook& look, platform::Vec3 feet, platform::Vec3 scale, double time,
                   std::vector<EffectPiece>& out);

// A figure's own colour as its look shows it: icy while frozen, flashing light just after a
// blow, unchanged otherwise.
platform::Color FigureTint(const platform::FigureLook& look, platform::Color color);

// The falling rock of a strike centred on `at` (its ground point), `seconds` after the strike:
// it drops from the sky to land at the first impact (0.5 s), bounces and lands again at the
// second (2.5 s), with a ring of dust after each landing; gone a second later.
void RockStrike(platform::Vec3 at, float seconds, std::vector<EffectPiece>& out);

}  // namespace render
