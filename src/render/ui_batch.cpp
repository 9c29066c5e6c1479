// Building the UI's triangles.
#include "render/ui_batch.h"

#include <algorithm>
#include <cmath>

namespace render {

using platform::Color;
using platform::Vec2;
using platform::ui::Rect;

namespace {
constexpr float kTwoPi = 6.2831853f;

// The fewest steps, at least `least` and at most `most`, that follow an arc of `angle` radians
// and radius `radius` pixels within a quarter of a pixel: a small rounded corner or dot needs far
// fewer triangles than a large one for the same look, and software GL pays for each.
int StepsFor(float angle, float radius, int least, int most) {
    constexpr float kWithin = 0.25f;
    if (!(radius > kWithin)) return least;
    const float step = 2 * std::acos(1 - kWithin / radius);  // the widest step's angle
    return std::clamp(static_cast<int>(std::ceil(angle / step)), least, most);
}
}

// Keeps the bottom-left corner and pulls in one far edge. A rectangle from x 10 to 50 with amount
// 0.25 ends at x 20. Any method but Vertical fills from the left, so radial fills are handled
// before this is called.
Rect FilledRect(const Rect& r, platform::ui::FillMethod method, float amount) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    Rect out = r;
    if (method == platform::ui::FillMethod::Vertical)
        out.max.y = r.min.y + r.height() * amount;
    else
        out.max.x = r.min.x + r.width() * amount;
    return out;
}

void UiBatch::Vertex(Vec2 p, float s, float t, Color c, bool textured) {
    // The run's start is read before the vertex is pushed, so it is the index of the vertex about
    // to be added. Panel, label, panel gives three runs.
    if (runs_.empty() || runs_.back().textured != textured) runs_.push_back({v_.size(), 0, textured});
    ++runs_.back().count;
    Vec2 q = PixelToClip(p, w_, h_);
    v_.push_back({q.x, q.y, s, t, c.r, c.g, c.b, c.a});
}

void UiBatch::SolidVertex(Vec2 p, Color c) {
    // The atlas's white patch all the same, so a run drawn with the text program looks alike.
    Vertex(p, font_ ? font_->whiteS() : 0, font_ ? font_->whiteT() : 0, c, false);
}

void UiBatch::Triangle(Vec2 a, Vec2 b, Vec2 c, Color col) {
    // Invisible shapes add no vertices and so do not cut a text run in two either.
    if (col.a <= 0) return;
    SolidVertex(a, col);
    SolidVertex(b, col);
    SolidVertex(c, col);
}

void UiBatch::Quad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color col) {
    // Split along the a-c diagonal: the corners must go round the outline in order, with that
    // diagonal inside the shape.
    Triangle(a, b, c, col);
    Triangle(a, c, d, col);
}

void UiBatch::Rect(const platform::ui::Rect& r, Color c) {
    if (r.width() <= 0 || r.height() <= 0 || c.a <= 0) return;
    plates_.push_back({v_.size(), r, c.a >= 1});
    Quad(r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}, c);
}

