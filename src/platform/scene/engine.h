// The run time: one scene with its clock, time, random source, physics settings, audio
// device, input and screen, and the frame loop that drives them. A backend (headless, or the
// desktop window) owns the Engine and calls Frame() once per displayed frame.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/audio_device.h"
#include "platform/core/clock.h"
#include "platform/scene/coroutine.h"
#include "platform/storage/data_folder.h"
#include "platform/core/input.h"
#include "platform/core/math.h"
#include "platform/core/random.h"
#include "platform/scene/scene.h"
#include "platform/core/system_services.h"
#include "platform/core/time.h"

namespace platform {

struct Screen {
    int width = 1280;
    int height = 720;
    // Screen pixels per point (a CSS pixel in a browser): 2 on a phone that draws each CSS
    // pixel with 2x2 device pixels. Sizes the player's finger needs are given in points.
    float pixelsPerPoint = 1;
    // The parts of each side that a notch, rounded corners or a home bar cover, in screen
    // pixels. Widgets are laid inside them; the 3D view and full-screen backgrounds reach under.
    float insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
};

struct EngineConfig {
    uint64_t seed = 1;
    float fixedDeltaTime = 0.02f;
    // At most this many fixed steps run in one frame; the rest of a stall is dropped.
    int maxFixedStepsPerFrame = 8;
    std::unique_ptr<Clock> clock;             // default: a SimulatedClock
    std::unique_ptr<AudioDevice> audio;       // default: a recording null device
    std::unique_ptr<Services> services;       // default: recording services
    // The app's private data folder; empty: a fresh temporary folder removed with the engine
    // (tests and throwaway runs).
    std::string dataPath;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Scene& scene() { return scene_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Clock& clock() { return *clock_; }
    DateTime Now() const { return clock_->Now(); }
    Random& random() { return random_; }
    AudioDevice& audio() { return *audio_; }
    Input& input() { return input_; }
    Screen& screen() { return screen_; }
    CoroutineScheduler& coroutines() { return coroutines_; }
    Services& services() { return *services_; }
    // The app's private data folder (created on first use).
    DataFolder& dataFolder();

    // The sound switch: while it is off the audio device is muted. The game keeps the player's
    // choice in the data folder and sets it when its scene is built; it starts on.
    bool SoundOn() const { return soundOn_; }
    void SetSoundOn(bool on);
    // The vibration setting beside it: while it is off Vibrate does nothing.
    bool VibrationOn() const { return vibrationOn_; }
    void SetVibrationOn(bool on);
    // A short buzz of the device, where it has one and the player wants it.
    void Vibrate(int milliseconds);

    // The physics gravity vector of the scene's settings.
    Vec3 gravity{0, -9.81f, 0};

    // Runs one frame that took `unscaledSeconds` of real (or simulated) time. The wall clock
    // is the backend's business: the headless backend advances its simulated clock first.
    void Frame(float unscaledSeconds);

private:
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<AudioDevice> audio_;
    std::unique_ptr<Services> services_;
    Time time_;
    Random random_;
    Input input_;
    Screen screen_;
    CoroutineScheduler coroutines_{time_};
    int maxFixedSteps_;
    std::string dataPath_;
    bool ownsDataPath_ = false;
    std::unique_ptr<DataFolder> dataFolder_;
    double fixedAccumulator_ = 0;
    bool soundOn_ = true;
    bool vibrationOn_ = true;
    // Declared last: the scene's objects are destroyed before the systems they use.
    Scene scene_{this};
};

}  // namespace platform
