// OpenAL playback of the game's synthesised clips.
#include "backends/desktop/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <fcntl.h>
#include <unistd.h>

#include <unordered_map>
#include <vector>

#include "platform/runtime/log.h"

namespace render {

namespace {

class OpenAlDevice final : public platform::AudioDevice {
public:
    OpenAlDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
        alcMakeContextCurrent(context_);
        // Every sound is heard at its full volume; its position only pans it.
        alDistanceModel(AL_NONE);
        // Headroom for a melee of twenty blows at once.
        alListenerf(AL_GAIN, 0.6f);
        sources_.resize(kSources);
        alGenSources(kSources, sources_.data());
    }
    ~OpenAlDevice() override {
        alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
        for (auto& [clip, buffer] : buffers_) alDeleteBuffers(1, &buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    void Play(const platform::AudioClip& clip, float volume, platform::Vec3 position) override {
        if (clip.samples.empty()) return;
        ALuint buffer = BufferFor(clip);
        ALuint source = FreeSource();
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcef(source, AL_GAIN, volume < 0 ? 0 : volume > 1 ? 1 : volume);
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

private:
    static constexpr int kSources = 24;

    ALuint BufferFor(const platform::AudioClip& clip) {
        auto it = buffers_.find(&clip);
        if (it != buffers_.end()) return it->second;
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, AL_FORMAT_MONO16, clip.samples.data(), static_cast<ALsizei>(clip.samples.size() * sizeof(int16_t)),
                     clip.sampleRate);
        buffers_.emplace(&clip, b);
        return b;
    }
    // A source that is not playing, or else the one started longest ago.
    ALuint FreeSource() {
        for (size_t k = 0; k < sources_.size(); ++k) {
            size_t i = (next_ + k) % sources_.size();
            ALint state = 0;
            alGetSourcei(sources_[i], AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING) {
                next_ = (i + 1) % sources_.size();
                return sources_[i];
            }
        }
        ALuint s = sources_[next_];
        next_ = (next_ + 1) % sources_.size();
        return s;
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::vector<ALuint> sources_;
    size_t next_ = 0;
    // Clips live as long as the scene's sound bank, which outlives every frame.
    std::unordered_map<const platform::AudioClip*, ALuint> buffers_;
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
        if (device) context = alcCreateContext(device, nullptr);
    }
    if (!device || !context) {
        if (device) alcCloseDevice(device);
        platform::Log::Info("No sound device: the game runs without sound");
        return nullptr;
    }
    return std::make_unique<OpenAlDevice>(device, context);
}

void SetListener(platform::AudioDevice& device, platform::Vec3 position, platform::Vec3 forward, platform::Vec3 up) {
    if (auto* al = dynamic_cast<OpenAlDevice*>(&device)) al->Listen(position, forward, up);
}

}  // namespace render