void UiBatch::DropHidden() {
    // What a plate keeps: its rectangle less every opaque plate drawn after it, in pieces
    // along the later plates' edges. A pixel the later plate covers takes its colour whatever
    // lay below; every other pixel of the plate is in exactly one piece, as the pieces and the
    // later plate share their edges exactly and the rasteriser gives each pixel on a shared
    // edge to one side only.
    auto overlaps = [](const platform::ui::Rect& a, const platform::ui::Rect& b) {
        return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
    };
    auto cut = [&](size_t p) {
        pieces_.assign(1, plates_[p].rect);
        for (size_t q = p + 1; q < plates_.size(); ++q) {
            if (!plates_[q].opaque || !overlaps(plates_[q].rect, plates_[p].rect)) continue;
            const platform::ui::Rect& o = plates_[q].rect;
            nextPieces_.clear();
            for (const platform::ui::Rect& r : pieces_) {
                if (!overlaps(r, o)) {
                    nextPieces_.push_back(r);
                    continue;
                }
                // Below and above the later plate, then left and right of it in between.
                const float low = std::max(r.min.y, o.min.y), high = std::min(r.max.y, o.max.y);
                if (r.min.y < o.min.y) nextPieces_.push_back({r.min, {r.max.x, o.min.y}});
                if (o.max.y < r.max.y) nextPieces_.push_back({{r.min.x, o.max.y}, r.max});
                if (r.min.x < o.min.x) nextPieces_.push_back({{r.min.x, low}, {o.min.x, high}});
                if (o.max.x < r.max.x) nextPieces_.push_back({{o.max.x, low}, {r.max.x, high}});
            }
            pieces_.swap(nextPieces_);
            if (pieces_.empty()) break;
        }
    };
    if (std::none_of(plates_.begin(), plates_.end(), [](const Plate& p) { return p.opaque; })) return;
    kept_.clear();
    keptRuns_.clear();
    size_t p = 0;
    for (const UiRun& run : runs_) {
        const size_t from = kept_.size();
        for (size_t i = run.first; i < run.first + run.count;) {
            while (p < plates_.size() && plates_[p].first < i) ++p;
            if (p == plates_.size() || plates_[p].first != i) {
                kept_.push_back(v_[i++]);
                continue;
            }
            cut(p);
            const UiVertex like = v_[i];  // the plate's colour and the atlas's white patch
            for (const platform::ui::Rect& r : pieces_) {
                const Vec2 corners[6] = {r.min, {r.max.x, r.min.y}, r.max, r.min, r.max, {r.min.x, r.max.y}};
                for (const Vec2& c : corners) {
                    UiVertex v = like;
                    const Vec2 q = PixelToClip(c, w_, h_);
                    v.x = q.x;
                    v.y = q.y;
                    kept_.push_back(v);
                }
            }
            i += 6;
        }
        if (kept_.size() > from) keptRuns_.push_back({from, kept_.size() - from, run.textured});
    }
    v_.swap(kept_);
    runs_.swap(keptRuns_);
    plates_.clear();
}

void UiBatch::RoundedRect(const platform::ui::Rect& r, float radius, Color c) {
    radius = std::min({radius, r.width() * 0.5f, r.height() * 0.5f});
    if (radius < 1) return Rect(r, c);
    Rect({{r.min.x + radius, r.min.y}, {r.max.x - radius, r.max.y}}, c);
    Rect({{r.min.x, r.min.y + radius}, {r.min.x + radius, r.max.y - radius}}, c);
    Rect({{r.max.x - radius, r.min.y + radius}, {r.max.x, r.max.y - radius}}, c);
    const Vec2 corners[4] = {{r.max.x - radius, r.max.y - radius},
                             {r.min.x + radius, r.max.y - radius},
                             {r.min.x + radius, r.min.y + radius},
                             {r.max.x - radius, r.min.y + radius}};
    const int steps = StepsFor(kTwoPi * 0.25f, radius, 1, 6);
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < steps; ++i) {
            float a0 = kTwoPi * 0.25f * (q + float(i) / steps), a1 = kTwoPi * 0.25f * (q + float(i + 1) / steps);
            Vec2 o = corners[q];
            Triangle(o, {o.x + radius * std::cos(a0), o.y + radius * std::sin(a0)},
                     {o.x + radius * std::cos(a1), o.y + radius * std::sin(a1)}, c);
        }
}

void UiBatch::Ellipse(Vec2 o, float rx, float ry, Color c, int segments) {
    segments = StepsFor(kTwoPi, std::max(std::fabs(rx), std::fabs(ry)), std::min(segments, 8), segments);
    for (int i = 0; i < segments; ++i) {
        float a0 = kTwoPi * i / segments, a1 = kTwoPi * (i + 1) / segments;
        Triangle(o, {o.x + rx * std::cos(a0), o.y + ry * std::sin(a0)}, {o.x + rx * std::cos(a1), o.y + ry * std::sin(a1)},
                 c);
    }
}

