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

TEST(ResolutionGovernorTest, FallsFastRisesSlowlyAndStaysInItsRange) {
    const Case cases[] = {
        {"on budget stays full", {{12, 500}}, 1.0f},
        {"a frame just late steps down once", {{15, 1}}, 0.875f},
        {"a missed frame steps down twice", {{20, 1}}, 0.75f},
        {"a run of missed frames stops at the lowest", {{40, 20}}, ResolutionGovernor::kLowest},
        {"roomy frames raise one step per long run", {{40, 20}, {5, ResolutionGovernor::kRiseAfter}}, 0.625f},
        {"a run one short of the rise does not rise", {{40, 20}, {5, ResolutionGovernor::kRiseAfter - 1}}, 0.5f},
        {"a frame merely on budget restarts the count",
         {{40, 20}, {5, ResolutionGovernor::kRiseAfter - 1}, {12, 1}, {5, ResolutionGovernor::kRiseAfter - 1}},
         0.5f},
        {"long roomy stretches come back to full, no further", {{40, 20}, {2, 10 * ResolutionGovernor::kRiseAfter}}, 1.0f},
        {"a late frame resets the roomy count", {{20, 1}, {5, ResolutionGovernor::kRiseAfter - 1}, {15, 1}, {5, 1}}, 0.625f},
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
