// Limb poses per motion, as piecewise smooth curves of the clip's normalised time.
#include "render/pose.h"

#include <algorithm>
#include <cmath>

namespace render {

using platform::Motion;
using platform::Quat;
using platform::Vec3;

namespace {

constexpr float kTwoPi = 6.2831853f;

// Eased step from 0 at a to 1 at b, flat at both ends so that joined pieces do not jerk. An empty
// or reversed range becomes a hard step, which also avoids dividing by zero.
float Smooth(float a, float b, float x) {
    if (b <= a) return x >= b ? 1.0f : 0.0f;
    float u = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return u * u * (3 - 2 * u);
}
float Lerp(float a, float b, float u) { return a + (b - a) * u; }

// Pitch about the limb's own x axis: negative swings a hanging limb forward (+z), -180 points
// it straight up.
Quat Pitch(float degrees) { return Quat::AngleAxis(degrees, Vec3::Right()); }

// A melee swing: raise behind the head, then cut down through the front so that the arm is
// level with the target at the impact time, then recover.
float StrikeAngle(float t) {
    // Neighbouring pieces share these angles, so the arm never jumps where one ends. At t = 0.4,
    // halfway from 0.3 to the impact at 0.5, it stands at -120.
    constexpr float raised = -160, impact = -80, follow = -35;
    if (t < 0.3f) return Lerp(0, raised, Smooth(0, 0.3f, t));
    if (t < kStrikeImpact) return Lerp(raised, impact, Smooth(0.3f, kStrikeImpact, t));
    if (t < 0.65f) return Lerp(impact, follow, Smooth(kStrikeImpact, 0.65f, t));
    return Lerp(follow, 0, Smooth(0.65f, 1.0f, t));
}

// The walk's two steps: 0 to 1 over the first quarter (the left foot comes forward), back to
// -1 by three quarters at an even pace (the left foot on the ground, moving back under the
// hip as fast as the soldier walks), then forward again. The right leg does the opposite.
float Stride(float t) {
    if (t < 0.25f) return 4 * t;
    if (t < 0.75f) return 2 - 4 * t;
    return 4 * t - 4;
}

// How far a foot reaches ahead of or behind the hip at the stride's ends, in the figure's units.
constexpr float kHalfStep = kWalkSpeed * kWalkLength * 0.25f / kFieldScale;

// The swing of a leg of `length` whose foot stands `reach` (-1..1 of a half step) ahead, in
// degrees of Pitch (negative: forward).
float LegAngle(float reach, float length) {
    return -std::asin(std::clamp(kHalfStep * reach / length, -1.0f, 1.0f)) * 57.29578f;
}

}  // namespace

Limb LimbFromName(std::string_view name, Vec3 localPosition) {
    if (name == "Body") return Limb::Body;
    if (name == "ArmR") return Limb::ArmR;
    if (name == "ArmL") return Limb::ArmL;
    if (name == "LegL") return Limb::LegL;
    if (name == "LegR") return Limb::LegR;
    if (name == "Horse") return Limb::Horse;
    // Legs whose x and z are both positive or both not count as Front, the other diagonal as Back.
    // A coordinate of exactly 0 counts as not positive.
    if (name == "HorseLeg") return (localPosition.x > 0) == (localPosition.z > 0) ? Limb::HorseLegFront : Limb::HorseLegBack;
    return Limb::None;
}

Quat LimbRotation(Motion motion, float t, Limb limb) {
    const float walk = std::sin(kTwoPi * t);
    switch (motion) {
        case Motion::Walk: {
            const float stride = Stride(t);
            switch (limb) {
                case Limb::LegL: return Pitch(LegAngle(stride, kLegLength));
                case Limb::LegR: return Pitch(LegAngle(-stride, kLegLength));
                case Limb::ArmL: return Pitch(26 * stride);
                case Limb::ArmR: return Pitch(-18 * stride);
                case Limb::HorseLegFront: return Pitch(LegAngle(stride, kHorseLegLength));
                case Limb::HorseLegBack: return Pitch(LegAngle(-stride, kHorseLegLength));
                case Limb::Body: return Pitch(-3);  // leaning into the walk
                default: return Quat::Identity();
            }
        }
        case Motion::Idle:
            // Breathing: the chest rises and the arms drift out and back, once a clip.
            switch (limb) {
                case Limb::ArmL: return Quat::AngleAxis(-3 - 3 * walk, Vec3::Forward()) * Pitch(-4 * walk);
                case Limb::ArmR: return Quat::AngleAxis(3 + 3 * walk, Vec3::Forward()) * Pitch(-10 - 4 * walk);
                case Limb::Body: return Pitch(1.2f * walk);
                default: return Quat::Identity();
            }
        case Motion::Cheer:
            // Both arms up, weapon high, waving in time with the hops.
            if (limb == Limb::ArmR) return Pitch(-165 + 15 * walk);
            if (limb == Limb::ArmL) return Quat::AngleAxis(20, Vec3::Forward()) * Pitch(-150 - 15 * walk);
            return Quat::Identity();
        case Motion::Strike:
            if (limb == Limb::ArmR) return Pitch(StrikeAngle(t));
            if (limb == Limb::ArmL) return Pitch(-20 * Smooth(0, 0.3f, t) * (1 - Smooth(0.65f, 1, t)));
            if (limb == Limb::Body) return Quat::AngleAxis(12 * std::sin(kTwoPi * 0.5f * t), Vec3::Right());
            return Quat::Identity();
        case Motion::Shoot: {
            // The bow arm comes up level and holds; the string hand draws back until the
            // release, then drops back to the quiver.
            const float aim = Smooth(0, 0.15f, t) * (1 - Smooth(0.75f, 1, t));
            if (limb == Limb::ArmR) return Pitch(-90 * aim);
            if (limb == Limb::ArmL) {
                float draw = Smooth(0.05f, kShotRelease, t);
                float after = Smooth(kShotRelease, kShotRelease + 0.05f, t);
                return Quat::AngleAxis(-35 * draw * (1 - after), Vec3::Up()) * Pitch(-90 * aim);
            }
            return Quat::Identity();
        }
        case Motion::Heal: {
            const float up = Smooth(0, 0.3f, t) * (1 - Smooth(0.8f, 1, t));
            const float wave = 10 * std::sin(kTwoPi * 2 * t);
            if (limb == Limb::ArmR) return Pitch(-150 * up + wave * up);
            if (limb == Limb::ArmL) return Pitch(-150 * up - wave * up);
            return Quat::Identity();
        }
        case Motion::DeathA:
        case Motion::DeathB:
            if (limb == Limb::ArmR || limb == Limb::ArmL) return Pitch(-150 * Smooth(0, 0.5f, t));
            return Quat::Identity();
        case Motion::Spin:
            if (limb == Limb::ArmR) return Quat::AngleAxis(-80, Vec3::Forward());
            if (limb == Limb::ArmL) return Quat::AngleAxis(80, Vec3::Forward());
            return Quat::Identity();
    }
    return Quat::Identity();
}

RootPose FigurePose(Motion motion, float t) {
    RootPose p{Quat::Identity(), Vec3{}};
    switch (motion) {
        case Motion::Walk: {
            // The hip drops as far as the spread legs lift the feet off the ground.
            const float reach = kHalfStep * std::fabs(Stride(t)) / kLegLength;
            p.offset.y = -kLegLength * (1 - std::sqrt(std::max(0.0f, 1 - reach * reach)));
            break;
        }
        case Motion::Idle: p.offset.y = 0.015f * std::sin(kTwoPi * t); break;
        case Motion::DeathA: {  // the knees give, then a fall on the back, a small bounce, and still
            const float fall = Smooth(0.12f, 0.62f, t);
            const float bounce = 5 * Smooth(0.62f, 0.72f, t) * (1 - Smooth(0.72f, 0.9f, t));
            p.rotation = Quat::AngleAxis(-88 * fall + bounce, Vec3::Right());
            p.offset.y = -0.1f * Smooth(0, 0.2f, t) * (1 - fall);
            break;
        }
        case Motion::DeathB: {  // crumples to the side with a half turn, and lies there
            const float fall = Smooth(0.1f, 0.7f, t);
            p.rotation = Quat::AngleAxis(30 * fall, Vec3::Up()) * Quat::AngleAxis(86 * fall, Vec3::Forward());
            p.offset.y = -0.05f * fall;
            break;
        }
        case Motion::Cheer: p.offset.y = 0.16f * std::max(0.0f, std::sin(kTwoPi * t)); break;
        case Motion::Spin: p.rotation = Quat::AngleAxis(360 * t, Vec3::Up()); break;
        default: break;
    }
    return p;
}

RootPose WithHitReaction(RootPose pose, float secondsSinceHit) {
    if (!(secondsSinceHit >= 0) || secondsSinceHit >= kHitReaction) return pose;
    const float k = std::sin(3.1415927f * secondsSinceHit / kHitReaction);
    pose.rotation = Quat::AngleAxis(-8 * k, Vec3::Right()) * pose.rotation;
    pose.offset.y -= 0.02f * k;
    return pose;
}

float CheerTime(double seconds, Vec3 at) {
    // A figure's own offset from where it stands, so neighbours hop out of step.
    const float offset = std::fabs(std::sin(at.x * 12.9898f + at.z * 78.233f));
    const double u = seconds / kCheerLength + offset;
    return static_cast<float>(u - std::floor(u));
}

float PoseTime(float time, float length, bool loops) {
    // Written as a negation so that a NaN length is caught along with zero and negative ones.
    if (!(length > 0)) return 0;
    float u = time / length;
    // Taking off the floor also wraps negative times: -0.25 becomes 0.75.
    if (loops) return u - std::floor(u);
    return std::clamp(u, 0.0f, 1.0f);
}

}  // namespace render
