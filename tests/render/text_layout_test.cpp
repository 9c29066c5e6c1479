// Text measures of the bundled font: widths, wrapping, alignment in a box, UTF-8, and which
// font (or the missing-character box) draws each character.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/core/log.h"
#include "render/font.h"
#include "render/ui_batch.h"

namespace {

// Checks text at three levels: the numbers a font returns, the glyph quads it lays out, and the
// vertices a UI batch builds from them. The fixture loads one font before its first test and
// shares it, so glyphs baked by one test are still there for the next. Tests that count bakes or
// add a fallback therefore load a font of their own. Box tests turn batch vertices back into
// pixels and compare their extent with the box. The atlas halving is checked last, on plain arrays
// without a font.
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
    // Holds only while no kerning is applied between these two letters; the tolerance is for float
    // sums.
    EXPECT_NEAR(f.Width("ab", 20), f.Width("a", 20) + f.Width("b", 20), 1e-3f);
    EXPECT_NEAR(f.Width("Hello", 40), 2 * f.Width("Hello", 20), 1e-3f);
    EXPECT_GT(f.Width("W", 20), 2 * f.Width("i", 20));
    // DejaVu Sans's digits are all as wide as each other (a score does not jiggle).
    EXPECT_NEAR(f.Width("1111", 30), f.Width("8888", 30), 1e-3f);
    // Five letters between 100 and 200 pixels means 20 to 40 pixels a letter at size 44, a loose
    // check that the size is taken as pixels.
    EXPECT_GT(f.Width("START", 44), 100);
    EXPECT_LT(f.Width("START", 44), 200);
}

TEST_F(TextLayout, WrappingKeepsEveryWordAndEveryLineFits) {
    const std::string text = "Do you really want to go back to the main menu and lose this battle";
    const float width = 200;
    auto lines = font_->Wrap(text, 24, width);
    // With fewer than three lines, the checks below would say little about breaking.
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_LE(font_->Width(l, 24), width) << l;
        // Lines are rejoined with one space, so a break must swallow exactly the space it
        // replaces. A space kept at a line's end would appear here as two.
        joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(font_->Wrap("WIN", 80, 400).size(), 1u);
    // A newline breaks the line even though 1000 pixels have room for both words, and it stays in
    // neither line.
    EXPECT_EQ(font_->Wrap("one\ntwo", 20, 1000), (std::vector<std::string>{"one", "two"}));
}

TEST_F(TextLayout, UnicodeIsDecodedAndBadBytesShowAsReplacements) {
    std::string s = "\xC3\xA9!";  // é!
    size_t i = 0;
    // The lead byte C3 gives 3 and the next byte A9 gives 0x29, so the code is 3 * 64 + 0x29 =
    // 0xE9. Two bytes are used, which leaves i on the exclamation mark.
    EXPECT_EQ(render::NextCodepoint(s, i), 0xE9u);
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(render::NextCodepoint(s, i), static_cast<uint32_t>('!'));
    // C3 promises a second byte of the form 10xxxxxx, and "(" is not one.
    std::string bad = "\xC3(";
    i = 0;
    EXPECT_EQ(render::NextCodepoint(bad, i), 0xFFFDu);
    EXPECT_GT(font_->Width("\xC3\xA9", 20), 0);
}

TEST_F(TextLayout, TextIsPlacedInItsBoxAsAligned) {
    using platform::ui::TextAnchor;
    const platform::ui::Rect box{{100, 100}, {500, 160}};
    // Each call fills a new batch, so the extent covers this one text only.
    auto extent = [&](TextAnchor a) {
        render::UiBatch batch(1280, 720, font_);
        batch.TextBox("Level 3", 30, box, a, {1, 1, 1, 1});
        float lo = 1e9f, hi = -1e9f, bottom = 1e9f, top = -1e9f;
        for (const auto& v : batch.vertices()) {
            // Clip coordinates run from -1 to 1: x = -0.84375 becomes 0.15625 * 0.5 * 1280 = 100,
            // the box's left edge. y is not flipped, so the top is the larger value.
            float x = (v.x + 1) * 0.5f * 1280, y = (v.y + 1) * 0.5f * 720;  // back to pixels
            lo = std::min(lo, x), hi = std::max(hi, x), bottom = std::min(bottom, y), top = std::max(top, y);
        }
        return std::array<float, 4>{lo, hi, bottom, top};
    };
    auto left = extent(TextAnchor::Left), centre = extent(TextAnchor::Center), right = extent(TextAnchor::Right);
    // A glyph's quad need not start exactly where its advance does, hence the few pixels allowed.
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
    // The box is 300 pixels wide and the message has 37 characters, about 8 pixels each, far too
    // few at size 34. It has to wrap.
    const platform::ui::Rect box{{300, 300}, {600, 500}};
    render::UiBatch batch(1280, 720, font_);
    batch.TextBox("Do you want to get out of the battle?", 34, box, platform::ui::TextAnchor::Center, {1, 1, 1, 1});
    float lo = 1e9f, hi = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const auto& v : batch.vertices()) {
        float x = (v.x + 1) * 0.5f * 1280, y = (v.y + 1) * 0.5f * 720;
        lo = std::min(lo, x), hi = std::max(hi, x), bottom = std::min(bottom, y), top = std::max(top, y);
    }
    // This must come before the edge checks: with no vertices lo stays 1e9 and hi -1e9, and both
    // comparisons would pass.
    ASSERT_FALSE(batch.vertices().empty());
    EXPECT_GE(lo, box.min.x);
    EXPECT_LE(hi, box.max.x);
    // The glyphs of a single line span about one line height, so 1.5 can be reached only with a
    // second line.
    EXPECT_GT(top - bottom, 1.5f * font_->LineHeight(34)) << "more than one line";
    EXPECT_NEAR((top + bottom) * 0.5f, box.center().y, 8);
}

