// Finger-sized targets on phones: on every screen and panel, held upright and sideways, each
// button and text input the player can tap is at least 44x44 points, on the screen and clear of
// every other one, and in the set-up every cell of the player's half is at least 44 points on a
// side, on the screen and under no widget. The browser test measures the same on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "battle/canvas_ui.h"
#include "battle/grid.h"
#include "content/battle_framing.h"
#include "content/game_scene.h"
#include "content/interface.h"
#include "platform/media/camera.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

namespace {

using platform::GameObject;
using platform::Vec2;
using platform::Vec3;
namespace ui = platform::ui;

struct Phone {
    int width, height;
    float pixelsPerPoint;
};
// Upright and sideways in CSS pixels, the same phone at 2 device pixels per CSS pixel, a small
// phone on its side, and an upright desktop window.
const Phone kPhones[] = {{390, 844, 1}, {844, 390, 1}, {780, 1688, 2}, {1688, 780, 2}, {640, 360, 1}, {720, 1280, 1}};

std::string Name(const Phone& p) {
    return std::to_string(p.width) + "x" + std::to_string(p.height) + "@" + std::to_string(int(p.pixelsPerPoint));
}

class TouchTargets : public ::testing::Test {
protected:
    TouchTargets() : gs(BuildGameScene(engine)) {}
    CanvasUI& c() { return *gs.canvasUI; }
    void Use(const Phone& p) { engine.screen() = {p.width, p.height, p.pixelsPerPoint}; }

    void Reset() {
        c().pnlMain->SetActive(true);
        c().pnlGame->SetActive(false);
        for (GameObject* p : {c().pnlMessage.get(), c().pnlVideo.get(), c().pnlCup.get(), c().pnlRateUs.get()})
            p->SetActive(false);
    }
    void ShowBattleScreen() {
        c().pnlMain->SetActive(false);
        c().pnlGame->SetActive(true);
    }
    GameObject* Named(const std::string& name) {
        GameObject* found = nullptr;
        std::function<void(GameObject&)> walk = [&](GameObject& g) {
            if (g.name == name) found = &g;
            for (auto& ch : g.children()) walk(*ch);
        };
        for (auto& r : engine.scene().roots()) walk(*r);
        return found;
    }

