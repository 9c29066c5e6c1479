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

namespace {

// Sparks and a puff of dust for a blow just taken, from the struck body outward.
void HitSparks(const platform::FigureLook& look, Vec3 feet, float s, std::vector<EffectPiece>& out) {
    if (look.secondsSinceHit < 0 || look.secondsSinceHit >= kHitSparkSeconds) return;
    const float u = look.secondsSinceHit / kHitSparkSeconds;  // 0 at the blow, 1 when gone
    const float seed = feet.x * 3.1f + feet.z * 1.3f;
    for (int i = 0; i < 5; ++i) {
        // Outward from the chest and falling a little, never far: the sparks stay within the
        // figure's outline, which is what the window test measures.
        const float a = seed + 1.26f * i, drop = 0.3f + 0.2f * std::sin(seed * 2 + i);
        const float reach = (0.2f + 0.3f * u) * s, size = 0.11f * (1 - u) * s;
        const Vec3 at{feet.x + std::cos(a) * reach, feet.y + (1.0f - drop * u) * s, feet.z + std::sin(a) * reach};
        out.push_back({Primitive::Box, Mat4::TRS(at, Quat::AngleAxis(a * 57.3f, Vec3{1, 1, 0}), {size, size, size}),
                       i % 2 ? Color{1.0f, 0.9f, 0.45f, 1} : Color{1.0f, 0.98f, 0.85f, 1}});
    }
    const float puff = (0.35f + 0.35f * u) * s;
    out.push_back({Primitive::Sphere, Mat4::TRS({feet.x, feet.y + 0.08f * s, feet.z}, Quat::Identity(), {puff, puff * 0.35f, puff}),
                   {0.66f, 0.6f, 0.5f, 1}});
}

// Spikes of ice about the feet of a frozen figure.
void IceSpikes(Vec3 feet, float s, std::vector<EffectPiece>& out) {
    const float seed = feet.x * 1.1f + feet.z * 2.9f;
    for (int i = 0; i < 6; ++i) {
        const float a = seed + 1.047f * i, h = (0.7f + 0.35f * std::sin(seed + 2.0f * i)) * s;
        const Vec3 at{feet.x + std::cos(a) * 0.55f * s, feet.y + h * 0.45f, feet.z + std::sin(a) * 0.55f * s};
        out.push_back({Primitive::Cone,
                       Mat4::TRS(at, Quat::AngleAxis(18, Vec3{std::sin(a), 0, -std::cos(a)}), {0.28f * s, h, 0.28f * s}),
                       i % 2 ? Color{0.75f, 0.92f, 1.0f, 1} : Color{0.55f, 0.8f, 0.98f, 1}});
    }
}

// Smoke rising from the flames: puffs that grow, drift and darken as they climb, one after
// another.
void Smoke(Vec3 feet, float s, double time, std::vector<EffectPiece>& out) {
    const float seed = feet.x * 0.7f + feet.z * 1.9f;
    for (int i = 0; i < 3; ++i) {
        const float u = static_cast<float>(std::fmod(time * 0.7 + i / 3.0 + seed * 0.1, 1.0));
        const float size = (0.5f + 0.9f * u) * s, grey = 0.45f - 0.15f * u;
        const Vec3 at{feet.x + 0.3f * std::sin(seed + 3 * u + i) * s, feet.y + (2.3f + 2.2f * u) * s, feet.z + 0.4f * u * s};
        out.push_back({Primitive::Sphere, Mat4::TRS(at, Quat::Identity(), {size, size * 0.8f, size}), {grey, grey, grey, 1}});
    }
}

}  // namespace

void FigureEffects(const platform::FigureLook& look, Vec3 feet, Vec3 scale, double time,
                   std::vector<EffectPiece>& out) {
    const float size = std::max(std::fabs(scale.y), 0.1f);
    HitSparks(look, feet, size, out);
    if (look.frozen) IceSpikes(feet, size, out);
    if (!look.burning) return;
    Smoke(feet, size, time, out);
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
    // Clods thrown up by the landing, falling back within half a second.
    for (float landing : {kRockFirst, kRockSecond}) {
        const float d = seconds - landing;
        if (d < 0 || d > 0.5f) continue;
        for (int i = 0; i < 6; ++i) {
            const float a = 1.05f * i + landing, out_ = 1.2f + 5.0f * d, up = 6.0f * d - 12.0f * d * d + 0.2f;
            out.push_back({Primitive::Box,
                           Mat4::TRS({at.x + std::cos(a) * out_, at.y + std::max(up, 0.1f), at.z + std::sin(a) * out_},
                                     Quat::AngleAxis(400 * d + 60 * i, Vec3{1, 0.3f, 0}), {0.3f, 0.22f, 0.26f}),
                           {0.45f, 0.36f, 0.26f, 1}});
        }
    }
    // Dust: a flat ring spreading for 0.6 s after each landing.
    for (float landing : {kRockFirst, kRockSecond}) {
        const float d = seconds - landing;
        if (d < 0 || d > 0.6f) continue;
        const float r = 1.5f + 6.0f * d;
        out.push_back({Primitive::Cylinder, Mat4::TRS({at.x, at.y + 0.08f, at.z}, Quat::Identity(), {r, 0.12f, r}),
                       {0.72f, 0.64f, 0.52f, 1}});
        // And a billow of it, rising and thinning out.
        const float b = 2.0f + 4.0f * d;
        out.push_back({Primitive::Sphere, Mat4::TRS({at.x, at.y + 0.4f + 1.2f * d, at.z}, Quat::Identity(), {b, b * 0.45f * (1 - d), b}),
                       {0.78f, 0.7f, 0.58f, 1}});
    }
}

