// The contract between the engine and what drives it: a backend runs frames. The headless
// backend steps a simulated clock; the desktop backend (window, drawing, sound) steps the
// real one. Scripts and the game loop talk to a Backend and never care which.
#pragma once

#include "platform/scene/engine.h"

namespace platform {

// Work that runs in real time beside the frames (the leaderboard's calls on their worker
// thread) says how to wait until it is done. A backend on a simulated clock waits at the end of
// every frame (`SettleOutsideWork`), so that what the work brings back lands on the same frame
// of the simulated timeline in every run; a backend on the wall clock never waits.
using OutsideWorkWait = void (*)();
void SetOutsideWorkWait(OutsideWorkWait wait);
void SettleOutsideWork();

class Backend {
public:
    virtual ~Backend() = default;
    virtual Engine& engine() = 0;
    // Runs one frame (and, for a window, shows it); false once the player closed the window.
    virtual bool Frame() = 0;

    void Frames(long n) {
        for (long i = 0; i < n; ++i)
            if (!Frame()) return;
    }
    // Runs frames until at least `seconds` of wall-clock time have passed.
    void Seconds(double seconds) {
        DateTime start = engine().Now();
        while (engine().Now().SecondsSince(start) < seconds)
            if (!Frame()) return;
    }
    // Runs frames until `done()` holds or `maxFrames` have run; returns whether it held.
    template <class F>
    bool RunUntil(F&& done, long maxFrames) {
        for (long i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            if (!Frame()) break;
        }
        return done();
    }
};

}  // namespace platform
