// The OpenAL sound device: a small pool of sources, one buffer per clip uploaded on first use.
#pragma once

#include <memory>

#include "platform/runtime/audio.h"

namespace render {

// Opens the default sound device; null (after one information line in the log) when the
// machine has none, and the caller plays silently.
std::unique_ptr<platform::AudioDevice> OpenSoundDevice();

// Where the player hears from: the camera that shows the scene.
void SetListener(platform::AudioDevice& device, platform::Vec3 position, platform::Vec3 forward, platform::Vec3 up);

}  // namespace render
