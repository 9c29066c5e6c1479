// The UI's draw list: coloured, optionally textured triangles in GL clip space, built on the
// CPU from screen-pixel shapes (origin at the bottom left, as the UI layer measures them) and
// drawn by the GL renderer in one go. Pure CPU, no GL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/ui/ui.h"
#include "render/font.h"

namespace render {

struct UiVertex {
    float x, y;  // clip space
    float s, t;  // font atlas
    float r, g, b, a;
};

// Screen pixels (from the bottom left) to GL clip space for a `width` x `height` target.
inline platform::Vec2 PixelToClip(platform::Vec2 p, float width, float height) {
    return {p.x / width * 2 - 1, p.y / height * 2 - 1};
}

// The part of `r` a Filled image shows: from the left (Horizontal) or the bottom (Vertical).
platform::ui::Rect FilledRect(const platform::ui::Rect& r, platform::ui::FillMethod method, float amount);

// A stretch of the list drawn the same way: plain colour, or text sampling the font atlas.
// Software GL pays for every texture lookup, so the many plain panels skip it.
struct UiRun {
    size_t first = 0, count = 0;
    bool textured = false;
};

class UiBatch {
public:
    UiBatch(float width, float height, const Font* font) : w_(width), h_(height), font_(font) {}

    void Rect(const platform::ui::Rect& r, platform::Color c);
    void RoundedRect(const platform::ui::Rect& r, float radius, platform::Color c);
    // At most `segments` around: fewer where they follow the outline within a quarter pixel.
    void Ellipse(platform::Vec2 centre, float rx, float ry, platform::Color c, int segments = 24);
    // A pie of the ellipse from the top, clockwise, over `share` of the turn (radial fills).
    void Pie(platform::Vec2 centre, float rx, float ry, float share, platform::Color c);
    void Triangle(platform::Vec2 a, platform::Vec2 b, platform::Vec2 c, platform::Color col);
    void Quad(platform::Vec2 a, platform::Vec2 b, platform::Vec2 c, platform::Vec2 d, platform::Color col);
    void Line(platform::Vec2 a, platform::Vec2 b, float thickness, platform::Color c);
    // One line of text with its left end at `x` and its baseline at `baseline`.
    void TextLine(std::string_view text, float pixels, float x, float baseline, platform::Color c);
    // Text fitted into `r`: wrapped to its width, centred vertically, aligned horizontally.
    void TextBox(std::string_view text, float pixels, const platform::ui::Rect& r, platform::ui::TextAnchor align,
                 platform::Color c, bool bold = false);

    // Leaves out of the plain rectangles drawn so far what a later opaque rectangle paints over
    // (a button on its bar): the picture is the same pixel for pixel, with fewer pixels drawn,
    // which software GL pays for. Call once the list is complete.
    void DropHidden();

    const std::vector<UiVertex>& vertices() const { return v_; }
    // The list cut into runs in drawing order; together they cover every vertex once.
    const std::vector<UiRun>& runs() const { return runs_; }
    void Clear() {
        v_.clear();
        runs_.clear();
        plates_.clear();
    }
    // Empties the list (keeping its memory) for a target of this size.
    void Reset(float width, float height) {
        w_ = width;
        h_ = height;
        Clear();
    }
    const Font* font() const { return font_; }

private:
    void Vertex(platform::Vec2 p, float s, float t, platform::Color c, bool textured = true);
    void SolidVertex(platform::Vec2 p, platform::Color c);
    float w_, h_;
    const Font* font_;
    std::vector<UiVertex> v_;
    std::vector<UiRun> runs_;
    // Every plain rectangle of the list: its first vertex (of six) and where it stands.
    struct Plate {
        size_t first;
        platform::ui::Rect rect;
        bool opaque;
    };
    std::vector<Plate> plates_;
    // Scratch of DropHidden, kept for its memory.
    std::vector<platform::ui::Rect> pieces_, nextPieces_;
    std::vector<UiVertex> kept_;
    std::vector<UiRun> keptRuns_;
    std::vector<GlyphQuad> glyphs_;
    std::vector<std::string> wrapped_;
};

}  // namespace render
