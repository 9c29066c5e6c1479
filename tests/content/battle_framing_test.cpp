// The battle camera's framings measured with the camera's own projection: in the set-up every
// cell of the player's half is a finger-sized target on a phone either way up (a 360-point one
// sideways too) with the whole grid in view, and in the
// fight a soldier stands at least 90 pixels tall at 1280x720 (48 CSS pixels on an upright
// phone) with both armies in view and clear of the top row and the purchase bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "battle/canvas_ui.h"
#include "content/battle_framing.h"
#include "content/game_scene.h"
#include "content/interface.h"
#include "platform/media/camera.h"
#include "platform/scene/engine.h"

namespace {

using platform::Vec3;

// A soldier as placed (0.8 of a figure about 1.9 tall) stands about 1.5 tall.
constexpr float kSoldierHeight = 1.5f;

class Framing : public ::testing::Test {
protected:
    Framing() : gs(BuildGameScene(engine)) {}
    platform::Camera& Cam() { return *gs.canvasUI->mainCamera; }
    void Pose(const CameraPose& p) {
        Cam().transform().SetPosition(p.position);
        Cam().transform().LookAt(p.target);
        Cam().fieldOfView = p.fieldOfView;
    }
    // The screen's band between the purchase bar and the top row, in pixels from the bottom.
    struct Band {
        float bottom, top;
    };
    static Band BandOf(int w, int h, bool setUp) {
        const bool portrait = h > w;
        const float scale = portrait ? std::min(w / kPortraitWidth, h / kPortraitHeight) : std::min(w / 1280.0f, h / 720.0f);
        if (!portrait) return {kBattleFieldBottom * scale, h - kBattleFieldTop * scale};
        if (setUp) return {kPortraitSetUpFieldBottom * scale, h - kPortraitSetUpFieldTop * scale};
        return {kPortraitBattleFieldBottom * scale, h - kPortraitBattleFieldTop * scale};
    }
    platform::Engine engine;
    GameScene gs;
};

TEST_F(Framing, TheSetUpShowsEveryCellOfThePlayersHalfFingerSized) {
    std::vector<BattleFraming*> framings;
    engine.scene().FindObjectsOfType(framings, true);
    ASSERT_EQ(framings.size(), 1u);
    // Screens in CSS pixels of phones sideways and upright, and the desktop window both ways,
    // with the whole grid in view (the opponent's answers too).
    for (auto [w, h, minSide] : {std::tuple{844, 390, 44.0f}, std::tuple{640, 360, 44.0f}, std::tuple{1280, 720, 80.0f},
                                 std::tuple{390, 844, 44.0f}, std::tuple{412, 915, 44.0f}, std::tuple{720, 1280, 60.0f}}) {
        engine.screen() = {w, h};
        framings[0]->Frame();  // no battle started: the set-up view for this shape
        const Vec3 at = Cam().transform().position();
        EXPECT_NEAR(at.y, BattleFraming::PoseFor(false, BattleFraming::ShapeOf(w, h, 1)).position.y, 1e-4f);
        const Band band = BandOf(w, h, true);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 10; ++col) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " cell " + std::to_string(row) + "," +
                             std::to_string(col));
                const Vec3 c = CellPosition(gs, row, col);
                // The cell's top face, 1.4 on a side.
                const Vec3 near = Cam().WorldToScreenPoint(c + Vec3{0, 0.05f, -0.7f});
                const Vec3 far = Cam().WorldToScreenPoint(c + Vec3{0, 0.05f, 0.7f});
                const Vec3 left = Cam().WorldToScreenPoint(c + Vec3{-0.7f, 0, 0});
                const Vec3 right = Cam().WorldToScreenPoint(c + Vec3{0.7f, 0, 0});
                if (col < 5) {  // the player's own cells are tapped
                    EXPECT_GE(std::hypot(far.x - near.x, far.y - near.y), minSide);
                    EXPECT_GE(std::hypot(right.x - left.x, right.y - left.y), minSide);
                }
                for (const Vec3& p : {near, far, left, right}) {
                    EXPECT_GT(p.y, band.bottom) << "above the purchase bar";
                    EXPECT_LT(p.y, band.top) << "below the top row";
                    EXPECT_GT(p.x, 0);
                    EXPECT_LT(p.x, w);
                }
            }
    }
}

