// The UI draw list: screen pixels to clip space, fills, and a Canvas tree turned into
// triangles in hierarchy order.
#include <gtest/gtest.h>

#include "platform/runtime/engine.h"
#include "platform/runtime/ui.h"
#include "render/ui_batch.h"
#include "render/ui_draw.h"

namespace {

using platform::Color;
using platform::Vec2;
using platform::ui::Rect;

// Each axis maps on its own as pixel / size * 2 - 1, with y pointing up on both sides, so nothing
// is flipped. In the portrait case x is 180 / 720 * 2 - 1 = -0.5 and y is 960 / 1280 * 2 - 1 =
// 0.5. The comparisons are exact because these values have exact float forms.
TEST(UiBatch, ScreenPixelsFromTheBottomLeftMapOntoClipSpace) {
    EXPECT_EQ(render::PixelToClip({0, 0}, 1280, 720), (Vec2{-1, -1}));
    EXPECT_EQ(render::PixelToClip({1280, 720}, 1280, 720), (Vec2{1, 1}));
    EXPECT_EQ(render::PixelToClip({640, 360}, 1280, 720), (Vec2{0, 0}));
    EXPECT_EQ(render::PixelToClip({180, 960}, 720, 1280), (Vec2{-0.5f, 0.5f}));
}

// The minimum corner stays put and the maximum moves along the fill axis only. The rectangle is
// 200 wide and 40 high, so a quarter across ends at 100 + 50 = 150 and half upwards ends at 50 +
// 20 = 70.
TEST(UiBatch, FilledImagesShowTheirShareFromTheLeftOrTheBottom) {
    const Rect r{{100, 50}, {300, 90}};
    Rect h = render::FilledRect(r, platform::ui::FillMethod::Horizontal, 0.25f);
    EXPECT_FLOAT_EQ(h.min.x, 100);
    EXPECT_FLOAT_EQ(h.max.x, 150);
    EXPECT_FLOAT_EQ(h.max.y, 90);
    Rect v = render::FilledRect(r, platform::ui::FillMethod::Vertical, 0.5f);
    EXPECT_FLOAT_EQ(v.max.y, 70);
    EXPECT_FLOAT_EQ(v.max.x, 300);
    // Amounts outside 0 to 1 are clamped: 1.7 gives the full width, and -1 gives an empty
    // rectangle whose right edge meets its left edge at 100.
    EXPECT_FLOAT_EQ(render::FilledRect(r, platform::ui::FillMethod::Horizontal, 1.7f).max.x, 300);
    EXPECT_FLOAT_EQ(render::FilledRect(r, platform::ui::FillMethod::Horizontal, -1).max.x, 100);
}

TEST(UiBatch, ARectangleIsTwoTrianglesOverExactlyItsPixels) {
    render::UiBatch b(1000, 500, nullptr);
    // The batch stores clip space positions: x 250 and 750 of 1000, and y 125 and 375 of 500,
    // become -0.5 and 0.5.
    b.Rect({{250, 125}, {750, 375}}, {1, 0, 0, 1});
    ASSERT_EQ(b.vertices().size(), 6u);
    for (const auto& v : b.vertices()) {
        EXPECT_TRUE(v.x == -0.5f || v.x == 0.5f) << v.x;
        EXPECT_TRUE(v.y == -0.5f || v.y == 0.5f) << v.y;
        EXPECT_EQ(v.r, 1);
    }
    b.Rect({{0, 0}, {10, 10}}, {1, 1, 1, 0});
    // The right edge (5) lies left of the left edge (10), so the width is negative. The batch
    // accumulates, so the count staying at 6 covers both this call and the transparent one before
    // it.
    b.Rect({{10, 10}, {5, 20}}, {1, 1, 1, 1});
    EXPECT_EQ(b.vertices().size(), 6u) << "clear colours and empty rectangles draw nothing";
}

TEST(UiDraw, ACanvasTreeIsDrawnParentsFirstAndHiddenBranchesNot) {
    platform::Engine engine;
    // Same size as the batch below: layout works in these pixels and the batch divides by its own
    // size, so the expected fractions need both to agree.
    engine.screen() = {1280, 720};
    platform::Scene& scene = engine.scene();
    platform::GameObject* root = scene.CreateGameObject("Canvas");
    root->AddComponent<platform::ui::Canvas>();
    root->AddComponent<platform::ui::RectTransform>()->Stretch();
    auto panel = [&](const char* name, platform::GameObject* parent, Vec2 pos, Vec2 size, Color c) {
        platform::GameObject* g = scene.CreateGameObject(name, parent);
        g->AddComponent<platform::ui::RectTransform>()->Place({0.5f, 0.5f}, pos, size);
        g->AddComponent<platform::ui::Image>()->color = c;
        return g;
    };
    platform::GameObject* back = panel("back", root, {0, 0}, {200, 100}, {0, 0, 1, 1});
    panel("front", back, {0, 0}, {100, 50}, {0, 1, 0, 1});
    panel("hidden", root, {0, 0}, {50, 50}, {1, 0, 0, 1})->SetActive(false);

    render::UiBatch batch(1280, 720, nullptr);
    render::BuildUi(scene, batch, 0);
    const auto& v = batch.vertices();
    // Two visible panels of six vertices each; the hidden one adds none. This must be an ASSERT,
    // since the loop indexes up to v[11].
    ASSERT_EQ(v.size(), 12u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].b, 1) << "the parent first";
        // A centred panel has its corners at plus and minus half its size, hence the absolute
        // values: 200 pixels wide reaches 100 of the 640 pixels from centre to edge.
        EXPECT_NEAR(std::fabs(v[i].x), 100.0f / 640, 1e-5f);
        EXPECT_NEAR(std::fabs(v[i].y), 50.0f / 360, 1e-5f);
        EXPECT_EQ(v[6 + i].g, 1) << "then the child over it";
        EXPECT_NEAR(std::fabs(v[6 + i].x), 50.0f / 640, 1e-5f);
    }
}

