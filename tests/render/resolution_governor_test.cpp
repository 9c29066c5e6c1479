// The 3D view's drawing scale against runs of frame times (budget 1/60 s).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "render/resolution_governor.h"

namespace {

using render::ResolutionGovernor;

constexpr double kMs = 1e-3;
constexpr int kRise = ResolutionGovernor::kRiseAfter, kRetry = ResolutionGovernor::kRetryAfter;
constexpr int kTrialLength = ResolutionGovernor::kTrialSkip + ResolutionGovernor::kTrial;

// A frame's cost in milliseconds at the scale it is drawn at.
using Cost = std::function<double(float scale)>;

struct Run {
    Cost cost;
    int frames;
};

// Frames that cost the same at any scale.
Run Fixed(double ms, int frames) {
    return {[ms](float) { return ms; }, frames};
}

struct Case {
    const char* what;
    std::vector<Run> runs;
    float scale;
};

void Check(const Case& c) {
    ResolutionGovernor g;
    float last = g.scale();
    for (const Run& r : c.runs)
        for (int i = 0; i < r.frames; ++i) {
            last = g.Next(r.cost(last) * kMs);
            ASSERT_GE(last, ResolutionGovernor::kLowest) << c.what;
            ASSERT_LE(last, ResolutionGovernor::kFull) << c.what;
        }
    EXPECT_FLOAT_EQ(last, c.scale) << c.what;
    EXPECT_FLOAT_EQ(g.scale(), last) << c.what;
}

// Frames bound by the pixels drawn: a smaller view is cheaper, as on a phone's GPU.
double FillBound(float scale) { return 24.0 * scale * scale; }
// Frames where drawing smaller costs more (the copy up and its extra pass outweigh the pixels
// saved), as on software GL with few threads.
double CopyBound(float scale) { return scale < 1 ? 10.0 : 8.0; }
// Fill-bound frames that calm down to 5 ms at full scale once the fight thins out.
double Calm(float scale) { return 5.0 * scale * scale; }

TEST(ResolutionGovernorTest, FallsOnATrendRisesSlowlyAndStaysInItsRange) {
    const Case cases[] = {
        {"on budget stays full", {Fixed(12, 500)}, 1.0f},
        {"a lone late frame is a hitch and changes nothing", {Fixed(40, 1)}, 1.0f},
        {"lone hitches among good frames change nothing",
         {Fixed(12, 30), Fixed(40, 1), Fixed(12, 30), Fixed(40, 1), Fixed(12, 30)},
         1.0f},
        {"frames just late step down once after the first", {Fixed(15, 2)}, 0.875f},
        {"missed frames step down twice after the first", {Fixed(20, 2)}, 0.75f},
        {"fill-bound frames fall to a scale on budget and keep it", {{FillBound, 400}}, 0.75f},
        {"a scale that ran late is not retried soon", {{FillBound, 40}, {Calm, kRise}}, 0.75f},
        {"it is retried once its wait is over", {{FillBound, 40}, {Calm, kRetry}}, 0.875f},
        {"then a step up per run on budget", {{FillBound, 40}, {Calm, kRetry}, {Calm, kRise}}, 1.0f},
        {"a late frame restarts the count", {{FillBound, 40}, {Calm, kRetry}, Fixed(15, 1), {Calm, kRise - 1}}, 0.875f},
        {"long stretches on budget come back to full, no further", {{FillBound, 40}, {Calm, 10 * kRetry}}, 1.0f},
    };
    for (const Case& c : cases) Check(c);
}

TEST(ResolutionGovernorTest, AStepDownThatDoesNotPayIsTakenBackAndNotTriedAgainSoon) {
    const Case cases[] = {
        {"frames that cost the same smaller: on trial first", {Fixed(20, 2), Fixed(20, kTrialLength - 1)}, 0.75f},
        {"then back to full", {Fixed(20, 2), Fixed(20, kTrialLength)}, 1.0f},
        {"and kept there while late", {Fixed(20, 2), Fixed(20, kTrialLength), Fixed(20, kRetry - 1)}, 1.0f},
        {"until the wait is over", {Fixed(20, 2), Fixed(20, kTrialLength), Fixed(20, kRetry)}, 0.75f},
        {"a smaller view that costs more goes back up",
         {{CopyBound, 100}, Fixed(16, 2), {CopyBound, kTrialLength}},
         1.0f},
        {"and a later pair of late frames leaves it full",
         {{CopyBound, 100}, Fixed(16, 2), {CopyBound, 100}, Fixed(16, 2), {CopyBound, 100}},
         1.0f},
        {"a stall before the step does not make the smaller view look cheap",
         {{CopyBound, 100}, Fixed(200, 1), Fixed(16, 2), {CopyBound, kTrialLength}},
         1.0f},
    };
    for (const Case& c : cases) Check(c);
}

}  // namespace
