// The audio device a backend provides, and the clips it plays: the headless device records
// what was played, the OpenAL one makes it heard. Audio sources (media/audio.h) play through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace platform {

// A sound asset. Samples are mono 16-bit at `sampleRate`; a clip may carry none (headless
// content only needs the name and length).
struct AudioClip {
    std::string name;
    float length = 0;  // seconds
    int sampleRate = 22050;
    std::vector<int16_t> samples;
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Starts playing `clip` at `volume` (0..1) from a source at `position`; a muted device
    // ignores the request.
    virtual void Play(const AudioClip& clip, float volume, Vec3 position) = 0;

    // Silences the whole device (and, where sounds are still playing, them too) or lets it be
    // heard again. Devices start unmuted.
    void SetMuted(bool muted) {
        muted_ = muted;
        OnMutedChanged(muted);
    }
    bool muted() const { return muted_; }

protected:
    // Where the device has a listener or output of its own, it follows the setting here.
    virtual void OnMutedChanged(bool muted) {}

private:
    bool muted_ = false;
};

// Plays nothing and remembers every request it would have played (headless runs and tests).
class NullAudioDevice final : public AudioDevice {
public:
    struct Played {
        std::string clip;
        float volume;
        Vec3 position;
    };
    // The record keeps the latest plays: when it is full the older half is let go, so that a
    // long run neither grows without end nor allocates while it plays.
    static constexpr size_t kKept = 1024;
    NullAudioDevice() { played_.reserve(kKept); }
    void Play(const AudioClip& clip, float volume, Vec3 position) override {
        if (muted()) return;
        if (played_.size() == kKept) played_.erase(played_.begin(), played_.begin() + kKept / 2);
        played_.push_back({clip.name, volume, position});
    }
    const std::vector<Played>& played() const { return played_; }
    void Clear() { played_.clear(); }

private:
    std::vector<Played> played_;
};

}  // namespace platform
