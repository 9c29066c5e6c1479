// The UI draw list: screen pixels to clip space, fills, and a Canvas tree turned into
// triangles in hierarchy order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"
#include "render/ui_batch.h"
#include "render/ui_draw.h"

namespace {

using platform::Color;
using platform::Vec2;
using platform::ui::Rect;

// Each axis is scaled by its own side and shifted to -1..1. In the portrait case x is 180 / 720 *
// 2 - 1 = -0.5 and y is 960 / 1280 * 2 - 1 = 0.5, so swapping width and height would show up here.
TEST(UiBatch, ScreenPixelsFromTheBottomLeftMapOntoClipSpace) {
    EXPECT_EQ(render::PixelToClip({0, 0}, 1280, 720), (Vec2{-1, -1}));
    EXPECT_EQ(render::PixelToClip({1280, 720}, 1280, 720), (Vec2{1, 1}));
    EXPECT_EQ(render::PixelToClip({640, 360}, 1280, 720), (Vec2{0, 0}));
    EXPECT_EQ(render::PixelToClip({180, 960}, 720, 1280), (Vec2{-0.5f, 0.5f}));
}

TEST(UiBatch, FilledImagesShowTheirShareFromTheLeftOrTheBottom) {
    const Rect r{{100, 50}, {300, 90}};
    // The rectangle is 200 wide and 40 high. A quarter of the width is 50, which puts the right
    // side at 150, and below half of the height is 20, which puts the top at 70. The other axis
    // keeps its full extent.
    Rect h = render::FilledRect(r, platform::ui::FillMethod::Horizontal, 0.25f);
    EXPECT_FLOAT_EQ(h.min.x, 100);
    EXPECT_FLOAT_EQ(h.max.x, 150);
    EXPECT_FLOAT_EQ(h.max.y, 90);
    Rect v = render::FilledRect(r, platform::ui::FillMethod::Vertical, 0.5f);
    EXPECT_FLOAT_EQ(v.max.y, 70);
    EXPECT_FLOAT_EQ(v.max.x, 300);
    // Shares outside 0..1 are clamped: 1.7 gives the full width and -1 leaves no width at all, so
    // the right side never passes either end of the rectangle.
    EXPECT_FLOAT_EQ(render::FilledRect(r, platform::ui::FillMethod::Horizontal, 1.7f).max.x, 300);
    EXPECT_FLOAT_EQ(render::FilledRect(r, platform::ui::FillMethod::Horizontal, -1).max.x, 100);
}

TEST(UiBatch, ARectangleIsTwoTrianglesOverExactlyItsPixels) {
    // With 1000 by 500 pixels the corners land on exactly -0.5 and 0.5 (250 / 1000 * 2 - 1 =
    // -0.5), values a float holds without rounding, so the loop can compare with ==.
    render::UiBatch b(1000, 500, nullptr);
    b.Rect({{250, 125}, {750, 375}}, {1, 0, 0, 1});
    ASSERT_EQ(b.vertices().size(), 6u);
    for (const auto& v : b.vertices()) {
        EXPECT_TRUE(v.x == -0.5f || v.x == 0.5f) << v.x;
        EXPECT_TRUE(v.y == -0.5f || v.y == 0.5f) << v.y;
        EXPECT_EQ(v.r, 1);
    }
    b.Rect({{0, 0}, {10, 10}}, {1, 1, 1, 0});
    // The right side (5) lies left of the left side (10), so the width is -5. Such a rectangle has
    // to be skipped, as it would otherwise be wound the wrong way.
    b.Rect({{10, 10}, {5, 20}}, {1, 1, 1, 1});
    EXPECT_EQ(b.vertices().size(), 6u) << "clear colours and empty rectangles draw nothing";
}

// The list painted over a small picture as a rasteriser paints it: corners snapped to 1/256 of
// a pixel, pixel centres sampled with exact edge tests, each edge's own pixels owned by one
// side only (the top-left rule), blending as the renderer blends.
struct Painted {
    int w, h;
    // Row by row, pixel (i, j) at j * w + i, with row 0 at the bottom because clip y = -1 maps to
    // it.
    std::vector<Color> px;
    long drawn = 0;  // pixels painted, overdraw counted
};

// Starts from an opaque background with three different channels, so that a see-through layer that
// is lost or painted twice changes the result. Triangles are painted in list order, each over what
// is already there.
Painted Paint(const render::UiBatch& b, int w, int h) {
    Painted out{w, h, std::vector<Color>(static_cast<size_t>(w * h), Color{0.2f, 0.4f, 0.6f, 1})};
    const auto& v = b.vertices();
    // e is positive when the point lies left of the edge from a to b, which is the inside of a
    // counter-clockwise triangle. A point exactly on the edge counts only if the edge runs down,
    // or level to the right. Two triangles sharing an edge walk it in opposite directions, so
    // exactly one of them gets the pixel; otherwise the diagonal of a see-through rectangle would
    // be blended twice or left bare.
    auto owns = [](int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
        const int64_t e = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        const int64_t dx = bx - ax, dy = by - ay;
        return e > 0 || (e == 0 && (dy < 0 || (dy == 0 && dx > 0)));
    };
    for (size_t t = 0; t + 2 < v.size(); t += 3) {
        int64_t x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            // From clip space back to pixels, then to whole 1/256 steps: at w = 40, clip x -0.9 is
            // pixel 2 and becomes 512. Rounding removes the small float errors of the way there
            // and back, and the edge tests that follow are pure integer arithmetic.
            x[k] = std::llround((v[t + k].x + 1) * 0.5f * static_cast<float>(w) * 256);
            y[k] = std::llround((v[t + k].y + 1) * 0.5f * static_cast<float>(h) * 256);
        }
        // Counter-clockwise, as the list winds them.
        EXPECT_GT((x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]), 0)
            << "a triangle wound the other way or without area";
        // The first vertex's colour stands for the whole triangle, so this painter suits
        // flat-coloured lists only; colours that vary across a triangle would not be interpolated.
        const Color c{v[t].r, v[t].g, v[t].b, v[t].a};
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // Pixel centres lie half a pixel in, at 128 of 256. A rectangle side on a half
                // pixel passes right through them: 2.5 pixels is 640, the centre of column 2, and
                // there the tie rule in owns decides.
                const int64_t px = i * 256 + 128, py = j * 256 + 128;
                if (!owns(x[0], y[0], x[1], y[1], px, py) || !owns(x[1], y[1], x[2], y[2], px, py) ||
                    !owns(x[2], y[2], x[0], y[0], px, py))
                    continue;
                Color& d = out.px[static_cast<size_t>(j * w + i)];
                // With c.a = 1 the old colour is multiplied by 0, so nothing beneath an opaque
                // triangle leaves a trace in the result. That is what allows hidden parts to be
                // dropped without changing a pixel.
                d = {c.r * c.a + d.r * (1 - c.a), c.g * c.a + d.g * (1 - c.a), c.b * c.a + d.b * (1 - c.a), 1};
                ++out.drawn;
            }
    }
    return out;
}

