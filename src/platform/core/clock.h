// Wall clock and the optional time stamps that every timer of the game compares with.
// Game code never reads the system clock itself: the engine hands it a Clock, which is the
// real local clock in play and a simulated one (advancing with the frames) in headless runs.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// A local date and time, in ticks of 100 nanoseconds since 1970-01-01 00:00.
struct DateTime {
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    int64_t ticks = 0;

    constexpr auto operator<=>(const DateTime&) const = default;
    // Seconds from `earlier` to this moment, with fractions.
    constexpr double SecondsSince(DateTime earlier) const {
        return static_cast<double>(ticks - earlier.ticks) / kTicksPerSecond;
    }
    constexpr DateTime AddSeconds(double s) const {
        return {ticks + static_cast<int64_t>(s * kTicksPerSecond + (s >= 0 ? 0.5 : -0.5))};
    }
};

// The optional time stamp of the game's timers: absent, or a moment of the wall clock.
using TimeStamp = std::optional<DateTime>;

class Clock {
public:
    virtual ~Clock() = default;
    // The current local date and time.
    virtual DateTime Now() const = 0;
};

// The machine's local clock.
class SystemClock final : public Clock {
public:
    DateTime Now() const override;
};

// A clock that only moves when told to: headless runs advance it with every frame, so a
// scripted game is exactly repeatable.
class SimulatedClock final : public Clock {
public:
    // Starts at 2026-01-01 12:00 local time unless told otherwise.
    explicit SimulatedClock(DateTime start = DateTime{17672724000000000});
    DateTime Now() const override { return now_; }
    void Advance(double seconds);
    void Set(DateTime t) { now_ = t; }
    // Seconds advanced since the start, and the last step: a recorded fight keeps both, so that
    // its replay reads the very same moments off the clock.
    double elapsed() const { return elapsed_; }
    double lastAdvance() const { return lastAdvance_; }
    // Puts the clock at `seconds` since its start as if it had just stepped by `lastStep`.
    void SetElapsed(double seconds, double lastStep);

private:
    DateTime start_;
    DateTime now_;
    double elapsed_ = 0;  // summed in double so that many short frames do not drift
    double lastAdvance_ = 0;
};

}  // namespace platform