// The list is drawn run by run, plain panels with one program and text with the atlas: the
// runs must keep the drawing order, cover every vertex once, and tell glyphs from panels.
TEST_F(TextLayout, RunsCoverTheListInOrderAndSeparateTextFromPanels) {
    render::UiBatch batch(1280, 720, font_);
    const platform::ui::Rect box{{100, 100}, {400, 160}};
    batch.Rect(box, {0.2f, 0.2f, 0.3f, 1});
    batch.RoundedRect(box, 12, {0.3f, 0.3f, 0.4f, 1});
    batch.TextBox("START", 30, box, platform::ui::TextAnchor::Center, {1, 1, 1, 1});
    // A panel after text must start a new run. Joining it to the earlier panels would draw it
    // under the text it was added after.
    batch.Rect({{120, 110}, {140, 130}}, {1, 0, 0, 1});
    batch.TextBox("x", 20, box, platform::ui::TextAnchor::Left, {1, 1, 1, 1});
    const auto& runs = batch.runs();
    // Five calls give four runs, because the two panels in a row share one. Stopping here on
    // another count also keeps the index into textured in range.
    ASSERT_EQ(runs.size(), 4u);
    const bool textured[] = {false, true, false, true};
    size_t next = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        // next is the sum of the counts so far, so a gap or an overlap between runs shows at the
        // first run out of place.
        EXPECT_EQ(runs[k].first, next) << "run " << k;
        EXPECT_EQ(runs[k].textured, textured[k]) << "run " << k;
        EXPECT_EQ(runs[k].count % 3, 0u) << "whole triangles";
        next += runs[k].count;
    }
    EXPECT_EQ(next, batch.vertices().size());
    for (size_t i = runs[0].first; i < runs[0].first + runs[0].count; ++i) {
        EXPECT_EQ(batch.vertices()[i].s, font_->whiteS()) << "a plain run samples only the white patch";
    }
    batch.Reset(1280, 720);
    EXPECT_TRUE(batch.runs().empty());
    batch.Rect(box, {1, 1, 1, 1});
    ASSERT_EQ(batch.runs().size(), 1u);
    // Run offsets start again from zero after a reset, as the vertex list does.
    EXPECT_EQ(batch.runs()[0].first, 0u);
}

