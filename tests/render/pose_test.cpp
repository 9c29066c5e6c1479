// Limb poses: a swing meets its target at the moment the game books the blow, the bow's
// string is let go when the arrow leaves, legs alternate, the fallen lie flat.
#include <gtest/gtest.h>

#include <cmath>

#include "render/pose.h"

namespace {

using platform::Motion;
using platform::Vec3;
using render::Limb;
using render::LimbRotation;

// Where a hanging limb points (shoulder to hand) after its pose.
Vec3 Pointing(Motion m, float t, Limb limb) { return LimbRotation(m, t, limb) * Vec3{0, -1, 0}; }

TEST(Pose, TheSwingIsLevelWithTheTargetWhenTheBlowIsBooked) {
    // The game books a melee blow when the strike clip passes half its length.
    ASSERT_FLOAT_EQ(render::kStrikeImpact, 0.5f);
    Vec3 raised = Pointing(Motion::Strike, 0.3f, Limb::ArmR);
    Vec3 impact = Pointing(Motion::Strike, render::kStrikeImpact, Limb::ArmR);
    Vec3 rest = Pointing(Motion::Strike, 1.0f, Limb::ArmR);
    EXPECT_GT(raised.y, 0.8f) << "overhead before the cut";
    EXPECT_GT(impact.z, 0.95f) << "forward, toward the target";
    EXPECT_LT(std::fabs(impact.y), 0.25f) << "level with it";
    EXPECT_LT(rest.y, -0.99f) << "hanging again at the end of the pass";
    // The cut goes one way: the hand only comes down between the wind-up and the impact.
    float last = raised.y;
    for (float t = 0.32f; t <= render::kStrikeImpact; t += 0.02f) {
        float y = Pointing(Motion::Strike, t, Limb::ArmR).y;
        EXPECT_LE(y, last + 1e-5f) << "t=" << t;
        last = y;
    }
}

TEST(Pose, TheStringIsDrawnUntilTheArrowLeavesAndThenLetGo) {
    ASSERT_FLOAT_EQ(render::kShotRelease, 0.3f);
    auto yaw = [](float t) {
        Vec3 hand = Pointing(Motion::Shoot, t, Limb::ArmL);
        return std::atan2(hand.x, hand.z);  // sideways pull of the string hand
    };
    const float drawn = std::fabs(yaw(render::kShotRelease - 0.01f));
    EXPECT_GT(drawn, 0.4f) << "pulled back just before the release";
    EXPECT_LT(std::fabs(yaw(render::kShotRelease + 0.08f)), drawn * 0.2f) << "let go right after it";
    // The bow arm is up and level while the arrow flies off.
    Vec3 bowArm = Pointing(Motion::Shoot, render::kShotRelease, Limb::ArmR);
    EXPECT_GT(bowArm.z, 0.99f);
}

TEST(Pose, LegsSwingInTurnsWhileWalking) {
    for (float t : {0.0f, 0.1f, 0.25f, 0.4f}) {
        Vec3 l = Pointing(Motion::Walk, t, Limb::LegL), r = Pointing(Motion::Walk, t + 0.5f, Limb::LegR);
        EXPECT_NEAR(l.z, r.z, 1e-5f) << "the right leg does half a pace later what the left does";
    }
    // A full stride at the quarter pace, and each arm swings against the leg on its side.
    const float legL = Pointing(Motion::Walk, 0.25f, Limb::LegL).z, legR = Pointing(Motion::Walk, 0.25f, Limb::LegR).z;
    EXPECT_GT(std::fabs(legL), 0.4f);
    EXPECT_LT(legL * legR, 0) << "one leg forward, the other back";
    EXPECT_LT(legL * Pointing(Motion::Walk, 0.25f, Limb::ArmL).z, 0);
}

TEST(Pose, TheFallenLieFlatAndTheLivingStandUp) {
    for (Motion m : {Motion::DeathA, Motion::DeathB}) {
        Vec3 upStart = render::FigurePose(m, 0).rotation * Vec3{0, 1, 0};
        Vec3 upEnd = render::FigurePose(m, 1).rotation * Vec3{0, 1, 0};
        EXPECT_GT(upStart.y, 0.99f);
        EXPECT_LT(std::fabs(upEnd.y), 0.1f) << "lying on the ground";
    }
    EXPECT_GT((render::FigurePose(Motion::Strike, 0.7f).rotation * Vec3{0, 1, 0}).y, 0.99f);
}

TEST(Pose, ClipTimeWrapsForLoopsAndHoldsForTheRest) {
    EXPECT_FLOAT_EQ(render::PoseTime(2.5f, 1.0f, true), 0.5f);
    EXPECT_FLOAT_EQ(render::PoseTime(0.4f, 0.8f, true), 0.5f);
    EXPECT_FLOAT_EQ(render::PoseTime(3.0f, 2.0f, false), 1.0f);
    EXPECT_FLOAT_EQ(render::PoseTime(0.5f, 2.0f, false), 0.25f);
    EXPECT_FLOAT_EQ(render::PoseTime(1.0f, 0.0f, false), 0.0f);
}

TEST(Pose, PartsAreKnownByNameAndHorseLegsGoInDiagonalPairs) {
    EXPECT_EQ(render::LimbFromName("ArmR", {}), Limb::ArmR);
    EXPECT_EQ(render::LimbFromName("LegL", {}), Limb::LegL);
    EXPECT_EQ(render::LimbFromName("Torso", {}), Limb::None);
    Limb frontRight = render::LimbFromName("HorseLeg", {0.2f, 0.35f, 0.55f});
    Limb backLeft = render::LimbFromName("HorseLeg", {-0.2f, 0.35f, -0.55f});
    Limb frontLeft = render::LimbFromName("HorseLeg", {-0.2f, 0.35f, 0.55f});
    EXPECT_EQ(frontRight, backLeft);
    EXPECT_NE(frontRight, frontLeft);
}

}  // namespace

