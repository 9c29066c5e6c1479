// The frame loop.
#include "platform/scene/engine.h"

#include "platform/scene/animation.h"
#include "platform/core/log.h"

#include <stdlib.h>

#include <filesystem>

namespace platform {

// A null clock, audio device or services pointer in the config selects a default object, so the
// accessors that dereference these members have something behind them.
Engine::Engine(EngineConfig config)
    : clock_(config.clock ? std::move(config.clock) : std::make_unique<SimulatedClock>()),
      audio_(config.audio ? std::move(config.audio) : std::make_unique<NullAudioDevice>()),
      services_(config.services ? std::move(config.services) : std::make_unique<RecordingServices>()),
      random_(config.seed),
      maxFixedSteps_(config.maxFixedStepsPerFrame),
      dataPath_(std::move(config.dataPath)) {
    time_.SetFixedDeltaTime(config.fixedDeltaTime);
}

void Engine::SetVibrationOn(bool on) {
    vibrationOn_ = on;
}

void Engine::Vibrate(int milliseconds) {
    if (vibrationOn_ && milliseconds > 0) services_->Vibrate(milliseconds);
}

void Engine::SetSoundOn(bool on) {
    soundOn_ = on;
    audio_->SetMuted(!on);
}

Engine::~Engine() {
    // Suspended tasks first: their frames may hold guards over the scene's behaviours.
    coroutines_.DestroyAll();
    // Set only when dataFolder() made a temporary folder, so a configured path or the fallback
    // folder stays on disk. A failed removal lands in ec instead of being thrown out of the
    // destructor.
    if (ownsDataPath_) {
        std::error_code ec;
        std::filesystem::remove_all(dataPath_, ec);
    }
}

DataFolder& Engine::dataFolder() {
    if (!dataFolder_) {
        if (dataPath_.empty()) {
            // mkdtemp overwrites the six X characters in place, so the pattern must be writable
            // and end in them.
            std::string pattern = (std::filesystem::temp_directory_path() / "battle-data-XXXXXX").string();
            if (char* made = mkdtemp(pattern.data())) {
                dataPath_ = made;
                ownsDataPath_ = true;
            } else {
                Log::Warning("no temporary data folder could be made; saves go to ./battle-data");
                dataPath_ = "battle-data";
            }
        }
        dataFolder_ = std::make_unique<DataFolder>(dataPath_);
    }
    return *dataFolder_;
}

void Engine::Frame(float unscaledSeconds) {
    input_.BeginFrame();
    time_.BeginFrame(unscaledSeconds);

    scene_.RunStarts();

    // Fixed steps: as many as fell into this frame's scaled time, capped after a stall.
    fixedAccumulator_ += time_.deltaTime();
    int steps = 0;
    time_.SetInFixedStep(true);
    // The remainder is carried over: 0.05 s of scaled time at a 0.02 s step runs two steps and
    // leaves about 0.01 s for the next frame.
    while (fixedAccumulator_ >= time_.fixedDeltaTime() && steps < maxFixedSteps_) {
        scene_.RunFixedUpdates();
        fixedAccumulator_ -= time_.fixedDeltaTime();
        ++steps;
    }
    time_.SetInFixedStep(false);
    // With a cap of 8 and a step of 0.02 s, a 0.5 s frame runs 0.16 s of steps and drops the other
    // 0.34 s; if kept, that backlog would push the following frames to the cap too.
    if (steps == maxFixedSteps_ && fixedAccumulator_ >= time_.fixedDeltaTime()) fixedAccumulator_ = 0;

    scene_.RunUpdates();
    coroutines_.Tick();
    for (Animation* a : scene_.ActiveAnimations()) a->Advance(time_.deltaTime());
    scene_.RunLateUpdates();
    scene_.EndFrame(time_.time());
}

}  // namespace platform
