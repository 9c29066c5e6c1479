// Synthesised sound effects: short noise bursts and tones with simple envelopes.
#include "content/sounds.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int kRate = 22050;

// A clip of `seconds` whose sample i is f(t) shaped by an exponential decay of `decay`/s.
template <class F>
platform::AudioClipRef Synth(const char* name, float seconds, float decay, F f) {
    auto clip = std::make_shared<platform::AudioClip>();
    clip->name = name;
    clip->length = seconds;
    clip->sampleRate = kRate;
    int n = static_cast<int>(seconds * kRate);
    clip->samples.resize(static_cast<size_t>(n));
    uint32_t noise = 0x12345678u;
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / kRate;
        noise = noise * 1664525u + 1013904223u;
        float white = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
        float v = f(t, white) * std::exp(-decay * t);
        if (v > 1) v = 1;
        if (v < -1) v = -1;
        clip->samples[static_cast<size_t>(i)] = static_cast<int16_t>(v * 32000);
    }
    return clip;
}

constexpr float kTwoPi = 6.2831853f;

SoundBank Synthesize() {
    SoundBank b;
    b.swordHit = Synth("swordHit", 0.25f, 18, [](float t, float w) {
        return 0.5f * w + 0.5f * std::sin(kTwoPi * 2400 * t) * std::sin(kTwoPi * 3100 * t);
    });
    b.spearHit = Synth("spearHit", 0.2f, 22, [](float t, float w) { return 0.7f * w + 0.3f * std::sin(kTwoPi * 180 * t); });
    b.daggerHit = Synth("daggerHit", 0.15f, 30, [](float t, float w) { return 0.4f * w + 0.6f * std::sin(kTwoPi * 3600 * t); });
    b.arrowFire = Synth("arrowFire", 0.3f, 10, [](float t, float w) { return 0.6f * w * std::sin(kTwoPi * 40 * t); });
    b.deathA = Synth("deathA", 0.6f, 4, [](float t, float w) {
        return 0.6f * std::sin(kTwoPi * (220 - 120 * t) * t) + 0.1f * w;
    });
    b.deathB = Synth("deathB", 0.6f, 4, [](float t, float w) {
        return 0.6f * std::sin(kTwoPi * (160 - 80 * t) * t) + 0.1f * w;
    });
    // Thunder: low rumbling noise, the later ones longer and deeper.
    const char* thunderNames[4] = {"thunderA", "thunderB", "thunderC", "thunderD"};
    for (int i = 0; i < 4; ++i) {
        const float pitch = 55.0f - 8.0f * static_cast<float>(i);
        b.thunder[i] = Synth(thunderNames[i], 2.0f + 0.5f * static_cast<float>(i), 1.6f - 0.2f * static_cast<float>(i),
                             [pitch](float t, float w) { return 0.7f * w * (0.6f + 0.4f * std::sin(kTwoPi * pitch * t)); });
    }
    return b;
}

}  // namespace

SoundBank SoundBank::Make() {
    // The clips never change once made, so every engine of the process shares one set: a
    // scene built many times over (the battle lab's fights) synthesises them once.
    static const SoundBank bank = Synthesize();
    return bank;
}