void UiBatch::Pie(Vec2 o, float rx, float ry, float share, Color c) {
    share = std::clamp(share, 0.0f, 1.0f);
    // The step count follows the share, keeping the arc equally smooth: a quarter takes 8 steps. A
    // share of 0 still takes one step, whose triangle has no area.
    const int steps = std::max(1, static_cast<int>(std::ceil(32 * share)));
    for (int i = 0; i < steps; ++i) {
        // Sine on x and cosine on y put angle 0 at the top and make the turn clockwise.
        float a0 = kTwoPi * share * i / steps, a1 = kTwoPi * share * (i + 1) / steps;
        Triangle(o, {o.x + rx * std::sin(a0), o.y + ry * std::cos(a0)}, {o.x + rx * std::sin(a1), o.y + ry * std::cos(a1)},
                 c);
    }
}

void UiBatch::Line(Vec2 a, Vec2 b, float thickness, Color c) {
    float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction, and the division below would be by zero.
    if (len <= 0) return;
    // The normal, scaled to half the thickness. From (0,0) to (10,0) with thickness 4 it is (0,2),
    // so the quad spans y -2 to 2.
    float nx = -dy / len * thickness * 0.5f, ny = dx / len * thickness * 0.5f;
    Quad({a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}, c);
}

void UiBatch::TextLine(std::string_view text, float pixels, float x, float baseline, Color c) {
    if (!font_ || c.a <= 0) return;
    // A member rather than a local, so its memory is reused from line to line.
    glyphs_.clear();
    font_->Layout(text, pixels, x, baseline, glyphs_);
    for (const GlyphQuad& g : glyphs_) {
        Vertex({g.x0, g.y1}, g.s0, g.t1, c);
        Vertex({g.x1, g.y1}, g.s1, g.t1, c);
        Vertex({g.x1, g.y0}, g.s1, g.t0, c);
        Vertex({g.x0, g.y1}, g.s0, g.t1, c);
        Vertex({g.x1, g.y0}, g.s1, g.t0, c);
        Vertex({g.x0, g.y0}, g.s0, g.t0, c);
    }
}

void UiBatch::TextBox(std::string_view text, float pixels, const platform::ui::Rect& r, platform::ui::TextAnchor align,
                      Color c, bool bold) {
    if (!font_ || text.empty() || pixels <= 0) return;
    // Keeps a collapsed box from asking for a wrap width of zero or less.
    const float maxWidth = std::max(r.width(), 1.0f);
    // Nearly every label fits on one line: that case is measured without wrapping, so that a
    // frame's labels cost no allocation.
    const bool oneLine = text.find('\n') == std::string_view::npos && font_->Width(text, pixels) <= maxWidth;
    if (!oneLine) wrapped_ = font_->Wrap(text, pixels, maxWidth);
    const size_t count = oneLine ? 1 : wrapped_.size();
    const float lineH = font_->LineHeight(pixels);
    const float block = lineH * static_cast<float>(count);
    // The first baseline: the block centred in the box, the ascent below its top.
    float top = r.center().y + block * 0.5f;
    // The spare line height is shared above and below the glyphs. With top 100, line height 24,
    // ascent 16 and descent -4, the spare is 4 and the baseline 100 - 2 - 16 = 82.
    float baseline = top - (lineH - (font_->Ascent(pixels) - font_->Descent(pixels))) * 0.5f - font_->Ascent(pixels);
    for (size_t k = 0; k < count; ++k) {
        const std::string_view line = oneLine ? text : std::string_view(wrapped_[k]);
        float w = font_->Width(line, pixels);
        float x = align == platform::ui::TextAnchor::Left    ? r.min.x
                  : align == platform::ui::TextAnchor::Right ? r.max.x - w
                                                             : r.center().x - w * 0.5f;
        x = std::round(x);
        // Only this copy is rounded to a whole pixel; the running baseline stays exact, so
        // rounding errors do not add up over many lines.
        float b = std::round(baseline);
        TextLine(line, pixels, x, b, c);
        // Bold is the same line drawn again a little to the right: 2 pixels at size 56, and at
        // least 1 at small sizes.
        if (bold) TextLine(line, pixels, x + std::max(1.0f, pixels / 28), b, c);
        baseline -= lineH;
    }
}

}  // namespace render