// Which font draws a character, and what a line of it lays out to. Each case is one string of
// a single kind of character.
TEST_F(TextLayout, EveryCharacterIsDrawnByAFontAsABoxOrNotAtAll) {
    using Source = render::Font::Source;
    struct Case {
        const char* what;
        std::string text;
        Source source;
    };
    const Case cases[] = {
        {"Latin beyond Latin-1", "\u015Eahin \u0141\u00F3d\u017A \u0151", Source::Font},
        {"Greek", "\u03A9\u03BC\u03AD\u03B3\u03B1", Source::Font},
        {"Cyrillic", "\u0416\u0443\u043A", Source::Font},
        {"direction overrides, embeddings and isolates", "\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069",
         Source::Hidden},
        {"control characters", "\x01\x1b\x7f\u0085", Source::Hidden},
        {"a character no font has", "\U0010FFFD", Source::Box},
    };
    const render::Font& f = *font_;
    // The question mark's atlas corner serves as its identity: a glyph keeps one place in the
    // atlas, so another quad with the same s0 and t0 shows the same picture.
    std::vector<render::GlyphQuad> question;
    f.Layout("?", 20, 0, 0, question);
    ASSERT_EQ(question.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t chars = 0;
        for (size_t i = 0; i < c.text.size(); ++chars) {
            // NextCodepoint moves i past the bytes it reads, so the loop goes by character and
            // needs no step of its own.
            const uint32_t cp = render::NextCodepoint(c.text, i);
            int index = -1;
            // The space inside the Latin sample is expected from the font whatever the case's
            // source.
            EXPECT_EQ(f.SourceOf(cp, &index), cp == ' ' ? Source::Font : c.source) << std::hex << cp;
            if (c.source == Source::Font) {
                EXPECT_EQ(index, 0) << "the main font has it";
            }
        }
        std::vector<render::GlyphQuad> quads;
        f.Layout(c.text, 20, 0, 0, quads);
        // Hidden characters take no room either: no quad and no advance. The checks for visible
        // text below do not apply to them.
        if (c.source == Source::Hidden) {
            EXPECT_TRUE(quads.empty());
            EXPECT_EQ(f.Width(c.text, 20), 0);
            continue;
        }
        EXPECT_GT(f.Width(c.text, 20), 0);
        for (const auto& q : quads) {
            EXPECT_GT(q.x1 - q.x0, 0);
            EXPECT_FALSE(q.s0 == question[0].s0 && q.t0 == question[0].t0) << "never drawn as a question mark";
        }
    }
    // "Şahin": five letters, five quads, the first one not the box.
    std::vector<render::GlyphQuad> name, box;
    f.Layout("\u015Eahin", 20, 0, 0, name);
    f.Layout("\U0010FFFD", 20, 0, 0, box);
    ASSERT_EQ(name.size(), 5u);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_FALSE(name[0].s0 == box[0].s0 && name[0].t0 == box[0].t0);
}

TEST_F(TextLayout, GlyphsAreBakedOnceWhenFirstNeeded) {
    // The shared font may already hold this letter from another test, and then the revision would
    // not move. A fresh one makes the result independent of test order.
    render::Font f;
    std::string error;
    ASSERT_TRUE(f.Load(BATTLE_FONT_FILE, error)) << error;
    const uint64_t start = f.revision();
    // Measuring alone is enough to bake the glyph; nothing has been laid out yet.
    f.Width("\u0416", 20);
    const uint64_t baked = f.revision();
    EXPECT_GT(baked, start) << "a new letter goes into the atlas";
    std::vector<render::GlyphQuad> a, b;
    f.Layout("\u0416", 20, 0, 0, a);
    // Twice the size and two copies, yet the same atlas coordinates are expected: one baked glyph
    // serves every size asked for here.
    f.Layout("\u0416\u0416", 40, 0, 0, b);
    EXPECT_EQ(f.revision(), baked) << "and is not baked again";
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(a[0].s0, b[1].s0);
    EXPECT_EQ(a[0].t1, b[1].t1);
    // The atlas pixels under the quad hold the letter's strokes.
    const auto& bits = f.bitmap();
    // Texture coordinates run from 0 to 1, so multiplying by the atlas side gives texels. The
    // bitmap is read row by row, at y * side + x.
    const int x0 = static_cast<int>(a[0].s0 * render::Font::kAtlasSize), x1 = static_cast<int>(a[0].s1 * render::Font::kAtlasSize);
    const int y0 = static_cast<int>(a[0].t0 * render::Font::kAtlasSize), y1 = static_cast<int>(a[0].t1 * render::Font::kAtlasSize);
    int inked = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) inked += bits[static_cast<size_t>(y) * render::Font::kAtlasSize + x] > 128;
    // More than an eighth of the quad must be over half covered. A quad of 32 by 40 texels, for
    // example, would need more than 160.
    EXPECT_GT(inked, (x1 - x0) * (y1 - y0) / 8);
}