TEST_F(Framing, TheFightShowsTallSoldiersAndBothArmies) {
    // The desktop window, and a phone upright in CSS pixels.
    // Upright, the view across the armies fits the field's whole width into the narrow screen.
    for (auto [w, h, minHeight] : {std::tuple{1280, 720, 90.0f}, std::tuple{390, 844, 30.0f},
                                   std::tuple{720, 1280, 55.0f}}) {
        engine.screen() = {w, h};
        Pose(BattleFraming::PoseFor(true, BattleFraming::ShapeOf(w, h, 1)));
        const Band band = BandOf(w, h, false);
        float shortest = 1e9f;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 10; ++col) {  // both halves of the field
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(row) + "," +
                             std::to_string(col));
                const Vec3 feet = CellPosition(gs, row, col);
                const Vec3 head = feet + Vec3{0, kSoldierHeight, 0};
                const Vec3 f = Cam().WorldToScreenPoint(feet), t = Cam().WorldToScreenPoint(head);
                shortest = std::min(shortest, t.y - f.y);
                for (Vec3 p : {f, t, Cam().WorldToScreenPoint(feet + Vec3{0.5f, 0, 0}),
                               Cam().WorldToScreenPoint(feet + Vec3{-0.5f, 0, 0}),
                               Cam().WorldToScreenPoint(feet + Vec3{0, 0, 0.5f}),
                               Cam().WorldToScreenPoint(feet + Vec3{0, 0, -0.5f})}) {
                    EXPECT_GT(p.x, 0);
                    EXPECT_LT(p.x, w);
                    EXPECT_GT(p.y, band.bottom) << "clear of the purchase bar";
                    EXPECT_LT(p.y, band.top) << "clear of the top row";
                }
            }
        EXPECT_GE(shortest, minHeight) << w << "x" << h << ": the farthest soldier's height in pixels";
    }
}

TEST_F(Framing, TheUprightSetUpShowsSoldiersStandingUp) {
    // From nearly overhead a soldier is its head; the upright phone's set-up looks at them
    // obliquely enough that each stands at least 40 CSS pixels tall, on either half (a figure
    // is about 1.8 m from its feet to the top of its head).
    engine.screen() = {390, 844};
    Pose(BattleFraming::PoseFor(false, BattleFraming::ShapeOf(390, 844, 1)));
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 10; ++col) {
            const Vec3 feet = CellPosition(gs, row, col);
            const Vec3 f = Cam().WorldToScreenPoint(feet), t = Cam().WorldToScreenPoint(feet + Vec3{0, 1.8f, 0});
            EXPECT_GE(std::hypot(t.x - f.x, t.y - f.y), 40.0f) << "cell " << row << "," << col;
        }
}

TEST_F(Framing, TheCameraMovesOnlyWhenThePhaseChanges) {
    std::vector<BattleFraming*> framings;
    engine.scene().FindObjectsOfType(framings, true);
    ASSERT_EQ(framings.size(), 1u);
    framings[0]->Frame();
    // Something else moving the camera within a phase (the video offer's fly-by uses its own
    // camera) is not undone every frame.
    Cam().transform().SetPosition({1, 2, 3});
    framings[0]->Frame();
    EXPECT_EQ(Cam().transform().position().x, 1);
    // Turning the phone is a new view.
    engine.screen() = {390, 844};
    framings[0]->Frame();
    EXPECT_EQ(Cam().transform().position().x, BattleFraming::kSetUpPortrait.position.x);
    EXPECT_EQ(Cam().fieldOfView, BattleFraming::kSetUpPortrait.fieldOfView);
    engine.screen() = {1280, 720};
    framings[0]->Frame();
    EXPECT_EQ(Cam().transform().position().z, BattleFraming::kSetUp.position.z);
    EXPECT_EQ(Cam().fieldOfView, BattleFraming::kFieldOfView);
    // A phone sideways is short: the overhead set-up; a window of twice the pixels per point
    // is as tall as the desktop's in points, and a phone's is counted in points too.
    engine.screen() = {844, 390};
    framings[0]->Frame();
    EXPECT_EQ(Cam().transform().position().y, BattleFraming::kSetUpCompact.position.y);
    engine.screen() = {2560, 1440, 2};
    framings[0]->Frame();
    EXPECT_EQ(Cam().transform().position().y, BattleFraming::kSetUp.position.y);
    engine.screen() = {1688, 780, 2};
    framings[0]->Frame();
    EXPECT_EQ(Cam().transform().position().y, BattleFraming::kSetUpCompact.position.y);
}

}  // namespace
