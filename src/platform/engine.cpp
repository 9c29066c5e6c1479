// The frame loop.
#include "platform/engine.h"

#include "platform/animation.h"
#include "platform/audio.h"

namespace platform {

// Runs the game one frame at a time in a fixed order: input and time, starts, fixed steps,
// updates, coroutines, animations, late updates, end of frame. A simulated clock and a silent
// audio device stand in when the config supplies none.
Engine::Engine(EngineConfig config)
    : clock_(config.clock ? std::move(config.clock) : std::make_unique<SimulatedClock>()),
      audio_(config.audio ? std::move(config.audio) : std::make_unique<NullAudioDevice>()),
      random_(config.seed),
      maxFixedSteps_(config.maxFixedStepsPerFrame) {
    time_.SetFixedDeltaTime(config.fixedDeltaTime);
}

Engine::~Engine() = default;

void Engine::Frame(float unscaledSeconds) {
    input_.BeginFrame();
    time_.BeginFrame(unscaledSeconds);

    scene_.RunStarts();

    // Fixed steps: as many as fell into this frame's scaled time, capped after a stall.
    fixedAccumulator_ += time_.deltaTime();
    int steps = 0;
    time_.SetInFixedStep(true);
    while (fixedAccumulator_ >= time_.fixedDeltaTime() && steps < maxFixedSteps_) {
        scene_.RunFixedUpdates();
        fixedAccumulator_ -= time_.fixedDeltaTime();
        ++steps;
    }
    time_.SetInFixedStep(false);
    // Drops the backlog when the cap was hit: with 0.25 s steps, a cap of 2 and a 1 s frame, the
    // remaining 0.5 s is discarded. A remainder shorter than one step carries over.
    if (steps == maxFixedSteps_ && fixedAccumulator_ >= time_.fixedDeltaTime()) fixedAccumulator_ = 0;

    scene_.RunUpdates();
    coroutines_.Tick();
    for (Animation* a : scene_.animations())
        if (a && a->gameObject()->activeInHierarchy()) a->Advance(time_.deltaTime());
    scene_.RunLateUpdates();
    scene_.EndFrame(time_.time());
}

}  // namespace platform
