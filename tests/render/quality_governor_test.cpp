// The 3D view's detail follows the frames' cost: down when a fight's frames keep running late,
// back up only once they run well within budget for a while, and not swinging on the edge.
#include "render/quality_governor.h"

#include <gtest/gtest.h>

namespace {

using render::Quality;
using render::QualityGovernor;

constexpr double kMs = 1e-3;

Quality Feed(QualityGovernor& g, double ms, int frames) {
    Quality q = g.quality();
    for (int i = 0; i < frames; ++i) q = g.Next(ms * kMs);
    return q;
}

TEST(QualityGovernor, StaysFullOnBudgetAndIgnoresLoneLateFrames) {
    QualityGovernor g;
    EXPECT_EQ(Feed(g, 9, 2000), Quality::Full);
    for (int i = 0; i < 100; ++i) {  // a hitch every tenth frame: the median does not move
        g.Next((i % 10 == 0 ? 40 : 9) * kMs);
        ASSERT_EQ(g.quality(), Quality::Full) << "frame " << i;
    }
}

TEST(QualityGovernor, StepsDownWhenFramesKeepRunningLateAndBackUpOnceRoomy) {
    QualityGovernor g;
    // 15 ms a frame is over 0.8 of 16.7: down within the judged frames.
    EXPECT_EQ(Feed(g, 15, QualityGovernor::kRecent), Quality::Reduced);
    // Cheaper at reduced quality, but not roomy: it stays down.
    EXPECT_EQ(Feed(g, 11, 5000), Quality::Reduced);
    // Roomy (under half the budget): up again, but not before the hold.
    QualityGovernor h;
    Feed(h, 15, QualityGovernor::kRecent);
    EXPECT_EQ(Feed(h, 5, QualityGovernor::kHold - 1), Quality::Reduced);
    EXPECT_EQ(Feed(h, 5, 2), Quality::Full);
}

TEST(QualityGovernor, AStepUpThatDidNotFitWaitsLongerBeforeTheNext) {
    QualityGovernor g;
    Feed(g, 15, QualityGovernor::kRecent);
    Feed(g, 5, QualityGovernor::kHold + 1);  // the fight thinned out: back up
    ASSERT_EQ(g.quality(), Quality::Full);
    Feed(g, 15, QualityGovernor::kRecent);  // too dear after all: down at once
    ASSERT_EQ(g.quality(), Quality::Reduced);
    // The next step up waits four holds, not one.
    EXPECT_EQ(Feed(g, 5, 2 * QualityGovernor::kHold), Quality::Reduced);
    EXPECT_EQ(Feed(g, 5, 2 * QualityGovernor::kHold + 2), Quality::Full);
}

}  // namespace
