// Frame time, the simulated wall clock of headless runs and the headless backend's stepping.
#include "../engine_fixture.h"
#include "platform/core/clock.h"
#include "test_names.h"

namespace platform_test {
namespace {

// Steps a headless engine frame by frame and compares three measures: scaled game time, unscaled
// time and the simulated wall clock. The scale changes only the first of them. Further tests
// advance the clock by hand and check at which frame the backend's Seconds and RunUntil stop.
class TimeScaleTest : public EngineTest, public ::testing::WithParamInterface<float> {};

TEST_P(TimeScaleTest, DeltaIsUnscaledTimesScaleAndGameTimeSumsIt) {
    const float scale = GetParam();
    engine.time().SetTimeScale(scale);
    const float frame = 1.0f / 60;

    // 300 frames of 1/60 s make 5 seconds, so game time ends at 2.5 for scale 0.5 and at 0 for
    // scale 0.
    Frames(300);

    EXPECT_FLOAT_EQ(engine.time().unscaledDeltaTime(), frame);
    EXPECT_FLOAT_EQ(engine.time().deltaTime(), frame * scale);
    EXPECT_NEAR(engine.time().time(), 5.0 * scale, 1e-5);
    EXPECT_NEAR(engine.time().unscaledTime(), 5.0, 1e-5);
    EXPECT_EQ(engine.time().frameCount(), 300);
}

TEST_P(TimeScaleTest, WallClockMovesByExactlyTheFrameLengthWhateverTheScale) {
    engine.time().SetTimeScale(GetParam());
    const platform::DateTime start = engine.Now();

    Frames(300);
    // A frame is no whole number of ticks: 10,000,000 / 60 is 166,666.67. Cutting each frame to
    // 166,666 would give 4.99998 s after 300, so the exact comparison shows that no rounding piles
    // up.
    EXPECT_EQ(engine.Now().SecondsSince(start), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Scales, TimeScaleTest, ::testing::Values(1.0f, 0.5f, 0.0f, 2.0f),
                         test_names::Printed("scale"));

TEST(SimulatedClockTest, StartsAtItsGivenMomentAndOnlyMovesWhenAdvanced) {
    const platform::DateTime start{1'000'000'000};
    platform::SimulatedClock clock(start);
    EXPECT_EQ(clock.Now(), start);
    clock.Advance(1.5);
    // 1.5 s is 15,000,000 ticks, ten million to the second.
    EXPECT_EQ(clock.Now().ticks - start.ticks, 15'000'000);
    EXPECT_EQ(clock.Now().SecondsSince(start), 1.5);
    EXPECT_EQ(start.AddSeconds(1.5), clock.Now());
}

class HeadlessSecondsTest : public EngineTest {};

TEST_F(HeadlessSecondsTest, StopsAtTheFirstFrameWithAtLeastThatMuchElapsed) {
    struct Case {
        double seconds;
        long frames;
    };
    // Frames are whole, so the time is rounded up: 0.01 s takes one frame of 0.0167 s, 0.02 s
    // takes two, and 0 takes none.
    for (const Case c : {Case{1.0, 60}, Case{0.5, 30}, Case{0.01, 1}, Case{0.02, 2}, Case{0.0, 0}}) {
        SCOPED_TRACE(c.seconds);
        const long before = FrameCount();
        const platform::DateTime start = engine.Now();
        backend.Seconds(c.seconds);
        EXPECT_EQ(FrameCount() - before, c.frames);
        EXPECT_GE(engine.Now().SecondsSince(start), c.seconds);
    }
}

TEST_F(HeadlessSecondsTest, RunUntilStopsAsSoonAsTheConditionHolds) {
    EXPECT_TRUE(backend.RunUntil([&] { return FrameCount() == 7; }, 100));
    EXPECT_EQ(FrameCount(), 7);
    // A condition that never holds uses up all 5 frames and returns false, which brings the count
    // from 7 to 12.
    EXPECT_FALSE(backend.RunUntil([] { return false; }, 5));
    EXPECT_EQ(FrameCount(), 12);
}

}  // namespace
}  // namespace platform_test
