// The audio source: the component that plays a clip through the engine's audio device.
#pragma once

#include "platform/core/audio_device.h"
#include "platform/core/math.h"
#include "platform/scene/component.h"

namespace platform {

class AudioSource final : public Cloneable<AudioSource, Component> {
public:
    AudioClipRef clip;
    float volume = 1;
    // Plays the current clip; nothing happens without one.
    void Play();
};

}  // namespace platform