// Counts the differing pixels and reports them once, instead of one failure for each. Both
// pictures must be painted at the same size, since a's length bounds the loop over both.
void ExpectSamePicture(const Painted& a, const Painted& b) {
    int differing = 0;
    for (size_t k = 0; k < a.px.size(); ++k)
        if (!(a.px[k] == b.px[k])) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST(UiBatch, DroppingWhatOpaqueRectanglesHideKeepsThePictureAndDrawsLess) {
    constexpr int kW = 40, kH = 24;
    // A see-through bar with three opaque buttons on it (two of them overlapping), a dot over
    // the first, a see-through badge over the second, and a panel hidden whole by a later one.
    auto layout = [](render::UiBatch& b) {
        b.Rect({{2, 2}, {38, 14}}, {0.1f, 0.1f, 0.1f, 0.85f});
        b.Rect({{4, 3}, {12, 13}}, {0.9f, 0.2f, 0.2f, 1});
        // Drawn after the opaque button it sits on, so it must survive: only later rectangles may
        // hide something, not earlier ones.
        b.Triangle({5, 4}, {9, 4}, {7, 8}, {1, 1, 1, 1});
        b.Rect({{10, 5}, {20, 12}}, {0.2f, 0.9f, 0.2f, 1});
        // Half see-through, so it may hide nothing below it, yet parts of it are themselves hidden
        // by the opaque rectangles that follow.
        b.Rect({{15, 6}, {30, 20}}, {0.4f, 0.4f, 0.9f, 0.5f});
        b.Rect({{24, 1}, {36, 15}}, {0.2f, 0.2f, 0.9f, 1});
        b.Rect({{26, 16}, {30, 19}}, {0.7f, 0.7f, 0.7f, 1});
        // Spans 25..31 by 15..20 and so contains the panel before it, 26..30 by 16..19, on every
        // side.
        b.Rect({{25, 15}, {31, 20}}, {0.3f, 0.3f, 0.3f, 1});
    };
    // Both batches get the same calls and only one is cut, so any difference between the pictures
    // comes from DropHidden.
    render::UiBatch whole(kW, kH, nullptr), cut(kW, kH, nullptr);
    layout(whole);
    layout(cut);
    cut.DropHidden();
    const Painted before = Paint(whole, kW, kH), after = Paint(cut, kW, kH);
    ExpectSamePicture(before, after);
    // The three buttons cover 280 of the bar's 36 x 12 = 432 pixels, and the hidden panel is
    // another 4 x 3 = 12. Asking for more than 150 saved leaves room for a cut that is not the
    // tightest possible.
    EXPECT_LT(after.drawn, before.drawn - 150);  // the bar under the buttons, the hidden panel
    size_t listed = 0;
    for (const render::UiRun& run : cut.runs()) {
        // Cutting changes how many vertices there are, so the runs must be rebuilt to match: each
        // starts where the one before ended, and together they cover the list without gap or
        // overlap.
        EXPECT_EQ(run.first, listed);
        listed += run.count;
    }
    EXPECT_EQ(listed, cut.vertices().size());

    // Many layouts at random (a fixed seed), opaque and see-through, on whole and half pixels.
    uint32_t seed = 12345;
    // A linear congruential generator whose unsigned arithmetic wraps at 32 bits, so every machine
    // gets the same layouts. The low bits of such a generator repeat after short cycles, hence the
    // shift by 8. The result is 0..n-1, and n must be above zero.
    auto next = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int round = 0; round < 200; ++round) {
        render::UiBatch a(kW, kH, nullptr), b(kW, kH, nullptr);
        const int n = 2 + next(7);
        for (int k = 0; k < n; ++k) {
            // Corners start anywhere on the picture in half-pixel steps, and sizes run from 0.5 to
            // 15 wide and 0.5 to 10 high. A rectangle may therefore reach past the right or upper
            // border, which covers layouts partly off the picture.
            const float x0 = static_cast<float>(next(2 * kW)) * 0.5f, y0 = static_cast<float>(next(2 * kH)) * 0.5f;
            const float w = 0.5f + static_cast<float>(next(30)) * 0.5f, h = 0.5f + static_cast<float>(next(20)) * 0.5f;
            const Rect r{{x0, y0}, {x0 + w, y0 + h}};
            // Braces evaluate their values from left to right, so the order of the next() calls is
            // fixed. About one rectangle in three is half see-through.
            const Color c{static_cast<float>(next(5)) * 0.25f, static_cast<float>(next(5)) * 0.25f, 0.5f,
                          next(3) == 0 ? 0.5f : 1.0f};
            a.Rect(r, c);
            b.Rect(r, c);
        }
        b.DropHidden();
        // Names the round in a failure message, since the layouts have no other label.
        SCOPED_TRACE(round);
        ExpectSamePicture(Paint(a, kW, kH), Paint(b, kW, kH));
    }
}

