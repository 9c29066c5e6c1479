// Lightning: a storm that flashes a bolt at random moments, each flash followed by one of four
// thunder sounds, sooner and louder the nearer the strike. All waits are game time.
#pragma once

#include "platform/media/audio.h"
#include "platform/scene/component.h"
#include "platform/scene/coroutine.h"

class Lightning final : public platform::Cloneable<Lightning> {
public:
    float offMin = 10;  // shortest pause between flashes, seconds
    float offMax = 60;
    platform::Ref<platform::AudioSource> ThunderAudioA, ThunderAudioB, ThunderAudioC, ThunderAudioD;
    platform::Ref<platform::GameObject> LightningBolt;
    float onMin = 0.25f;  // shortest flash
    float onMax = 2;

    int ThunderRND = 1;      // 1..4 for A..D; 0 once the pending thunder has played
    float ThunderVol = 0;
    float ThunderWait = 0;

    // Seconds from a flash to its thunder: 7 - 9 x volume (louder thunder follows sooner).
    static float ThunderDelay(float volume) { return 9 - volume * 3 * 3 - 2; }

    void Start() override;
    void VisitRefs(platform::RefVisitor& v) override;

private:
    platform::Task Storm();
    platform::Task Soundfx();
};
