// The 3D view's drawing scale against runs of frame times (budget 1/60 s).
#include <gtest/gtest.h>

#include <vector>

#include "render/resolution_governor.h"

namespace {

using render::ResolutionGovernor;

constexpr double kMs = 1e-3;

struct Case {
    const char* what;
    std::vector<std::pair<double, int>> frames;  // milliseconds, how many in a row
    float scale;
};

TEST(ResolutionGovernorTest, FallsOnATrendRisesSlowlyAndStaysInItsRange) {
    constexpr int kRise = ResolutionGovernor::kRiseAfter, kRetry = ResolutionGovernor::kRetryAfter;
    const Case cases[] = {
        {"on budget stays full", {{12, 500}}, 1.0f},
        {"a lone late frame is a hitch and changes nothing", {{40, 1}}, 1.0f},
        {"lone hitches among good frames change nothing", {{12, 30}, {40, 1}, {12, 30}, {40, 1}, {12, 30}}, 1.0f},
        {"frames just late step down once after the first", {{15, 2}}, 0.875f},
        {"missed frames step down twice after the first", {{20, 2}}, 0.75f},
        {"a run of missed frames stops at the lowest", {{40, 20}}, ResolutionGovernor::kLowest},
        {"a scale that ran late is not retried soon", {{40, 20}, {5, kRise}}, 0.5f},
        {"it is retried once its wait is over", {{40, 20}, {5, kRetry}}, 0.625f},
        {"then a step up per run on budget", {{40, 20}, {5, kRetry}, {5, kRise}}, 0.75f},
        {"a late frame restarts the count", {{40, 20}, {5, kRetry}, {15, 1}, {5, kRise - 1}}, 0.625f},
        {"long stretches on budget come back to full, no further", {{40, 20}, {12, 10 * kRetry}}, 1.0f},
        {"steady frames just on budget at a lower scale climb back", {{20, 2}, {14, kRetry}}, 0.875f},
    };
    for (const Case& c : cases) {
        ResolutionGovernor g;
        float last = g.scale();
        for (const auto& [ms, n] : c.frames)
            for (int i = 0; i < n; ++i) {
                last = g.Next(ms * kMs);
                ASSERT_GE(last, ResolutionGovernor::kLowest) << c.what;
                ASSERT_LE(last, ResolutionGovernor::kFull) << c.what;
            }
        EXPECT_FLOAT_EQ(last, c.scale) << c.what;
        EXPECT_FLOAT_EQ(g.scale(), last) << c.what;
    }
}

}  // namespace
