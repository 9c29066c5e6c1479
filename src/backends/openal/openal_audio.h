// The OpenAL sound device: a small pool of sources, one buffer per clip uploaded on first use.
#pragma once

#include <memory>

#include "platform/media/audio.h"

namespace render {

// Opens the default sound device; null (after one information line in the log) when the
// machine has none, and the caller plays silently.
std::unique_ptr<platform::AudioDevice> OpenSoundDevice();

// The sound device of a window that opens the real one only once the window has shown its
// first frame (that frame needs no sound, and opening a device costs the start-up time): until
// `Open` plays go nowhere, and after it they go to the default device, or nowhere for good when
// the machine has none (after the one line in the log). The muted setting is kept across.
class LateSoundDevice final : public platform::AudioDevice {
public:
    // Opens the default device; later calls do nothing.
    void Open();
    bool opened() const { return opened_; }
    void Play(const platform::AudioClip& clip, float volume, platform::Vec3 position) override {
        if (device_) device_->Play(clip, volume, position);
    }
    platform::AudioDevice* device() const { return device_.get(); }

protected:
    void OnMutedChanged(bool muted) override {
        if (device_) device_->SetMuted(muted);
    }

private:
    std::unique_ptr<platform::AudioDevice> device_;
    bool opened_ = false;
};

// Where the player hears from: the camera that shows the scene.
void SetListener(platform::AudioDevice& device, platform::Vec3 position, platform::Vec3 forward, platform::Vec3 up);

}  // namespace render
