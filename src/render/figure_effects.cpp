// Flames, ice, hit flashes and the falling rock as pieces of the renderer's primitives.
#include "render/figure_effects.h"

#include <algorithm>
#include <cmath>

namespace render {

using platform::Color;
using platform::Mat4;
using platform::Primitive;
using platform::Quat;
using platform::Vec3;

namespace {

Color Mix(Color a, Color b, float u) {
    return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u, a.a};
}

constexpr float kRockFirst = 0.5f, kRockSecond = 2.5f, kRockDrop = 14.0f, kRockSize = 1.6f;

}  // namespace

void FigureEffects(const platform::FigureLook& look, Vec3 feet, Vec3 scale, double time,
                   std::vector<EffectPiece>& out) {
    if (!look.burning) return;
    // Tongues around the figure, each with its own phase so that they never flicker together;
    // the phase also comes from where the figure stands, so neighbours differ too.
    const float s = std::max(std::fabs(scale.y), 0.1f);
    const float seed = feet.x * 1.7f + feet.z * 2.3f;
    struct Tongue {
        float angle, radius, height, width;
        Color color;
    };
    static constexpr Tongue kTongues[] = {
        {0, 0.30f, 2.4f, 0.50f, {1.0f, 0.42f, 0.05f, 1}},
        {120, 0.32f, 2.0f, 0.46f, {1.0f, 0.62f, 0.08f, 1}},
        {240, 0.28f, 2.2f, 0.48f, {1.0f, 0.30f, 0.04f, 1}},
        {60, 0.05f, 1.5f, 0.36f, {1.0f, 0.92f, 0.35f, 1}},  // the yellow core
    };
    int i = 0;
    for (const Tongue& t : kTongues) {
        const float phase = static_cast<float>(time) * (9.0f + 2.3f * i) + seed + 1.9f * i;
        const float flicker = 0.75f + 0.25f * std::sin(phase) + 0.1f * std::sin(2.7f * phase + 1.0f);
        const float sway = 8.0f * std::sin(0.6f * phase + i);
        const float a = (t.angle + 40.0f * static_cast<float>(time)) * 3.14159265f / 180.0f;
        const Vec3 base{feet.x + std::cos(a) * t.radius * s, feet.y, feet.z + std::sin(a) * t.radius * s};
        const float h = t.height * flicker * s, w = t.width * s;
        // The cone's unit mesh stands from -0.5 to 0.5: lift it so its base sits on the ground.
        const Mat4 model = Mat4::TRS(base, Quat::AngleAxis(sway, Vec3::Forward()), Vec3::One()) *
                           Mat4::TRS({0, h * 0.5f, 0}, Quat::Identity(), {w, h, w});
        out.push_back({Primitive::Cone, model, t.color});
        ++i;
    }
}

Color FigureTint(const platform::FigureLook& look, Color color) {
    if (look.frozen) color = Mix(color, {0.62f, 0.85f, 1.0f, 1}, 0.65f);
    if (look.secondsSinceHit >= 0 && look.secondsSinceHit < kHitFlashSeconds) {
        const float u = 1 - look.secondsSinceHit / kHitFlashSeconds;
        color = Mix(color, {1.0f, 0.95f, 0.85f, 1}, 0.75f * u);
    }
    return color;
}

void RockStrike(Vec3 at, float seconds, std::vector<EffectPiece>& out) {
    if (seconds < 0 || seconds > kRockSecond + 1.0f) return;
    // Height of the rock's centre above its resting place: a fall under gravity that lands at
    // the first impact, then a bounce timed to land at the second.
    float lift = 0;
    if (seconds < kRockFirst) {
        const float u = 1 - seconds / kRockFirst;
        lift = kRockDrop * u * u;
    } else if (seconds < kRockSecond) {
        const float u = (seconds - kRockFirst) / (kRockSecond - kRockFirst);
        lift = 4.0f * 3.0f * u * (1 - u);
    }
    const float spin = seconds * 140.0f;
    out.push_back({Primitive::Sphere,
                   Mat4::TRS({at.x, at.y + kRockSize * 0.45f + lift, at.z}, Quat::AngleAxis(spin, Vec3{1, 0, 0.4f}),
                             {kRockSize, kRockSize * 0.85f, kRockSize}),
                   {0.42f, 0.38f, 0.34f, 1}});
    // Dust: a flat ring spreading for 0.6 s after each landing.
    for (float landing : {kRockFirst, kRockSecond}) {
        const float d = seconds - landing;
        if (d < 0 || d > 0.6f) continue;
        const float r = 1.5f + 6.0f * d;
        out.push_back({Primitive::Cylinder, Mat4::TRS({at.x, at.y + 0.08f, at.z}, Quat::Identity(), {r, 0.12f, r}),
                       {0.72f, 0.64f, 0.52f, 1}});
    }
}

}  // namespace render