float RockShake(float seconds) {
    float shake = 0;
    for (float landing : {kRockFirst, kRockSecond}) {
        const float d = seconds - landing;
        if (d >= 0 && d < kShakeSeconds) shake = std::max(shake, (landing == kRockFirst ? 1.0f : 0.6f) * (1 - d / kShakeSeconds));
    }
    return shake;
}

void MotionEffects(platform::Motion motion, float clipTime, bool mounted, Vec3 feet, Vec3 scale, double time,
                   std::vector<EffectPiece>& out) {
    const float s = std::max(std::fabs(scale.y), 0.1f);
    if (mounted && motion == platform::Motion::Walk) {
        // Dust kicked up behind a running horse: puffs born at the hooves, growing as they fade.
        const float seed = feet.x * 2.3f + feet.z * 0.9f;
        for (int i = 0; i < 3; ++i) {
            const float u = static_cast<float>(std::fmod(time * 2.2 + i / 3.0 + seed * 0.05, 1.0));
            const float size = (0.35f + 0.8f * u) * s;
            out.push_back({Primitive::Sphere,
                           Mat4::TRS({feet.x + 0.4f * std::sin(seed + 2.1f * i) * s, feet.y + 0.15f * s + 0.3f * u * s,
                                      feet.z + 0.4f * std::cos(seed + 1.7f * i) * s},
                                     Quat::Identity(), {size, size * 0.55f, size}),
                           {0.7f, 0.63f, 0.5f, 1}});
        }
    }
    if (motion == platform::Motion::Heal) {
        // A glow of the healing spell: green motes circling up about the caster.
        for (int i = 0; i < 6; ++i) {
            const float u = std::fmod(clipTime * 1.5f + i / 6.0f, 1.0f);
            const float a = 6.2832f * (i / 6.0f + 0.5f * u);
            const float size = 0.16f * (1 - 0.5f * u) * s;
            out.push_back({Primitive::Sphere,
                           Mat4::TRS({feet.x + std::cos(a) * 0.7f * s, feet.y + (0.3f + 1.3f * u) * s, feet.z + std::sin(a) * 0.7f * s},
                                     Quat::Identity(), {size, size, size}),
                           {0.55f, 1.0f, 0.55f, 1}});
        }
    }
}

void ArrowTrails::Begin(double time) {
    if (time < time_) trails_.clear();
    last_ = time_;
    time_ = time;
    cursor_ = 0;
}

void ArrowTrails::Note(const void* key, Vec3 at) {
    Trail* t = nullptr;
    if (cursor_ < trails_.size() && trails_[cursor_].key == key) {
        t = &trails_[cursor_];
    } else {
        for (Trail& candidate : trails_)
            if (candidate.key == key) t = &candidate;
    }
    if (!t) {
        if (trails_.size() >= kMaxArrows) return;
        trails_.push_back({});
        t = &trails_.back();
        t->key = key;
        t->head = at;
    }
    cursor_ = static_cast<size_t>(t - trails_.data()) + 1;
    const float reach = kMaxSpeed * static_cast<float>(time_ - last_) + 0.5f;
    if (platform::Distance(at, t->head) > reach) t->count = 0;
    t->head = at;
    t->seen = true;
    if (t->count > 0 && time_ - t->when[0] < kSampleSeconds) return;
    for (int k = kSamples - 1; k > 0; --k) {
        t->at[k] = t->at[k - 1];
        t->when[k] = t->when[k - 1];
    }
    t->at[0] = at;
    t->when[0] = time_;
    t->count = std::min(t->count + 1, kSamples);
}

void ArrowTrails::Emit(Vec3 eye, std::vector<EffectPiece>& out) {
    trails_.erase(std::remove_if(trails_.begin(), trails_.end(), [](const Trail& t) { return !t.seen; }), trails_.end());
    // Kept above the ground: a see-through quad reaching below it would make the renderer draw
    // the ground itself instead of clearing to its colour.
    auto lift = [](Vec3 p) { return Vec3{p.x, std::max(p.y, 0.15f), p.z}; };
    for (Trail& t : trails_) {
        t.seen = false;
        Vec3 from = lift(t.head);
        for (int k = 0; k < t.count; ++k) {
            const float age = static_cast<float>(time_ - t.when[k]);
            if (age >= kLifeSeconds) break;
            const Vec3 to = lift(t.at[k]);
            const Vec3 along = to - from;
            const float length = along.Length();
            if (length < 0.02f) continue;
            const Vec3 dir = along * (1.0f / length), mid = (from + to) * 0.5f;
            Vec3 side = platform::Cross(dir, eye - mid);
            if (side.Length() < 1e-4f) {
                from = to;
                continue;  // seen end on: nothing of it would show
            }
            Vec3 facing = platform::Cross(dir, side).Normalized();
            if (facing.y > 0) facing = facing * -1.0f;  // the quad's face looks along -z: lit from the sky's side
            const float fade = 1 - age / kLifeSeconds, width = 0.03f + 0.06f * fade;
            side = side.Normalized() * width;
            // The quad's unit square spread along the stretch and across it; paper-thin through
            // it, so that its box hugs the quad.
            Mat4 m = Mat4::Identity();
            const Vec3 cols[4] = {along, side, facing * 0.001f, mid};
            for (int c = 0; c < 4; ++c) {
                m.At(0, c) = cols[c].x;
                m.At(1, c) = cols[c].y;
                m.At(2, c) = cols[c].z;
            }
            out.push_back({Primitive::Quad, m, {1.0f, 0.97f, 0.88f, 0.5f * fade}});
            from = to;
        }
    }
}

}  // namespace render
