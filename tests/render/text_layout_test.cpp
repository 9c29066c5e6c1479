// Text measures of the bundled font: widths, wrapping, alignment in a box, UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "render/font.h"
#include "render/ui_batch.h"

namespace {

class TextLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        font_ = new render::Font;
        std::string error;
        ASSERT_TRUE(font_->Load(BATTLE_FONT_FILE, error)) << error;
    }
    static void TearDownTestSuite() {
        delete font_;
        font_ = nullptr;
    }
    static render::Font* font_;
};
render::Font* TextLayout::font_ = nullptr;

TEST_F(TextLayout, WidthAddsUpAndScalesWithTheSize) {
    const render::Font& f = *font_;
    EXPECT_NEAR(f.Width("ab", 20), f.Width("a", 20) + f.Width("b", 20), 1e-3f);
    EXPECT_NEAR(f.Width("Hello", 40), 2 * f.Width("Hello", 20), 1e-3f);
    EXPECT_GT(f.Width("W", 20), 2 * f.Width("i", 20));
    // DejaVu Sans's digits are all as wide as each other (a score does not jiggle).
    EXPECT_NEAR(f.Width("1111", 30), f.Width("8888", 30), 1e-3f);
    EXPECT_GT(f.Width("START", 44), 100);
    EXPECT_LT(f.Width("START", 44), 200);
}

TEST_F(TextLayout, WrappingKeepsEveryWordAndEveryLineFits) {
    const std::string text = "Do you really want to go back to the main menu and lose this battle";
    const float width = 200;
    auto lines = font_->Wrap(text, 24, width);
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_LE(font_->Width(l, 24), width) << l;
        joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(font_->Wrap("WIN", 80, 400).size(), 1u);
    EXPECT_EQ(font_->Wrap("one\ntwo", 20, 1000), (std::vector<std::string>{"one", "two"}));
}

TEST_F(TextLayout, UnicodeIsDecodedAndBadBytesShowAsReplacements) {
    std::string s = "\xC3\xA9!";  // é!
    size_t i = 0;
    EXPECT_EQ(render::NextCodepoint(s, i), 0xE9u);
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(render::NextCodepoint(s, i), static_cast<uint32_t>('!'));
    std::string bad = "\xC3(";
    i = 0;
    EXPECT_EQ(render::NextCodepoint(bad, i), 0xFFFDu);
    EXPECT_GT(font_->Width("\xC3\xA9", 20), 0);
}

TEST_F(TextLayout, TextIsPlacedInItsBoxAsAligned) {
    using platform::ui::TextAnchor;
    const platform::ui::Rect box{{100, 100}, {500, 160}};
    auto extent = [&](TextAnchor a) {
        render::UiBatch batch(1280, 720, font_);
        batch.TextBox("Level 3", 30, box, a, {1, 1, 1, 1});
        float lo = 1e9f, hi = -1e9f, bottom = 1e9f, top = -1e9f;
        for (const auto& v : batch.vertices()) {
            float x = (v.x + 1) * 0.5f * 1280, y = (v.y + 1) * 0.5f * 720;  // back to pixels
            lo = std::min(lo, x), hi = std::max(hi, x), bottom = std::min(bottom, y), top = std::max(top, y);
        }
        return std::array<float, 4>{lo, hi, bottom, top};
    };
    auto left = extent(TextAnchor::Left), centre = extent(TextAnchor::Center), right = extent(TextAnchor::Right);
    EXPECT_NEAR(left[0], box.min.x, 4);
    EXPECT_NEAR(right[1], box.max.x, 4);
    EXPECT_NEAR((centre[0] + centre[1]) * 0.5f, box.center().x, 4);
    for (auto e : {left, centre, right}) {
        EXPECT_GE(e[2], box.min.y) << "inside the box, vertically";
        EXPECT_LE(e[3], box.max.y);
        EXPECT_NEAR((e[2] + e[3]) * 0.5f, box.center().y, 6) << "and about centred";
    }
}

TEST_F(TextLayout, ALongMessageWrapsInsideItsBoxAndStaysCentred) {
    const platform::ui::Rect box{{300, 300}, {600, 500}};
    render::UiBatch batch(1280, 720, font_);
    batch.TextBox("Do you want to get out of the battle?", 34, box, platform::ui::TextAnchor::Center, {1, 1, 1, 1});
    float lo = 1e9f, hi = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const auto& v : batch.vertices()) {
        float x = (v.x + 1) * 0.5f * 1280, y = (v.y + 1) * 0.5f * 720;
        lo = std::min(lo, x), hi = std::max(hi, x), bottom = std::min(bottom, y), top = std::max(top, y);
    }
    ASSERT_FALSE(batch.vertices().empty());
    EXPECT_GE(lo, box.min.x);
    EXPECT_LE(hi, box.max.x);
    EXPECT_GT(top - bottom, 1.5f * font_->LineHeight(34)) << "more than one line";
    EXPECT_NEAR((top + bottom) * 0.5f, box.center().y, 8);
}

}  // namespace
