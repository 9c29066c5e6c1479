// Poses of the soldiers' limbs for a clip's motion at a normalised time: the renderer turns
// a limb about its shoulder or hip at draw time, so the game's transforms stay as they are.
// Pure maths, no GL: tests check that a blow is seen to land when the game books it.
#pragma once

#include <string_view>

#include "platform/scene/animation.h"
#include "platform/core/math.h"

namespace render {

enum class Limb { None, Body, ArmR, ArmL, LegL, LegR, HorseLegFront, HorseLegBack, Horse };

// The limb a part of a figure stands for, from its name (and, for a horse's legs, from where
// it stands: diagonal pairs swing together).
Limb LimbFromName(std::string_view name, platform::Vec3 localPosition);

// Turn of `limb` about its pivot (the top of the part: shoulder or hip) for `motion` at
// normalised time `t` (0..1; looping clips wrap before they get here).
platform::Quat LimbRotation(platform::Motion motion, float t, Limb limb);

// The whole figure's turn about its feet and its lift, for falling, spinning and bobbing.
struct RootPose {
    platform::Quat rotation;
    platform::Vec3 offset;
};
RootPose FigurePose(platform::Motion motion, float t);

// The figure's flinch for `secondsSinceHit` after a blow (negative: never hit): a short jolt
// back and down on top of `pose`, gone within kHitReaction seconds.
inline constexpr float kHitReaction = 0.3f;
RootPose WithHitReaction(RootPose pose, float secondsSinceHit);

// The normalised time of a cheer `seconds` into it (it loops every kCheerLength), each figure
// a little off its neighbours by where it stands, so that a crowd does not jump as one.
inline constexpr float kCheerLength = 0.7f;
float CheerTime(double seconds, platform::Vec3 at);

// The walk's stride: the soldiers walk at kWalkSpeed (world units a second) in a clip of
// kWalkLength seconds for two steps, drawn at kFieldScale. A foot on the ground moves back
// under the hip at that speed and its sole stays put; the hip drops as the legs spread so the
// planted foot keeps touching the ground.
inline constexpr float kWalkSpeed = 1.5f, kWalkLength = 0.8f, kFieldScale = 0.8f;
inline constexpr float kLegLength = 0.62f, kHorseLegLength = kLegLength;

// The normalised time of a clip that has run `time` seconds of `length`: looping clips wrap,
// the others hold at 1 once they are over.
float PoseTime(float time, float length, bool loops);

// Normalised times at which the game books a blow (melee and dagger) and looses an arrow; the
// poses are timed so that the swing meets its target and the string is let go right there.
inline constexpr float kStrikeImpact = 0.5f;
inline constexpr float kShotRelease = 0.3f;

}  // namespace render