TEST(UiDraw, ACanvasTreeIsDrawnParentsFirstAndHiddenBranchesNot) {
    platform::Engine engine;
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
    // Centred and 200 x 100, so its sides lie 100 and 50 pixels from the middle of the screen.
    // Half the screen is 640 x 360, which gives the 100 / 640 and 50 / 360 expected below.
    platform::GameObject* back = panel("back", root, {0, 0}, {200, 100}, {0, 0, 1, 1});
    panel("front", back, {0, 0}, {100, 50}, {0, 1, 0, 1});
    // Deactivated after it is built: had it been drawn, there would be 18 vertices instead of 12.
    panel("hidden", root, {0, 0}, {50, 50}, {1, 0, 0, 1})->SetActive(false);

    render::UiBatch batch(1280, 720, nullptr);
    render::BuildUi(scene, batch, 0);
    const auto& v = batch.vertices();
    // An ASSERT, because the loop reads v[0] to v[11] and a shorter list would be read past its
    // end.
    ASSERT_EQ(v.size(), 12u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].b, 1) << "the parent first";
        EXPECT_NEAR(std::fabs(v[i].x), 100.0f / 640, 1e-5f);
        EXPECT_NEAR(std::fabs(v[i].y), 50.0f / 360, 1e-5f);
        EXPECT_EQ(v[6 + i].g, 1) << "then the child over it";
        EXPECT_NEAR(std::fabs(v[6 + i].x), 50.0f / 640, 1e-5f);
    }
}