TEST_F(TextLayout, HanCharactersComeFromTheFallbackFontOrShowAsBoxes) {
    const std::string han = "\u738B\u5C0F\u660E";
    render::Font plain;
    std::string error;
    ASSERT_TRUE(plain.Load(BATTLE_FONT_FILE, error)) << error;
    // A file that cannot be opened is refused at once, and the font goes on working without it.
    EXPECT_FALSE(plain.AddFallback("/nonexistent/font.ttf"));
    for (size_t i = 0; i < han.size();) EXPECT_EQ(plain.SourceOf(render::NextCodepoint(han, i)), render::Font::Source::Box);
    std::vector<render::GlyphQuad> boxes;
    plain.Layout(han, 20, 0, 0, boxes);
    EXPECT_EQ(boxes.size(), 3u) << "a visible box for each";

    // The skip stands after the box checks, so those run on machines without the fallback font
    // too.
    if (std::string(BATTLE_FALLBACK_FONT_FILE).empty()) GTEST_SKIP() << "no CJK fallback font on this machine";
    render::Font withFallback;
    ASSERT_TRUE(withFallback.Load(BATTLE_FONT_FILE, error)) << error;
    ASSERT_TRUE(withFallback.AddFallback(BATTLE_FALLBACK_FONT_FILE));
    for (size_t i = 0; i < han.size();) {
        int index = -1;
        EXPECT_EQ(withFallback.SourceOf(render::NextCodepoint(han, i), &index), render::Font::Source::Font);
        // Index 0 is the main font, so the first fallback added is 1.
        EXPECT_EQ(index, 1);
    }
    std::vector<render::GlyphQuad> drawn;
    withFallback.Layout(han, 20, 0, 0, drawn);
    ASSERT_EQ(drawn.size(), 3u);
    // Boxes would share one place in the atlas, and the two s0 would be equal.
    EXPECT_NE(drawn[0].s0, drawn[1].s0) << "three different glyphs, not one box three times";
    EXPECT_EQ(withFallback.SourceOf('A', nullptr), render::Font::Source::Font);
}

// A fallback is read when a text first needs it: one that starts as a font but is damaged
// further on is dropped then, with one warning, and its characters show as boxes.
TEST_F(TextLayout, ADamagedFallbackFontIsDroppedWhenFirstNeeded) {
    const std::string path = ::testing::TempDir() + "damaged-fallback.ttf";
    {
        // The inner scope closes the stream, so the bytes are on disk before AddFallback opens the
        // path.
        std::ofstream out(path, std::ios::binary);
        const unsigned char head[12] = {0, 1, 0, 0, 0, 9, 0, 0x80, 0, 3, 0, 0x10};  // nine tables, none there
        out.write(reinterpret_cast<const char*>(head), sizeof head);
    }
    render::Font f;
    std::string error;
    ASSERT_TRUE(f.Load(BATTLE_FONT_FILE, error)) << error;
    ASSERT_TRUE(f.AddFallback(path)) << "its first bytes are a font's";
    // Capturing starts after AddFallback, so the lines counted below come from using the font, not
    // from adding it.
    platform::LogCapture log;
    EXPECT_GT(f.Width("Hello", 20), 0);
    EXPECT_TRUE(log.Lines().empty()) << "not read while the main font has every character";
    EXPECT_EQ(f.SourceOf(0x738B), render::Font::Source::Box);
    EXPECT_EQ(f.SourceOf(0x5C0F), render::Font::Source::Box);
    // Two characters were looked up but only one line was logged: the second lookup does not try
    // the dropped font again.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, platform::LogLevel::Warning);
    EXPECT_TRUE(log.Contains("damaged-fallback.ttf"));
    std::vector<render::GlyphQuad> boxes;
    f.Layout("\u738B", 20, 0, 0, boxes);
    EXPECT_EQ(boxes.size(), 1u);
    std::remove(path.c_str());
}

}  // namespace

// The atlas's smaller levels: each texel the rounded mean of the four under it, so a glyph's
// coverage is kept level by level and a solid patch stays solid.
TEST(AtlasMipmaps, EachTexelIsTheRoundedMeanOfTheFourUnderIt) {
    // size is the side of the square level, so level holds size * size texels and half a quarter
    // of that, except at size 1.
    struct Case {
        const char* what;
        int size;
        std::vector<uint8_t> level;
        std::vector<uint8_t> half;
    };
    // The rounding shows in the numbers: 255 / 4 = 63.75 gives 64 and 510 / 4 = 127.5 gives 128,
    // where cutting off would give 63 and 127. In the larger level the last quarter is (10 + 20 +
    // 30 + 40) / 4 = 25.
    const Case cases[] = {
        {"a solid patch stays solid", 2, {255, 255, 255, 255}, {255}},
        {"one covered texel of four is a quarter, rounded", 2, {255, 0, 0, 0}, {64}},
        {"two of four are a half, rounded up", 2, {0, 255, 255, 0}, {128}},
        {"each quarter of a larger level on its own",
         4,
         {255, 255, 0, 0,  //
          255, 255, 0, 0,  //
          0, 0, 10, 20,    //
          0, 0, 30, 40},
         {255, 0, 0, 25}},
        {"the last level is the one texel", 1, {77}, {77}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        render::HalveAtlas(c.level.data(), c.size, out);
        // Comparing whole vectors checks the size of the result as well as its values.
        EXPECT_EQ(out, c.half) << c.what;
    }
}
