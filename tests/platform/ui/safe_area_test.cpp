// The screen's insets (a notch, rounded corners, a home bar): widgets are laid inside them,
// while a background stretched over the whole screen still reaches under them.
#include <gtest/gtest.h>

#include "platform/scene/engine.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = platform::ui;
using platform::Vec2;

struct Layout {
    platform::Engine engine;
    ui::RectTransform *background, *corner, *inner, *framed;
    Layout() {
        platform::Scene& scene = engine.scene();
        platform::GameObject* root = scene.CreateGameObject("Canvas");
        root->AddComponent<ui::Canvas>();
        root->AddComponent<ui::RectTransform>()->Stretch();
        platform::GameObject* bg = scene.CreateGameObject("background", root);
        background = bg->AddComponent<ui::RectTransform>();
        background->Stretch();
        // A button in the background's top-right corner, and a panel stretched over the
        // background with its own button in the bottom-left corner.
        corner = scene.CreateGameObject("corner", bg)->AddComponent<ui::RectTransform>();
        corner->Place({1, 1}, {0, 0}, {100, 100}, {1, 1});
        platform::GameObject* panel = scene.CreateGameObject("panel", bg);
        panel->AddComponent<ui::RectTransform>()->Stretch();
        inner = scene.CreateGameObject("inner", panel)->AddComponent<ui::RectTransform>();
        inner->Place({0, 0}, {0, 0}, {100, 100}, {0, 0});
        // A window with a margin: laid inside the safe area like any widget.
        framed = scene.CreateGameObject("framed", root)->AddComponent<ui::RectTransform>();
        framed->Stretch({0, 0}, {1, 1}, {10, 10}, {10, 10});
    }
};

TEST(SafeArea, WidgetsKeepInsideTheInsetsAndFullScreenBackgroundsReachUnderThem) {
    struct Case {
        const char* name;
        platform::Screen screen;
    };
    const Case cases[] = {
        {"sideways, notch left and right, home bar", {1688, 780, 2, 94, 0, 94, 42}},
        {"upright, notch on top, home bar", {780, 1688, 2, 0, 94, 0, 68}},
        {"no insets", {1280, 720, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.engine.screen() = c.screen;
        const float w = static_cast<float>(c.screen.width), h = static_cast<float>(c.screen.height);
        const ui::Rect bg = l.background->ScreenRect();
        EXPECT_FLOAT_EQ(bg.min.x, 0);
        EXPECT_FLOAT_EQ(bg.min.y, 0);
        EXPECT_FLOAT_EQ(bg.max.x, w);
        EXPECT_FLOAT_EQ(bg.max.y, h);
        const ui::Rect corner = l.corner->ScreenRect();
        EXPECT_FLOAT_EQ(corner.max.x, w - c.screen.insetRight);
        EXPECT_FLOAT_EQ(corner.max.y, h - c.screen.insetTop);
        const ui::Rect inner = l.inner->ScreenRect();
        EXPECT_FLOAT_EQ(inner.min.x, c.screen.insetLeft);
        EXPECT_FLOAT_EQ(inner.min.y, c.screen.insetBottom);
        const ui::Rect framed = l.framed->ScreenRect();
        EXPECT_GE(framed.min.x, c.screen.insetLeft);
        EXPECT_GE(framed.min.y, c.screen.insetBottom);
        EXPECT_LE(framed.max.x, w - c.screen.insetRight);
        EXPECT_LE(framed.max.y, h - c.screen.insetTop);
    }
}

TEST(SafeArea, InsetsBeyondAQuarterOfTheScreenAreCut) {
    Layout l;
    l.engine.screen() = {800, 400, 1, 5000, 0, 0, 0};
    EXPECT_FLOAT_EQ(l.corner->FindCanvas()->SafeRect().min.x, 200);
}

}  // namespace