    platform::Engine engine;
    GameScene gs;
};

TEST_F(TouchTargets, EveryTappableWidgetIsFingerSizedOnScreenAndApart) {
    CanvasUI& k = c();
    struct Layer {
        const char* name;
        std::function<void()> show;
        std::vector<std::string> expected;  // must all be among the targets
    };
    const Layer layers[] = {
        {"menu", [] {},
         {"btStart", "btNext", "btPrevious", "btNextType", "btPreviousType", "btPlusPower", "btPlusDefense", "btCup",
          "btShare", "btRateUsPanel", "btMoreGames", "btSound"}},
        {"set-up",
         [&] {
             ShowBattleScreen();
             k.btStartBattle->gameObject()->SetActive(true);
             k.pnlGold->SetActive(false);
         },
         {"btBackHome", "btStartBattle", "btCup2", "btClearCombatUnit", "btVideoPanel", "btSpear", "btSword",
          "btArcher", "btCavalry", "btWizard"}},
        {"fight",
         [&] {
             ShowBattleScreen();
             k.btMagic->gameObject()->SetActive(true);
         },
         {"btBackHome", "btCup2", "btMagic", "btVideoPanel"}},
        {"message", [&] { k.pnlMessage->SetActive(true); }, {"btMessageYes", "btMessageNo"}},
        {"video", [&] { k.pnlVideo->SetActive(true); }, {"btVideo", "btVideoOK", "btVideoClose"}},
        {"cups", [&] { k.pnlCup->SetActive(true); }, {"btBack", "btSave", "inputField"}},
        {"rate", [&] { k.pnlRateUs->SetActive(true); }, {"btRateUs", "btLaterRate"}},
    };
    for (const Phone& phone : kPhones) {
        Use(phone);
        const float least = 44 * phone.pixelsPerPoint;
        for (const Layer& layer : layers) {
            Reset();
            layer.show();
            SCOPED_TRACE(Name(phone) + " " + layer.name);
            const std::vector<ui::TouchTarget> targets = ui::TouchTargets(engine.scene());
            for (const std::string& name : layer.expected) {
                const bool listed = std::any_of(targets.begin(), targets.end(),
                                                [&](const ui::TouchTarget& t) { return t.object->name == name; });
                EXPECT_TRUE(listed) << name << " can be tapped";
            }
            for (size_t i = 0; i < targets.size(); ++i) {
                const ui::Rect& r = targets[i].rect;
                const std::string& name = targets[i].object->name;
                EXPECT_GE(r.width(), least - 0.01f) << name;
                EXPECT_GE(r.height(), least - 0.01f) << name;
                EXPECT_GE(r.min.x, -0.5f) << name;
                EXPECT_GE(r.min.y, -0.5f) << name;
                EXPECT_LE(r.max.x, phone.width + 0.5f) << name;
                EXPECT_LE(r.max.y, phone.height + 0.5f) << name;
                for (size_t j = i + 1; j < targets.size(); ++j)
                    EXPECT_FALSE(ui::Overlap(r, targets[j].rect)) << name << " and " << targets[j].object->name;
            }
        }
    }
}

TEST_F(TouchTargets, EveryCellOfThePlayersHalfIsFingerSizedAndUncovered) {
    ShowBattleScreen();
    c().btStartBattle->gameObject()->SetActive(true);
    std::vector<BattleFraming*> framings;
    engine.scene().FindObjectsOfType(framings, true);
    ASSERT_EQ(framings.size(), 1u);
    platform::Camera& cam = *c().mainCamera;
    for (const Phone& phone : kPhones) {
        Use(phone);
        framings[0]->Frame();  // the set-up view for this screen's shape
        const float least = 44 * phone.pixelsPerPoint;
        const std::vector<ui::TouchTarget> targets = ui::TouchTargets(engine.scene());
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 5; ++col) {
                SCOPED_TRACE(Name(phone) + " cell " + std::to_string(row) + "," + std::to_string(col));
                const Vec3 mid = CellPosition(gs, row, col) + Vec3{0, 0.05f, 0};
                Vec2 corner[4];
                const Vec3 offsets[4] = {{-0.7f, 0, -0.7f}, {0.7f, 0, -0.7f}, {0.7f, 0, 0.7f}, {-0.7f, 0, 0.7f}};
                ui::Rect box{{1e9f, 1e9f}, {-1e9f, -1e9f}};
                for (int i = 0; i < 4; ++i) {
                    const Vec3 p = cam.WorldToScreenPoint(mid + offsets[i]);
                    ASSERT_GT(p.z, 0);
                    corner[i] = {p.x, p.y};
                    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
                    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
                }
                for (int i = 0; i < 4; ++i) {
                    const Vec2 a = corner[i], b = corner[(i + 1) % 4];
                    EXPECT_GE(std::hypot(a.x - b.x, a.y - b.y), least) << "side " << i;
                }
                EXPECT_GE(box.min.x, 0);
                EXPECT_GE(box.min.y, 0);
                EXPECT_LE(box.max.x, phone.width);
                EXPECT_LE(box.max.y, phone.height);
                for (const ui::TouchTarget& t : targets) EXPECT_FALSE(ui::Overlap(box, t.rect)) << t.object->name;
            }
    }
}

// The rule itself: a small button grows to the finger size about its middle, in points of the
// screen's density, and a button under a panel is no target.
TEST_F(TouchTargets, SmallButtonsGrowAboutTheirMiddleAndCoveredOnesAreNoTargets) {
    GameObject* close = c().btVideoClose->gameObject();  // 70x70 reference pixels
    c().pnlVideo->SetActive(true);
    for (const Phone& phone : {Phone{844, 390, 1}, Phone{1688, 780, 2}, Phone{1280, 720, 1}}) {
        Use(phone);
        SCOPED_TRACE(Name(phone));
        auto* rt = close->GetComponent<ui::RectTransform>();
        const float scale = rt->FindCanvas()->ScaleFactor();
        const ui::Rect r = rt->ScreenRect();
        const float side = std::max(70 * scale, 44 * phone.pixelsPerPoint);
        EXPECT_NEAR(r.width(), side, 0.01f);
        EXPECT_NEAR(r.height(), side, 0.01f);
        // The middle stays where the layout puts it: top right of the window, 10 in.
        const ui::Rect window = close->parent()->GetComponent<ui::RectTransform>()->ScreenRect();
        EXPECT_NEAR(r.center().x, window.max.x - (10 + 35) * scale, 0.01f);
        EXPECT_NEAR(r.center().y, window.max.y - (10 + 35) * scale, 0.01f);
    }
    // The menu's buttons lie under the offer's dim layer.
    for (const ui::TouchTarget& t : ui::TouchTargets(engine.scene())) EXPECT_NE(t.object->name, "btStart");
}

}  // namespace