// A button as the screens make it: a blue face, its icon, and (with no font, nothing drawn)
// its caption.
struct OneButton {
    // Builds the smallest tree that holds a usable button. The face and button pointers lead into
    // this engine's scene, so they must not be used after the OneButton is gone.
    OneButton() {
        engine.screen() = {1280, 720};
        platform::Scene& scene = engine.scene();
        platform::GameObject* root = scene.CreateGameObject("Canvas");
        root->AddComponent<platform::ui::Canvas>();
        root->AddComponent<platform::ui::RectTransform>()->Stretch();
        platform::GameObject* g = scene.CreateGameObject("btHome", root);
        g->AddComponent<platform::ui::RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {90, 90});
        face = g->AddComponent<platform::ui::Image>();
        face->color = {0.15f, 0.27f, 0.58f, 1};
        face->sprite = "button";
        face->cornerRadius = 10;
        button = g->AddComponent<platform::ui::Button>();
        platform::GameObject* icon = scene.CreateGameObject("icon", g);
        icon->AddComponent<platform::ui::RectTransform>()->Place({0.5f, 1}, {0, -8}, {50, 50}, {0.5f, 1});
        icon->AddComponent<platform::ui::Image>()->sprite = "home";
    }
    // Builds a new list from the scene's current state on every call, so a test can change a
    // component and draw again. The time is always 0, which keeps two drawings comparable.
    std::vector<render::UiVertex> Draw() {
        render::UiBatch batch(1280, 720, nullptr);
        render::BuildUi(engine.scene(), batch, 0);
        return batch.vertices();
    }
    platform::Engine engine;
    platform::ui::Image* face = nullptr;
    platform::ui::Button* button = nullptr;
};

float Hue(const render::UiVertex& v) { return std::max({v.r, v.g, v.b}) - std::min({v.r, v.g, v.b}); }

TEST(UiDraw, AButtonThatCannotBeUsedIsGreyWithItsIconAndOneThatWouldBeRefusedLooksTheSame) {
    OneButton b;
    const auto usable = b.Draw();
    ASSERT_FALSE(usable.empty());
    float most = 0;
    for (const auto& v : usable) most = std::max(most, Hue(v));
    EXPECT_GT(most, 0.3f) << "a usable face has its colour";

    b.button->interactable = false;
    const auto disabled = b.Draw();
    // Usable again before the sprite changes, so that the refused look comes from "buttonOff"
    // alone.
    b.button->interactable = true;
    b.face->sprite = "buttonOff";
    const auto refused = b.Draw();
    // The loop indexes both lists with one counter, so equal lengths are a precondition.
    ASSERT_EQ(disabled.size(), refused.size());
    for (size_t i = 0; i < disabled.size(); ++i) {
        EXPECT_LT(Hue(disabled[i]), 0.03f) << "vertex " << i << ": no hue left on a disabled button";
        // With almost no hue left, red speaks for the other channels too. The equal y values show
        // that neither state moves the button.
        EXPECT_EQ(disabled[i].r, refused[i].r);
        EXPECT_EQ(disabled[i].y, refused[i].y);
    }
    // The icon's ink (its lightest colour) is dimmed, not only the face.
    float inkOn = 0, inkOff = 0;
    // The sum of the three channels serves as lightness, and the greatest sum in the list is taken
    // as the ink. White would give 3, so its disabled form would have to stay below 2.25.
    for (const auto& v : usable) inkOn = std::max(inkOn, v.r + v.g + v.b);
    for (const auto& v : disabled) inkOff = std::max(inkOff, v.r + v.g + v.b);
    EXPECT_LT(inkOff, inkOn * 0.75f);
}

TEST(UiDraw, APressedButtonSinksOntoItsLipWithWhatItCarries) {
    OneButton b;
    const auto up = b.Draw();
    b.button->pressed = true;
    const auto down = b.Draw();
    ASSERT_EQ(up.size() > down.size(), true) << "the lip under the face is hidden while pressed";
    auto top = [](const std::vector<render::UiVertex>& v) {
        // Below the lowest clip value, -1, so the first vertex on screen replaces it.
        float y = -2;
        for (const auto& p : v) y = std::max(y, p.y);
        return y;
    };
    // 90 * 0.06 = 5.4 rounds to 5 pixels, above the minimum of 2. Clip space spans 2 over 720
    // pixels, so the lip is 2 * 5 / 720, about 0.0139.
    const float lip = 2.0f * std::max(2.0f, std::round(90 * 0.06f)) / 720;  // in clip units
    EXPECT_NEAR(top(down), top(up) - lip, 1e-4f) << "face and icon drop by the lip";
    // pressed is still true here; being unusable has to win over it.
    b.button->interactable = false;
    const auto off = b.Draw();
    EXPECT_NEAR(top(off), top(up), 1e-4f) << "a button that cannot be used does not show a press";
}