namespace walk {

// The left sole in the figure's units, the figure's own lift included: the hip stands at the
// top of the leg, the leg hangs from it.
Vec3 LeftSole(float t) {
    const Vec3 hip{0, render::kLegLength, 0};
    return hip + LimbRotation(Motion::Walk, t, Limb::LegL) * Vec3{0, -render::kLegLength, 0} +
           render::FigurePose(Motion::Walk, t).offset;
}

}  // namespace walk

TEST(Pose, APlantedFootNeitherSlidesNorLeavesTheGround) {
    // While the left foot is down (the middle half of the clip) it moves back under the body
    // exactly as fast as the soldier walks forward, so on the field it stays where it stands.
    const float speed = render::kWalkSpeed / render::kFieldScale;  // figure units a second
    for (float t = 0.3f; t < 0.7f; t += 0.05f) {
        const Vec3 a = walk::LeftSole(t), b = walk::LeftSole(t + 0.05f);
        const float seconds = 0.05f * render::kWalkLength;
        EXPECT_NEAR((b.z - a.z) / seconds, -speed, 0.02f * speed) << "t=" << t;
        EXPECT_NEAR(a.y, 0, 1e-3f) << "on the ground at t=" << t;
    }
    // Half a clip is one step: the foot goes from as far ahead to as far behind.
    EXPECT_NEAR(walk::LeftSole(0.25f).z - walk::LeftSole(0.75f).z, speed * render::kWalkLength * 0.5f, 1e-3f);
}

TEST(Pose, ABlowJoltsTheFigureBrieflyAndTheWinnersCheer) {
    const render::RootPose still{platform::Quat::Identity(), Vec3{}};
    auto lean = [](const render::RootPose& p) { return (p.rotation * Vec3{0, 1, 0}).z; };
    EXPECT_LT(lean(render::WithHitReaction(still, render::kHitReaction * 0.5f)), -0.1f) << "knocked back";
    for (float s : {-1.0f, render::kHitReaction, 2.0f}) {
        const render::RootPose p = render::WithHitReaction(still, s);
        EXPECT_FLOAT_EQ(lean(p), 0) << "s=" << s;
        EXPECT_FLOAT_EQ(p.offset.y, 0) << "s=" << s;
    }
    // Cheering: arms up all through, hops that come back to the ground.
    float lowest = 1, highest = 0;
    for (float t = 0; t < 1; t += 0.05f) {
        EXPECT_GT(Pointing(Motion::Cheer, t, Limb::ArmR).y, 0.8f);
        EXPECT_GT(Pointing(Motion::Cheer, t, Limb::ArmL).y, 0.6f);
        const float lift = render::FigurePose(Motion::Cheer, t).offset.y;
        lowest = std::min(lowest, lift);
        highest = std::max(highest, lift);
    }
    EXPECT_FLOAT_EQ(lowest, 0);
    EXPECT_GT(highest, 0.1f);
    // Neighbours hop out of step; a cheer's time stays within its loop.
    const float a = render::CheerTime(10.0, {0, 0, 0}), b = render::CheerTime(10.0, {1.5f, 0, 0});
    EXPECT_GT(std::fabs(a - b), 0.05f);
    for (double s : {0.0, 0.35, 7.0, 1234.5}) {
        const float u = render::CheerTime(s, {2, 0, 3});
        EXPECT_GE(u, 0);
        EXPECT_LT(u, 1);
    }
}
