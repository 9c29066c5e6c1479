// The game's sounds, made at start-up from simple synthesis so that no asset file is needed.
#pragma once

#include "platform/media/audio.h"

struct SoundBank {
    platform::AudioClipRef swordHit, spearHit, daggerHit, arrowFire, deathA, deathB;
    platform::AudioClipRef thunder[4];  // near to far: the storm picks one per flash

    // Every clip, made on first use and shared (read only) by every engine of the process;
    // deterministic (no random source involved).
    static SoundBank Make();
};