TEST(UiDraw, EveryButtonIconIsOneGlyphInkOnItsShadow) {
    for (const char* icon : {"prev", "next", "home", "cup", "star", "magic", "share", "more", "sound", "vibrate", "start",
                             "play", "video", "battle", "power", "clear", "check", "cross", "save", "later", "defense",
                             "unitSpear", "unitSword", "unitArcher", "unitCavalry", "unitWizard"}) {
        SCOPED_TRACE(icon);
        for (bool off : {false, true}) {
            render::UiBatch b(1280, 720, nullptr);
            // A sprite that is not recognised ends the whole test here, so the icons after it are
            // not tried in that run.
            ASSERT_TRUE(render::DrawSprite(b, icon, {{0, 0}, {60, 60}}, {1, 1, 1, 1}, off));
            int ink = 0;
            for (const auto& v : b.vertices()) {
                // Every vertex must fall into one of three groups: black below half opacity, or
                // fully opaque ink that is cream when the button is usable and a darker grey when
                // it is off. A stray colour fails and prints its channels.
                const bool shadow = v.r == 0 && v.g == 0 && v.b == 0 && v.a < 0.5f;
                const bool cream = !off && v.r == 1.0f && v.g > 0.95f && v.b > 0.85f && v.a == 1;
                const bool grey = off && Hue(v) < 0.03f && v.r < 0.7f && v.a == 1;
                EXPECT_TRUE(shadow || cream || grey) << v.r << "," << v.g << "," << v.b << "," << v.a;
                ink += cream || grey;
            }
            // Without this, an icon made of shadow alone, or of nothing, would pass the loop
            // above.
            EXPECT_GT(ink, 0);
        }
    }
}

TEST(UiDraw, KnownSpritesArePicturesAndUnknownOnesAreLeftToTheCaller) {
    render::UiBatch b(1280, 720, nullptr);
    const Rect r{{0, 0}, {60, 60}};
    for (const char* known : {"unitSpear", "unitSword", "unitArcher", "unitCavalry", "unitWizard", "coin", "diamond",
                              "cup", "home", "prev", "next", "magic", "video"}) {
        // The batch is shared by all sprites and only grows, so each one is judged by what it
        // adds.
        size_t before = b.vertices().size();
        EXPECT_TRUE(render::DrawSprite(b, known, r, {1, 1, 1, 1})) << known;
        EXPECT_GT(b.vertices().size(), before) << known;
    }
    size_t before = b.vertices().size();
    // false tells the caller that nothing was drawn. The vertex count must then be unchanged, or
    // the caller's own drawing would land on top of a half-made picture.
    EXPECT_FALSE(render::DrawSprite(b, "button", r, {1, 1, 1, 1}));
    EXPECT_FALSE(render::DrawSprite(b, "window", r, {1, 1, 1, 1}));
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

    // Makes a new batch for the given time in seconds. A caret is one rectangle, hence 6 vertices
    // when it shows and 0 when it does not.
    auto count = [&](double seconds) {
        render::UiBatch batch(1280, 720, nullptr);  // no font: only the caret makes triangles
        render::BuildUi(scene, batch, seconds);
        return batch.vertices().size();
    };
    EXPECT_EQ(count(0.1), 0u) << "no caret while the input is not focused";
    field->focused = true;
    EXPECT_EQ(count(0.1), 6u) << "a caret while it is";
    EXPECT_EQ(count(0.8), 0u) << "which blinks";
    // One second after the first visible moment the caret is back, so it repeats instead of going
    // out for good.
    EXPECT_EQ(count(1.1), 6u);
}

}  // namespace

#include "backends/desktop/window_coords.h"

namespace {

TEST(WindowCoords, TheCursorFromTheTopLeftBecomesFramebufferPixelsFromTheBottomLeft) {
    EXPECT_EQ(backends::desktop::WindowToScreen(0, 0, 1280, 720, 1280, 720), (Vec2{0, 720}));
    // y is measured from the other end: 720 - 700 = 20. In the next case the same point is doubled
    // by 2560 / 1280, giving 200 and 40.
    EXPECT_EQ(backends::desktop::WindowToScreen(100, 700, 1280, 720, 1280, 720), (Vec2{100, 20}));
    // A high-density display: two pixels per point each way.
    EXPECT_EQ(backends::desktop::WindowToScreen(100, 700, 1280, 720, 2560, 1440), (Vec2{200, 40}));
    // A minimised window (no size) does not divide by zero.
    EXPECT_EQ(backends::desktop::WindowToScreen(5, 5, 0, 0, 0, 0), (Vec2{5, -5}));
}

}  // namespace
