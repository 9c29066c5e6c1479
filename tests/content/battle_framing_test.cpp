// The battle camera's framings measured with the camera's own projection: in the set-up every
// cell of the player's half is a finger-sized target even on a landscape phone, and in the
// fight a soldier stands at least 90 pixels tall at 1280x720 with both armies in view and clear
// of the top row and the purchase bar.
#include <gtest/gtest.h>

#include <algorithm>

#include "battle/canvas_ui.h"
#include "content/battle_framing.h"
#include "content/game_scene.h"
#include "platform/runtime/camera.h"
#include "platform/runtime/engine.h"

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
    }
    platform::Engine engine;
    GameScene gs;
};

TEST_F(Framing, TheSetUpShowsEveryCellOfThePlayersHalfFingerSized) {
    std::vector<BattleFraming*> framings;
    engine.scene().FindObjectsOfType(framings, true);
    ASSERT_EQ(framings.size(), 1u);
    framings[0]->Frame();  // no battle started: the set-up view
    const Vec3 at = Cam().transform().position();
    EXPECT_NEAR(at.y, BattleFraming::kSetUp.position.y, 1e-4f);
    // Screens in CSS pixels of a landscape phone, and the desktop window.
    for (auto [w, h, minSide] : {std::tuple{844, 390, 44.0f}, std::tuple{1280, 720, 80.0f}}) {
        engine.screen() = {w, h};
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 5; ++col) {
                const Vec3 c = CellPosition(gs, row, col);
                // The cell's top face, 1.4 on a side.
                const Vec3 near = Cam().WorldToScreenPoint(c + Vec3{0, 0.05f, -0.7f});
                const Vec3 far = Cam().WorldToScreenPoint(c + Vec3{0, 0.05f, 0.7f});
                const Vec3 left = Cam().WorldToScreenPoint(c + Vec3{-0.7f, 0.05f, 0});
                const Vec3 right = Cam().WorldToScreenPoint(c + Vec3{0.7f, 0.05f, 0});
                EXPECT_GE(far.y - near.y, minSide) << w << "x" << h << " cell " << row << "," << col;
                EXPECT_GE(std::abs(right.x - left.x), minSide) << w << "x" << h << " cell " << row << "," << col;
                EXPECT_GT(near.y, 0.19f * h) << "above the purchase bar";
                EXPECT_LT(far.y, 0.85f * h) << "below the top row";
            }
    }
}

TEST_F(Framing, TheFightShowsTallSoldiersAndBothArmies) {
    Pose(BattleFraming::kFight);
    engine.screen() = {1280, 720};
    float shortest = 1e9f;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 10; ++col) {  // both halves of the field
            const Vec3 feet = CellPosition(gs, row, col);
            const Vec3 head = feet + Vec3{0, kSoldierHeight, 0};
            const Vec3 f = Cam().WorldToScreenPoint(feet), t = Cam().WorldToScreenPoint(head);
            shortest = std::min(shortest, t.y - f.y);
            for (Vec3 p : {f, t, Cam().WorldToScreenPoint(feet + Vec3{0.5f, 0, 0}),
                           Cam().WorldToScreenPoint(feet + Vec3{-0.5f, 0, 0})}) {
                EXPECT_GT(p.x, 0) << row << "," << col;
                EXPECT_LT(p.x, 1280) << row << "," << col;
                EXPECT_GT(p.y, 140) << "clear of the purchase bar: " << row << "," << col;
                EXPECT_LT(p.y, 610) << "clear of the top row: " << row << "," << col;
            }
        }
    EXPECT_GE(shortest, 90) << "the farthest soldier's height in pixels";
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
}

}  // namespace
