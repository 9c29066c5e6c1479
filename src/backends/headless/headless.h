// The headless backend: runs the engine's frame loop at a fixed frame length with the
// simulated wall clock advancing in step, drawing nothing. Runs repeat exactly for a seed and
// go as fast as the CPU allows.
#pragma once

#include "platform/scene/backend.h"
#include "platform/scene/engine.h"

namespace platform {

class HeadlessBackend final : public Backend {
public:
    // `engine` must have been made with a SimulatedClock (the default).
    explicit HeadlessBackend(Engine& engine, double frameLength = 1.0 / 60.0);

    double frameLength() const { return frameLength_; }
    // One frame: the clock moves by one frame length, then the engine runs the frame.
    bool Frame() override;
    Engine& engine() override { return engine_; }

private:
    Engine& engine_;
    SimulatedClock* clock_;
    double frameLength_;  // double, so that the simulated clock does not drift over long runs
};

}  // namespace platform
