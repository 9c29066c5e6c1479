// Clock implementations.
#include "platform/core/clock.h"

#include <chrono>
#include <ctime>

namespace platform {

DateTime SystemClock::Now() const {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto us = duration_cast<microseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(us / 1'000'000);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &secs);
#else
    localtime_r(&secs, &local);
#endif
    // Local time: shift the UTC instant by the zone's offset.
    long offset = 0;
#if defined(__USE_MISC) || defined(__APPLE__) || defined(__EMSCRIPTEN__)
    offset = local.tm_gmtoff;
#endif
    return DateTime{(us + int64_t(offset) * 1'000'000) * 10};
}

SimulatedClock::SimulatedClock(DateTime start) : start_(start), now_(start) {}

void SimulatedClock::Advance(double seconds) { SetElapsed(elapsed_ + seconds, seconds); }

void SimulatedClock::SetElapsed(double seconds, double lastStep) {
    lastAdvance_ = lastStep;
    elapsed_ = seconds;
    // Round to whole microseconds so that n frames of 1/60 s land on exact multiples.
    int64_t us = static_cast<int64_t>(elapsed_ * 1e6 + 0.5);
    now_ = DateTime{start_.ticks + us * 10};
}

}  // namespace platform
