// Headless frame stepping.
#include "backends/headless/headless.h"

#include <stdexcept>

namespace backends::headless {

HeadlessBackend::HeadlessBackend(platform::Engine& engine, double frameLength)
    : engine_(engine), clock_(dynamic_cast<platform::SimulatedClock*>(&engine.clock())), frameLength_(frameLength) {
    if (!clock_) throw std::logic_error("the headless backend needs a simulated clock");
    if (!(frameLength_ > 0)) throw std::invalid_argument("frame length must be positive");
}

bool HeadlessBackend::Frame() {
    clock_->Advance(frameLength_);
    engine_.Frame(static_cast<float>(frameLength_));
    // Outside work (the leaderboard's calls) runs in real time; the frame ends only when it is
    // done, so its completions land on the same frame of the simulated timeline in every run.
    platform::SettleOutsideWork();
    return true;
}

}  // namespace backends::headless
