// OpenAL playback of the game's synthesised clips.
#include "backends/openal/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
// The library's extensions (OpenAL Soft's output limiter); the browser's OpenAL has none.
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "platform/core/log.h"

namespace render {

namespace {

class OpenAlDevice final : public platform::AudioDevice {
public:
    OpenAlDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
        alcMakeContextCurrent(context_);
        // Every sound is heard at its full volume; its position only pans it.
        alDistanceModel(AL_NONE);
        sources_.resize(kSources);
        alGenSources(kSources, sources_.data());
        shares_.assign(kSources, 0.0f);
    }
    ~OpenAlDevice() override {
        alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
        for (auto& [clip, buffer] : buffers_) alDeleteBuffers(1, &buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    void Play(const platform::AudioClip& clip, float volume, platform::Vec3 position) override {
        if (muted() || clip.samples.empty()) return;
        ALuint buffer = BufferFor(clip);
        const size_t slot = FreeSource();
        const ALuint source = sources_[slot];
        alSourceStop(source);
        shares_[slot] = 0;
        // The mix never clips: the loudest samples of every sound still playing, each at its
        // gain, add up to at most kHeadroom of full scale. A sound that does not fit is played
        // softer, and one with almost no room left is dropped (a melee's din hides it).
        float gain = (volume < 0 ? 0 : volume > 1 ? 1 : volume) * kLoudness;
        const float peak = peaks_[&clip];
        const float room = kHeadroom - Used();
        if (peak * gain > room) gain = room / peak;
        if (gain <= kLoudness * 0.05f) return;
        shares_[slot] = peak * gain;
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcef(source, AL_GAIN, gain);
        alSource3f(source, AL_POSITION, position.x, position.y, -position.z);
        alSourcePlay(source);
    }

    void Listen(platform::Vec3 p, platform::Vec3 f, platform::Vec3 u) {
        // The scene's axes are left-handed (x right, y up, z forward) and OpenAL's are
        // right-handed: every z is mirrored on the way in, so left and right stay put.
        const float orientation[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
        alListener3f(AL_POSITION, p.x, p.y, -p.z);
        alListenerfv(AL_ORIENTATION, orientation);
    }

protected:
    // The listener hears nothing while muted, so sounds already under way fall silent too.
    void OnMutedChanged(bool muted) override { alListenerf(AL_GAIN, muted ? 0.0f : 1.0f); }

private:
    static constexpr int kSources = 24;
    // The gain of a sound at full volume, and the share of full scale the whole mix may reach.
    static constexpr float kLoudness = 0.6f;
    static constexpr float kHeadroom = 0.8f;

    // The summed loudest samples of the sounds still playing; finished ones free their share.
    float Used() {
        float used = 0;
        for (size_t i = 0; i < sources_.size(); ++i) {
            if (shares_[i] <= 0) continue;
            ALint state = 0;
            alGetSourcei(sources_[i], AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING)
                used += shares_[i];
            else
                shares_[i] = 0;
        }
        return used;
    }

    ALuint BufferFor(const platform::AudioClip& clip) {
        auto it = buffers_.find(&clip);
        if (it != buffers_.end()) return it->second;
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, AL_FORMAT_MONO16, clip.samples.data(), static_cast<ALsizei>(clip.samples.size() * sizeof(int16_t)),
                     clip.sampleRate);
        buffers_.emplace(&clip, b);
        int loudest = 1;
        for (int16_t v : clip.samples) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
        peaks_[&clip] = static_cast<float>(loudest) / 32768.0f;
        return b;
    }
    // The slot of a source that is not playing, or else of the one started longest ago.
    size_t FreeSource() {
        for (size_t k = 0; k < sources_.size(); ++k) {
            size_t i = (next_ + k) % sources_.size();
            ALint state = 0;
            alGetSourcei(sources_[i], AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING) {
                next_ = (i + 1) % sources_.size();
                return i;
            }
        }
        size_t i = next_;
        next_ = (next_ + 1) % sources_.size();
        return i;
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::vector<ALuint> sources_;
    std::vector<float> shares_;  // per source: its loudest sample times its gain, while it plays
    size_t next_ = 0;
    // Clips live as long as the scene's sound bank, which outlives every frame.
    std::unordered_map<const platform::AudioClip*, ALuint> buffers_;
    std::unordered_map<const platform::AudioClip*, float> peaks_;  // loudest sample, of full scale
};

// The sound library's back ends print their own complaints on stderr when there is no card;
// the game says it once, in its log, instead.
class QuietStderr {
public:
    QuietStderr() {
        saved_ = dup(2);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
};

}  // namespace

std::unique_ptr<platform::AudioDevice> OpenSoundDevice() {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    {
        QuietStderr quiet;
        device = alcOpenDevice(nullptr);
        // The library's own limiter as well, for any output format: a backstop behind the
        // mix's headroom.
#ifdef ALC_OUTPUT_LIMITER_SOFT
        const ALCint attributes[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
#else
        const ALCint attributes[] = {0};
#endif
        if (device) context = alcCreateContext(device, attributes);
    }
    if (!device || !context) {
        if (device) alcCloseDevice(device);
        platform::Log::Info("No sound device: the game runs without sound");
        return nullptr;
    }
    return std::make_unique<OpenAlDevice>(device, context);
}

void LateSoundDevice::Open() {
    if (opened_) return;
    opened_ = true;
    device_ = OpenSoundDevice();
    if (device_) device_->SetMuted(muted());
}

void SetListener(platform::AudioDevice& device, platform::Vec3 position, platform::Vec3 forward, platform::Vec3 up) {
    platform::AudioDevice* target = &device;
    if (auto* late = dynamic_cast<LateSoundDevice*>(target)) target = late->device();
    if (auto* al = dynamic_cast<OpenAlDevice*>(target)) al->Listen(position, forward, up);
}

}  // namespace render