TEST(UiDraw, KnownSpritesArePicturesAndUnknownOnesAreLeftToTheCaller) {
    render::UiBatch b(1280, 720, nullptr);
    const Rect r{{0, 0}, {60, 60}};
    for (const char* known : {"unitSpear", "unitSword", "unitArcher", "unitCavalry", "unitWizard", "coin", "diamond",
                              "cup", "home", "prev", "next", "magic", "video"}) {
        size_t before = b.vertices().size();
        EXPECT_TRUE(render::DrawSprite(b, known, r, {1, 1, 1, 1})) << known;
        EXPECT_GT(b.vertices().size(), before) << known;
    }
    size_t before = b.vertices().size();
    EXPECT_FALSE(render::DrawSprite(b, "button", r, {1, 1, 1, 1}));
    EXPECT_FALSE(render::DrawSprite(b, "window", r, {1, 1, 1, 1}));
    // A refused sprite must leave no triangles behind, or the caller's own drawing would be added
    // to a partial picture.
    EXPECT_EQ(b.vertices().size(), before);
}

}  // namespace

namespace {

TEST(UiDraw, AFocusedTextInputShowsABlinkingCaretAfterItsText) {
    platform::Engine engine;
    platform::Scene& scene = engine.scene();
    platform::GameObject* root = scene.CreateGameObject("Canvas");
    root->AddComponent<platform::ui::Canvas>();
    root->AddComponent<platform::ui::RectTransform>()->Stretch();
    platform::GameObject* g = scene.CreateGameObject("inputField", root);
    g->AddComponent<platform::ui::RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {400, 80});
    auto* field = g->AddComponent<platform::ui::InputField>();
    field->placeholder = "Your name";

    // A fresh batch for each call keeps the counts from adding up, while the scene is shared, so a
    // change to the field shows in the next call.
    auto count = [&](double seconds) {
        render::UiBatch batch(1280, 720, nullptr);  // no font: only the caret makes triangles
        render::BuildUi(scene, batch, seconds);
        return batch.vertices().size();
    };
    EXPECT_EQ(count(0.1), 0u) << "no caret while the input is not focused";
    field->focused = true;
    EXPECT_EQ(count(0.1), 6u) << "a caret while it is";
    // The time passed in alone decides the blink phase, so the test needs no waiting: shown at
    // 0.1, gone at 0.8, back at 1.1.
    EXPECT_EQ(count(0.8), 0u) << "which blinks";
    EXPECT_EQ(count(1.1), 6u);
}

}  // namespace

#include "backends/desktop/window_coords.h"

namespace {

// The arguments are the cursor, the window size, then the framebuffer size. y is flipped against
// the window height and then scaled: (720 - 700) * 2 = 40 on the high-density display. With no
// size the scale acts as 1 and the height as 0, which gives -5.
TEST(WindowCoords, TheCursorFromTheTopLeftBecomesFramebufferPixelsFromTheBottomLeft) {
    EXPECT_EQ(render::WindowToScreen(0, 0, 1280, 720, 1280, 720), (Vec2{0, 720}));
    EXPECT_EQ(render::WindowToScreen(100, 700, 1280, 720, 1280, 720), (Vec2{100, 20}));
    // A high-density display: two pixels per point each way.
    EXPECT_EQ(render::WindowToScreen(100, 700, 1280, 720, 2560, 1440), (Vec2{200, 40}));
    // A minimised window (no size) does not divide by zero.
    EXPECT_EQ(render::WindowToScreen(5, 5, 0, 0, 0, 0), (Vec2{5, -5}));
}

}  // namespace
