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

// Each angle is worked out from t alone, with no state kept between calls, so any moment of a clip
// can be asked for in any order. Limbs a motion does not mention stay unturned.
Quat LimbRotation(Motion motion, float t, Limb limb) {
    // Zero at t = 0 and t = 1, so a looping clip closes without a jump.
    const float walk = std::sin(kTwoPi * t);
    switch (motion) {
        case Motion::Walk:
            switch (limb) {
                // An arm swings against the leg of its own side: at t = 0.25 LegL is at 32 and
                // ArmL at -28.
                case Limb::LegL: return Pitch(32 * walk);
                case Limb::LegR: return Pitch(-32 * walk);
                case Limb::ArmL: return Pitch(-28 * walk);
                case Limb::ArmR: return Pitch(20 * walk);
                case Limb::HorseLegFront: return Pitch(30 * walk);
                case Limb::HorseLegBack: return Pitch(-30 * walk);
                default: return Quat::Identity();
            }
        case Motion::Idle:
            switch (limb) {
                case Limb::ArmL: return Pitch(-4 * walk);
                case Limb::ArmR: return Pitch(-10 - 4 * walk);
                default: return Quat::Identity();
            }
        case Motion::Strike:
            if (limb == Limb::ArmR) return Pitch(StrikeAngle(t));
            // Rises by 0.3, holds -20 until 0.65 and is back at 0 when the clip ends.
            if (limb == Limb::ArmL) return Pitch(-20 * Smooth(0, 0.3f, t) * (1 - Smooth(0.65f, 1, t)));
            // Half a sine wave over the clip: 0 at both ends and the full 12 degrees at t = 0.5,
            // together with the impact.
            if (limb == Limb::Body) return Quat::AngleAxis(12 * std::sin(kTwoPi * 0.5f * t), Vec3::Right());
            return Quat::Identity();
        case Motion::Shoot: {
            // The bow arm comes up level and holds; the string hand draws back until the
            // release, then drops back to the quiver.
            const float aim = Smooth(0, 0.15f, t) * (1 - Smooth(0.75f, 1, t));
            if (limb == Limb::ArmR) return Pitch(-90 * aim);
            if (limb == Limb::ArmL) {
                // The sideways turn reaches -35 at kShotRelease and is gone 0.05 later, while aim
                // keeps both arms level until 0.75.
                float draw = Smooth(0.05f, kShotRelease, t);
                float after = Smooth(kShotRelease, kShotRelease + 0.05f, t);
                return Quat::AngleAxis(-35 * draw * (1 - after), Vec3::Up()) * Pitch(-90 * aim);
            }
            return Quat::Identity();
        }
        case Motion::Heal: {
            const float up = Smooth(0, 0.3f, t) * (1 - Smooth(0.8f, 1, t));
            // Two waves per clip, scaled by `up` below so that they fade in and out with the
            // raise. The arms get opposite signs: at t = 0.375 ArmR is at -160 and ArmL at -140.
            const float wave = 10 * std::sin(kTwoPi * 2 * t);
            if (limb == Limb::ArmR) return Pitch(-150 * up + wave * up);
            if (limb == Limb::ArmL) return Pitch(-150 * up - wave * up);
            return Quat::Identity();
        }
        case Motion::DeathA:
        case Motion::DeathB:
            // Nothing brings the arms back down, so the final pose lasts as long as t is held at
            // 1.
            if (limb == Limb::ArmR || limb == Limb::ArmL) return Pitch(-150 * Smooth(0, 0.5f, t));
            return Quat::Identity();
        case Motion::Spin:
            // The arms are merely held out here; the turning itself comes from FigurePose.
            if (limb == Limb::ArmR) return Quat::AngleAxis(-80, Vec3::Forward());
            if (limb == Limb::ArmL) return Quat::AngleAxis(80, Vec3::Forward());
            return Quat::Identity();
    }
    return Quat::Identity();
}

RootPose FigurePose(Motion motion, float t) {
    RootPose p{Quat::Identity(), Vec3{}};
    switch (motion) {
        // The absolute value gives two lifts per cycle, one per step, highest when the legs are
        // furthest apart.
        case Motion::Walk: p.offset.y = 0.05f * std::fabs(std::sin(kTwoPi * t)); break;
        case Motion::Idle: p.offset.y = 0.015f * std::sin(kTwoPi * t); break;
        case Motion::DeathA:  // falls on its back
            p.rotation = Quat::AngleAxis(-88 * Smooth(0, 0.6f, t), Vec3::Right());
            break;
        case Motion::DeathB:  // crumples to the side
            p.rotation = Quat::AngleAxis(86 * Smooth(0.1f, 0.7f, t), Vec3::Forward());
            p.offset.y = -0.05f * Smooth(0.1f, 0.7f, t);
            break;
        // A whole turn per clip, so t = 1 looks the same as t = 0.
        case Motion::Spin: p.rotation = Quat::AngleAxis(360 * t, Vec3::Up()); break;
        default: break;
    }
    return p;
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
